/*
 * Ties each catalogue address to one file, so a fetch can be answered from disk when the server
 * reports no change. Before the request only the file's tag line is read; afterwards a 304 returns
 * the stored body, while another status takes the new body and replaces or deletes the file. Both
 * calls need the same address, as the file name is hashed from it.
 */
#include "catalogue/CatalogueCache.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/App.h"
#include "engine/Http.h"
#include "engine/Log.h"

namespace fs = std::filesystem;

namespace {

// dataDir/catalogue/<FNV-1a-64 of the address>.reply: the ETag on the first line, then the body.
std::optional<fs::path> keptPath(engine::App& app, const std::string& url) {
  if (app.dataDir().empty()) return std::nullopt;
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : url) h = (h ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.reply", static_cast<unsigned long long>(h));
  return fs::path(app.dataDir()) / "catalogue" / name;
}

std::string keptTag(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string tag;
  std::getline(in, tag);
  return tag;
}

std::optional<std::string> keptBody(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string tag;
  // Fails for a missing or empty file; a kept reply with an empty body still gives an empty
  // string, not nullopt.
  if (!std::getline(in, tag)) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Written beside and renamed over, so a reader never sees half a reply.
void keep(engine::App& app, const fs::path& path, const std::string& tag, const std::string& body) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const fs::path part = path.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << tag << '\n' << body;
    // Flushing before the rename brings out write errors while the previous reply is still intact.
    if (!out.flush()) {
      app.log().warning("Cannot keep the catalogue reply in " + part.string());
      out.close();
      fs::remove(part, ec);
      return;
    }
  }
  fs::rename(part, path, ec);
  if (ec) fs::remove(part, ec);
}

// An entity tag is one line of visible characters; anything else is not kept.
bool usableTag(const std::string& tag) {
  if (tag.empty() || tag.size() > 256) return false;
  for (unsigned char c : tag) {
    // A line break would move the boundary between tag and body in the file, and would split the
    // request header.
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> catalogueRevalidationHeaders(engine::App& app, const std::string& url) {
  auto path = keptPath(app, url);
  if (!path) return {};
  std::string tag = keptTag(*path);
  if (!usableTag(tag)) return {};
  return {"If-None-Match: " + tag};
}

std::string catalogueReplyBody(engine::App& app, const std::string& url, engine::HttpRequest& request) {
  auto path = keptPath(app, url);
  if (request.status() == 304) {
    if (path) {
      if (auto body = keptBody(*path)) {
        app.log().info("Catalogue reply unchanged (304), " + std::to_string(body->size()) + " bytes kept from before");
        return *body;
      }
    }
    app.log().warning("Catalogue reply 304 (unchanged) without a kept reply");
    return {};
  }
  std::string body = request.takeBody();
  if (path) {
    std::string tag = request.header("ETag");
    std::error_code ec;
    if (usableTag(tag)) keep(app, *path, tag, body);
    else fs::remove(*path, ec);
  }
  return body;
}
