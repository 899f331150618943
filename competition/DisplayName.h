#pragma once
// The rule for a competition display name, the same in the game's name panel and on the
// server that stores it: valid UTF-8, 3 to 12 code points, something besides spaces, and no
// character that would break or disguise a leaderboard row (control characters, line and
// paragraph separators, bidirectional formatting). Header-only: the server builds it too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/Protocol.h"

namespace competition {

inline constexpr size_t kMinDisplayNameLength = protocol::kMinDisplayNameLength;  // code points, spaces included
inline constexpr size_t kMaxDisplayNameLength = protocol::kMaxDisplayNameLength;

enum class NameProblem { None, InvalidUtf8, ControlCharacter, BidiControl, Blank, TooShort, TooLong };

// Decodes one UTF-8 sequence at text[at]; false for an overlong form, a surrogate, a code
// point past U+10FFFF or a cut sequence. On success `at` moves past it.
inline bool decodeUtf8(std::string_view text, size_t& at, char32_t& cp) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t extra = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
    ++at;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, min = 0x80, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, min = 0x800, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, min = 0x10000, cp = lead & 0x07;
  } else {
    return false;
  }
  if (text.size() - at <= extra) return false;
  for (size_t i = 1; i <= extra; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  at += extra + 1;
  return true;
}

inline bool isValidUtf8(std::string_view text) {
  char32_t cp = 0;
  for (size_t at = 0; at < text.size();) {
    if (!decodeUtf8(text, at, cp)) return false;
  }
  return true;
}

// C0 and C1 controls, DEL, and the line and paragraph separators.
inline bool isControlCharacter(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
}

// Marks, embeddings, overrides and isolates that reorder the text around them.
inline bool isBidiControl(char32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

inline NameProblem checkDisplayName(std::string_view name) {
  size_t length = 0;
  bool blank = true;
  char32_t cp = 0;
  for (size_t at = 0; at < name.size(); ++length) {
    if (!decodeUtf8(name, at, cp)) return NameProblem::InvalidUtf8;
    if (isControlCharacter(cp)) return NameProblem::ControlCharacter;
    if (isBidiControl(cp)) return NameProblem::BidiControl;
    blank = blank && cp == U' ';
  }
  if (blank) return NameProblem::Blank;
  if (length < kMinDisplayNameLength) return NameProblem::TooShort;
  if (length > kMaxDisplayNameLength) return NameProblem::TooLong;
  return NameProblem::None;
}

// The texts below name the bounds.
static_assert(kMinDisplayNameLength == 3 && kMaxDisplayNameLength == 12);

inline const char* describe(NameProblem problem) {
  switch (problem) {
    case NameProblem::None: return "acceptable";
    case NameProblem::InvalidUtf8: return "not valid UTF-8";
    case NameProblem::ControlCharacter: return "holds a control character";
    case NameProblem::BidiControl: return "holds a bidirectional formatting character";
    case NameProblem::Blank: return "holds nothing but spaces";
    case NameProblem::TooShort: return "shorter than 3 characters";
    case NameProblem::TooLong: return "longer than 12 characters";
  }
  return "not acceptable";
}

}  // namespace competition
