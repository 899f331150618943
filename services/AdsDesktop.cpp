/*
 * Simulates an ad network on one clock that tick advances. Loads, start-up and most ad events are
 * queued through schedule as closures with a due time, and tick runs those that are due before it
 * counts down the ad on screen. A unit moves through its states in load, finishLoad, show and
 * closeOverlay, while the mediation holds the single showing slot and the overlay. Callers own the
 * units; the mediation and the queued closures keep weak references, so work for a released object
 * is dropped. The mediation itself must be held by a shared_ptr, as installAds does, or its weak
 * references are empty and nothing is delivered.
 */
#include "services/AdsDesktop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"
#include "services/Services.h"

namespace services {

namespace {

// Codes passed to the failure handlers: kNoFill when the fill roll is lost, kNotInitialized when a
// load ends without finished start-up, kNotReady for a refused show and kInitRefused for failed
// start-up.
constexpr int kNoFill = 204;
constexpr int kNotInitialized = -1;
constexpr int kNotReady = -2;
constexpr int kInitRefused = 503;

struct HouseAd {
  const char* image;
  const char* caption;
};
// showOverlay picks from this table with a literal 3, so a change in its length has to be matched
// there.
constexpr HouseAd kHouseAds[] = {
    {"images/ad_meowlingo.webp", "Meowlingo: your cat learns a new word every day"},
    {"images/ad_tailchase.webp", "Tailchase: the chase that never ends"},
    {"images/ad_fluffbuddy.webp", "Fluffbuddy: a friend for every lonely paw"},
};

const engine::Color kShade{8, 16, 40, 235};
// A full-screen ad hides the game entirely, as a real network's does.
const engine::Color kAdBackdrop{8, 16, 40, 255};
const engine::Color kPanel{255, 246, 214, 255};
const engine::Color kDark{16, 32, 72, 255};
const engine::Color kButton{40, 96, 220, 255};

engine::GameObject* node(engine::GameObject* parent, const std::string& name, engine::Vec2 pos, engine::Vec2 size) {
  engine::GameObject* o = parent->addChild(name);
  o->transform().localPosition = pos;
  o->transform().size = size;
  return o;
}

engine::UiLabel* label(engine::GameObject* o, const std::string& text, int size, engine::Color color) {
  auto* l = o->addComponent<engine::UiLabel>();
  l->setText(text);
  l->fontSize = size;
  l->color = color;
  return l;
}

engine::UiImage* panel(engine::GameObject* o, engine::Color color, float radius) {
  auto* img = o->addComponent<engine::UiImage>();
  img->color = color;
  img->cornerRadius = radius;
  return img;
}

}  // namespace

// What the mediation tracks of each unit it made, whatever its kind.
class DesktopAdMediation::Unit {
 public:
  // The cycle is Idle, Loading, Ready, Showing and back to Idle. A failed load returns from
  // Loading straight to Idle, where load is accepted again.
  enum class State { Idle, Loading, Ready, Showing };
  virtual ~Unit() = default;
  virtual AdUnit& unit() = 0;
  virtual bool isRewarded() const = 0;
  virtual void grantReward(const AdInfo& info) = 0;

  // Revenue stays empty here; show fills it in for the displayed event alone.
  AdInfo info(const std::string& placement = {}) const {
    AdInfo i;
    i.adUnitId = id;
    i.network = DesktopAdMediation::kProductName;
    i.placement = placement;
    return i;
  }

  std::string id;
  State state = State::Idle;
  std::string placement;
  std::weak_ptr<DesktopAdMediation> owner;
  // Set by makeUnit once the shared_ptr exists. Queued closures copy it, so a pending callback
  // does not keep the unit alive.
  std::weak_ptr<Unit> self;
};

namespace detail {

template <class Base>
class DesktopUnit final : public Base, public DesktopAdMediation::Unit {
 public:
  const std::string& id() const override { return Unit::id; }
  bool isReady() const override { return state == State::Ready; }
  AdUnit& unit() override { return *this; }
  bool isRewarded() const override { return std::is_same_v<Base, RewardedAd>; }
  void grantReward(const AdInfo& info) override {
    // The check must be made at compile time, because InterstitialAd has no rewardEarned member
    // and an ordinary if would not build for it.
    if constexpr (std::is_same_v<Base, RewardedAd>) this->rewardEarned(info, Reward{"coins", 1});
  }

