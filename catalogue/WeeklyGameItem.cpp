/*
 * Fills one row of the list from a catalogue entry and carries it from display to download to
 * launch. SettingUp writes the title and age, lets CheckIfPackageCached choose the status, then
 * starts the picture tasks. A stored package is opened at once in the background; otherwise a
 * click starts the same download task visibly. Each task remembers shownEntry_ and compares it
 * after waiting, so a row reused meanwhile is left untouched. A launch needs both a cached package
 * and a built heroTemplate, which StartGameIfCached hands to GameInfoTransfer before it loads the
 * round scene.
 */
#include "catalogue/WeeklyGameItem.h"

#include <cmath>

#include "catalogue/CatalogueAddress.h"
#include "catalogue/WeeklyGamesLoader.h"
#include "engine/App.h"
#include "engine/Localization.h"
#include "engine/PackageCache.h"
#include "engine/TemplateFromPackage.h"
#include "engine/TextureDownload.h"
#include "engine/Worker.h"
#include "engine/Zip.h"
#include "engine/Ui.h"
#include "core/CatRecords.h"
#include "core/GameInfoTransfer.h"
#include "core/LocalGameResources.h"
#include "core/SceneNames.h"
#include "services/Services.h"

namespace {

// Passed to both isCached and fetch. The two calls must agree on it, or the check would answer for
// a different version than the one downloaded.
constexpr int kPackageVersion = 1;
using scenenames::kRoundScene;

// Counts a running task for as long as its frame lives (also when the frame is destroyed).
struct Running {
  explicit Running(int& n) : n_(n) { ++n_; }
  ~Running() { --n_; }
  // A copy would decrement a count it had never incremented, so copying is ruled out.
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  // Held by reference, so the counter has to outlive the guard.
  int& n_;
};

// Unwraps a link step by step and gives null at the first empty one. The pointer refers to the
// record inside the link, so it must not be kept longer than the entry it came from.
template <class Link>
const GameEntity::Attributes* linkedFile(const std::optional<Link>& link) {
  if (!link || !link->data || !link->data->attributes) return nullptr;
  return &*link->data->attributes;
}


}  // namespace

// Adds the UTC offset to the clock: 12:00 with an offset of 7200 seconds becomes 14:00. The result
// is a wall-clock reading and not a true instant, so compare it only with other local readings.
GameEntity::ClockValue localClockNow(engine::App& app) {
  auto& device = services::device(app);
  const auto local = device.now() + std::chrono::seconds(device.utcOffsetSeconds());
  return GameEntity::ClockValue(std::chrono::duration_cast<std::chrono::microseconds>(local.time_since_epoch()));
}

std::string releaseAgeText(engine::Localization& i18n, GameEntity::ClockValue now, GameEntity::ClockValue released) {
  using Hours = std::chrono::duration<double, std::ratio<3600>>;
  using Days = std::chrono::duration<double, std::ratio<86400>>;
  // Kept as fractions so that rounding down happens once, per unit, below. A release later than
  // `now` gives a negative value and reads as "just_now".
  const double h = std::chrono::duration_cast<Hours>(now - released).count();
  const double d = std::chrono::duration_cast<Days>(now - released).count();
  if (h < 1) return i18n.translate("just_now");
  long long n = 0;
  const char* one = nullptr;
  const char* many = nullptr;
  // Hours run up to two full days: 47.9 hours reads as 47 hours, and 48 hours as 2 days.
  if (h < 48) {
    n = static_cast<long long>(std::floor(h));
    one = "hour_ago", many = "hours_ago";
  } else if (d < 30) {
    n = static_cast<long long>(std::floor(d));
    one = "day_ago", many = "days_ago";
  } else if (d < 365) {
    // A month counts as 30 days and a year as 365, so 59 days is 1 month, 364 days is 12 months
    // and 365 days is 1 year.
    n = static_cast<long long>(std::floor(d / 30));
    one = "month_ago", many = "months_ago";
  } else {
    n = static_cast<long long>(std::floor(d / 365));
    one = "year_ago", many = "years_ago";
  }
  return std::to_string(n) + " " + i18n.translate(n == 1 ? one : many);
}

