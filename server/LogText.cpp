/*
 * Makes outside text fit for a single log line by decoding it one UTF-8 character at a time and
 * copying or escaping each.
 */
#include "server/LogText.h"

#include <cstdio>

#include "competition/DisplayName.h"

namespace server {

std::string escapeForLog(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escape[16];
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    char32_t cp = 0;
    if (!competition::decodeUtf8(text, at, cp)) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[start]));
      out += escape;
      // Only one byte is given up, so a valid character right after a broken one still decodes.
      at = start + 1;
    } else if (cp == U'\\') {
      // Doubled so that a literal "\x0A" in the input cannot pass for an escaped newline.
      out += "\\\\";
    } else if (cp < 0x80 && competition::isControlCharacter(cp)) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(cp));
      out += escape;
    } else if (competition::isControlCharacter(cp) || competition::isBidiControl(cp)) {
      std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(cp));
      out += escape;
    } else {
      out.append(text, start, at - start);
    }
  }
  return out;
}

}  // namespace server
