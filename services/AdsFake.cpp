/*
 * Implements ad mediation as a recorder driven by hand: calls made through the interface are
 * logged as text, and no result follows until the driver asks for one. completeInit, finishLoad,
 * close and the similar methods then raise the matching event at once, inside the call, with no
 * timer or queue. Created units are kept and found again by id, so events can be raised on them
 * later.
 */
#include "services/AdsFake.h"

#include <algorithm>

namespace services {

void FakeAdMediation::setConsent(bool c) {
  consent = c;
  // count and indexOf compare the whole entry, so the argument is part of what must match, as in
  // "setConsent true".
  calls.push_back(std::string("setConsent ") + (c ? "true" : "false"));
}

void FakeAdMediation::setMetaData(const std::string& key, const std::string& value) {
  metaData[key] = value;
  calls.push_back("setMetaData " + key + "=" + value);
}

void FakeAdMediation::initialize(const std::string& key) {
  appKey = key;
  calls.push_back("initialize " + key);
}

void FakeAdMediation::validateIntegration() { calls.push_back("validateIntegration"); }

void FakeAdMediation::launchTestSuite() { calls.push_back("launchTestSuite"); }

std::shared_ptr<RewardedAd> FakeAdMediation::createRewarded(const std::string& id) {
  calls.push_back("createRewarded " + id);
  rewarded_.push_back(std::make_shared<FakeRewardedAd>(id, calls));
  return rewarded_.back();
}

std::shared_ptr<InterstitialAd> FakeAdMediation::createInterstitial(const std::string& id) {
  calls.push_back("createInterstitial " + id);
  interstitials_.push_back(std::make_shared<FakeInterstitialAd>(id, calls));
  return interstitials_.back();
}

size_t FakeAdMediation::count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }

// Gives the position of the first match, or -1 if there is none. Comparing two positions shows
// which call came first.
int FakeAdMediation::indexOf(const std::string& call) const {
  auto it = std::find(calls.begin(), calls.end(), call);
  return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
}

FakeRewardedAd* FakeAdMediation::rewarded(const std::string& id) const {
  // The search runs from the newest unit back, so when an id was created twice the later unit is
  // the one found.
  for (auto it = rewarded_.rbegin(); it != rewarded_.rend(); ++it)
    if ((*it)->id() == id) return it->get();
  return nullptr;
}

FakeInterstitialAd* FakeAdMediation::interstitial(const std::string& id) const {
  for (auto it = interstitials_.rbegin(); it != interstitials_.rend(); ++it)
    if ((*it)->id() == id) return it->get();
  return nullptr;
}

int FakeAdMediation::unitsCreated(const std::string& id) const {
  int n = 0;
  // Each comparison adds 0 or 1, so repeated creations under one id are all counted, across both
  // kinds.
  for (const auto& u : rewarded_) n += u->id() == id;
  for (const auto& u : interstitials_) n += u->id() == id;
  return n;
}

AdUnit* FakeAdMediation::unit(const std::string& id) const {
  // A rewarded unit wins if both kinds share the id; the result is null when neither exists.
  if (auto* r = rewarded(id)) return r;
  return interstitial(id);
}

void FakeAdMediation::completeInit() { initSuccess(AdsConfiguration{appKey}); }

void FakeAdMediation::failInit(int code, const std::string& message) { initFailed(AdsInitError{code, message}); }

void FakeAdMediation::setReady(const std::string& id, bool ready) {
  // Both kinds are updated if they share the id, and an unknown id changes nothing.
  if (auto* r = rewarded(id)) r->ready = ready;
  if (auto* i = interstitial(id)) i->ready = ready;
}

void FakeAdMediation::finishLoad(const std::string& id) {
  // The flag is set before the event, so loaded handlers already see the unit as ready.
  setReady(id, true);
  if (AdUnit* u = unit(id)) u->loaded(AdInfo{id, productName(), {}, {}});
}

void FakeAdMediation::failLoad(const std::string& id, int code, const std::string& message) {
  setReady(id, false);
  if (AdUnit* u = unit(id)) u->loadFailed(AdError{code, message});
}

void FakeAdMediation::earnReward(const std::string& id, Reward reward) {
  // Readiness is untouched, and an id that has no rewarded unit is ignored.
  if (auto* r = rewarded(id)) r->rewardEarned(AdInfo{id, productName(), {}, {}}, reward);
}

void FakeAdMediation::close(const std::string& id) {
  // The ad counts as used before closed handlers run; another finishLoad or setReady makes it
  // ready again.
  setReady(id, false);
  if (AdUnit* u = unit(id)) u->closed(AdInfo{id, productName(), {}, {}});
}

void FakeAdMediation::reportImpression(const ImpressionData& data) { impression(data); }

}  // namespace services
