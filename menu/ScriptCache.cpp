// The settings area's cache button: its caption shows how much the downloaded weekly-game
// packages take, and clicking it empties the package cache.
#include <charconv>
#include <cstdint>

#include "engine/App.h"
#include "engine/Localization.h"
#include "engine/PackageCache.h"
#include "engine/Ui.h"
#include "menu/Script.h"

void Script::UpdateCacheSizeText() {
  if (!ClearCacheText) return;
  engine::Localization& i18n = localization ? *localization : app().i18n();
  const uint64_t bytes = app().packages().occupiedBytes();
  const float megabytes = static_cast<float>(bytes) / static_cast<float>(1u << 20);
  char number[48];
  auto [end, ec] = std::to_chars(number, number + sizeof number, megabytes, std::chars_format::fixed, 2);
  std::string size = ec == std::errc() ? std::string(number, end) : std::string("?");
  for (char& c : size)
    if (c == '.') c = i18n.decimalSeparator();
  ClearCacheText->setText(i18n.translate("Clear Cache") + " (" + size + " " + i18n.translate("MB") + ")");
}

void Script::ClearPackageCache() {
  if (!app().packages().clear()) app().log().warning("Some asset packages could not be deleted from the cache");
  UpdateCacheSizeText();
}
