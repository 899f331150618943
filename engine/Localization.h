#pragma once
// Translation tables per language (assets/i18n/<Language>.json: {"key": "text"}), the
// current language by its English name, and the language's number format.
#include <map>
#include <set>
#include <string>

#include "engine/Object.h"

namespace engine {

class Log;

class Localization {
 public:
  explicit Localization(Log& log) : log_(log) {}
  // Reads every table in the folder. Returns the number of languages read.
  int loadFolder(const std::string& dir);
  void addTable(const std::string& language, std::map<std::string, std::string> table);
  // The current language: "English", "Russian", ...
  const std::string& language() const { return language_; }
  void setLanguage(const std::string& language);
  // Chooses from a setting when given, else from the system locale (LANG / LC_ALL / LC_MESSAGES).
  void chooseLanguage(const std::string& setting);
  static std::string languageFromLocale(const std::string& locale);
  // The translation, or an empty text and one warning line per missing key and language.
  std::string translate(const std::string& key);
  bool hasTranslation(const std::string& key) const;
  // Decimal separator of the current language.
  char decimalSeparator() const;
  int revision() const { return revision_; }

 private:
  Log& log_;
  std::map<std::string, std::map<std::string, std::string>> tables_;
  std::set<std::string> warned_;
  std::string language_ = "English";
  int revision_ = 0;
};

class UiLabel;

// Keeps a label's text the translation of `key` in the current language.
class LocalizedText : public Component {
  POUNCEO_COMPONENT(LocalizedText)
 public:
  std::string key;
  void setKey(std::string k);
  void start() override;
  void lateUpdate() override;

 private:
  void apply();
  int revision_ = -1;
};

}  // namespace engine
