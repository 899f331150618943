#pragma once
// A controllable ad mediation for tests: nothing happens by itself. The test decides every
// outcome and its order (completeInit, finishLoad, earnReward, close...), and every call the
// game makes is recorded in order.
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "services/Ads.h"

namespace services {

// One fake unit of either kind: records its loads and shows in the mediation's call list;
// the test decides whether it is ready.
template <class Unit>
class FakeAdUnit : public Unit {
 public:
  FakeAdUnit(std::string id, std::vector<std::string>& calls) : id_(std::move(id)), calls_(&calls) {}
  const std::string& id() const override { return id_; }
  void load() override {
    ++loads;
    calls_->push_back("load " + id_);
  }
  bool isReady() const override { return ready; }
  void show(const std::string& = {}) override {
    ++shows;
    calls_->push_back("show " + id_);
  }
  bool ready = false;
  int loads = 0;
  int shows = 0;

 private:
  std::string id_;
  std::vector<std::string>* calls_;
};

using FakeRewardedAd = FakeAdUnit<RewardedAd>;
using FakeInterstitialAd = FakeAdUnit<InterstitialAd>;

class FakeAdMediation : public AdMediation {
 public:
  std::string productName() const override { return "FakeMediation"; }
  void setConsent(bool consent) override;
  void setMetaData(const std::string& key, const std::string& value) override;
  void initialize(const std::string& appKey) override;
  void validateIntegration() override;
  void launchTestSuite() override;
  std::shared_ptr<RewardedAd> createRewarded(const std::string& adUnitId) override;
  std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) override;

  // Every call in order: "setConsent true", "setMetaData is_test_suite=enable",
  // "initialize KEY", "validateIntegration", "launchTestSuite", "createRewarded ID",
  // "createInterstitial ID", "load ID", "show ID".
  std::vector<std::string> calls;
  size_t count(const std::string& call) const;
  // Position of the first call, or -1.
  int indexOf(const std::string& call) const;
  std::optional<bool> consent;
  std::map<std::string, std::string> metaData;

  // Units by identifier (the last one created with it); nullptr when none.
  FakeRewardedAd* rewarded(const std::string& id) const;
  FakeInterstitialAd* interstitial(const std::string& id) const;
  int unitsCreated(const std::string& id) const;

  // Outcomes, delivered at once to the registered handlers.
  void completeInit();
  void failInit(int code, const std::string& message);
  void finishLoad(const std::string& id);  // becomes ready, "loaded" notice
  void failLoad(const std::string& id, int code, const std::string& message = "No fill");
  void setReady(const std::string& id, bool ready);
  void earnReward(const std::string& id, Reward reward = {"coins", 1});
  void close(const std::string& id);  // no longer ready, "closed" notice
  void reportImpression(const ImpressionData& data);

  std::string appKey;

 private:
  AdUnit* unit(const std::string& id) const;
  std::vector<std::shared_ptr<FakeRewardedAd>> rewarded_;
  std::vector<std::shared_ptr<FakeInterstitialAd>> interstitials_;
};

}  // namespace services
