/*
 * Fills an app's service slots with the desktop implementations or the test doubles, and hands
 * them out by reference; an accessor that finds its slot empty installs all three desktop services
 * first, so tests must install their doubles before the first access.
 */
#include "services/Services.h"

namespace services {

void installDesktopServices(engine::App& app) {
  app.setService<Device>(std::make_shared<DesktopDevice>(app));
  const std::string events = app.dataPath("events.jsonl");
  app.setService<AnalyticsSdk>(std::make_shared<FileAnalyticsSdk>(events, &app.log()));
  app.setService<SecondAnalyticsSdk>(std::make_shared<FileSecondAnalyticsSdk>(events, &app.log()));
}

TestDoubles installTestDoubles(engine::App& app) {
  TestDoubles d;
  d.journal = std::make_shared<AnalyticsJournal>();
  // The recording SDKs hold only a reference to the journal, so the app co-owns it in case the
  // caller drops TestDoubles.
  app.setService<AnalyticsJournal>(d.journal);
  d.device = std::make_shared<FakeDevice>();
  app.setService<Device>(d.device);
  app.setService<AnalyticsSdk>(std::make_shared<RecordingAnalyticsSdk>(*d.journal));
  app.setService<SecondAnalyticsSdk>(std::make_shared<RecordingSecondAnalyticsSdk>(*d.journal));
  return d;
}

Device& device(engine::App& app) {
  if (auto* d = app.service<Device>()) return *d;
  installDesktopServices(app);
  return *app.service<Device>();
}

AnalyticsSdk& analytics(engine::App& app) {
  if (auto* a = app.service<AnalyticsSdk>()) return *a;
  installDesktopServices(app);
  return *app.service<AnalyticsSdk>();
}

SecondAnalyticsSdk& secondAnalytics(engine::App& app) {
  if (auto* a = app.service<SecondAnalyticsSdk>()) return *a;
  installDesktopServices(app);
  return *app.service<SecondAnalyticsSdk>();
}

}  // namespace services
