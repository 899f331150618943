#include "server/Cli.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "engine/BoundedJson.h"
#include "server/Catalogue.h"
#include "server/Server.h"
#include "server/Store.h"

namespace server {

namespace {

constexpr std::uintmax_t kMaxControlFileBytes = 64 * 1024;
constexpr int kBadUse = 2;
constexpr int kFailure = 1;

template <class Fn>
AdminOutcome withStore(const std::string& dataFile, Fn fn) {
  std::string error;
  auto store = Store::open(dataFile, error);
  if (!store) return {false, error};
  try {
    return fn(*store);
  } catch (const StoreError& e) {
    return {false, "data file " + dataFile + ": " + e.what()};
  }
}

// Serves until SIGINT or SIGTERM. The signals are taken by a thread of their own, which may
// call into the server safely, unlike a signal handler.
int serve(const ServerConfig& config, std::ostream& out, std::ostream& err) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &signals, &previous);  // inherited by the server's threads

  // Each connection is a file descriptor: allow as many as the connection cap needs.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < config.maxConnections + 256u) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, config.maxConnections + 256u);
    setrlimit(RLIMIT_NOFILE, &files);
  }

  Server server(config);
  std::string error;
  if (!server.bind(error)) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    err << "pounceo-server: " << error << '\n';
    return kFailure;
  }
  std::atomic<bool> finished{false};
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    if (!finished) {
      std::fprintf(stderr, "pounceo-server: %s, stopping\n", sig == SIGINT ? "SIGINT" : "SIGTERM");
      server.stop();
    }
  });
  const bool v6 = config.host.find(':') != std::string::npos;
  out << "listening on http://" << (v6 ? "[" + config.host + "]" : config.host) << ":" << server.port() << std::endl;
  server.run();
  finished = true;
  pthread_kill(waiter.native_handle(), SIGTERM);  // wakes the waiter if no signal came
  waiter.join();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return 0;
}

}  // namespace

AdminOutcome banPlayer(const std::string& dataFile, const std::string& userId) {
  return withStore(dataFile, [&](Store& store) {
    store.ban(userId);
    return AdminOutcome{true, "banned " + userId +
                                  (store.playerExists(userId) ? "" : " (not registered yet)")};
  });
}

AdminOutcome unbanPlayer(const std::string& dataFile, const std::string& userId) {
  return withStore(dataFile, [&](Store& store) {
    bool lifted = store.unban(userId);
    return AdminOutcome{true, lifted ? "unbanned " + userId : userId + " was not banned"};
  });
}

AdminOutcome setCompetition(const std::string& dataFile, bool on) {
  return withStore(dataFile, [&](Store& store) {
    store.setCompetitionAvailable(on);
    return AdminOutcome{true, std::string("competition ") + (on ? "on" : "off")};
  });
}

