/*
 * Turns a content folder's catalogue.json into the JSON document that lists its games and links
 * their files. build picks the CMS or the plain shape; the plain one has readGames check the
 * entries and resolve their files through resolveUpload, then RecordMaker writes the linked file
 * records with addresses from fileUrl. A catalogue that can't be read fails the whole document
 * with status 500, while a bad entry is left out with a warning. Nothing read from catalogue.json
 * is kept between calls here, so each plain build reads the folder again.
 */
#include "server/Catalogue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <functional>
#include <system_error>

#include "engine/BoundedJson.h"

namespace server {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
// Checked against the file's size before a buffer of that size is allocated; 4194304 bytes still
// pass.
constexpr std::uintmax_t kMaxCatalogueBytes = 4 * 1024 * 1024;
}  // namespace

std::string isoUtc(std::chrono::system_clock::time_point tp) {
  std::time_t t = std::chrono::system_clock::to_time_t(tp);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  // The time is UTC in whole seconds, so the milliseconds are a fixed .000.
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
  return buf;
}

std::string modifiedAt(const fs::path& file) {
  std::error_code ec;
  auto ft = fs::last_write_time(file, ec);
  // An unreadable time falls back to now, so callers get a valid date in either case.
  if (ec) return isoUtc(std::chrono::system_clock::now());
  return isoUtc(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(ft)));
}

// Percent-encodes everything but unreserved characters and "/".
std::string encodePath(std::string_view path) {
  // Works byte by byte, so a UTF-8 character becomes several escapes. A space, byte 0x20, gives
  // digits 2 and 0: "a b.png" becomes "a%20b.png". The unsigned char keeps c >> 4 within 0 to 15
  // as an index into kHex.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Width and height from a PNG header; nothing for other files.
std::optional<std::pair<int, int>> pngSize(const fs::path& file) {
  // The 24 bytes are the 8-byte signature, the first chunk's length and its type IHDR at 12, then
  // width at 16 and height at 20. A shorter file fails the read and yields nothing.
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 24> h{};
  if (!in.read(reinterpret_cast<char*>(h.data()), h.size())) return std::nullopt;
  static constexpr unsigned char kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(std::begin(kSig), std::end(kSig), h.begin())) return std::nullopt;
  if (h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') return std::nullopt;
  // Most significant byte first: 00 00 01 F4 reads as 500. Widening to uint32_t before the shift
  // keeps a high top byte from overflowing an int.
  auto be32 = [&](int at) {
    return (uint32_t(h[at]) << 24) | (uint32_t(h[at + 1]) << 16) | (uint32_t(h[at + 2]) << 8) |
           uint32_t(h[at + 3]);
  };
  uint32_t w = be32(16), hgt = be32(20);
  // Larger values would not fit the int pair returned below.
  if (w == 0 || hgt == 0 || w > 0x7fffffffu || hgt > 0x7fffffffu) return std::nullopt;
  return std::pair<int, int>(static_cast<int>(w), static_cast<int>(hgt));
}

namespace {

double sizeInKb(const fs::path& file) {
  std::error_code ec;
  auto bytes = fs::file_size(file, ec);
  if (ec) return 0.0;
  // Dividing by 10.24 gives hundredths of a KB, which are rounded and scaled back: 1000 bytes give
  // 97.66, then 98, then 0.98.
  return std::round(static_cast<double>(bytes) / 10.24) / 100.0;
}

// Builds linked file records, numbering them in document order.
class RecordMaker {
 public:
  explicit RecordMaker(std::function<std::string(const std::string&)> url) : url_(std::move(url)) {}

  json imageRecord(const GameFile& image, const GameFile& thumbnail) {
    // The full image supplies the record's own attributes; the thumbnail is nested under "formats"
    // with its own size and address, even when both are the same file.
    json attrs = fileAttributes(image, true);
    json thumb;
    thumb["name"] = "thumbnail_" + thumbnail.path.filename().string();
    thumb["hash"] = "thumbnail_" + thumbnail.path.stem().string();
    thumb["ext"] = thumbnail.path.extension().string();
    thumb["mime"] = Catalogue::contentType(thumbnail.path);
    thumb["path"] = nullptr;
    // Rendition sizes must be integers; unknown sizes are left out and read as 0.
    if (auto size = pngSize(thumbnail.path)) {
      thumb["width"] = size->first;
      thumb["height"] = size->second;
    }
    thumb["size"] = sizeInKb(thumbnail.path);
    thumb["url"] = url_(thumbnail.relative);
    attrs["formats"] = json{{"thumbnail", thumb}};
    return link(std::move(attrs));
  }

  json packageRecord(const GameFile& package) {
    json attrs = fileAttributes(package, false);
    attrs["formats"] = nullptr;
    return link(std::move(attrs));
  }

 private:
  json fileAttributes(const GameFile& file, bool image) {
    std::string when = modifiedAt(file.path);
    json a;
    a["name"] = file.path.filename().string();
    a["alternativeText"] = nullptr;
    a["caption"] = nullptr;
    // Packages skip the header read; they and images that aren't PNG get null for width and
    // height.
    std::optional<std::pair<int, int>> size = image ? pngSize(file.path) : std::nullopt;
    a["width"] = size ? json(size->first) : json(nullptr);
    a["height"] = size ? json(size->second) : json(nullptr);
    a["hash"] = file.path.stem().string();
    a["ext"] = file.path.extension().string();
    a["mime"] = Catalogue::contentType(file.path);
    a["size"] = sizeInKb(file.path);
    a["url"] = url_(file.relative);
    a["previewUrl"] = nullptr;
    a["provider"] = "local";
    a["provider_metadata"] = nullptr;
    a["createdAt"] = when;
    a["updatedAt"] = when;
    return a;
  }

  // Ids start at 1 and run on for the life of the maker, so one maker must serve a whole document.
  // With three records a game, the first game gets 1 to 3 and the second 4 to 6.
  json link(json attrs) { return json{{"data", json{{"id", ++nextId_}, {"attributes", std::move(attrs)}}}}; }

  std::function<std::string(const std::string&)> url_;
  int nextId_ = 0;
};

std::optional<std::string> textMember(const json& game, const char* key, bool required,
                                      std::string& why) {
  // An absent or null optional member returns nothing and leaves `why` alone. A missing required
  // member, or one of the wrong type even if optional, sets `why`, so callers can read several
  // members and test `why` once.
  auto it = game.find(key);
  if (it == game.end() || it->is_null()) {
    if (required) why = std::string("\"") + key + "\" is missing";
    return std::nullopt;
  }
  if (!it->is_string()) {
    why = std::string("\"") + key + "\" is not text";
    return std::nullopt;
  }
  return it->get<std::string>();
}

}  // namespace



std::string Catalogue::contentType(const fs::path& file) {
  std::string ext = file.extension().string();
  // Lower-casing makes ".PNG" match as well; the unsigned char cast is needed because tolower is
  // undefined for negative values.
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".webp") return "image/webp";
  if (ext == ".gif") return "image/gif";
  if (ext == ".json") return "application/json";
  if (ext == ".zip") return "application/zip";
  return "application/octet-stream";
}

