// The settings area's cache button: its caption shows how much the downloaded weekly-game
// packages take, and clicking it asks whether to empty the package cache.
#include <charconv>
#include <cstdint>

#include "engine/App.h"
#include "engine/Localization.h"
#include "engine/PackageCache.h"
#include "engine/Ui.h"
#include "menu/Script.h"

namespace {

// The cache's size in megabytes with two decimals in the language's number format, and the unit.
std::string cacheSize(engine::App& app, engine::Localization& i18n) {
  const uint64_t bytes = app.packages().occupiedBytes();
  const float megabytes = static_cast<float>(bytes) / static_cast<float>(1u << 20);
  char number[48];
  auto [end, ec] = std::to_chars(number, number + sizeof number, megabytes, std::chars_format::fixed, 2);
  std::string size = ec == std::errc() ? std::string(number, end) : std::string("?");
  for (char& c : size)
    if (c == '.') c = i18n.decimalSeparator();
  return size + " " + i18n.translate("MB");
}

}  // namespace

void Script::UpdateCacheSizeText() {
  engine::Localization& i18n = app().i18n();
  parts_.ClearCacheText.setText(i18n.translate("Clear Cache") + " (" + cacheSize(app(), i18n) + ")");
}

void Script::ClearPackageCache() {
  if (!app().packages().clear()) app().log().warning("Some asset packages could not be deleted from the cache");
  UpdateCacheSizeText();
}

void Script::AskClearPackageCache() {
  engine::Localization& i18n = app().i18n();
  parts_.clearCacheQuestion.setText(i18n.translate("clear_cache_detail") + " " + cacheSize(app(), i18n) + " " +
                                    i18n.translate("clear_cache_again"));
  parts_.clearCachePrompt.setActive(true);
}
