/*
 * Serves a small HTTP API on the loopback address: player registration, ban checks, scores, a
 * catalogue document and its files. bind() opens the store, creates the catalogue, registers the
 * routes and takes the port, so it must succeed before run() can listen; startInBackground() does
 * both, with run() on a thread of its own. Each handler checks its input through helpers that send
 * the error answer themselves and return nothing, so the handler just returns. Handlers use the
 * store and catalogue through the captured object, which must therefore outlive the serving
 * thread.
 */
#include "tools/pounceo-devserver/DevServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <limits>

#include <nlohmann/json.hpp>

#include "tools/pounceo-devserver/BoundedJson.h"
#include "tools/pounceo-devserver/Catalogue.h"
#include "tools/pounceo-devserver/Store.h"

namespace devserver {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kHost = "127.0.0.1";
// Upper bound of one read while streaming an upload; each transfer allocates one buffer of this
// size, whatever the file's length.
constexpr size_t kFileChunkBytes = 64 * 1024;

void sendJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(dumpJson(body), "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& message) {
  sendJson(res, status, json{{"error", message}});
}

// Text for errors that reach the error handler with no body, such as an unmatched route. A status
// not listed still gets a readable text: 418 gives "HTTP status 418".
std::string statusText(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "request body too large";
    case 414: return "request address too long";
    case 416: return "range not satisfiable";
    case 500: return "internal error";
    default: return "HTTP status " + std::to_string(status);
  }
}

// Identifiers go into query strings and the database as they are: bounded, no control bytes.
bool validUserId(const std::string& id, std::string& why) {
  if (id.empty()) {
    why = "user_id is empty";
    return false;
  }
  if (id.size() > kMaxUserIdBytes) {
    why = "user_id is longer than " + std::to_string(kMaxUserIdBytes) + " bytes";
    return false;
  }
  // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative, compare
  // below 0x20 and be refused. As written, the bytes of non-ASCII UTF-8 text pass.
  for (unsigned char c : id) {
    if (c < 0x20 || c == 0x7f) {
      why = "user_id holds a control character";
      return false;
    }
  }
  return true;
}

// The body as a JSON object, or a 400 answer already sent.
std::optional<json> bodyObject(const httplib::Request& req, httplib::Response& res) {
  std::string error;
  auto body = parseBoundedJson(req.body, error);
  if (!body) {
    sendError(res, 400, "request body: " + error);
    return std::nullopt;
  }
  if (!body->is_object()) {
    sendError(res, 400, "request body must be a JSON object");
    return std::nullopt;
  }
  return body;
}

// Returns a string member of the body, or nothing once a 400 naming the member has been sent. A
// number is refused rather than converted: {"name": 5} gets "must be a string". An empty string
// passes here, so limits on the content are the caller's to check.
std::optional<std::string> textMember(const json& obj, const char* key, httplib::Response& res) {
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

std::optional<std::string> bodyUserId(const json& obj, httplib::Response& res) {
  auto id = textMember(obj, "user_id", res);
  if (!id) return std::nullopt;
  std::string why;
  if (!validUserId(*id, why)) {
    sendError(res, 400, why);
    return std::nullopt;
  }
  return id;
}

// The percent-decoded "user_id" of the query; nothing (answer sent) when missing or invalid.
std::optional<std::string> queryUserId(const httplib::Request& req, httplib::Response& res) {
  if (!req.has_param("user_id")) {
    sendError(res, 400, "missing query parameter user_id");
    return std::nullopt;
  }
  std::string id = req.get_param_value("user_id");
  std::string why;
  if (!validUserId(id, why)) {
    sendError(res, 400, why);
    return std::nullopt;
  }
  return id;
}

}  // namespace

DevServer::DevServer(ServerConfig config) : config_(std::move(config)) {}

// Stopping comes first, since the join would otherwise wait for a listen loop that nobody ends.
// The join is needed because destroying a joinable std::thread terminates the program, and because
// run() still uses the members.
DevServer::~DevServer() {
  stop();
  if (thread_.joinable()) thread_.join();
}

// Handlers and the request logger call this from httplib's worker threads, so a supplied
// config_.log has to cope with concurrent calls. The precision in the fallback is needed because a
// string_view need not end in a null byte.
void DevServer::log(std::string_view line) const {
  if (config_.log) {
    config_.log(line);
  } else {
    std::fprintf(stderr, "pounceo-devserver: %.*s\n", static_cast<int>(line.size()), line.data());
  }
}