std::optional<std::string> imageAddressFor(const GameEntity::Attributes* file, float boxWidth, float boxHeight,
                                           bool keepAspect) {
  if (!file) return std::nullopt;
  const GameEntity::Rendition* best = nullptr;  // the smallest one that is at least the box
  const GameEntity::Rendition* largest = nullptr;
  if (const auto& f = file->formats) {
    // One pass keeps two candidates: the smallest rendition that satisfies the box and the largest
    // overall. Both comparisons are strict, so of two equal areas the earlier one stays.
    for (const auto* r : {&f->thumbnail, &f->small, &f->medium, &f->large}) {
      if (!*r || !(*r)->url || (*r)->width <= 0 || (*r)->height <= 0) continue;
      const GameEntity::Rendition& rendition = **r;
      // The product is computed in 64 bits, so large dimensions cannot overflow it.
      const auto area = [](const GameEntity::Rendition* x) { return int64_t{x->width} * x->height; };
      if (!largest || area(&rendition) > area(largest)) largest = &rendition;
      const bool wide = static_cast<float>(rendition.width) >= boxWidth;
      const bool tall = static_cast<float>(rendition.height) >= boxHeight;
      // For a 300 x 200 box, a 320 x 150 rendition is wide enough but not tall enough: it
      // qualifies with keepAspect and is passed over without it. Among those that qualify, the
      // smallest area wins.
      if ((keepAspect ? wide || tall : wide && tall) && (!best || area(&rendition) < area(best))) best = &rendition;
    }
  }
  if (best) return best->url;
  // Reached when no rendition satisfies the box; the file's own address then comes before a
  // rendition known to be too small.
  if (file->url) return file->url;
  if (largest) return largest->url;  // a record without a file address: the best it offers
  return std::nullopt;
}

const GameEntity::Attributes* backgroundFile(const GameEntity::Data& entry) {
  return entry.attributes ? linkedFile(entry.attributes->bg) : nullptr;
}

const GameEntity::Attributes* heroFile(const GameEntity::Data& entry) {
  return entry.attributes ? linkedFile(entry.attributes->gg) : nullptr;
}

std::optional<std::string> packagePath(const GameEntity::Data& entry) {
  if (!entry.attributes) return std::nullopt;
  const GameEntity::Attributes* file = linkedFile(entry.attributes->ggPrefabAssetBundle);
  // Returned as the entry gives it. It still has to go through address(), which may yield nothing
  // even though a path is present.
  return file ? file->url : std::nullopt;
}

void WeeklyGameItem::awake() { baseUrl = catalogueBaseUrl(app()); }

// Hiding the cell (or the whole list) ends its tasks; when it is shown again without being
// set up for another row, it sets its entry up anew so nothing stays half-loaded.
void WeeklyGameItem::onDisable() {
  // A cell without an entry has nothing to reload, so it is not marked.
  if (gameDataFromJson) interrupted_ = true;
}

void WeeklyGameItem::onEnable() {
  // Only marks the work; update() does it. If SettingUp is called for another row before that, it
  // clears the mark and the old entry is not loaded needlessly.
  if (interrupted_) refreshPending_ = true;
  interrupted_ = false;
}

void WeeklyGameItem::update() {
  if (!refreshPending_) return;
  refreshPending_ = false;
  if (gameDataFromJson) SettingUp(gameDataFromJson, 0);
}

// Names the entry in log messages: its title, else its asset name, else its id, as in #42.
std::string WeeklyGameItem::entryName() const {
  if (!gameDataFromJson) return "(none)";
  const auto& a = gameDataFromJson->attributes;
  if (a && a->Title && !a->Title->empty()) return "\"" + *a->Title + "\"";
  if (a && a->assetName && !a->assetName->empty()) return "\"" + *a->assetName + "\"";
  std::string name = "#";
  name += std::to_string(gameDataFromJson->id);
  return name;
}

