#pragma once
// Ad mediation: consent, start-up, rewarded and interstitial units, impression revenue.
// Every callback arrives on the main thread from the frame loop, never inside the call
// that caused it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class App;
}

namespace services {

// Whether this is a development build: decides the ad test-suite rules. Tests override it
// through app.state<BuildInfo>().
struct BuildInfo {
#ifdef NDEBUG
  bool developmentBuild = false;
#else
  bool developmentBuild = true;
#endif
};

bool isDevelopmentBuild(engine::App& app);

struct AdsConfiguration {
  std::string appKey;
};
struct AdsInitError {
  int code = 0;
  std::string message;
};
struct AdError {
  int code = 0;
  std::string message;
};
struct AdInfo {
  std::string adUnitId;
  std::string network;
  std::string placement;
  std::optional<double> revenue;
};
struct Reward {
  std::string label;
  int amount = 0;
};
struct ImpressionData {
  std::optional<double> revenue;  // US dollars
  std::string adNetwork;
  std::string adUnit;             // mediation ad unit identifier
  std::string precision;
  std::string placement;
};

// Handlers by token, so a component can remove exactly what it registered.
template <class... Args>
class HandlerList {
 public:
  using Fn = std::function<void(Args...)>;
  int add(Fn fn) {
    items_.emplace_back(++next_, std::move(fn));
    return next_;
  }
  void remove(int token) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (it->first == token) {
        items_.erase(it);
        return;
      }
  }
  size_t size() const { return items_.size(); }
  void clear() { items_.clear(); }
  // Calls a copy of the list: a handler may remove itself or others.
  void operator()(Args... args) const {
    auto copy = items_;
    for (auto& [token, fn] : copy)
      if (fn) fn(args...);
  }

 private:
  std::vector<std::pair<int, Fn>> items_;
  int next_ = 0;
};

class AdUnit {
 public:
  virtual ~AdUnit() = default;
  virtual const std::string& id() const = 0;
  virtual void load() = 0;
  virtual bool isReady() const = 0;
  virtual void show(const std::string& placement = {}) = 0;

  HandlerList<const AdInfo&> loaded;
  HandlerList<const AdError&> loadFailed;
  HandlerList<const AdInfo&> displayed;
  HandlerList<const AdError&, const AdInfo&> displayFailed;
  HandlerList<const AdInfo&> clicked;
  HandlerList<const AdInfo&> closed;
};

class RewardedAd : public AdUnit {
 public:
  HandlerList<const AdInfo&, const Reward&> rewardEarned;
};

class InterstitialAd : public AdUnit {};

class AdMediation {
 public:
  virtual ~AdMediation() = default;
  // The layer's product name, used in the start-up failure event.
  virtual std::string productName() const = 0;
  virtual void setConsent(bool consent) = 0;
  virtual void setMetaData(const std::string& key, const std::string& value) = 0;
  virtual void initialize(const std::string& appKey) = 0;  // no user identifier
  virtual void validateIntegration() = 0;
  virtual void launchTestSuite() = 0;
  virtual std::shared_ptr<RewardedAd> createRewarded(const std::string& adUnitId) = 0;
  virtual std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) = 0;

  HandlerList<const AdsConfiguration&> initSuccess;
  HandlerList<const AdsInitError&> initFailed;
  HandlerList<const ImpressionData&> impression;
};

// The installed ad mediation service; nullptr when none.
AdMediation* adMediation(engine::App& app);

}  // namespace services