// On failure, error holds the reason and false is returned. A store that cannot be opened returns
// before http_ exists, which is why run() and stop() test that pointer.
bool DevServer::bind(std::string& error) {
  store_ = Store::open(config_.dataFile, error);
  if (!store_) return false;
  std::optional<fs::path> content;
  if (config_.contentDir) content = fs::path(*config_.contentDir);
  catalogue_ = std::make_unique<Catalogue>(content, config_.catalogue);

  http_ = std::make_unique<httplib::Server>();
  http_->set_payload_max_length(kMaxBodyBytes);
  http_->set_read_timeout(5, 0);
  http_->set_write_timeout(5, 0);
  // SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, which would let a second
  // server bind the same port and share its requests.
  http_->set_socket_options([](auto sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  routes();
  // Port 0 lets the system pick a free port, and port_ then holds the one it chose. In both
  // branches a negative port_ means failure.
  if (config_.port == 0) {
    port_ = http_->bind_to_any_port(kHost);
  } else {
    port_ = http_->bind_to_port(kHost, config_.port) ? config_.port : -1;
  }
  if (port_ < 0) {
    error = "cannot listen on " + std::string(kHost) + ":" + std::to_string(config_.port);
    return false;
  }
  return true;
}

void DevServer::run() {
  // running_ is raised before stopRequested_ is read, while stop() writes stopRequested_ before it
  // reads running_. Whichever comes first, either this call skips listening or stop() sees it and
  // waits. Swapping the two lines would let a stop slip between them. Nothing here resets
  // stopRequested_, so a run after a stop returns at once.
  running_ = true;
  if (!stopRequested_ && http_) http_->listen_after_bind();
  running_ = false;
}

// Binding happens on the caller's thread, so a failure is reported through error and port_ is
// settled before this returns; only the listening moves to the new thread.
bool DevServer::startInBackground(std::string& error) {
  if (!bind(error)) return false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void DevServer::stop() {
  stopRequested_ = true;
  if (!http_) return;
  // A run that has started but is not yet listening would miss the stop; wait for it.
  while (running_ && !http_->is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  http_->stop();
}

void DevServer::routes() {
  using httplib::Request;
  using httplib::Response;
  auto& s = *http_;

  s.set_logger([this](const Request& req, const Response& res) {
    log(req.method + " " + req.path + " -> " + std::to_string(res.status));
  });
  // Every error answer carries a JSON body; an oversized body is a bad request.
  s.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
    // httplib reports a body over the payload limit as 413; sendError replaces that status with
    // 400.
    if (res.status == 413) {
      sendError(res, 400, "request body larger than " + std::to_string(kMaxBodyBytes) + " bytes");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A body is already there when a handler used sendError, so its specific message is kept
    // instead of the general text.
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    sendError(res, res.status, statusText(res.status));
    return httplib::Server::HandlerResponse::Handled;
  }));
  s.set_exception_handler([this](const Request& req, Response& res, std::exception_ptr ep) {
    std::string what = "unknown exception";
    // An exception_ptr can be inspected only by rethrowing it. Something not derived from
    // std::exception leaves the default text. The detail goes to the log alone; the client gets a
    // fixed message.
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    log("error handling " + req.method + " " + req.path + ": " + what);
    sendError(res, 500, "internal error");
  });

  // Competition: control file.
  s.Get(R"(/controlPounceo\.json)", [this](const Request&, Response& res) {
    res.status = 200;
    res.set_content(store_->controlDocument(), "application/json");
  });

  // Competition: registration. A taken identifier records nothing.
  s.Post("/check_and_add_user", [this](const Request& req, Response& res) {
    auto body = bodyObject(req, res);
    if (!body) return;
    auto id = bodyUserId(*body, res);
    if (!id) return;
    auto name = textMember(*body, "name", res);
    if (!name) return;
    if (name->size() > kMaxNameBytes) {
      sendError(res, 400, "name is longer than " + std::to_string(kMaxNameBytes) + " bytes");
      return;
    }
    // The result of the insertion itself decides the answer. A separate playerExists() call
    // beforehand would leave a gap in which another worker thread could register the same
    // identifier.
    bool added = store_->addPlayer(*id, *name);
    if (added) log("registered player " + *id);
    sendJson(res, 200, json{{"user_exists", !added}});
  });

  s.Get("/check_user_ban", [this](const Request& req, Response& res) {
    auto id = queryUserId(req, res);
    if (!id) return;
    sendJson(res, 200, json{{"status", "success"},
                            {"message", ""},
                            {"user_exists", store_->playerExists(*id)},
                            {"banned", store_->isBanned(*id)}});
  });

  // Top scores; only the row of the player named in the query carries "user_id".
  s.Get("/get_top_scores", [this](const Request& req, Response& res) {
    std::optional<std::string> me;
    // The parameter is optional, but one that is present and invalid gets a 400 instead of the
    // list. Without it, no row carries an identifier.
    if (req.has_param("user_id")) {
      me = queryUserId(req, res);
      if (!me) return;
    }
    json rows = json::array();
    for (const ScoreRow& row : store_->topScores(kTopScoreRows)) {
      json item{{"name", row.name}, {"score", row.score}};
      if (me && row.userId == *me) item["user_id"] = row.userId;
      rows.push_back(std::move(item));
    }
    sendJson(res, 200, rows);
  });

  s.Get("/get_user_score", [this](const Request& req, Response& res) {
    auto id = queryUserId(req, res);
    if (!id) return;
    // Accepted scores start at 0, so -1 cannot be mistaken for a real one; it stands for no stored
    // best score.
    sendJson(res, 200, json{{"score", store_->bestScore(*id).value_or(-1)}});
  });

  s.Post("/submit_score", [this](const Request& req, Response& res) {
    auto body = bodyObject(req, res);
    if (!body) return;
    auto id = bodyUserId(*body, res);
    if (!id) return;
    auto it = body->find("score");
    if (it == body->end()) {
      sendError(res, 400, "missing member \"score\"");
      return;
    }
    if (!it->is_number_integer()) {
      sendError(res, 400, "member \"score\" must be an integer");
      return;
    }
    // The range is checked at 64 bits before narrowing to int. The JSON library keeps signed and
    // unsigned integers apart, so each is compared in its own type: 3000000000 fails the upper
    // bound, -1 the lower, and 2147483647 passes. A value such as 7.0 is a floating-point number
    // and was refused above.
    bool inRange = it->is_number_unsigned()
                       ? it->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
                       : it->get<std::int64_t>() >= 0 &&
                             it->get<std::int64_t>() <= std::numeric_limits<int>::max();
    if (!inRange) {
      sendError(res, 400, "member \"score\" must be from 0 to 2147483647");
      return;
    }
    int score = static_cast<int>(it->get<std::int64_t>());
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
        // A score that does not beat the stored one is still a success, told apart only by
        // "improved" being false.
        sendJson(res, 200, json{{"status", "success"},
                                {"score", result.best},
                                {"improved", result.outcome == SubmitOutcome::Improved}});
        return;
    }
  });

  // Catalogue document. Only "populate=*" embeds the linked file records.
  s.Get("/api/Pounceo", [this](const Request& req, Response& res) {
    CatalogueQuery query;
    query.populate = req.get_param_value("populate") == "*";
    if (req.has_param("pagination[page]")) query.page = req.get_param_value("pagination[page]");
    if (req.has_param("pagination[pageSize]")) query.pageSize = req.get_param_value("pagination[pageSize]");
    query.acceptsGzip = req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
    CatalogueDocument doc = catalogue_->build(query);
    // Warnings are logged before the outcome is tested, so they appear for a failed build too.
    for (const auto& w : doc.warnings) log(w);
    if (!doc.ok) {
      log("catalogue unavailable: " + doc.error);
      // The client sees the reason only for a 400, where its own query was at fault; other
      // failures are detailed in the log alone.
      sendError(res, doc.status, doc.status == 400 ? doc.error : "catalogue unavailable");
      return;
    }
    res.status = 200;
    if (!doc.contentEncoding.empty()) res.set_header("Content-Encoding", doc.contentEncoding);
    res.set_content(doc.body, doc.contentType);
  });

  // Catalogue files, streamed with their length and type.
  s.Get(R"(/uploads/(.+))", [this](const Request& req, Response& res) {
    // Generated content is looked up first, so it wins over a file on disk with the same path.
    if (auto made = catalogue_->generated(req.matches[1].str())) {
      res.status = 200;
      res.set_content(std::move(made->bytes), made->contentType);
      return;
    }
    auto file = catalogue_->resolveUpload(req.matches[1].str());
    std::error_code ec;
    auto size = file ? fs::file_size(*file, ec) : 0;
    // Shared ownership keeps the stream and buffer alive in the provider, which httplib calls
    // after this handler has returned.
    auto in = file && !ec ? std::make_shared<std::ifstream>(*file, std::ios::binary) : nullptr;
    if (!in || !*in) {
      sendError(res, 404, "not found");
      return;
    }
    std::string type = Catalogue::contentType(*file);
    res.status = 200;
    if (size == 0) {
      res.set_content("", type);
      return;
    }
    auto buffer = std::make_shared<std::vector<char>>(kFileChunkBytes);
    res.set_content_provider(
        static_cast<size_t>(size), type,
        [in, buffer](size_t offset, size_t length, httplib::DataSink& sink) {
          // Each call seeks to the offset it is given, so ranges work as well as whole files. A
          // short read leaves failure flags that would block the next seek, hence the clear. A
          // 150000-byte file goes out as reads of up to 65536, 65536 and 18928 bytes.
          in->clear();
          in->seekg(static_cast<std::streamoff>(offset));
          in->read(buffer->data(), static_cast<std::streamsize>(std::min(length, buffer->size())));
          std::streamsize got = in->gcount();
          if (got <= 0) return false;  // the file shrank while being sent
          return sink.write(buffer->data(), static_cast<size_t>(got));
        });
  });
}

}  // namespace devserver