std::optional<std::string> WeeklyGameItem::address(const std::optional<std::string>& relative) {
  // Looks the base up again while it is still empty, so a row set up before awake() can resolve
  // its addresses too.
  if (baseUrl.empty()) baseUrl = catalogueBaseUrl(app());
  return resolveCatalogueAddress(baseUrl, relative, app().log());
}

std::optional<std::string> WeeklyGameItem::pictureAddress(const GameEntity::Attributes* file,
                                                          const engine::UiImage& img) {
  // The image's size on screen decides which rendition is requested, so the same record can give
  // different addresses in different layouts.
  const engine::Rect box = engine::screenRect(img.gameObject());
  return address(imageAddressFor(file, box.w, box.h, img.preserveAspect));
}

// Runs while gameDataFromJson still holds the previous entry; SettingUp stores the new one
// afterwards.
void WeeklyGameItem::clearShownEntry() {
  // A template left here would let missingForLaunch approve the new entry with the previous
  // entry's hero.
  heroTemplate.reset();
  templateProblem_.clear();
  isCached = false;
  parts_.backgroundImage.sprite = nullptr;
  parts_.backgroundImage.gameObject().setActive(false);  // an image without a picture would be a flat shape
  parts_.heroImage.sprite = nullptr;
  parts_.heroImage.gameObject().transform().localRotation = 0;
  parts_.heroImage.gameObject().setActive(false);
  parts_.loadingImage.setActive(true);
  parts_.heroPlaceholder.setActive(false);
  // This may show the age label again because the previous entry had a date. Its text is emptied
  // next, and SettingUp decides its visibility anew for an entry it goes on to show.
  showProblem("", false);
  parts_.dateAdded.setText("");
  parts_.title.setText("");
  SetLoadingStatus(0);
}

