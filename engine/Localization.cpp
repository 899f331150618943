/*
 * Keeps one translation table per language and looks texts up in the table of the current one.
 * Tables come in through load or addTable, the language through chooseLanguage or setLanguage, and
 * both kinds of change raise one revision number. Labels remember the revision they last applied
 * and compare it in lateUpdate, so a new language or table reaches them without any registration
 * or callback.
 */
#include "engine/Localization.h"

#include <SDL.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Log.h"
#include "engine/Ui.h"

namespace engine {

const std::vector<std::string>& Localization::knownLanguages() {
  static const std::vector<std::string> languages = {"English", "Russian"};
  return languages;
}

int Localization::load(const AssetSource& assets, const std::string& folder) {
  int n = 0;
  for (const std::string& language : knownLanguages()) {
    const std::string name = folder + "/" + language + ".json";
    auto text = assets.read(name);
    if (!text) {
      log_.warning("No translation table " + assets.describe(name));
      continue;
    }
    // A malformed file costs only its own language: the exception is logged and the loop goes on.
    // Values that are not strings are skipped singly.
    try {
      auto j = nlohmann::ordered_json::parse(*text);
      std::map<std::string, std::string> table;
      for (auto it = j.begin(); it != j.end(); ++it)
        if (it.value().is_string()) table[it.key()] = it.value().get<std::string>();
      addTable(language, std::move(table));
      ++n;
    } catch (const std::exception& ex) {
      log_.error("Translation table " + assets.describe(name) + " does not parse: " + ex.what());
    }
  }
  return n;
}

// Replaces the language's whole table rather than merging into it.
void Localization::addTable(const std::string& language, std::map<std::string, std::string> table) {
  tables_[language] = std::move(table);
  ++revision_;
}

void Localization::setLanguage(const std::string& language) {
  if (language_ == language) return;
  language_ = language;
  ++revision_;
}

// Looks at the first two characters only, so "ru_RU" and "ru-RU" both give Russian, while "de" or
// "C" falls back to English.
std::string Localization::languageFromLocale(const std::string& locale) {
  const std::string code = locale.substr(0, 2);
  if (code == "ru") return "Russian";
  return "English";
}

std::vector<std::string> Localization::systemLocales() {
  std::vector<std::string> out;
  if (SDL_Locale* list = SDL_GetPreferredLocales()) {
    for (const SDL_Locale* l = list; l->language; ++l)
      out.push_back(l->country ? std::string(l->language) + "_" + l->country : std::string(l->language));
    SDL_free(list);
  }
  return out;
}

void Localization::chooseLanguage(const std::string& setting, const LocaleList& preferred) {
  if (!setting.empty()) {
    setLanguage(setting);
    return;
  }
  if (preferred) {
    const auto locales = preferred();
    if (!locales.empty() && !locales.front().empty()) {
      setLanguage(languageFromLocale(locales.front()));
      return;
    }
  }
  // The first variable that is set and not empty decides: LC_ALL=C gives English without LANG
  // being read.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      setLanguage(languageFromLocale(v));
      return;
    }
  }
  setLanguage("English");
}

bool Localization::hasTranslation(const std::string& key) const {
  auto t = tables_.find(language_);
  return t != tables_.end() && t->second.count(key);
}

std::string Localization::translate(const std::string& key) {
  auto t = tables_.find(language_);
  if (t != tables_.end()) {
    auto it = t->second.find(key);
    if (it != t->second.end()) return it->second;
  }
  // insert tells whether the pair is new, which limits the warning to one however often a label
  // asks.
  if (warned_.insert(language_ + "\n" + key).second)
    log_.warning("No translation of \"" + key + "\" in " + language_);
  return {};
}

char Localization::decimalSeparator() const {
  static const std::set<std::string> comma = {"Russian", "German", "French", "Spanish", "Italian", "Portuguese",
                                              "Ukrainian", "Polish", "Turkish", "Dutch"};
  return comma.count(language_) ? ',' : '.';
}

void LocalizedText::setKey(std::string k) {
  key = std::move(k);
  // Revisions start at 0 and only grow, so -1 matches none: an inactive label picks up the new key
  // in its next lateUpdate.
  revision_ = -1;
  if (isActiveAndEnabled()) apply();
}

void LocalizedText::start() { apply(); }

void LocalizedText::lateUpdate() {
  if (revision_ != app().i18n().revision()) apply();
}

void LocalizedText::apply() {
  revision_ = app().i18n().revision();
  if (auto* label = getComponent<UiLabel>()) label->setText(app().i18n().translate(key));
}

}  // namespace engine
