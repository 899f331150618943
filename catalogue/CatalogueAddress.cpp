/*
 * Turns an address from the catalogue document into one the app can request, or refuses it with a
 * logged warning. Text is first screened for spaces and control bytes, then tried as a server
 * path; only what is not a path is parsed by originOf. An accepted absolute address is returned as
 * written, not rebuilt from its lower-cased parts.
 */
#include "catalogue/CatalogueAddress.h"

#include <algorithm>
#include <string_view>

namespace {

// Takes an unsigned char because bytes from 0x80 up, as in UTF-8 text, would be negative in a
// signed char and count as control characters.
bool unsafe(unsigned char ch) { return ch <= 0x20 || ch == 0x7f; }

char lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }
bool isAlpha(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case
  int port = 0;        // the scheme's default when none is written
};

// Scheme, host and port of an absolute http or https address whose authority is a plain host
// with an optional port, followed by nothing or by a path, query or fragment. Anything else
// (user info, percent signs or backslashes in the host, an empty host, a bad port) is nothing.
std::optional<Origin> originOf(std::string_view url) {
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  Origin o;
  for (char ch : url.substr(0, sep)) o.scheme += lower(ch);
  if (o.scheme != "http" && o.scheme != "https") return std::nullopt;
  o.port = o.scheme == "https" ? 443 : 80;

  std::string_view rest = url.substr(sep + 3);
  const size_t end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, end);
  std::string_view host;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    // The brackets stay in the host, so the port text below starts right after the ']'.
    host = authority.substr(0, close + 1);
    if (!std::all_of(host.begin() + 1, host.end() - 1, [](char ch) {
          return isDigit(ch) || (lower(ch) >= 'a' && lower(ch) <= 'f') || ch == ':' || ch == '.';
        }))
      return std::nullopt;
  } else {
    host = authority.substr(0, std::min(authority.find(':'), authority.size()));
    if (host.empty() || !std::all_of(host.begin(), host.end(), [](char ch) {
          return isAlpha(ch) || isDigit(ch) || ch == '-' || ch == '.' || ch == '_';
        }))
      return std::nullopt;
  }
  for (char ch : host) o.host += lower(ch);

  std::string_view port = authority.substr(host.size());
  if (!port.empty()) {
    port.remove_prefix(1);  // the ':'
    // "user:pw@host" arrives here as host "user" and port "pw@host", which fails the digit test.
    // Five digits at most keep value within int.
    if (authority[host.size()] != ':' || port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), isDigit))
      return std::nullopt;
    int value = 0;
    for (char ch : port) value = value * 10 + (ch - '0');
    if (value == 0 || value > 65535) return std::nullopt;
    o.port = value;
  }
  return o;
}

}  // namespace

std::optional<std::string> resolveCatalogueAddress(const std::string& baseAddress,
                                                   const std::optional<std::string>& address,
                                                   engine::Log& log) {
  if (!address) return std::nullopt;
  const std::string& text = *address;
  const bool clean = std::none_of(text.begin(), text.end(), [](char ch) { return unsafe(static_cast<unsigned char>(ch)); });
  const char* why = "not a path on the catalogue server";
  if (clean) {
    // "//host/x" names a host rather than a path, so a second slash or backslash disqualifies the
    // text; a lone "/" passes.
    const bool path = !text.empty() && text[0] == '/' && (text.size() < 2 || (text[1] != '/' && text[1] != '\\'));
    if (path) return baseAddress + text;
    if (text.find('\\') == std::string::npos) {
      if (const auto origin = originOf(text)) {
        if (origin->scheme == "https") return text;
        const auto own = originOf(baseAddress);
        if (own && own->scheme == origin->scheme && own->host == origin->host && own->port == origin->port) return text;
        why = "plain http to another server than the catalogue's";
      }
    }
  }

  std::string shown;
  // Masks control characters and cuts at 80 bytes, so document text cannot break or flood the log
  // line.
  for (char ch : text.substr(0, 80)) shown += unsafe(static_cast<unsigned char>(ch)) && ch != ' ' ? '?' : ch;
  if (text.size() > 80) shown += "...";
  log.warning(std::string("Catalogue address refused (") + why + "): \"" + shown + "\"");
  return std::nullopt;
}
