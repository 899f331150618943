/*
 * Keeps settings in two layers: defaults declared by the program and values read from JSON files,
 * which win over them. Keys are declared with a type, and optionally a list of choices, before
 * loadFile() runs, since it checks only against what is declared by then. The typed getters go
 * through lookup() and return the caller's fallback when the value found has another type.
 */
#include "engine/Settings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace engine {

Settings::Settings() = default;

void Settings::declare(const std::string& key, SettingType type, nlohmann::ordered_json defaultValue) {
  types_[key] = type;
  defaults_[key] = std::move(defaultValue);
  // A key declared again as a plain setting loses its old choices; declareChoice() therefore
  // stores its list after this call.
  choices_.erase(key);
}

void Settings::declareChoice(const std::string& key, std::string defaultValue, std::vector<std::string> values) {
  declare(key, SettingType::Text, std::move(defaultValue));
  choices_[key] = std::move(values);
}

namespace {
bool matches(SettingType type, const nlohmann::ordered_json& v) {
  switch (type) {
    case SettingType::Text: return v.is_string();
    // A JSON 3.0 is not an integer here, while Number accepts both 3 and 3.0.
    case SettingType::Integer: return v.is_number_integer();
    case SettingType::Number: return v.is_number();
    case SettingType::Flag: return v.is_boolean();
  }
  return false;
}
const char* typeName(SettingType type) {
  switch (type) {
    case SettingType::Text: return "a string";
    case SettingType::Integer: return "an integer";
    case SettingType::Number: return "a number";
    case SettingType::Flag: return "true or false";
  }
  return "?";
}
// "A", "A" or "B", "A", "B" or "C".
std::string choiceList(const std::vector<std::string>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += i + 1 == values.size() ? " or " : ", ";
    out += "\"" + values[i] + "\"";
  }
  return out;
}
}  // namespace

std::vector<std::string> Settings::loadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SettingsError("settings file " + path + ": cannot be read");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  if (text.size() > (1u << 20)) throw SettingsError("settings file " + path + ": larger than 1 MB");
  nlohmann::ordered_json doc;
  try {
    // Depth bound: settings are a flat object.
    doc = nlohmann::ordered_json::parse(text, [&](int d, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) {
      if (d > 16) throw SettingsError("settings file " + path + ": nested too deeply");
      return true;
    });
  } catch (const nlohmann::ordered_json::parse_error& e) {
    throw SettingsError("settings file " + path + ": not valid JSON (" + e.what() + ")");
  }
  if (!doc.is_object()) throw SettingsError("settings file " + path + ": must hold a JSON object");
  // Every key is checked before any is stored, so a file that is refused leaves the earlier values
  // as they were.
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    auto t = types_.find(it.key());
    if (t != types_.end() && !matches(t->second, it.value()))
      throw SettingsError("settings file " + path + ": key \"" + it.key() + "\" must be " + typeName(t->second));
    auto c = choices_.find(it.key());
    // The get cannot meet a non-string: keys with choices are declared as Text, and the check
    // above has already thrown for other types.
    if (c != choices_.end() && std::find(c->second.begin(), c->second.end(), it.value().get<std::string>()) == c->second.end())
      throw SettingsError("settings file " + path + ": key \"" + it.key() + "\" must be " + choiceList(c->second));
  }
  std::vector<std::string> unknown;
  // Unknown keys are stored too, so the getters can read them; they are returned for the caller to
  // report. A key loaded earlier is overwritten.
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (!types_.count(it.key())) unknown.push_back(it.key());
    values_[it.key()] = it.value();
  }
  return unknown;
}

std::string Settings::closestKey(const std::string& key) const {
  // Edit distance, ignoring case; a key within two edits of a declared one is taken as a typo.
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  // Edit distance with a single row: before step i, row[j] is the cost of turning the first i-1
  // characters of `a` into the first j of `b`. `diag` saves the previous row's j-1 entry, which
  // has just been overwritten. "Volum" against "volume" gives 1.
  auto distance = [&](const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
      size_t diag = row[0];
      row[0] = i;
      for (size_t j = 1; j <= b.size(); ++j) {
        const size_t up = row[j];
        row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
        diag = up;
      }
    }
    return row[b.size()];
  };
  std::string best;
  // Starting at 3 with a strict comparison accepts distances 0 to 2; on a tie the first key met
  // stays, and with no match the result is empty.
  size_t bestDistance = 3;
  for (const auto& [declared, type] : types_) {
    const size_t d = distance(key, declared);
    if (d < bestDistance) {
      bestDistance = d;
      best = declared;
    }
  }
  return best;
}

// Points into the stored maps rather than at a copy; null when the key is in neither.
const nlohmann::ordered_json* Settings::lookup(const std::string& key) const {
  if (auto it = values_.find(key); it != values_.end()) return &it->second;
  if (auto it = defaults_.find(key); it != defaults_.end()) return &it->second;
  return nullptr;
}

std::string Settings::text(const std::string& key, const std::string& fallback) const {
  const auto* v = lookup(key);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}
int Settings::integer(const std::string& key, int fallback) const {
  const auto* v = lookup(key);
  if (!v || !v->is_number_integer()) return fallback;
  const auto n = v->get<long long>();
  // A number such as 3000000000 passes the Integer check on loading but does not fit an int, so
  // the caller's fallback is returned, not the declared default.
  return n < INT32_MIN || n > INT32_MAX ? fallback : static_cast<int>(n);
}
double Settings::number(const std::string& key, double fallback) const {
  const auto* v = lookup(key);
  return v && v->is_number() ? v->get<double>() : fallback;
}
bool Settings::flag(const std::string& key, bool fallback) const {
  const auto* v = lookup(key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

}  // namespace engine
