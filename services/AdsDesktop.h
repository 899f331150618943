#pragma once
// The desktop ad network "PawMediation": a simulation of the mediation layer. Start-up and
// loads take time, fill can fail, and a shown ad is a full-screen house ad for a sibling
// app drawn by the engine, with a countdown and a close control. Timers run on unscaled
// time from a frame hook, so ads work while a round is paused at time scale 0.
//
// Settings: "adLoadSeconds" (start-up and load time), "adFillRate" (0..1), "adInitFails"
// (start-up reports failure), "adRevenue" (US dollars per impression; negative: none).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "services/Ads.h"

namespace engine {
class App;
class GameObject;
}  // namespace engine

namespace services {

namespace detail {
template <class Base>
class DesktopUnit;
}  // namespace detail

class DesktopAdMediation : public AdMediation, public std::enable_shared_from_this<DesktopAdMediation> {
 public:
  static constexpr const char* kProductName = "PawMediation";
  static constexpr float kDefaultShowSeconds = 5;
  static constexpr const char* kOverlayName = "AdOverlay";
  static constexpr const char* kTestSuiteName = "AdTestSuite";

  explicit DesktopAdMediation(engine::App& app);
  ~DesktopAdMediation() override;

  std::string productName() const override { return kProductName; }
  void setConsent(bool consent) override;
  void setMetaData(const std::string& key, const std::string& value) override;
  void initialize(const std::string& appKey) override;
  void validateIntegration() override;
  void launchTestSuite() override;
  std::shared_ptr<RewardedAd> createRewarded(const std::string& adUnitId) override;
  std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) override;

  bool consent() const { return consent_; }
  const std::map<std::string, std::string>& metaData() const { return meta_; }
  enum class InitState { NotStarted, Starting, Ready, Failed };
  InitState initState() const { return init_; }
  // Seconds an ad stays on screen before it can be closed (and a reward is earned).
  float showSeconds = kDefaultShowSeconds;

  // Advances the timers by `dt` unscaled seconds and delivers what is due (the frame hook).
  void tick(float dt);
  // Schedules `fn` to run from the frame loop after `delay` seconds (0: the next frame).
  void schedule(float delay, std::function<void()> fn);

  class Unit;

 private:
  friend class Unit;
  template <class>
  friend class detail::DesktopUnit;
  float loadSeconds() const;
  void showOverlay(Unit& unit);
  void closeOverlay();
  void closeTestSuite();

  engine::App& app_;
  bool consent_ = false;
  std::map<std::string, std::string> meta_;
  std::string appKey_;
  InitState init_ = InitState::NotStarted;
  float now_ = 0;
  float initDoneAt_ = 0;
  struct Pending {
    float at;
    long long order;
    std::function<void()> fn;
  };
  std::vector<Pending> pending_;
  long long order_ = 0;
  std::vector<std::weak_ptr<Unit>> units_;
  std::weak_ptr<Unit> showing_;
  float countdown_ = 0;
  engine::GameObject* overlay_ = nullptr;
  engine::GameObject* testSuite_ = nullptr;
};

// Installs the desktop ad network unless an ad mediation service is already set.
void installAds(engine::App& app);

}  // namespace services
