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
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace devserver {

constexpr std::string_view kUploadsPrefix = "/uploads/";

struct CatalogueDocument {
  bool ok = false;
  nlohmann::json document;            // set when ok
  std::string error;                  // set when not ok
  std::vector<std::string> warnings;  // entries left out, and why
};

class Catalogue {
 public:
  // No folder: the document lists no games.
  explicit Catalogue(std::optional<std::filesystem::path> contentDir);

  // With populate, every entry embeds its three linked file records; without, the links
  // are left out.
  CatalogueDocument build(bool populate) const;

  // The file for a relative path below /uploads/ (already percent-decoded). Nothing when the
  // path has "." or ".." segments, leaves the uploads folder (also through links), or is not
  // a regular file.
  std::optional<std::filesystem::path> resolveUpload(std::string_view relative) const;

  static std::string contentType(const std::filesystem::path& file);

 private:
  std::optional<std::filesystem::path> dir_;
};

}  // namespace devserver
