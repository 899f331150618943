/*
 * Answers the HTTP requests of the game's competition and catalogue, and serves the browser build
 * and uploaded files. bind() opens the store, prepares the catalogue and the fault file, registers
 * the handlers and only then starts listening; run() blocks until stop() raises a flag, then shuts
 * the listener down. A handler checks its input first, and the helpers that reject it write the
 * error answer themselves, so a handler that gets nothing back simply returns. Scores, players and
 * bans live in the store, while the configured and file-driven faults make chosen answers
 * deliberately late, wrong or cut short.
 */
#include "server/Server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <thread>

#include <nlohmann/json.hpp>

#include "competition/DisplayName.h"
#include "engine/BoundedJson.h"
#include "server/Caching.h"
#include "server/Catalogue.h"
#include "server/Faults.h"
#include "server/HttpServer.h"
#include "server/LogText.h"
#include "server/Protocol.h"
#include "server/Store.h"

namespace server {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Sets the status and body together, so a later call replaces what an earlier one wrote. The error
// helpers and the JSON success answers end here.
void sendJson(HttpResponse& res, int status, const json& body) {
  res.status = status;
  res.setContent(engine::dumpJson(body), "application/json");
}

// Writes the one error shape clients have to handle, an object with a single "error" member. It
// does not end the handler, so callers must return after it.
void sendError(HttpResponse& res, int status, const std::string& message) {
  sendJson(res, status, json{{protocol::kError, message}});
}

// Supplies wording for refusals that reach the onError hook with just a status. An unlisted code
// still gives text: 418 becomes "HTTP status 418".
std::string statusText(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "request body larger than " + std::to_string(kMaxBodyBytes) + " bytes";
    case 414: return "request address too long";
    case 416: return "range not satisfiable";
    case 429: return "too many requests, try later";
    case 500: return "internal error";
    case 503: return "busy, try later";
    default: return "HTTP status " + std::to_string(status);
  }
}

// Identifiers go into query strings and the database as they are: bounded, UTF-8, no control bytes.
bool validUserId(const std::string& id, std::string& why) {
  if (id.empty()) {
    why = "user_id is empty";
    return false;
  }
  // The limit counts bytes, not characters: 32 two-byte letters make 64 bytes and pass, 33 make 66
  // and are refused.
  if (id.size() > protocol::kMaxUserIdBytes) {
    why = "user_id is longer than " + std::to_string(protocol::kMaxUserIdBytes) + " bytes";
    return false;
  }
  // Reading as unsigned char matters: where char is signed, the byte 0xC3 that starts many
  // accented letters would be -61, fall below 0x20 and be refused as a control character.
  for (unsigned char c : id) {
    if (c < 0x20 || c == 0x7f) {
      why = "user_id holds a control character";
      return false;
    }
  }
  if (!competition::isValidUtf8(id)) {
    why = "user_id is not valid UTF-8";
    return false;
  }
  return true;
}

// The body as a JSON object, or a 400 answer already sent.
std::optional<json> bodyObject(const HttpRequest& req, HttpResponse& res) {
  std::string error;
  auto body = engine::parseBoundedJson(req.body, &error);
  // The parser's own message is passed on, so the client learns what was wrong with its JSON.
  if (!body) {
    sendError(res, 400, "request body: " + error);
    return std::nullopt;
  }
  // Arrays and bare values are valid JSON too, but the callers look members up by name.
  if (!body->is_object()) {
    sendError(res, 400, "request body must be a JSON object");
    return std::nullopt;
  }
  return body;
}

// Returns the string, or nothing once a 400 has been written for a missing or non-string member.
// An empty string is returned as a value; judging the content is left to the caller.
std::optional<std::string> textMember(const json& obj, const char* key, HttpResponse& res) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    sendError(res, 400, std::string("missing member \"") + key + "\"");
    return std::nullopt;
  }
  if (!it->is_string()) {
    sendError(res, 400, std::string("member \"") + key + "\" must be a string");
    return std::nullopt;
  }
  return it->get<std::string>();
}

