// Builds the weekly games list of the menu: a recycling list of catalogue rows and its notices,
// and hooks the settings area's cache button, whose caption shows the package cache's size.
#include "scenes/WeeklyList.h"

#include <memory>

#include "catalogue/WeeklyGameItem.h"
#include "catalogue/WeeklyGamesLoader.h"
#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Localization.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"
#include "menu/Script.h"
#include "scenes/UiBuild.h"

namespace scenes {

namespace {

using engine::GameObject;
using engine::Vec2;

constexpr float kRowWidth = 1800;
constexpr float kRowHeight = 280;
constexpr engine::Color kRowBlue{30, 72, 176, 235};
constexpr engine::Color kProblem{255, 178, 150, 255};  // a failed download's reason, on the row's blue

// Turns its object steadily: the loading indicators.
class Spinner : public engine::Component {
  POUNCEO_COMPONENT(Spinner)
 public:
  float degreesPerSecond = -240;
  void update() override {
    auto& t = gameObject().transform();
    t.localRotation += degreesPerSecond * app().time().unscaledDeltaTime;
    if (t.localRotation <= -360 || t.localRotation >= 360) t.localRotation = 0;
  }
};

// A ring of dots that spins.
GameObject* spinner(GameObject* parent, const std::string& name, Vec2 pos, float size, engine::Color color) {
  GameObject* o = makeNode(parent, name, pos, {size, size});
  o->addComponent<Spinner>();
  for (int i = 0; i < 8; ++i) {
    const Vec2 at = engine::rotateDeg({0, -size * 0.38f}, 45.f * static_cast<float>(i));
    const float dot = size * (0.1f + 0.012f * static_cast<float>(i));
    auto* img = addPanel(makeNode(o, "Dot" + std::to_string(i), at, {dot, dot}), color, dot / 2);
    img->circle = true;
    img->raycastTarget = false;
  }
  return o;
}

// Builds one row into `root`: background thumbnail with the tilted hero over it, the title and age,
// and the download status (button, spinner, tick). The whole row and the button both click.
void buildWeeklyRow(engine::App& app, GameObject& root) {
  root.transform().size = {kRowWidth, kRowHeight};
  addPanel(&root, kRowBlue, 40);

  GameObject* frame = makeNode(&root, "Thumbnail", {-kRowWidth / 2 + 260, 0}, {440, 248});
  addPanel(frame, palette::kSky, 24)->raycastTarget = false;
  GameObject* bg = makeNode(frame, "Background", {0, 0}, {440, 248});
  // White: an image's colour multiplies its picture. The sky panel behind shows until it loads.
  auto* background = addImage(bg, nullptr);
  background->preserveAspect = false;
  background->raycastTarget = false;
  background->cornerRadius = 24;
  bg->setActive(false);  // shown with its picture
  GameObject* heroObj = makeNode(frame, "Hero", {0, 0}, {210, 210});
  auto* hero = addImage(heroObj, nullptr);
  hero->preserveAspect = true;
  hero->raycastTarget = false;
  heroObj->setActive(false);
  GameObject* loading = spinner(frame, "Loading", {0, 0}, 120, palette::kWhite);
  GameObject* placeholder = makeNode(frame, "Placeholder", {0, 0}, {150, 150});
  addImage(placeholder, app.assets().texture("images/app_icon.webp"), {255, 255, 255, 150})->raycastTarget = false;
  placeholder->setActive(false);

  // The title over the age, both clear of the thumbnail; a long title is cut at its box.
  GameObject* titleBox = makeNode(&root, "TitleBox", {10, -52}, {760, 100});
  titleBox->addComponent<engine::UiMask>();
  GameObject* titleObj = makeNode(titleBox, "Title", {0, 0}, {760, 100});
  auto* title = addLabel(titleObj, "", 60, palette::kWhite, true);
  title->align = engine::UiLabel::Align::Left;
  title->wrap = false;

  GameObject* ageObj = makeNode(&root, "Age", {10, 56}, {760, 90});
  auto* age = addLabel(ageObj, "", 50, palette::kYellow, true);
  age->align = engine::UiLabel::Align::Left;
  age->wrap = false;
  GameObject* problemObj = makeNode(&root, "Problem", {10, 56}, {760, 90});
  auto* problem = addLabel(problemObj, "", 50, kProblem, true);
  problem->align = engine::UiLabel::Align::Left;
  problem->wrap = false;
  problemObj->setActive(false);

  const Vec2 statusAt{kRowWidth / 2 - 220, 0};
  auto* download = makeButton(&root, "Download", statusAt, {300, 150}, palette::kYellow, {},
                              app.assets().texture("images/icon_download.webp"));
  GameObject* downloading = spinner(&root, "Downloading", statusAt, 130, palette::kYellow);
  downloading->setActive(false);
  GameObject* tick = makeNode(&root, "Tick", statusAt, {300, 150});
  addPanel(tick, palette::kYellow, 45)->raycastTarget = false;
  auto* tickIcon = makeNode(tick, "Icon", {0, 0}, {110, 110});
  addImage(tickIcon, app.assets().texture("images/icon_tick.webp"), palette::kNavy)->raycastTarget = false;
  tick->setActive(false);
  auto* retry = makeButton(&root, "Retry", statusAt, {300, 150}, palette::kYellow, "weekly_retry", nullptr, 44);
  if (GameObject* t = retry->gameObject().find("Text")) {
    t->getComponent<engine::UiLabel>()->color = palette::kNavy;
    t->addComponent<engine::LocalizedText>()->key = "weekly_retry";
  }
  retry->gameObject().setActive(false);

  auto* item = root.addComponent<WeeklyGameItem>(WeeklyGameItem::Parts{
      .backgroundImage = *background,
      .heroImage = *hero,
      .dateAdded = *age,
      .title = *title,
      .loadingImage = *loading,
      .downloadButton = download->gameObject(),
      .downloadLoadingAnim = *downloading,
      .downloadedTick = *tick,
      .retryButton = retry->gameObject(),
      .problemText = *problem,
      .heroPlaceholder = *placeholder,
  });
  // The whole row and its download and retry controls all click.
  root.addComponent<engine::UiButton>()->addListener([item] { item->ClickOnCurrentGame(); });
  download->addListener([item] { item->ClickOnCurrentGame(); });
  retry->addListener([item] { item->ClickOnCurrentGame(); });
}

// Wires the settings area's cache button once the whole menu is built: a click clears the
// cache, and opening the area shows the current size.
class CacheButtonHooks : public engine::Component {
  POUNCEO_COMPONENT(CacheButtonHooks)
 public:
  explicit CacheButtonHooks(Script& script) : script_(script) {}
  void start() override;

