#include "services/Device.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <unistd.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/App.h"
#include "engine/Localization.h"
#include "engine/Ui.h"
#include "engine/Log.h"

namespace services {

bool isOpenableAddress(const std::string& url) {
  auto starts = [&](const char* p) {
    const size_t n = std::strlen(p);
    if (url.size() <= n) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    return true;
  };
  if (!(starts("http://") || starts("https://") || starts("mailto:"))) return false;
  // No control characters or spaces: the address goes to the system opener as one argument.
  return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x21 || c == 0x7f; });
}

DesktopDevice::DesktopDevice(engine::App& app) : app_(app), rng_(std::random_device{}()) {
  // A fixed seed makes scripted runs repeatable.
  if (const int seed = app.settings().integer("randomSeed", 0); seed != 0) rng_.seed(static_cast<unsigned>(seed));
}

void DesktopDevice::vibrate() {
  ++vibrations_;
  app_.log().debug("Vibrate");  // once a catch: kept out of the log unless debugging
}

namespace {

// A short confirmation at the bottom of the screen that hides itself (unscaled time, so it
// also works over a paused round).
class Toast : public engine::Component {
  POUNCEO_COMPONENT(Toast)
 public:
  float hideAt = 0;
  void update() override {
    if (app().time().unscaledTime >= hideAt) gameObject().setActive(false);
  }
};

void showToast(engine::App& app, const std::string& text, float seconds = 2.5f) {
  engine::GameObject* root = nullptr;
  for (const auto& r : app.persistentRoots())
    if (r->name() == "Toast") root = r.get();
  if (!root) {
    engine::Scene* scene = app.activeScene();
    if (!scene) return;
    root = scene->createObject("Toast");
    root->addComponent<engine::Canvas>()->sortOrder = 1000;
    engine::GameObject* pill = root->addChild("Pill");
    pill->transform().localPosition = {0, 400};
    pill->transform().size = {1300, 170};
    auto* bg = pill->addComponent<engine::UiImage>();
    bg->color = {16, 32, 72, 255};  // opaque: a notice is read over any screen
    bg->cornerRadius = 50;
    bg->raycastTarget = false;
    engine::GameObject* label = pill->addChild("Text");
    label->transform().size = {1240, 150};
    auto* l = label->addComponent<engine::UiLabel>();
    l->fontSize = 40;
    l->wrap = true;
    l->color = {255, 208, 40, 255};
    root->addComponent<Toast>();
    root->markPersistent();
  }
  root->find("Pill/Text")->getComponent<engine::UiLabel>()->setText(text);
  root->getComponent<Toast>()->hideAt = app.time().unscaledTime + seconds;
  root->setActive(true);
}

// Where nothing opens addresses, the owner still learns where the control leads: the address
// (an e-mail one without its "mailto:" and subject) in a notice long enough to copy it down.
void showAddressNotice(engine::App& app, const std::string& url, const char* key = "address_notice") {
  std::string shown = url;
  if (shown.rfind("mailto:", 0) == 0) {
    const size_t query = shown.find('?');
    shown = shown.substr(7, query == std::string::npos ? std::string::npos : query - 7);
  }
  showToast(app, app.i18n().translate(key) + " " + shown, 6.f);
}

// True when an opener the system would run for an address is on PATH.
bool hasAddressOpener() {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t from = 0;
  while (from <= dirs.size()) {
    const size_t to = std::min(dirs.find(':', from), dirs.size());
    const std::string candidate = (to > from ? dirs.substr(from, to - from) : std::string(".")) + "/xdg-open";
    if (access(candidate.c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

}  // namespace

void DesktopDevice::share(const std::string& text) {
  if (!app_.headless()) SDL_SetClipboardText(text.c_str());
  app_.log().info("Shared text copied to the clipboard");
  showToast(app_, app_.i18n().translate("share_copied"));
}

bool DesktopDevice::openUrl(const std::string& url) {
  if (!isOpenableAddress(url)) {
    app_.log().warning("Refused to open the address \"" + url + "\": only http, https and mailto addresses open");
    return false;
  }
  if (app_.headless()) {
    app_.log().info("Open address " + url);
    showAddressNotice(app_, url);
    return true;
  }
  if (!hasAddressOpener()) {
    app_.log().info("No program opens addresses here; shown instead: " + url);
    showAddressNotice(app_, url);
    return true;
  }
  if (SDL_OpenURL(url.c_str()) != 0) {
    app_.log().warning("Could not open " + url + ": " + SDL_GetError());
    showAddressNotice(app_, url);
    return false;
  }
  // The opener reports nothing when no program takes the address: the address shows either way.
  showAddressNotice(app_, url, "address_opening");
  return true;
}

bool DesktopDevice::internetReachable() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  // Judged from the interface list alone, with no traffic sent: one interface that is up, running,
  // not loopback and has an IPv4 or IPv6 address is enough. ifa_addr can be null, so it is tested
  // first.
  for (ifaddrs* a = list; a && !up; a = a->ifa_next)
    up = a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK) &&
         (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
  freeifaddrs(list);
  return up;
}

int DesktopDevice::utcOffsetSeconds() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // Includes daylight saving time: two hours ahead of UTC gives 7200.
  return static_cast<int>(local.tm_gmtoff);
}

int DesktopDevice::randomRange(int minInclusive, int maxExclusive) {
  // An empty range gives its lower bound. The distribution includes both ends, hence the - 1
  // below: (0, 3) draws 0, 1 or 2.
  if (maxExclusive <= minInclusive) return minInclusive;
  return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(rng_);
}

float DesktopDevice::randomValue() { return std::uniform_real_distribution<float>(0.f, 1.f)(rng_); }

int FakeDevice::randomRange(int minInclusive, int maxExclusive) {
  // Recorded before the checks, so empty ranges are listed too; those take nothing from
  // randomQueue. A queued 9 asked for (0, 3) comes back as 2.
  rangesAsked.emplace_back(minInclusive, maxExclusive);
  if (maxExclusive <= minInclusive) return minInclusive;
  if (!randomQueue.empty()) {
    const int v = randomQueue.front();
    randomQueue.erase(randomQueue.begin());
    return std::clamp(v, minInclusive, maxExclusive - 1);
  }
  return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(rng);
}

// Ignores randomQueue but draws from the same generator as randomRange, so a call here shifts the
// numbers that follow there.
float FakeDevice::randomValue() { return std::uniform_real_distribution<float>(0.f, 1.f)(rng); }

}  // namespace services
