#include "catalogue/CatalogueAddress.h"

#include <algorithm>

std::optional<std::string> resolveCatalogueAddress(const std::string& baseAddress,
                                                   const std::optional<std::string>& address,
                                                   engine::Log& log) {
  if (!address) return std::nullopt;
  const std::string& relative = *address;
  const auto unsafe = [](unsigned char ch) { return ch <= 0x20 || ch == 0x7f; };
  const bool sameHost = relative.size() >= 1 && relative[0] == '/' &&
                        (relative.size() < 2 || (relative[1] != '/' && relative[1] != '\\'));
  if (sameHost && std::none_of(relative.begin(), relative.end(), unsafe)) return baseAddress + relative;

  std::string shown;
  for (char ch : relative.substr(0, 80)) shown += unsafe(static_cast<unsigned char>(ch)) && ch != ' ' ? '?' : ch;
  if (relative.size() > 80) shown += "...";
  log.warning("Catalogue address refused (not a path on the catalogue server): \"" + shown + "\"");
  return std::nullopt;
}
