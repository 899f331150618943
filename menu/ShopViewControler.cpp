/*
 * Shows the shop when the first-open mark is unset, then sets it for later starts.
 */
#include "menu/ShopViewControler.h"

#include "engine/App.h"
#include "engine/Prefs.h"
#include "core/PrefKeys.h"

void ShopViewControler::start() {
  auto& prefs = app().prefs();
  if (!ShopView.activeSelf() && prefs.getInt(prefkeys::kFirstOpenComplete, 0) == 0) ShopView.setActive(true);
  prefs.setInt(prefkeys::kFirstOpenComplete, 1);
}
