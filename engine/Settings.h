#pragma once
// Settings: the values the game leaves to its installation (server addresses, ad keys,
// links, language...), read from one JSON file. Known keys are type-checked on load.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

struct SettingsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class SettingType { Text, Integer, Number, Flag };

class Settings {
 public:
  Settings();
  // Declares a key with its type and default. Later declarations replace earlier ones.
  void declare(const std::string& key, SettingType type, nlohmann::ordered_json defaultValue);
  // Declares a text key that takes only one of `values` (exactly as written) when a file gives it.
  void declareChoice(const std::string& key, std::string defaultValue, std::vector<std::string> values);
  // Reads a JSON object from the file. Throws SettingsError naming the file (and the key).
  // Returns the keys that were never declared (kept, but most likely typing mistakes).
  std::vector<std::string> loadFile(const std::string& path);
  // The declared key closest to `key` when it is a likely misspelling of it; empty otherwise.
  std::string closestKey(const std::string& key) const;
  void set(const std::string& key, nlohmann::ordered_json value) { values_[key] = std::move(value); }
  bool has(const std::string& key) const { return values_.count(key) || defaults_.count(key); }

  std::string text(const std::string& key, const std::string& fallback = "") const;
  int integer(const std::string& key, int fallback = 0) const;
  double number(const std::string& key, double fallback = 0) const;
  bool flag(const std::string& key, bool fallback = false) const;

 private:
  const nlohmann::ordered_json* lookup(const std::string& key) const;
  std::map<std::string, nlohmann::ordered_json> values_;
  std::map<std::string, nlohmann::ordered_json> defaults_;
  std::map<std::string, SettingType> types_;
  std::map<std::string, std::vector<std::string>> choices_;
};

}  // namespace engine