void WeeklyGameItem::SettingUp(std::shared_ptr<const GameEntity::Data> data, int32_t /*index*/) {
  refreshPending_ = false;
  // Bumped for every call, even with the same entry or none, so tasks from the earlier set-up stop
  // at their next check.
  ++shownEntry_;
  if (gameDataFromJson) clearShownEntry();
  gameDataFromJson = std::move(data);
  if (!gameDataFromJson) return;
  const auto& attrs = gameDataFromJson->attributes;
  const bool dated = attrs && attrs->publishDate;
  const GameEntity::ClockValue now = localClockNow(app());
  // An entry dated in the future hides its whole row and returns before any package or picture is
  // requested.
  if (dated && *attrs->publishDate > now) {
    gameObject().setActive(false);
    return;
  }
  // A title longer than a row could ever show is cut before it is laid out.
  constexpr size_t kShownTitleBytes = 200;
  std::string shownTitle = attrs && attrs->Title ? attrs->Title->str() : std::string();
  if (shownTitle.size() > kShownTitleBytes) {
    // Steps back while the first byte to be dropped is a continuation byte. If a three-byte
    // character starts at byte 199, the cut moves from 200 to 199 and the character is dropped
    // whole.
    size_t cut = kShownTitleBytes;
    while (cut > 0 && (static_cast<unsigned char>(shownTitle[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
    shownTitle.resize(cut);
  }
  parts_.title.setText(shownTitle);
  // An entry without a date is shown and downloads like any other; it has no age to show.
  parts_.dateAdded.gameObject().setActive(dated);
  if (dated) parts_.dateAdded.setText(releaseAgeText(app().i18n(), now, *attrs->publishDate));
  // Must come after the age is set: for an entry that cannot be played, showProblem hides the age,
  // and activating the label later would show both.
  CheckIfPackageCached();
  const auto bgUrl = pictureAddress(backgroundFile(*gameDataFromJson), parts_.backgroundImage);
  const auto heroUrl = pictureAddress(heroFile(*gameDataFromJson), parts_.heroImage);
  if (!backgroundFile(*gameDataFromJson)) app().log().info("Weekly game " + entryName() + " has no background image");
  if (!heroFile(*gameDataFromJson)) app().log().info("Weekly game " + entryName() + " has no hero image");
  if (bgUrl) startTask(LoadImg(*bgUrl, parts_.backgroundImage, true));
  if (heroUrl) startTask(LoadImg(*heroUrl, parts_.heroImage, false));
  // Without a hero picture to wait for, the loading indicator would turn forever.
  if (!heroUrl) {
    parts_.loadingImage.setActive(false);
    parts_.heroPlaceholder.setActive(true);
  }
}

void WeeklyGameItem::showProblem(const std::string& key, bool retry) {
  // Stored first because SetLoadingStatus reads it to tell whether a reason has to be cleared.
  problemKey_ = key;
  const bool shown = !key.empty();
  parts_.problemText.setText(shown ? app().i18n().translate(key) : std::string());
  parts_.problemText.gameObject().setActive(shown);
  // The age gives way to the reason, and comes back with it cleared.
  const bool dated = gameDataFromJson && gameDataFromJson->attributes && gameDataFromJson->attributes->publishDate;
  parts_.dateAdded.gameObject().setActive(!shown && dated);
  parts_.retryButton.setActive(shown && retry);
  // Clearing a reason does not bring a status back; SetLoadingStatus does that itself after
  // clearing.
  if (shown) {
    parts_.downloadButton.setActive(false);
    parts_.downloadLoadingAnim.setActive(false);
    parts_.downloadedTick.setActive(false);
  }
}

std::string WeeklyGameItem::missingForDownload() const {
  if (!gameDataFromJson) return "the cell shows no entry";
  if (!packagePath(*gameDataFromJson)) return "it has no asset package link";
  // A package path exists only when the entry has attributes, so the check above makes this
  // dereference valid. Keep the two in this order.
  const auto& name = gameDataFromJson->attributes->assetName;
  if (!name || name->empty()) return "it has no \"assetName\"";
  return {};
}

void WeeklyGameItem::CheckIfPackageCached() {
  std::optional<std::string> url;
  if (const std::string why = missingForDownload(); !why.empty()) {
    app().log().warning("Weekly game " + entryName() + " cannot be played: " + why);
    isCached = false;
    showProblem("weekly_cannot_play", false);
    return;
  }
  url = address(packagePath(*gameDataFromJson));
  // An address that does not resolve falls through to the download button, and the click then logs
  // the refusal.
  if (url && app().packages().isCached(*url, kPackageVersion)) {
    engine::preloadZip();  // the stored package opens next: libzip loads on a worker meanwhile
    // Says only that the package is stored. The hero template is still to be loaded by the silent
    // task started below.
    isCached = true;
    SetLoadingStatus(2);
    startTask(DownloadCurrentGameProcess(*url, true));
    return;
  }
  parts_.downloadButton.setActive(true);
  parts_.downloadLoadingAnim.setActive(false);
  parts_.downloadedTick.setActive(false);
  isCached = false;
  SetLoadingStatus(0);
}

void WeeklyGameItem::SetLoadingStatus(int32_t status) {
  // Values outside 0 to 2 leave the row as it is, including a shown reason.
  if (status < 0 || status > 2) return;
  if (!problemKey_.empty()) showProblem("", false);
  parts_.downloadButton.setActive(status == 0);
  parts_.downloadLoadingAnim.setActive(status == 1);
  parts_.downloadedTick.setActive(status == 2);
}

// `url` is taken by value because the task can outlive the caller's string; `img` is a reference
// and must outlive the task.
engine::Task WeeklyGameItem::LoadImg(std::string url, engine::UiImage& img, bool isBg) {
  const uint64_t forEntry = shownEntry_;
  // Decoded at the size it is drawn at: an SVG or a large picture costs no more than the box.
  const engine::Rect r = engine::screenRect(img.gameObject());
  // Rounded up, so a side of 120.3 pixels is decoded for 121 and not below its drawn size.
  const engine::ImageBox box{static_cast<int>(std::ceil(r.w)), static_cast<int>(std::ceil(r.h)), img.preserveAspect};
  // The hero's tilt is drawn as its request starts, in row order, so the tilts do not depend on
  // which picture happens to arrive first.
  const float tilt = isBg ? 0.0f : static_cast<float>(services::device(app()).randomRange(-30, 30));
  auto download = std::make_unique<engine::TextureDownload>(app().http(), url, engine::HttpOptions{},  // 45 s deadline
                                                            &app().state<engine::WorkerPool>(), box);
  co_await *download;
  // Checked before the image is touched, since `img` now belongs to the entry shown in its place.
  if (forEntry != shownEntry_) co_return;  // the cell shows another entry now
  engine::TexturePtr texture = download->result() == engine::HttpResult::Success ? download->texture() : nullptr;
  if (!texture) {
    app().log().warning(download->error().empty() ? "The thumbnail " + url + " did not load" : download->error());
    // The background's frame shows its own colour; the hero gets a placeholder.
    if (!isBg) {
      parts_.loadingImage.setActive(false);
      parts_.heroPlaceholder.setActive(true);
    }
    co_return;
  }
  img.sprite = texture;
  if (isBg) img.gameObject().setActive(true);
  if (!isBg) {
    engine::GameObject& hero = parts_.heroImage.gameObject();
    hero.transform().localRotation = tilt;
    hero.setActive(true);
    // Only the hero ends the loading indicator; a background that arrives first leaves it turning.
    parts_.loadingImage.setActive(false);
  }
}

engine::Task WeeklyGameItem::DownloadCurrentGameProcess(std::string url, bool isSilentDownload) {
  const uint64_t forEntry = shownEntry_;
  const std::string name = entryName();
  // Covers every exit from the task, so missingForLaunch can tell a template still loading from
  // one that was never loaded.
  Running running(packageTasks_);
  if (!isSilentDownload) SetLoadingStatus(1);
  if (!app().packages().ready()) app().log().warning("The asset package cache is not ready; the download of " + url + " waits for it");
  while (!app().packages().ready()) co_await engine::nextFrame();

  auto fetch = app().packages().fetch(url, kPackageVersion);
  co_await *fetch;
  // The error is logged whichever entry the row shows, but the row changes only if it still shows
  // this one.
  if (!fetch->error().empty()) {
    app().log().error(fetch->error());
    if (forEntry == shownEntry_) {
      isCached = false;
      showProblem(fetch->downloadResult() == engine::HttpResult::ProtocolError ? "weekly_failed_server"
                                                                               : "weekly_failed_network",
                  true);
    }
    co_return;
  }
  std::unique_ptr<engine::Package> package = fetch->takePackage();
  if (!package) {
    app().log().error("Loading the asset package failed: " + url);
    if (forEntry == shownEntry_) {
      isCached = false;
      showProblem("weekly_failed_damaged", true);
    }
    co_return;
  }
  if (forEntry != shownEntry_) co_return;  // stored in the cache; the cell shows another entry now

  // Both callers pass missingForDownload before starting this task, and the entry is unchanged
  // here, so its attributes exist.
  const std::string assetName = gameDataFromJson->attributes->assetName.value_or("");
  std::unique_ptr<engine::TemplateLoad> load = package->loadTemplate(assetName);
  // One step per frame spreads the load out, and the row may be set up anew in between, hence the
  // check after the loop.
  for (load->step(); !load->done(); load->step()) co_await engine::nextFrame();
  if (forEntry != shownEntry_) co_return;

  std::unique_ptr<engine::PackageTemplate> loaded = load->take();
  heroTemplate = loaded ? engine::makeObjectTemplate(app(), *loaded) : nullptr;
  templateProblem_ = heroTemplate ? "" : "loading its hero template failed (" + load->error() + ")";
  if (!heroTemplate) app().log().error("Weekly game " + name + ": " + templateProblem_);
  load.reset();
  package.reset();  // the template keeps what it loaded
  // True even when the template failed, because the package itself is stored. templateProblem_
  // records the failure, and ClickOnCurrentGame uses it to avoid fetching the same package again.
  isCached = true;
  if (heroTemplate) {
    // A template without its round's resources cannot start either.
    if (std::string why = missingForLaunch(nullptr); !why.empty()) templateProblem_ = why;
  }
  if (!templateProblem_.empty()) {
    app().log().error("Weekly game " + name + " cannot be played: " + templateProblem_);
    showProblem("weekly_cannot_play", false);
    co_return;
  }
  // A silent load needs no change here: CheckIfPackageCached already set status 2 before starting
  // it.
  if (!isSilentDownload) SetLoadingStatus(2);
}

std::string WeeklyGameItem::missingForLaunch(engine::TexturePtr* background) {
  if (!heroTemplate) {
    if (packageTasks_ > 0) return "its hero template is still loading";
    return templateProblem_.empty() ? "its hero template is not loaded" : templateProblem_;
  }
  // The template's components exist only in its copies: read them from one that never wakes.
  engine::GameObject probe(app(), heroTemplate->name());
  // Must precede buildInto, so the components are added to an inactive object and do not wake.
  probe.setActive(false);
  heroTemplate->buildInto(probe);
  auto* resources = probe.getComponent<LocalGameResources>();
  if (!resources) return "its hero template has no LocalGameResources";
  // Handed out before the probe goes away at the end of this call. Callers that only want the
  // verdict pass null.
  if (background) *background = resources->background;
  return {};
}

void WeeklyGameItem::ClickOnCurrentGame() {
  if (std::string why = missingForDownload(); !why.empty()) {
    app().log().warning("Weekly game " + entryName() + " cannot be downloaded: " + why);
    return;
  }
  const auto url = address(packagePath(*gameDataFromJson));
  if (!url) {
    app().log().warning("Weekly game " + entryName() + " cannot be downloaded: its asset package address is refused");
    return;
  }
  if (isCached) {
    const std::string why = missingForLaunch(nullptr);
    if (why.empty()) {
      StartGameIfCached();
      return;
    }
    // Set only once a load has finished without a playable result. While it is empty the template
    // is merely absent, and the click goes on to the download task.
    if (!templateProblem_.empty()) {  // the stored package holds nothing to play
      app().log().warning("Weekly game " + entryName() + " does not start: " + why);
      showProblem("weekly_cannot_play", false);
      return;
    }
    app().log().warning("Weekly game " + entryName() + " does not start: " + why + "; loading it again");
  }
  startTask(DownloadCurrentGameProcess(*url, false));
}

void WeeklyGameItem::StartGameIfCached() {
  engine::TexturePtr background;
  // Asks again although the click already did, this time to obtain the background as well.
  if (std::string why = missingForLaunch(&background); !why.empty()) {
    app().log().warning("Weekly game " + entryName() + " does not start: " + why);
    return;
  }
  services::analytics(app()).reportEvent("#Start_Week_Game");
  GameInfoTransfer* info = findGameInfoByName(app());
  if (!info) {
    app().log().error("No \"GameInfo\" object with a GameInfoTransfer; the weekly game does not start");
    return;
  }
  // The round's data must be in place before loadScene is requested below.
  info->animatedHero = heroTemplate;
  info->background = background;
  // The owner's records name the game by the title its list shows, not by its asset.
  if (gameDataFromJson && gameDataFromJson->attributes && gameDataFromJson->attributes->Title && heroTemplate)
    CatRecords(app().prefs(), app().log())
        .setGameTitle("weekly:" + heroTemplate->name(), gameDataFromJson->attributes->Title->str());
  app().state<WeeklyRoundReturn>().pending = true;
  app().loadScene(kRoundScene);
}
