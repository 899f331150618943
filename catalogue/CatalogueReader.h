#pragma once
// Reads the catalogue document into the GameEntity model.
//
// Rules: keys fill the field of the same name, or failing that the field whose name matches
// when ASCII case is ignored ("title" fills Title); unknown keys are skipped whatever their
// value; absent keys leave the field's default. Text, date-time, optional integer, record and
// list fields take null as "no value"; integer and number fields refuse it. Integers must fit
// 32 bits (an integral floating value such as 3.0 is accepted). Text fields take strings only.
// A list element must be an object. Nesting deeper than kCatalogueMaxDepth is refused, and so
// is a number outside 64-bit integer and double range, wherever it stands (skipped keys too).
// An entry of the top-level "data" list that breaks a rule is left out, with a warning naming
// it and why; any other error rejects the whole document: no model, and one error line in
// the log saying why.
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "catalogue/GameEntity.h"
#include "engine/Log.h"

inline constexpr size_t kCatalogueMaxDepth = 64;

// Parses ISO 8601 date-time text ("2024-05-01", "2024-05-01T10:00", "2024-05-01T10:00:00.5Z",
// "2024-05-01T10:00:00+02:00"). A date alone is midnight; text without a designator keeps the
// reading as written; "Z" (UTC) and an explicit offset are converted to local time: shifted by
// `utcOffsetSeconds` when given (the device's offset), else by the local zone (TZ) at that instant.
std::optional<GameEntity::ClockValue> parseCatalogueDateTime(std::string_view text,
                                                             std::optional<int> utcOffsetSeconds = std::nullopt);

// Keeps its parser's buffers between reads, for callers that read repeatedly.
class CatalogueReader {
 public:
  CatalogueReader();
  // The UTC offset that "Z" and offset date-times are converted with (the device's); without
  // one, the local zone's at each instant.
  void setUtcOffset(std::optional<int> seconds) { utcOffset_ = seconds; }
  std::optional<GameEntity::Root> read(std::string_view text, engine::Log& log);
  // Parses the string's own buffer when its spare capacity covers the parser's read-ahead
  // (simdjson::SIMDJSON_PADDING bytes), saving the padded copy; otherwise as above.
  std::optional<GameEntity::Root> read(const std::string& text, engine::Log& log);
  std::optional<GameEntity::Root> read(const char* text, engine::Log& log) { return read(std::string_view(text), log); }

 private:
  std::optional<GameEntity::Root> readPadded(const char* data, size_t size, engine::Log& log);

  simdjson::dom::parser parser_;
  std::string buffer_;
  bool ready_ = false;
  std::optional<int> utcOffset_;
};

// One-off read with a fresh parser.
std::optional<GameEntity::Root> readCatalogue(std::string_view text, engine::Log& log);
std::optional<GameEntity::Root> readCatalogue(const std::string& text, engine::Log& log);
inline std::optional<GameEntity::Root> readCatalogue(const char* text, engine::Log& log) {
  return readCatalogue(std::string_view(text), log);
}
