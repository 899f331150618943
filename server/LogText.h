#pragma once
// Log lines carry text from outside (addresses, names, library messages): every character
// that could end a line or change how the rest reads is written as an escape, so one log
// line is always one event.
#include <string>
#include <string_view>

namespace server {

// Control characters (C0, DEL, C1, line and paragraph separators) and bidirectional
// formatting as \xNN or \u{XXXX}, bytes that are not UTF-8 as \xNN, a backslash as "\\".
std::string escapeForLog(std::string_view text);

}  // namespace server