// Applies the same rules to an identifier in a body as queryUserId applies to one in a query, so
// an identifier accepted at registration is also accepted by the later reads.
std::optional<std::string> bodyUserId(const json& obj, HttpResponse& res) {
  auto id = textMember(obj, protocol::kUserId, res);
  if (!id) return std::nullopt;
  std::string why;
  if (!validUserId(*id, why)) {
    sendError(res, 400, why);
    return std::nullopt;
  }
  return id;
}

// The percent-decoded "user_id" of the query; nothing (answer sent) when missing or invalid.
std::optional<std::string> queryUserId(const HttpRequest& req, HttpResponse& res) {
  // A missing parameter gets its own message; one that is present but blank goes on to validUserId
  // and is reported as empty.
  if (!req.hasParam(protocol::kUserId)) {
    sendError(res, 400, "missing query parameter user_id");
    return std::nullopt;
  }
  std::string id = req.param(protocol::kUserId);
  std::string why;
  if (!validUserId(id, why)) {
    sendError(res, 400, why);
    return std::nullopt;
  }
  return id;
}

}  // namespace

// Only stores the configuration. Nothing is opened until bind(), which can report failure.
Server::Server(ServerConfig config) : config_(std::move(config)) {}

// The background thread runs on this object, so it has to finish before the members are destroyed.
// stop() wakes it and join() waits until it has shut the listener down.
Server::~Server() {
  stop();
  if (thread_.joinable()) thread_.join();
}

// Callers pass raw text that can come from clients, such as paths and identifiers. Escaping
// happens here, once, for both the configured sink and stderr, so new callers should not escape
// beforehand.
void Server::log(std::string_view raw) const {
  const std::string line = escapeForLog(raw);
  if (config_.log) {
    config_.log(line);
  } else {
    std::fprintf(stderr, "pounceo-server: %s\n", line.c_str());
  }
}

// Asks the limiter for one request's worth of allowance. Zero means go ahead; any other number is
// the wait sent as Retry-After. The limiter counts by clientKey, while the summary names
// clientAddress. Setting tallied keeps onAnswer from writing a log line per refusal, which leaves
// the counted summary as the only record.
bool Server::admit(RateLimiter& limiter, const char* what, const HttpRequest& req, HttpResponse& res) {
  const unsigned retry = limiter.take(req.clientKey);
  if (retry == 0) return true;
  sendError(res, 429, std::string("too many ") + what + " from this address, try later");
  res.setHeader("Retry-After", std::to_string(retry));
  res.tallied = true;
  refusals_.add(std::string(what) + " from " + req.clientAddress);
  return false;
}

bool Server::bind(std::string& error) {
  // Sizes the store for the larger of the two thread counts, and at least one: 4 threads and 16
  // workers ask for 16, and 0 and 0 ask for 1.
  store_ = Store::open(config_.dataFile, error, std::max(1u, std::max(config_.threads, config_.workers)),
                       config_.boardRefreshMs);
  if (!store_) return false;
  std::optional<fs::path> content;
  if (config_.contentDir) content = fs::path(*config_.contentDir);
  catalogue_ = std::make_unique<Catalogue>(content, config_.catalogue);
  std::optional<fs::path> faults;
  if (config_.faultsFile) faults = fs::path(*config_.faultsFile);
  faults_ = std::make_unique<Faults>(faults);

  http_ = std::make_unique<HttpServer>();
  // Handlers are registered before start(), so the first request accepted finds them in place.
  // They use store_, catalogue_ and faults_, which is why those are made earlier.
  routes();
  HttpServerOptions options;
  options.host = config_.host;
  options.port = config_.port;
  options.threads = config_.threads;
  options.workers = config_.workers;
  options.maxConnections = config_.maxConnections;
  options.idleTimeoutSeconds = config_.idleTimeoutSeconds;
  options.requestReadSeconds = config_.requestReadSeconds;
  // The same constant appears in the 413 text, so the limit applied and the limit reported stay
  // equal.
  options.maxBodyBytes = kMaxBodyBytes;
  options.bodyBytesInFlight = config_.bodyBytesInFlight;
  options.connectionsPerAddress = config_.limits.connectionsPerAddress;
  options.openConnectionsPerAddress = config_.limits.openConnectionsPerAddress;
  options.trustedProxies = config_.limits.trustedProxies;
  if (!http_->start(options, error)) return false;
  // Taken from the started listener instead of the configuration, so it can only be read after
  // start() succeeds.
  port_ = http_->port();
  return true;
}