std::optional<fs::path> Catalogue::resolveUpload(std::string_view relative) const {
  if (!dir_ || relative.empty()) return std::nullopt;
  // Segment by segment: no empty, "." or ".." parts, no backslashes or NULs.
  size_t start = 0;
  // The <= lets a trailing slash yield one last empty segment: "a/" has size 2, start becomes 2,
  // and the empty part is refused. A leading slash is refused the same way, which matters because
  // joining an absolute path with / would replace root.
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view seg = relative.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == ".." ||
        seg.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) {
      return std::nullopt;
    }
    start = end + 1;
  }
  std::error_code ec;
  fs::path root = fs::canonical(*dir_ / "uploads", ec);
  if (ec) return std::nullopt;
  // canonical follows links and fails when the file doesn't exist, so a missing file ends at the
  // check below.
  fs::path target = fs::canonical(root / fs::path(std::string(relative)), ec);
  if (ec) return std::nullopt;
  // The resolved file must still lie below the uploads folder (links may point elsewhere).
  auto [rootEnd, targetIt] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  // Whole path components are compared, so a sibling such as "uploads2" doesn't count as below
  // "uploads". All of root must match and target must have at least one component more, which
  // rules out the folder itself.
  if (rootEnd != root.end() || targetIt == target.end()) return std::nullopt;
  if (!fs::is_regular_file(target, ec)) return std::nullopt;
  return target;
}