AdminOutcome loadControlFile(const std::string& dataFile, const std::string& controlFile) {
  std::error_code ec;
  auto bytes = std::filesystem::file_size(controlFile, ec);
  if (ec) return {false, "cannot read control file " + controlFile + ": " + ec.message()};
  if (bytes > kMaxControlFileBytes) {
    return {false, "control file " + controlFile + " is larger than " +
                       std::to_string(kMaxControlFileBytes) + " bytes"};
  }
  std::ifstream in(controlFile, std::ios::binary);
  std::string text(static_cast<size_t>(bytes), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
    return {false, "cannot read control file " + controlFile};
  }
  std::string error;
  auto doc = engine::parseBoundedJson(text, &error);
  if (!doc) return {false, "control file " + controlFile + ": " + error};
  return withStore(dataFile, [&](Store& store) {
    store.setControlDocument(engine::dumpJson(*doc));
    return AdminOutcome{true, "control file " + controlFile + " loaded"};
  });
}

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Reference competition and catalogue server for Pounceo.",
               "pounceo-server"};
  int port = -1;
  unsigned threads = 4;
  std::string data, database, content, control, listen = "127.0.0.1";
  app.add_option("--port", port, "Port to listen on; 0 picks a free one")->check(CLI::Range(0, 65535));
  app.add_option("--listen", listen, "Numeric address to listen on (default 127.0.0.1)");
  app.add_option("--threads", threads, "Event-loop threads (default 4)")->check(CLI::Range(1, 256));
  unsigned workers = 16;
  app.add_option("--workers", workers, "Requests handled at once, each with its database connection (default 16)")
      ->check(CLI::Range(1, 1024));
  unsigned boardRefreshMs = 250;
  app.add_option("--board-refresh-ms", boardRefreshMs,
                 "PostgreSQL: reread the board held in memory this often; 0 reads every rank from the database")
      ->check(CLI::Range(0, 60000));
  app.add_option("--data", data, "SQLite data file (created if missing)");
  app.add_option("--database", database, "A postgresql:// address, or an SQLite data file");
  app.add_option("--content", content, "Catalogue content folder")->check(CLI::ExistingDirectory);
  app.add_option("--control", control, "JSON control file to answer the control request with");
  std::string faultsFile;
  app.add_option("--faults", faultsFile, "JSON file of catalogue faults to show, read again when it changes");
  std::string web;
  app.add_option("--web", web, "The browser build's folder (build-web), served as the page /play/")
      ->check(CLI::ExistingDirectory);
  bool cms = false;
  std::string filesUrl;
  app.add_flag("--cms", cms, "Answer the catalogue as a headless CMS: pages of 25, its own image renditions");
  app.add_option("--files-url", filesUrl, "Absolute address the catalogue's file addresses start with (a CDN)")
      ->check([](const std::string& url) {
        const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
        return web && url.back() != '/' ? std::string() : std::string("an http or https address without a trailing /");
      });

  std::vector<std::string> faults;
  app.add_option("--competition-fault", faults,
                 "Answer the competition wrongly on purpose: broken-top-scores, redirect or ids-taken (repeatable)")
      ->check(CLI::IsMember({"broken-top-scores", "redirect", "ids-taken"}));

  // Trust and limits.
  ServerConfig defaults;
  int maxScore = defaults.maxScore;
  app.add_option("--max-score", maxScore, "Highest score accepted (default " + std::to_string(maxScore) + ")")
      ->check(CLI::Range(0, std::numeric_limits<int>::max()));
  LimitOptions limits = defaults.limits;
  const auto rateCheck = [](const std::string& text) {
    return parseRate(text) ? std::string() : std::string("RATE/BURST (per second, bucket size), RATE, or off");
  };
  std::string registrationsPerAddress, submissionsPerAddress, submissionsPerPlayer, connectionsPerAddress;
  struct RateOption {
    const char* name;
    std::string* text;
    Rate* rate;
    const char* what;
  };
  const RateOption rateOptions[] = {
      {"--registrations-per-address", &registrationsPerAddress, &limits.registrationsPerAddress,
       "Registrations per client address"},
      {"--submissions-per-address", &submissionsPerAddress, &limits.submissionsPerAddress,
       "Score submissions per client address"},
      {"--submissions-per-player", &submissionsPerPlayer, &limits.submissionsPerPlayer,
       "Score submissions per player"},
      {"--connections-per-address", &connectionsPerAddress, &limits.connectionsPerAddress,
       "New connections per client address"},
  };
  for (const RateOption& o : rateOptions) {
    app.add_option(o.name, *o.text, std::string(o.what) + ": RATE/BURST or off (default " + formatRate(*o.rate) + ")")
        ->check(rateCheck);
  }
  unsigned openPerAddress = limits.openConnectionsPerAddress;
  app.add_option("--open-connections-per-address", openPerAddress,
                 "Connections one address may hold open, 0 for any (default " + std::to_string(openPerAddress) + ")");
  std::vector<std::string> trustedProxies;
  app.add_option("--trusted-proxy", trustedProxies,
                 "A proxy or load balancer in front (numeric address, repeatable): not limited, and "
                 "X-Forwarded-For from it names the client")
      ->check([](const std::string& text) {
        return parseAddress(text) ? std::string() : std::string("a numeric IPv4 or IPv6 address");
      });
  bool noAddressLimits = false;
  app.add_flag("--no-address-limits", noAddressLimits,
               "Lift every per-address limit (load generators that all share one address)");

  std::string banId, unbanId, state, subData, subDatabase;
  auto* ban = app.add_subcommand("ban", "Ban a player");
  ban->add_option("ID", banId, "Player identifier")->required();
  auto* unban = app.add_subcommand("unban", "Lift a player's ban");
  unban->add_option("ID", unbanId, "Player identifier")->required();
  auto* competition = app.add_subcommand("competition", "Switch the competition on or off");
  competition->add_option("STATE", state, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
  for (auto* sub : {ban, unban, competition}) {
    sub->add_option("--data", subData, "SQLite data file");
    sub->add_option("--database", subDatabase, "A postgresql:// address, or an SQLite data file");
  }
  app.require_subcommand(0, 1);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e, out, err);
    return code == 0 ? 0 : kBadUse;
  }

  // --data and --database name the same thing; one of them, given once, on either side.
  std::string file;
  int named = 0;
  for (const std::string* d : {&data, &database, &subData, &subDatabase}) {
    if (d->empty()) continue;
    file = *d;
    ++named;
  }
  if (named > 1) {
    err << "pounceo-server: give one of --data and --database\n";
    return kBadUse;
  }

  auto* chosen = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
  if (chosen) {
    if (port >= 0 || !content.empty() || !control.empty() || cms || !filesUrl.empty() || !faults.empty() ||
        !faultsFile.empty() || !web.empty()) {
      err << "pounceo-server: --port, --content, --control, --cms, --files-url, --competition-fault, --faults "
             "and --web apply to serving only\n";
      return kBadUse;
    }
    if (file.empty()) {
      err << "pounceo-server: " << chosen->get_name() << " needs --data FILE or --database ADDRESS\n";
      return kBadUse;
    }
    AdminOutcome outcome = chosen == ban       ? banPlayer(file, banId)
                           : chosen == unban   ? unbanPlayer(file, unbanId)
                                               : setCompetition(file, state == "on");
    (outcome.ok ? out : err) << (outcome.ok ? "" : "pounceo-server: ") << outcome.message << '\n';
    return outcome.ok ? 0 : kFailure;
  }

  if (port < 0 || file.empty()) {
    err << "pounceo-server: serving needs --port N and --data FILE (or --database ADDRESS)\n" << app.help();
    return kBadUse;
  }
  if (!subData.empty() || !subDatabase.empty()) {
    err << "pounceo-server: --data goes before the command when serving\n";
    return kBadUse;
  }
  if (!control.empty()) {
    AdminOutcome loaded = loadControlFile(file, control);
    if (!loaded.ok) {
      err << "pounceo-server: " << loaded.message << '\n';
      return kBadUse;
    }
  }
  ServerConfig config;
  config.dataFile = file;
  config.host = listen;
  config.port = port;
  config.threads = threads;
  config.workers = workers;
  config.boardRefreshMs = boardRefreshMs;
  config.maxScore = maxScore;
  for (const RateOption& o : rateOptions) {
    if (!o.text->empty()) *o.rate = *parseRate(*o.text);
  }
  limits.openConnectionsPerAddress = openPerAddress;
  if (noAddressLimits) limits.liftAddressLimits();
  limits.trustedProxies = trustedProxies;
  config.limits = limits;
  config.catalogue.cms = cms;
  config.catalogue.filesUrl = filesUrl;
  if (!faultsFile.empty()) config.faultsFile = faultsFile;
  if (!web.empty()) config.webDir = web;
  for (const std::string& f : faults) {
    if (f == "broken-top-scores") config.competitionFaults.brokenTopScores = true;
    if (f == "redirect") config.competitionFaults.redirect = true;
    if (f == "ids-taken") config.competitionFaults.idsTaken = true;
  }
  if (!content.empty()) {
    config.contentDir = content;
    // A broken catalogue is reported at start; later edits are reported per request.
    CatalogueDocument doc = Catalogue(std::filesystem::path(content), config.catalogue).build(true);
    for (const auto& w : doc.warnings) err << "pounceo-server: " << w << '\n';
    if (!doc.ok) {
      err << "pounceo-server: " << doc.error << '\n';
      return kBadUse;
    }
  }
  return serve(config, out, err);
}

}  // namespace server