 private:
  Script& script_;
};

// Rewrites the cache caption each time its object (the settings area) is shown.
class CacheCaptionOnShow : public engine::Component {
  POUNCEO_COMPONENT(CacheCaptionOnShow)
 public:
  explicit CacheCaptionOnShow(Script& script) : script_(script) {}
  void onEnable() override { script_.UpdateCacheSizeText(); }

 private:
  Script& script_;
};

void CacheButtonHooks::start() {
  GameObject* area = gameObject().find("SettingsArea");
  GameObject* cache = area ? area->find("Card/ClearCache") : nullptr;
  auto* button = cache ? cache->getComponent<engine::UiButton>() : nullptr;
  if (!button) {
    app().log().warning("The menu has no SettingsArea/Card/ClearCache button; the cache size is not shown");
    return;
  }
  Script* s = &script_;
  button->addListener([s] { s->AskClearPackageCache(); });
  area->addComponent<CacheCaptionOnShow>(*s);  // shown already: it writes the caption now
}

// Back from a weekly game's round, the menu opens on the weekly tab, as its tab would.
class WeeklyTabAfterWeeklyRound : public engine::Component {
  POUNCEO_COMPONENT(WeeklyTabAfterWeeklyRound)
 public:
  void start() override {
    auto& back = app().state<WeeklyRoundReturn>();
    if (!back.pending) return;
    back.pending = false;
    GameObject* tab = gameObject().find("Main/Tabs/Weekly");
    auto* button = tab ? tab->getComponent<engine::UiButton>() : nullptr;
    if (button) button->click();
  }
};

}  // namespace

WeeklyList& WeeklyList::build(engine::App& app, engine::GameObject& layer, Script& script) {
  GameObject* list = layer.find("List");
  if (!list) list = makeNode(&layer, "List", {0, 0}, {1800, 860});
  auto* view = list->addComponent<engine::RecyclingListView>();
  view->rowHeight = kRowHeight;
  view->spacing = 28;
  view->paddingTop = 10;
  view->paddingBottom = 10;
  engine::App* appPtr = &app;
  view->cellTemplate = std::make_shared<engine::ObjectTemplate>(
      "WeeklyGame", [appPtr](GameObject& root) { buildWeeklyRow(*appPtr, root); });

  // What the list shows besides its rows. Their objects come first and their contents after
  // the loader: components start in the order they are added, so the loading sign's spinner
  // starts in the frame the loader's start shows the sign.
  const engine::Vec2 middle = list->transform().localPosition;
  const engine::Transform& lt = list->transform();
  constexpr float kBannerHeight = 130;
  GameObject* loading = makeNode(&layer, "Loading", middle, {1000, 300});
  GameObject* offline = makeNode(&layer, "Offline", middle, {1000, 300});
  GameObject* empty = makeNode(&layer, "Empty", middle, {1000, 120});
  // Over the foot of the list while some pages are missing: the rows read so far stay above it.
  GameObject* partial = makeNode(&layer, "Partial", {lt.localPosition.x, lt.localPosition.y + lt.size.y / 2 - kBannerHeight / 2},
                                 {lt.size.x, kBannerHeight});
  // On the list's object, after the view, so that it lets go of the view first.
  auto* loader = list->addComponent<WeeklyGamesLoader>(WeeklyGamesLoader::Parts{.listView = *view,
                                                                                .loadingNotice = *loading,
                                                                                .offlineNotice = *offline,
                                                                                .emptyNotice = *empty,
                                                                                .partialNotice = *partial});

  spinner(loading, "Spinner", {0, -60}, 120, palette::kWhite);
  GameObject* loadingText = makeNode(loading, "Text", {0, 80}, {1000, 100});
  addLabel(loadingText, "", 56, palette::kWhite, true);
  loadingText->addComponent<engine::LocalizedText>()->key = "weekly_loading";
  loading->setActive(false);

  GameObject* offlineText = makeNode(offline, "Text", {0, -70}, {1000, 100});
  addLabel(offlineText, "", 56, palette::kWhite, true);
  offlineText->addComponent<engine::LocalizedText>()->key = "weekly_offline";
  auto* retry = makeButton(offline, "Retry", {0, 80}, {420, 120}, palette::kYellow, "weekly_retry", nullptr, 48);
  if (GameObject* t = retry->gameObject().find("Text")) {
    t->getComponent<engine::UiLabel>()->color = palette::kNavy;
    t->addComponent<engine::LocalizedText>()->key = "weekly_retry";
  }
  retry->addListener([loader] { loader->Retry(); });
  offline->setActive(false);

  addLabel(empty, "", 56, palette::kWhite, true);
  empty->addComponent<engine::LocalizedText>()->key = "weekly_empty";
  empty->setActive(false);

  addPanel(partial, palette::kNavy, 30);
  GameObject* partialText = makeNode(partial, "Text", {-260, 0}, {1160, 100});
  auto* partialLabel = addLabel(partialText, "", 50, palette::kWhite, true);
  partialLabel->align = engine::UiLabel::Align::Left;
  partialLabel->wrap = false;
  partialText->addComponent<engine::LocalizedText>()->key = "weekly_partial";
  auto* partialRetry =
      makeButton(partial, "Retry", {lt.size.x / 2 - 230, 0}, {400, 100}, palette::kYellow, "weekly_retry", nullptr, 44);
  if (GameObject* t = partialRetry->gameObject().find("Text")) {
    t->getComponent<engine::UiLabel>()->color = palette::kNavy;
    t->addComponent<engine::LocalizedText>()->key = "weekly_retry";
  }
  partialRetry->addListener([loader] { loader->Retry(); });
  partial->setActive(false);

  // The settings area is built after this list: hook its cache button from the canvas.
  GameObject* canvas = &layer;
  while (canvas->parent()) canvas = canvas->parent();
  canvas->addComponent<CacheButtonHooks>(script);
  canvas->addComponent<WeeklyTabAfterWeeklyRound>();

  return *layer.addComponent<WeeklyList>(WeeklyList::Parts{.listView = *view,
                                                           .loader = *loader,
                                                           .loadingNotice = *loading,
                                                           .offlineNotice = *offline,
                                                           .emptyNotice = *empty,
                                                           .partialNotice = *partial});
}

}  // namespace scenes