// The flag is never cleared in this code, so a stop() that came before the wait makes this return
// at once. The predicate also absorbs spurious wakeups.
void Server::waitForStop() {
  std::unique_lock lock(stopMutex_);
  stopped_.wait(lock, [this] { return stopRequested_; });
}

// Shuts the listener down on the waiting thread, not on the one that called stop(). Without an
// earlier bind() there is no listener, hence the check.
void Server::run() {
  waitForStop();
  if (http_) http_->stop();
}

// Binding happens on the caller's thread, so a bad address or database is reported here through
// error and no thread is started.
bool Server::startInBackground(std::string& error) {
  if (!bind(error)) return false;
  thread_ = std::thread([this] { run(); });
  return true;
}

// Only signals; it returns without waiting for the listener to close. Repeated calls do no harm,
// since they set the same flag.
void Server::stop() {
  {
    // Changing the flag under the mutex prevents a lost wakeup: otherwise it could change between
    // the waiter's check and its sleep, and the notification would find nobody waiting.
    std::lock_guard lock(stopMutex_);
    stopRequested_ = true;
  }
  stopped_.notify_all();
}

void Server::routes() {
  auto& s = *http_;

  // Refusals for the limits are counted and summed up once a second instead.
  s.onAnswer([this](const HttpRequest& req, const HttpResponse& res) {
    // Answers marked tallied are skipped here because refusals_ already counts them.
    if (!res.tallied) log(req.method + " " + req.path + " -> " + std::to_string(res.status));
  });
  s.onProblem([this](std::string_view line) { log(line); });
  s.onRefusal([this](std::string_view what, std::string_view address) {
    refusals_.add(std::string(what) + " from " + std::string(address));
  });
  s.onTick([this] {
    // summary() may have nothing to report, and then no line is written.
    if (auto line = refusals_.summary()) log(*line);
  });
  // Every error answer carries a JSON body; an oversized body is a bad request.
  s.onError([](int status, HttpResponse& res) {
    // The status sent changes from 413 to 400, but the text is still chosen by the original code,
    // so the client reads the byte limit and not just "bad request".
    sendError(res, status == 413 ? 400 : status, statusText(status));
  });

  // The redirect fault: a competition request is answered as by a server that has moved.
  auto moved = [this](const HttpRequest& req, HttpResponse& res) {
    // Returns true when it has written the redirect, and the handler must then stop. Each
    // competition handler calls it first, so with the fault on none of them reaches the store.
    if (!config_.competitionFaults.redirect) return false;
    res.status = 302;
    res.setHeader("Location", "https://moved.pounceo.example" + req.path);
    res.setContent("<html><body>Moved</body></html>", "text/html");
    return true;
  };

  // Competition: control file.
  s.get(protocol::kControlFilePath, [this, moved](const HttpRequest& req, HttpResponse& res) {
    if (moved(req, res)) return;
    res.status = 200;
    res.setContent(store_->controlDocument(), "application/json");
  });

  // Competition: registration. A taken identifier records nothing. The name follows the
  // game's own rule, so what every player's leaderboard shows is what a game could type.
  s.post(
      protocol::kRegistrationPath,
      [this, moved](const HttpRequest& req, HttpResponse& res) {
        if (moved(req, res)) return;
        auto body = bodyObject(req, res);
        if (!body) return;
        auto id = bodyUserId(*body, res);
        if (!id) return;
        auto name = textMember(*body, protocol::kName, res);
        if (!name) return;
        // describe() completes the sentence begun by "name is ". The check comes before any store
        // call, so a refused name cannot claim the identifier.
        if (auto problem = competition::checkDisplayName(*name); problem != competition::NameProblem::None) {
          sendError(res, 400, std::string("name is ") + competition::describe(problem));
          return;
        }
        // This fault comes after the checks, so malformed registrations still get their 400, while
        // valid ones are told the identifier is taken and nothing is stored.
        if (config_.competitionFaults.idsTaken) {
          sendJson(res, 200, json{{protocol::kUserExists, true}});
          return;
        }
        // One call both tries to add and reports whether it did. Asking playerExists() first would
        // leave a gap in which another request could register the same identifier.
        bool added = store_->addPlayer(*id, *name);
        if (added) log("registered player " + *id);
        sendJson(res, 200, json{{protocol::kUserExists, !added}});
      },
      [this](const HttpRequest& req, HttpResponse& res) {
        return admit(registrationsPerAddress_, "registrations", req, res);
      });

  s.get(protocol::kBanCheckPath, [this, moved](const HttpRequest& req, HttpResponse& res) {
    if (moved(req, res)) return;
    auto id = queryUserId(req, res);
    if (!id) return;
    // An identifier that is well formed but unregistered still gets a 200 here, with "user_exists"
    // telling the client, unlike score submission, which answers 404. The two flags come from
    // separate store calls.
    sendJson(res, 200, json{{protocol::kStatus, protocol::kSuccess},
                            {protocol::kMessage, ""},
                            {protocol::kUserExists, store_->playerExists(*id)},
                            {protocol::kBanned, store_->isBanned(*id)}});
  });

  // Top scores; only the row of the player named in the query carries "user_id".
  s.get(protocol::kTopScoresPath, [this, moved](const HttpRequest& req, HttpResponse& res) {
    if (moved(req, res)) return;
    std::optional<std::string> me;
    // The parameter is optional, but if present it must be valid: a bad identifier gets a 400, not
    // an anonymous board.
    if (req.hasParam(protocol::kUserId)) {
      me = queryUserId(req, res);
      if (!me) return;
    }
    json rows = json::array();
    for (const ScoreRow& row : store_->topScores(protocol::kTopScoreRows)) {
      json item{{protocol::kName, row.name}, {protocol::kScore, row.score}};
      // Lets a game highlight its own row without being handed the identifiers of the other
      // players, which are enough to submit scores in their name.
      if (me && row.userId == *me) item[protocol::kUserId] = row.userId;
      rows.push_back(std::move(item));
    }
    if (config_.competitionFaults.brokenTopScores) {
      // Half of the text leaves the array unclosed, so the client gets a 200 whose body does not
      // parse.
      const std::string text = engine::dumpJson(rows);
      res.status = 200;
      res.setContent(text.substr(0, text.size() / 2), "application/json");
      return;
    }
    sendJson(res, 200, rows);
  });

  s.get(protocol::kUserScorePath, [this, moved](const HttpRequest& req, HttpResponse& res) {
    if (moved(req, res)) return;
    auto id = queryUserId(req, res);
    if (!id) return;
    // The score and, while the player is on the board, its rank ("score" -1: none yet).
    std::optional<Standing> standing = store_->standing(*id);
    // Three answers are possible: -1 without a rank for no standing, a score without a rank for a
    // player not on the board, and both for a ranked player. The rank member is left out, never
    // sent as null.
    json reply{{protocol::kScore, standing ? standing->score : -1}};
    if (standing && standing->rank) reply[protocol::kRank] = *standing->rank;
    sendJson(res, 200, reply);
  });

  s.post(protocol::kSubmitScorePath, [this, moved](const HttpRequest& req, HttpResponse& res) {
    if (moved(req, res)) return;
    auto body = bodyObject(req, res);
    if (!body) return;
    auto id = bodyUserId(*body, res);
    if (!id) return;
    auto it = body->find(protocol::kScore);
    if (it == body->end()) {
      sendError(res, 400, "missing member \"score\"");
      return;
    }
    // Refuses fractions, numbers in quotes and also 12.0, which the JSON library holds as floating
    // point.
    if (!it->is_number_integer()) {
      sendError(res, 400, "member \"score\" must be an integer");
      return;
    }
    // More than a round can hold would put one request first for good (the best is kept).
    const std::uint64_t bound = static_cast<std::uint64_t>(std::max(0, config_.maxScore));
    // The library keeps parsed non-negative integers as unsigned and negative ones as signed, so
    // each is compared in its own type. With a bound of 600, 600 passes, 601 fails, -1 fails the
    // sign test, and 9223372036854775808 is compared unsigned instead of wrapping to a negative
    // number. A negative maxScore counts as 0, so only a score of 0 passes.
    bool inRange = it->is_number_unsigned() ? it->get<std::uint64_t>() <= bound
                                            : it->get<std::int64_t>() >= 0 &&
                                                  static_cast<std::uint64_t>(it->get<std::int64_t>()) <= bound;
    if (!inRange) {
      sendError(res, 400, "member \"score\" must be from 0 to " + std::to_string(bound));
      return;
    }
    // The narrowing loses nothing, because the bound checked above comes from an int.
    int score = static_cast<int>(it->get<std::int64_t>());
    // A second limit beside the per-address one, for a player submitting from several addresses.
    // It is taken after the checks, so malformed requests do not use up the player's allowance,
    // and before the store is touched.
    if (unsigned retry = submissionsPerPlayer_.take(*id)) {
      sendError(res, 429, "too many submissions for this player, try later");
      res.setHeader("Retry-After", std::to_string(retry));
      res.tallied = true;
      refusals_.add("submissions for one player, from " + req.clientAddress);
      return;
    }
    SubmitResult result = store_->submitScore(*id, score);
    switch (result.outcome) {
      case SubmitOutcome::UnknownPlayer:
        sendError(res, 404, "unknown player");
        return;
      case SubmitOutcome::Banned:
        sendError(res, 403, "player is banned");
        return;
      case SubmitOutcome::Improved:
      case SubmitOutcome::Kept:
        // Both outcomes are successes. The score returned is the store's best, not the number
        // submitted, so a lower submission is answered with the standing best and "improved"
        // false.
        sendJson(res, 200, json{{protocol::kStatus, protocol::kSuccess},
                                {protocol::kScore, result.best},
                                {protocol::kImproved, result.outcome == SubmitOutcome::Improved}});
        return;
    }
  }, [this](const HttpRequest& req, HttpResponse& res) {
    return admit(submissionsPerAddress_, "submissions", req, res);
  });

  // Catalogue document. Only "populate=*" embeds the linked file records.
  s.get(protocol::kCataloguePath, [this](const HttpRequest& req, HttpResponse& res) {
    std::string problem;
    // The faults are fetched for each request and kept as one copy, so the decisions below all
    // follow the same settings. A problem with them is logged and the request goes on.
    const json faults = faults_->current(&problem);
    if (!problem.empty()) log(problem);
    // Fractions work: 1.5 becomes 1500 milliseconds. The sleep holds the handling thread, and
    // coming first it also delays the failing answers below.
    if (auto delay = faults.find("delaySeconds"); delay != faults.end() && delay->is_number())
      std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int64_t>(delay->get<double>() * 1000)));
    if (Faults::listed(faults, "trickle", req.path)) res.bytesPerSecond = 1;
    const std::string page = req.hasParam(protocol::kPageParam) ? req.param(protocol::kPageParam) : "1";
    // The page is matched as text, and a request that names no page counts as "1".
    if (faults_->takePageFailure(faults, page)) {
      log("fault: catalogue page " + page + " fails");
      sendError(res, 500, "catalogue unavailable");
      return;
    }
    if (auto hostile = faults.find("hostile"); hostile != faults.end() && hostile->is_string()) {
      // False means that no such document was written, and the normal catalogue is then served.
      if (Faults::hostileDocument(hostile->get<std::string>(), res)) {
        log("fault: a hostile catalogue (" + hostile->get<std::string>() + ")");
        return;
      }
    }
    const auto nullWidth = faults.find("nullWidth");
    // Settled before the query is built, because patching needs a body that can be parsed as JSON.
    // That is why gzip is turned off below when it is set.
    const bool patch = nullWidth != faults.end() && nullWidth->is_array() && !nullWidth->empty();

    CatalogueQuery query;
    query.populate = req.param(protocol::kPopulateParam) == protocol::kPopulateAll;
    if (req.hasParam(protocol::kPageParam)) query.page = req.param(protocol::kPageParam);
    if (req.hasParam(protocol::kPageSizeParam)) query.pageSize = req.param(protocol::kPageSizeParam);
    query.acceptsGzip = !patch && req.header("Accept-Encoding").find("gzip") != std::string::npos;
    CatalogueDocument doc = catalogue_->build(query);
    if (doc.ok && patch) {
      // The named entries' hero thumbnails lose their width, as a CMS with a bad record gives.
      json parsed = json::parse(doc.body, nullptr, false);
      // The parse above reports failure as a discarded value instead of throwing. That value is
      // not an object, so an unreadable body goes out unchanged.
      if (parsed.is_object() && parsed.contains("data") && parsed["data"].is_array()) {
        for (json& entry : parsed["data"]) {
          json& a = entry["attributes"];
          if (!a.is_object() || !a.contains("Title") || !a["Title"].is_string() ||
              !Faults::listed(faults, "nullWidth", a["Title"].get<std::string>()))
            continue;
          // Indexing creates levels that are absent, so an entry without a hero image gains one
          // whose thumbnail width is null.
          json& formats = a["gg"]["data"]["attributes"]["formats"];
          if (!formats.is_object()) formats = json::object();
          formats["thumbnail"]["width"] = nullptr;
        }
        // Replaced before the entity tag is computed, so the tag describes the patched bytes and a
        // cached unpatched copy does not match.
        doc.body = parsed.dump();
      }
    }
    for (const auto& w : doc.warnings) log(w);
    if (!doc.ok) {
      log("catalogue unavailable: " + doc.error);
      // A 400 concerns the client's own query, so its reason is shown. Other reasons go to the log
      // only, and the client gets a general text.
      sendError(res, doc.status, doc.status == 400 ? doc.error : "catalogue unavailable");
      return;
    }
    res.status = 200;
    if (!doc.contentEncoding.empty()) res.setHeader("Content-Encoding", doc.contentEncoding);
    res.setHeader("Vary", "Accept-Encoding");  // the same address gives a compressed document or not
    // True means the validator has completed the answer and no body may follow. The tag is made
    // from the body as sent, so compressed and plain forms get different tags. The headers above
    // are set first so that they are present either way.
    if (answerFromValidator(req, res, entityTag(doc.body), kDocumentMaxAgeSeconds)) return;
    res.setContent(doc.body, doc.contentType);
  });

  // The browser build: its page and files under /play/. The page is cross-origin isolated
  // (its threads share memory), so every answer here carries the two headers that make it so.
  if (config_.webDir) {
    // Relative addresses in the page resolve against its folder, so without the trailing slash
    // they would point beside /play/ instead of into it.
    s.get("/play", [](const HttpRequest&, HttpResponse& res) {
      res.status = 302;
      res.setHeader("Location", "/play/");
    });
    s.getPrefix("/play/", [this](const HttpRequest& req, HttpResponse& res) {
      const std::string name = req.rest.empty() ? std::string("index.html") : req.rest;
      const fs::path root = fs::path(*config_.webDir);
      // Only plain names below the folder: no "..", no hidden files.
      bool plain = true;
      for (const auto& part : fs::path(name)) plain = plain && !part.empty() && part.string()[0] != '.';
      int fd = plain ? ::open((root / name).c_str(), O_RDONLY | O_CLOEXEC) : -1;
      struct stat st {};
      // Checks the open descriptor and not the path, so the type and length belong to the very
      // file that is sent. Directories can be opened for reading too, hence the regular-file test.
      if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        sendError(res, 404, "not found");
        return;
      }
      static const std::pair<const char*, const char*> kTypes[] = {
          {".html", "text/html; charset=utf-8"}, {".js", "text/javascript"}, {".wasm", "application/wasm"},
          {".txt", "text/plain; charset=utf-8"}, {".json", "application/json"}};
      std::string type = "application/octet-stream";
      // The extension picks the type, and unknown ones stay plain bytes. Browsers need
      // application/wasm to compile a module while it is still streaming in.
      for (const auto& [ext, t] : kTypes)
        if (fs::path(name).extension() == ext) type = t;
      res.status = 200;
      res.setHeader("Cross-Origin-Opener-Policy", "same-origin");
      res.setHeader("Cross-Origin-Embedder-Policy", "require-corp");
      res.setHeader("Cache-Control", "no-cache");
      res.setFile(fd, static_cast<uint64_t>(st.st_size), type);
    });
  }

  // Catalogue files, sent from the open file with their length and type.
  s.getPrefix(std::string(kUploadsPrefix), [this](const HttpRequest& req, HttpResponse& res) {
    std::string problem;
    const json faults = faults_->current(&problem);
    if (!problem.empty()) log(problem);
    // Fault lists hold the full request path, prefix included, not the part after the uploads
    // prefix.
    if (Faults::listed(faults, "missing", req.path)) {
      sendError(res, 404, "not found");
      return;
    }
    if (Faults::listed(faults, "trickle", req.path)) res.bytesPerSecond = 1;
    const bool truncate = Faults::listed(faults, "truncate", req.path);
    // Generated files are tried before the disk, so they win over an upload of the same name. The
    // truncate fault does not reach them, as they are answered here.
    if (auto made = req.rest.empty() ? std::nullopt : catalogue_->generated(req.rest)) {
      res.status = 200;
      if (answerFromValidator(req, res, entityTag(made->bytes), kFileMaxAgeSeconds)) return;
      res.setContent(std::move(made->bytes), made->contentType);
      return;
    }
    auto file = req.rest.empty() ? std::nullopt : catalogue_->resolveUpload(req.rest);
    int fd = file ? ::open(file->c_str(), O_RDONLY | O_CLOEXEC) : -1;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      // open() may have succeeded on something that is not a regular file, and that descriptor
      // still has to be closed.
      if (fd >= 0) ::close(fd);
      sendError(res, 404, "not found");
      return;
    }
    res.status = 200;
    const auto size = static_cast<uint64_t>(st.st_size);
    // The tag joins size and modification time in nanoseconds: 5 seconds and 20 nanoseconds give
    // 5000000020. It avoids reading the file. Truncation skips this step, or a client with a
    // cached copy would never see the cut transfer. On a match the descriptor has not been handed
    // to the response, so it is closed here.
    if (!truncate && answerFromValidator(req, res, fileEntityTag(size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec),
                                         kFileMaxAgeSeconds)) {
      ::close(fd);
      return;
    }
    res.setFile(fd, size, Catalogue::contentType(*file));
    if (truncate) {
      // Announced whole, cut at half: the connection closes mid-transfer.
      const uint64_t half = size / 2;
      // The length announced stays whole while the producer stops at half: of 1001 bytes, 500 are
      // sent.
      res.produceSize = size;
      res.produce = [fd, half](uint64_t offset, char* out, size_t max) -> long {
        if (offset >= half) return -1;
        // Never reads past the half: with a half of 500, an offset of 400 and room for 256, it
        // asks for 100 bytes. pread takes its position from the offset, so the descriptor's own
        // position does not matter.
        const ssize_t n = ::pread(fd, out, std::min<uint64_t>(max, half - offset), static_cast<off_t>(offset));
        // Zero bytes, as when the file has shrunk, ends the transfer in the same way as a read
        // error.
        return n > 0 ? static_cast<long>(n) : -1;
      };
    }
  });
}

}  // namespace server