bool Catalogue::readGames(std::vector<ListedGame>& games, std::string& listedAt, CatalogueDocument& out) const {
  // Stands when there is no folder, where the result is a success with no games; otherwise the
  // file's modification time replaces it below.
  listedAt = isoUtc(std::chrono::system_clock::now());
  if (!dir_) return true;
  fs::path file = *dir_ / "catalogue.json";
  std::error_code ec;
  auto bytes = fs::file_size(file, ec);
  if (ec) {
    out.error = "cannot read " + file.string() + ": " + ec.message();
    return false;
  }
  if (bytes > kMaxCatalogueBytes) {
    out.error = file.string() + " is larger than " + std::to_string(kMaxCatalogueBytes) + " bytes";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  std::string text(static_cast<size_t>(bytes), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
    out.error = "cannot read " + file.string();
    return false;
  }
  std::string error;
  auto root = engine::parseBoundedJson(text, &error);
  if (!root) {
    out.error = file.string() + ": " + error;
    return false;
  }
  if (!root->is_object() || !root->contains("games") || !(*root)["games"].is_array()) {
    out.error = file.string() + ": expected an object with a \"games\" array";
    return false;
  }
  listedAt = modifiedAt(file);
  // Games share files (a demo catalogue of thousands names a dozen): each path is resolved once.
  std::map<std::string, std::optional<fs::path>, std::less<>> resolved;
  int index = 0;
  for (const json& game : (*root)["games"]) {
    // Counted before the checks, so ids follow positions in the array: if the first entry is left
    // out, the second still has id 2.
    ++index;
    std::string why;
    auto skip = [&](const std::string& reason) {
      out.warnings.push_back("catalogue: game " + std::to_string(index) + " left out: " + reason);
    };
    if (!game.is_object()) {
      skip("not an object");
      continue;
    }
    ListedGame listed;
    listed.id = index;
    listed.title = textMember(game, "title", false, why);
    listed.assetName = textMember(game, "assetName", true, why);
    listed.gameid = textMember(game, "gameid", false, why);
    listed.publishDate = textMember(game, "publishDate", false, why);
    auto hero = textMember(game, "hero", true, why);
    auto background = textMember(game, "background", true, why);
    auto package = textMember(game, "package", true, why);
    auto heroThumb = textMember(game, "heroThumbnail", false, why);
    auto backgroundThumb = textMember(game, "backgroundThumbnail", false, why);
    // A required member that returned nothing has set `why`, so past this point hero, background,
    // package and assetName hold values and can be dereferenced.
    if (!why.empty()) {
      skip(why);
      continue;
    }
    auto locate = [&](const std::string& relative, GameFile& into) {
      // After one failure the later calls do nothing, so the warning names the first file that
      // could not be found.
      if (!why.empty()) return;
      auto known = resolved.find(relative);
      // Failed lookups are stored too, as an empty optional, so a missing file named by many games
      // costs one resolveUpload per read.
      if (known == resolved.end()) known = resolved.emplace(relative, resolveUpload(relative)).first;
      const std::optional<fs::path>& path = known->second;
      if (!path) {
        why = "file \"" + relative + "\" is not in the uploads folder";
        return;
      }
      into = GameFile{*path, relative};
    };
    locate(*hero, listed.hero);
    locate(heroThumb.value_or(*hero), listed.heroThumbnail);
    locate(*background, listed.background);
    locate(backgroundThumb.value_or(*background), listed.backgroundThumbnail);
    locate(*package, listed.package);
    if (!why.empty()) {
      skip(why);
      continue;
    }
    games.push_back(std::move(listed));
  }
  return true;
}

std::string Catalogue::fileUrl(const std::string& relative) const {
  // With an empty filesUrl, "a b.png" becomes "/uploads/a%20b.png"; the prefix is joined
  // unencoded.
  return options_.filesUrl + std::string(kUploadsPrefix) + encodePath(relative);
}

CatalogueDocument Catalogue::build(const CatalogueQuery& query) const {
  return options_.cms ? buildCms(query) : buildPlain(query.populate);
}

CatalogueDocument Catalogue::buildPlain(bool populate) const {
  CatalogueDocument out;
  std::vector<ListedGame> games;
  std::string listedAt;
  if (!readGames(games, listedAt, out)) {
    // readGames has already put the reason in out.error, and ok keeps its default of false.
    out.status = 500;
    return out;
  }
  json data = json::array();
  // Made once per document, outside the loop, so record ids don't repeat between games.
  RecordMaker records([this](const std::string& relative) { return fileUrl(relative); });
  for (const ListedGame& game : games) {
    json attrs;
    attrs["Title"] = game.title ? json(*game.title) : json(nullptr);
    attrs["assetName"] = *game.assetName;
    attrs["createdAt"] = listedAt;
    attrs["updatedAt"] = listedAt;
    // An undated game counts as published when the catalogue file was last modified.
    attrs["publishedAt"] = game.publishDate ? json(*game.publishDate) : json(listedAt);
    if (game.publishDate) attrs["publishDate"] = *game.publishDate;  // left out when there is none
    attrs["gameid"] = game.gameid ? json(*game.gameid) : json(nullptr);
    if (populate) {
      attrs["gg"] = records.imageRecord(game.hero, game.heroThumbnail);
      attrs["bg"] = records.imageRecord(game.background, game.backgroundThumbnail);
      attrs["ggPrefabAssetBundle"] = records.packageRecord(game.package);
    }
    data.push_back(json{{"id", game.id}, {"attributes", std::move(attrs)}});
  }
  // Taken before data is moved into the document, which would leave nothing to count.
  int total = static_cast<int>(data.size());
  // Every game goes on one page, so pageSize grows to the total when that exceeds the default, and
  // a pageCount of 1 stays true.
  json document{{"data", std::move(data)},
                {"meta", {{"pagination",
                           {{"page", 1}, {"pageSize", std::max(total, protocol::kDefaultPageSize)}, {"pageCount", 1}, {"total", total}}}}}};
  out.body = engine::dumpJson(document);
  out.contentType = "application/json";
  out.ok = true;
  return out;
}

}  // namespace server
