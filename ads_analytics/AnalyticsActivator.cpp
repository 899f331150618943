/*
 * Builds the analytics settings from fixed choices plus the key and version held by the app, then
 * activates the service; the key is read when the load hook runs, not at registration.
 */
#include "ads_analytics/AnalyticsActivator.h"

#include "engine/App.h"
#include "services/Services.h"

void AnalyticsActivator::Activate(engine::App& app) {
  services::AnalyticsSettings s;
  s.apiKey = app.settings().text("analyticsApiKey");
  s.firstActivationAsUpdate = !IsFirstLaunch();
  s.sessionTimeoutSeconds = 300;
  s.appVersion = app.config().appVersion;
  s.crashReporting = true;
  s.dataSending = true;
  s.locationTracking = false;
  services::analytics(app).activate(s);
}

void AnalyticsActivator::registerWith(engine::App& app) {
  app.addLoadHook([](engine::App& a) { Activate(a); });
}
