#include "engine/Localization.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Ui.h"

namespace engine {

int Localization::loadFolder(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    log_.warning("No translations folder at " + dir);
    return 0;
  }
  int n = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() < 6 || name.substr(name.size() - 5) != ".json") continue;
    std::ifstream in(dir + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    try {
      auto j = nlohmann::json::parse(ss.str());
      std::map<std::string, std::string> table;
      for (auto it = j.begin(); it != j.end(); ++it)
        if (it.value().is_string()) table[it.key()] = it.value().get<std::string>();
      addTable(name.substr(0, name.size() - 5), std::move(table));
      ++n;
    } catch (const std::exception& ex) {
      log_.error("Translation table " + dir + "/" + name + " does not parse: " + ex.what());
    }
  }
  closedir(d);
  return n;
}

void Localization::addTable(const std::string& language, std::map<std::string, std::string> table) {
  tables_[language] = std::move(table);
  ++revision_;
}

void Localization::setLanguage(const std::string& language) {
  if (language_ == language) return;
  language_ = language;
  ++revision_;
}

std::string Localization::languageFromLocale(const std::string& locale) {
  const std::string code = locale.substr(0, 2);
  if (code == "ru") return "Russian";
  return "English";
}

void Localization::chooseLanguage(const std::string& setting) {
  if (!setting.empty()) {
    setLanguage(setting);
    return;
  }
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