  void load() override {
    auto m = owner.lock();
    if (!m) return;
    // A repeated load is ignored without any event, so one load in progress yields one result.
    if (state == State::Loading || state == State::Ready || state == State::Showing) return;
    state = State::Loading;
    float delay = m->loadSeconds();
    // A load requested during start-up waits for it as well. With a load time of 1, start-up begun
    // at 0 ends at 1; a load at 0.4 waits 1 + 0.6 and is due at 2, after start-up has settled.
    if (m->init_ == DesktopAdMediation::InitState::Starting) delay += std::max(0.f, m->initDoneAt_ - m->now_);
    std::weak_ptr<Unit> weak = self;
    m->schedule(delay, [weak] {
      auto u = weak.lock();
      if (!u) return;
      static_cast<DesktopUnit*>(u.get())->finishLoad();
    });
  }

  void show(const std::string& placementName) override {
    auto m = owner.lock();
    if (!m) return;
    std::weak_ptr<Unit> weak = self;
    // Refused when this unit has no loaded ad or when another ad holds the screen. The state is
    // left alone, so a Ready unit blocked by another one keeps its ad.
    if (state != State::Ready || m->showing_.lock()) {
      m->app_.log().warning(std::string(DesktopAdMediation::kProductName) + ": no ad ready to show for " + Unit::id);
      m->schedule(0, [weak, placementName] {
        if (auto u = weak.lock()) u->unit().displayFailed(AdError{kNotReady, "Ad not ready"}, u->info(placementName));
      });
      return;
    }
    // State and placement are stored before anything is queued, since the closures read the
    // placement from the unit when they run.
    state = State::Showing;
    placement = placementName;
    m->showOverlay(*this);
    m->schedule(0, [weak] {
      auto u = weak.lock();
      auto mm = u ? u->owner.lock() : nullptr;
      if (!u || !mm) return;
      AdInfo info = u->info(u->placement);
      ImpressionData data;
      const double revenue = mm->app_.settings().number("adRevenue", 0.0125);
      // A negative setting leaves revenue empty, while 0 is reported as a real value of zero.
      if (revenue >= 0) data.revenue = revenue;
      info.revenue = data.revenue;
      data.adNetwork = std::string(DesktopAdMediation::kProductName) + " House";
      data.adUnit = u->id;
      data.precision = "estimated";
      data.placement = u->placement;
      u->unit().displayed(info);
      mm->impression(data);
    });
  }

