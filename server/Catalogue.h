#pragma once
// The catalogue server's side: builds the catalogue document from a content folder and
// resolves the addresses of the files it links.
//
// Content folder layout:
//   DIR/catalogue.json   {"games": [{"title", "assetName", "publishDate" (ISO 8601 text,
//                         null or absent), "gameid", "hero", "background", "package",
//                         "heroThumbnail"?, "backgroundThumbnail"?}, ...]}
//   DIR/uploads/...      the files; the entries name them relative to DIR/uploads and the
//                         document addresses them as "/uploads/<path>".
// The thumbnails default to the full images. catalogue.json is read on every request, so
// edits show at once.
//
// In CMS mode the server answers as a headless CMS does: 25 entries a page (the query's
// "pagination[page]" and "pagination[pageSize]", at most 100), "meta.pagination" telling the
// pages, keys in the CMS's order, "publishDate": null for undated entries, and renditions made
// by the server itself: raster images above 245x156 get a "thumbnail" fitted in 245x156 and
// "small", "medium" and "large" renditions fitted in 500, 750 and 1000 pixels where the image is
// larger; SVG and smaller images have "formats": null. The given thumbnails are not used then.
// With a files address ("https://cdn.example"), every file address is absolute: that address
// followed by "/uploads/<path>", as a CMS gives with object storage or a CDN. The CMS-mode
// document is sent gzip-compressed to a client that accepts it.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/Protocol.h"

namespace server {

constexpr std::string_view kUploadsPrefix = "/uploads/";
// Renditions made in CMS mode live below this folder of the uploads address space.
constexpr std::string_view kRenditionsFolder = "_formats/";

struct CatalogueOptions {
  bool cms = false;
  std::string filesUrl;  // empty: file addresses are paths on this server
  int pageSize = protocol::kDefaultPageSize;  // CMS mode: entries per page when the query names none
};

struct CatalogueQuery {
  bool populate = false;
  std::optional<std::string> page;      // "pagination[page]" as sent
  std::optional<std::string> pageSize;  // "pagination[pageSize]" as sent
  bool acceptsGzip = false;             // the request's Accept-Encoding names gzip
};

struct CatalogueDocument {
  bool ok = false;
  int status = 200;                   // when not ok: 500 for a broken catalogue, 400 for a bad query
  std::string body;                   // set when ok
  std::string contentType;            // set when ok
  std::string contentEncoding;        // "gzip" when the body is compressed
  std::string error;                  // set when not ok
  std::vector<std::string> warnings;  // entries left out, and why
};

// A file made by the server (a rendition), served from memory.
struct GeneratedFile {
  std::string bytes;
  std::string contentType;
};

// One game of catalogue.json whose files all exist below the uploads folder.
struct GameFile {
  std::filesystem::path path;  // on disk
  std::string relative;        // below uploads, as written in catalogue.json
};
struct ListedGame {
  int id = 0;
  std::optional<std::string> title, assetName, gameid, publishDate;
  GameFile hero, heroThumbnail, background, backgroundThumbnail, package;
};

class Catalogue {
 public:
  // No folder: the document lists no games.
  explicit Catalogue(std::optional<std::filesystem::path> contentDir, CatalogueOptions options = {});
  ~Catalogue();

  // With populate, every entry embeds its three linked file records; without, the links
  // are left out.
  CatalogueDocument build(const CatalogueQuery& query) const;
  CatalogueDocument build(bool populate) const { return build(CatalogueQuery{populate, {}, {}}); }

  // The file for a relative path below /uploads/ (already percent-decoded). Nothing when the
  // path has "." or ".." segments, leaves the uploads folder (also through links), or is not
  // a regular file.
  std::optional<std::filesystem::path> resolveUpload(std::string_view relative) const;
  // A rendition made in CMS mode for a relative path below /uploads/, once a document named it.
  std::optional<GeneratedFile> generated(std::string_view relative) const;

  static std::string contentType(const std::filesystem::path& file);

 private:
  // The games of catalogue.json; false with out.error set when it cannot be read.
  bool readGames(std::vector<ListedGame>& games, std::string& listedAt, CatalogueDocument& out) const;
  CatalogueDocument buildPlain(bool populate) const;
  CatalogueDocument buildCms(const CatalogueQuery& query) const;
  std::string fileUrl(const std::string& relative) const;
  // CMS mode: an image's size (cached by its stamp), and a rendition of it made once and kept.
  std::optional<std::pair<int, int>> imageSize(const GameFile& file) const;
  std::string rendition(const GameFile& file, const std::string& relative, int w, int h) const;

  std::optional<std::filesystem::path> dir_;
  CatalogueOptions options_;
  struct Renditions;
  std::unique_ptr<Renditions> renditions_;
};

// Helpers shared by both document shapes.
std::string isoUtc(std::chrono::system_clock::time_point tp);
std::string modifiedAt(const std::filesystem::path& file);
std::string encodePath(std::string_view path);
std::optional<std::pair<int, int>> pngSize(const std::filesystem::path& file);

}  // namespace server
