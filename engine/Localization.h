#pragma once
// Translation tables per language (assets/i18n/<Language>.json: {"key": "text"}), the
// current language by its English name, and the language's number format.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace engine {

class Log;
class AssetSource;

class Localization {
 public:
  explicit Localization(Log& log) : log_(log) {}
  // The languages the game has tables for.
  static const std::vector<std::string>& knownLanguages();
  // Reads the table of every known language from the assets folder. Returns how many it read.
  int load(const AssetSource& assets, const std::string& folder);
  void addTable(const std::string& language, std::map<std::string, std::string> table);
  // The current language: "English", "Russian", ...
  const std::string& language() const { return language_; }
  void setLanguage(const std::string& language);
  // The user's preferred locales, most wanted first ("ru_RU", "en-US", "de").
  using LocaleList = std::function<std::vector<std::string>()>;
  // SDL's list of preferred locales (the platform's settings on every system).
  static std::vector<std::string> systemLocales();
  // Chooses from a setting when given, else from the first preferred locale, else from the
  // environment (LC_ALL, LC_MESSAGES, LANG), else English.
  void chooseLanguage(const std::string& setting, const LocaleList& preferred = systemLocales);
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
