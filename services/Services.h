#pragma once
// The services of one App, reached by the game through these accessors.
#include "engine/App.h"
#include "services/Analytics.h"
#include "services/Device.h"

namespace services {

// Installs the desktop implementations (events go to events.jsonl in the data folder).
void installDesktopServices(engine::App& app);

// Test set-up: the fake device and the recording analytics doubles sharing one journal.
struct TestDoubles {
  std::shared_ptr<FakeDevice> device;
  std::shared_ptr<AnalyticsJournal> journal;
};
TestDoubles installTestDoubles(engine::App& app);

Device& device(engine::App& app);
AnalyticsSdk& analytics(engine::App& app);
SecondAnalyticsSdk& secondAnalytics(engine::App& app);

}  // namespace services