 private:
  void finishLoad() {
    auto m = owner.lock();
    if (!m || state != State::Loading) return;
    // Start-up is checked when the load ends, not when it was requested, so a load made before
    // initialize can still succeed if start-up finishes in time.
    if (m->init_ != DesktopAdMediation::InitState::Ready) {
      state = State::Idle;
      this->loadFailed(AdError{kNotInitialized, std::string(DesktopAdMediation::kProductName) + " is not initialized"});
      return;
    }
    const double fill = m->app_.settings().number("adFillRate", 0.9);
    const int roll = services::device(m->app_).randomRange(0, 1000);
    // The rate is compared in thousandths: at 0.9 a roll of 899 fills and 900 does not. At rate 0
    // even a roll of 0 fails.
    if (roll < fill * 1000) {
      // The state changes before the handlers run, so a loaded handler can call show at once, and
      // a loadFailed handler can call load again.
      state = State::Ready;
      this->loaded(info());
    } else {
      state = State::Idle;
      this->loadFailed(AdError{kNoFill, "No fill"});
    }
  }
};

template <class Base>
std::shared_ptr<DesktopUnit<Base>> makeUnit(const std::string& id, std::weak_ptr<DesktopAdMediation> owner) {
  auto u = std::make_shared<DesktopUnit<Base>>();
  // The qualifier is needed because the id() method in DesktopUnit hides the data member of the
  // same name.
  u->Unit::id = id;
  u->owner = std::move(owner);
  u->self = std::static_pointer_cast<DesktopAdMediation::Unit>(u);
  return u;
}

}  // namespace detail

using detail::makeUnit;

DesktopAdMediation::DesktopAdMediation(engine::App& app) : app_(app) {}

// Scene objects belong to the App, which destroys them itself.
DesktopAdMediation::~DesktopAdMediation() = default;

float DesktopAdMediation::loadSeconds() const {
  return static_cast<float>(std::max(0.0, app_.settings().number("adLoadSeconds", 1.0)));
}

void DesktopAdMediation::schedule(float delay, std::function<void()> fn) {
  // Negative delays count as zero. The growing order number keeps entries with equal due times in
  // the order they were queued.
  pending_.push_back({now_ + std::max(0.f, delay), order_++, std::move(fn)});
}

void DesktopAdMediation::setConsent(bool consent) { consent_ = consent; }

void DesktopAdMediation::setMetaData(const std::string& key, const std::string& value) { meta_[key] = value; }

void DesktopAdMediation::initialize(const std::string& appKey) {
  // Start-up is attempted once: after a failure too, a further call only logs a warning.
  if (init_ != InitState::NotStarted) {
    app_.log().warning(std::string(DesktopAdMediation::kProductName) + ": already initialized");
    return;
  }
  appKey_ = appKey;
  init_ = InitState::Starting;
  // load reads this time to wait out a start-up in progress.
  initDoneAt_ = now_ + loadSeconds();
  std::weak_ptr<DesktopAdMediation> weak = weak_from_this();
  schedule(loadSeconds(), [weak] {
    auto m = weak.lock();
    if (!m) return;
    // An empty key fails start-up whatever the setting says, and its message takes precedence.
    if (m->app_.settings().flag("adInitFails", false) || m->appKey_.empty()) {
      m->init_ = InitState::Failed;
      m->initFailed(AdsInitError{kInitRefused, m->appKey_.empty() ? "No app key" : "Mediation servers unavailable"});
    } else {
      m->init_ = InitState::Ready;
      m->initSuccess(AdsConfiguration{m->appKey_});
    }
  });
}

void DesktopAdMediation::validateIntegration() {
  const std::string p = kProductName;
  app_.log().info(p + " integration: app key " + (appKey_.empty() ? "missing" : "set") + ", consent " +
                  (consent_ ? "given" : "not given") + ", " + std::to_string(units_.size()) + " ad unit(s)");
  if (appKey_.empty()) app_.log().warning(p + " integration: initialize has not been given an app key");
}

void DesktopAdMediation::launchTestSuite() {
  const std::string p = kProductName;
  std::string text = p + " test suite\napp key: " + (appKey_.empty() ? "(none)" : appKey_) + "\nconsent: " +
                     (consent_ ? "yes" : "no");
  int alive = 0;
  for (const auto& w : units_)
    if (auto u = w.lock()) {
      ++alive;
      const char* st = u->state == Unit::State::Ready ? "ready" : u->state == Unit::State::Loading ? "loading" : "idle";
      text += "\n" + u->id + (u->isRewarded() ? " (rewarded): " : " (interstitial): ") + st;
    }
  app_.log().info(p + " test suite launched: " + std::to_string(alive) + " ad unit(s)");
  // The log line above is written in any case; the panel needs a scene, and one already open is
  // not doubled.
  if (testSuite_ || !app_.activeScene()) return;
  engine::GameObject* root = app_.activeScene()->createObject(kTestSuiteName);
  root->addComponent<engine::Canvas>()->sortOrder = 990;
  engine::GameObject* shade = node(root, "Shade", {0, 0}, {1920, 1080});
  panel(shade, kShade, 0);
  engine::GameObject* body = node(root, "Panel", {0, 0}, {1200, 800});
  panel(body, kPanel, 40);
  label(node(body, "Text", {0, -40}, {1100, 640}), text, 40, kDark);
  engine::GameObject* close = node(root, "Close", {540, -340}, {120, 120});
  panel(close, kButton, 36);
  label(node(close, "Text", {0, 0}, {120, 120}), "X", 56, kPanel);
  std::weak_ptr<DesktopAdMediation> weak = weak_from_this();
  close->addComponent<engine::UiButton>()->addListener([weak] {
    if (auto m = weak.lock()) m->closeTestSuite();
  });
  root->markPersistent();
  testSuite_ = root;
}

void DesktopAdMediation::closeTestSuite() {
  if (testSuite_) testSuite_->destroy();
  testSuite_ = nullptr;
}

std::shared_ptr<RewardedAd> DesktopAdMediation::createRewarded(const std::string& adUnitId) {
  auto u = makeUnit<RewardedAd>(adUnitId, weak_from_this());
  // Only a weak entry is stored, for the reports; the returned pointer is what keeps the unit
  // alive.
  units_.push_back(u->self);
  return u;
}

std::shared_ptr<InterstitialAd> DesktopAdMediation::createInterstitial(const std::string& adUnitId) {
  auto u = makeUnit<InterstitialAd>(adUnitId, weak_from_this());
  units_.push_back(u->self);
  return u;
}

void DesktopAdMediation::showOverlay(Unit& unit) {
  // The slot and countdown are set before the scene check so that tick can run the ad to its end
  // without an overlay.
  showing_ = unit.self;
  countdown_ = showSeconds;
  if (!app_.activeScene()) return;  // no scene to draw in: the ad closes by itself
  // The modulus keeps the index inside the table even if the random call can return its upper
  // bound.
  const HouseAd& ad = kHouseAds[services::device(app_).randomRange(0, 3) % 3];
  engine::GameObject* root = app_.activeScene()->createObject(kOverlayName);
  root->addComponent<engine::Canvas>()->sortOrder = 1000;
  panel(node(root, "Shade", {0, 0}, {1920, 1080}), kAdBackdrop, 0);
  engine::GameObject* img = node(root, "Ad", {0, -60}, {1280, 720});
  auto* image = img->addComponent<engine::UiImage>();
  image->sprite = app_.assets().texture(ad.image);
  image->preserveAspect = true;
  label(node(root, "Caption", {0, 420}, {1600, 110}), ad.caption, 52, kPanel)->bold = true;
  label(node(root, "Countdown", {860, -460}, {120, 120}), std::to_string(static_cast<int>(std::ceil(countdown_))), 56,
        kPanel);
  engine::GameObject* close = node(root, "Close", {860, -460}, {120, 120});
  panel(close, kButton, 36);
  auto* icon = node(close, "Icon", {0, 0}, {80, 80})->addComponent<engine::UiImage>();
  icon->sprite = app_.assets().texture("images/icon_close.webp");
  icon->raycastTarget = false;
  std::weak_ptr<DesktopAdMediation> weak = weak_from_this();
  // The close control is for the owner: a still one-second hold (or the back key held).
  auto* closeButton = close->addComponent<engine::UiHoldButton>();
  closeButton->setTextKeys("hold", "hold_hint");
  closeButton->backKey = true;
  closeButton->addListener([weak] {
    if (auto m = weak.lock()) m->closeOverlay();
  });
  // The close control shares the countdown's position and stays hidden until tick finds the
  // countdown finished.
  close->setActive(false);
  root->markPersistent();
  overlay_ = root;
}

void DesktopAdMediation::closeOverlay() {
  // The unit is locked before the slot is cleared, as it is still needed below. The overlay is
  // removed even if the unit has been released in the meantime.
  auto u = showing_.lock();
  showing_.reset();
  if (overlay_) overlay_->destroy();
  overlay_ = nullptr;
  if (!u) return;
  // The unit is Idle and the slot free before closed is delivered, so its handler can load the
  // next ad.
  u->state = Unit::State::Idle;
  std::weak_ptr<Unit> weak = u->self;
  schedule(0, [weak] {
    if (auto x = weak.lock()) x->unit().closed(x->info(x->placement));
  });
}

void DesktopAdMediation::tick(float dt) {
  now_ += dt;
  // Deliver what is due, oldest first; a callback may schedule more for later frames.
  for (;;) {
    auto due = std::min_element(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
      return a.at != b.at ? a.at < b.at : a.order < b.order;
    });
    if (due == pending_.end() || due->at > now_) break;
    // The closure is moved out and its entry erased before the call, because it may push to
    // pending_ and invalidate the iterator. The next pass searches afresh and also runs new
    // entries that are already due.
    auto fn = std::move(due->fn);
    pending_.erase(due);
    fn();
  }
  auto u = showing_.lock();
  if (!u) return;
  // Remembering the earlier value makes the end fire once: going from 0.3 to -0.2 triggers it, and
  // on the next frame wasRunning is false.
  const bool wasRunning = countdown_ > 0;
  countdown_ -= dt;
  if (overlay_)
    if (auto* c = overlay_->find("Countdown"))
      if (auto* l = c->getComponent<engine::UiLabel>())
        l->setText(countdown_ > 0 ? std::to_string(static_cast<int>(std::ceil(countdown_))) : "");
  if (wasRunning && countdown_ <= 0) {
    // The reward is given when the countdown ends, before the ad is closed, so closing late or
    // early in the hold does not affect it.
    if (u->isRewarded()) u->grantReward(u->info(u->placement));
    if (overlay_) {
      if (auto* close = overlay_->find("Close")) close->setActive(true);
    } else {
      closeOverlay();
    }
  }
}

void installAds(engine::App& app) {
  // An existing service is kept, and no frame hook is added for it.
  if (app.service<AdMediation>()) return;
  auto ads = std::make_shared<DesktopAdMediation>(app);
  app.setService<AdMediation>(ads);
  std::weak_ptr<DesktopAdMediation> weak = ads;
  app.addFrameHook([weak](engine::App& a) {
    if (auto m = weak.lock()) m->tick(a.time().unscaledDeltaTime);
  });
}

AdMediation* adMediation(engine::App& app) { return app.service<AdMediation>(); }

bool isDevelopmentBuild(engine::App& app) { return app.state<BuildInfo>().developmentBuild; }

}  // namespace services
