/*
 * Both answers set the same rated flag, so the preference tells that the owner answered but not
 * which way; that difference goes to the two analytics services and the panel shown.
 */
#include "first_run/RateWindow.h"

#include "engine/App.h"
#include "engine/Prefs.h"
#include "core/PrefKeys.h"
#include "services/Services.h"

void RateWindow::YesButtonClick() {
  parts_.ratePanelYes.setActive(true);
  services::secondAnalytics(app()).logEvent("Понравилось");
  services::analytics(app()).reportEvent("Понравилось");
  app().prefs().setInt(prefkeys::kRated, 1);
}

void RateWindow::NoButtonClick() {
  parts_.emailPanelNo.setActive(true);
  services::secondAnalytics(app()).logEvent("Не понравилось");
  services::analytics(app()).reportEvent("Не понравилось");
  app().prefs().setInt(prefkeys::kRated, 1);
}
