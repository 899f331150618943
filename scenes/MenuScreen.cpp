/*
 * Builds the whole menu as a tree of objects: the menu canvas, a first-run canvas and a consent
 * canvas. Small helpers make labels, buttons and cards; larger builders assemble one panel at a
 * time and leave the pointers the controller needs in a Wiring. MenuScreen::build runs them in a
 * fixed order, since some need what an earlier one made, then hands the collected controls to
 * Script, the controller. Listeners hold the screen and ask it for the controller when they fire,
 * because they are attached before it exists. The controller object is activated last.
 */
#include "scenes/MenuScreen.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Localization.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"
#include "first_run/ConsentPrompt.h"
#include "first_run/FirstQuestionsController.h"
#include "first_run/OnBoardController.h"
#include "first_run/RateWindow.h"
#include "menu/ClosePanelScript.h"
#include "menu/CompetitionSettings.h"
#include "core/GameAttributes.h"
#include "menu/HeroPaceSettings.h"
#include "menu/Script.h"
#include "menu/ShopViewControler.h"
#include "scenes/BuiltinGames.h"
#include "scenes/CatsScreen.h"
#include "scenes/CompetitionPanel.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "scenes/UiBuild.h"
#include "scenes/WeeklyList.h"
#include "services/StoreReview.h"

namespace scenes {

namespace {

using engine::App;
using engine::GameObject;
using engine::Vec2;

// Positions and sizes are in these reference units. A position runs from the parent's centre to
// the child's centre, with y growing downward: the top bar sits at y -462, the Play button of the
// round settings at y 370.
constexpr float kW = engine::kReferenceWidth;
constexpr float kH = engine::kReferenceHeight;
constexpr engine::Color kDeepBlue{24, 58, 150, 255};
// The fourth number is the alpha: 235 of 255 is about 92 % opaque, so a little of the menu
// background shows through the cards in this colour.
constexpr engine::Color kCardBlue{30, 72, 176, 235};
constexpr engine::Color kMuted{120, 150, 210, 255};
constexpr engine::Color kGreen{46, 170, 110, 255};
constexpr engine::Color kRed{226, 88, 88, 255};

engine::TexturePtr tex(App& app, const std::string& path) { return app.assets().texture(path); }

// A label whose text follows the translation of `key`.
engine::UiLabel* text(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& key,
                      int fontSize, engine::Color color = palette::kWhite, bool bold = false) {
  // The label gets its translation at once, and the key stays behind on a LocalizedText component.
  // A label whose words the controller writes, such as the coin count or the cache question, is
  // made with addLabel instead, so that no key competes with the written text.
  GameObject* o = makeNode(parent, name, pos, size);
  auto* label = addLabel(o, parent->app().i18n().translate(key), fontSize, color, bold);
  label->wrap = true;
  o->addComponent<engine::LocalizedText>()->key = key;
  return label;
}

// A rounded button whose caption follows the translation of `key`.
engine::UiButton* button(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, engine::Color color,
                         const std::string& key, const std::string& icon = {}, int fontSize = 44,
                         engine::Color textColor = palette::kWhite) {
  App& app = parent->app();
  engine::UiButton* b =
      makeButton(parent, name, pos, size, color, key.empty() ? std::string() : app.i18n().translate(key),
                 icon.empty() ? nullptr : tex(app, icon), fontSize);
  // The caption is found by its object name, "Text". A button without such a child gets neither
  // the key nor textColor, so the name matters to this helper as much as to the code that later
  // recolours a caption.
  if (GameObject* t = b->gameObject().find("Text")) {
    t->addComponent<engine::LocalizedText>()->key = key;
    if (auto* l = t->getComponent<engine::UiLabel>()) l->color = textColor;
  }
  return b;
}

engine::UiButton* iconButton(GameObject* parent, const std::string& name, Vec2 pos, float side, engine::Color color,
                             const std::string& icon) {
  // The caption is left empty, so there is nothing to translate and no LocalizedText is attached;
  // makeButton is called directly for that reason.
  return makeButton(parent, name, pos, {side, side}, color, {}, tex(parent->app(), icon));
}

// A full-screen layer that dims what is behind it and takes its taps; starts hidden.
GameObject* overlay(GameObject* parent, const std::string& name, engine::Color shade = palette::kShade) {
  // With a null texture the image is a flat fill of the shade. A shade of alpha 0, as the rating
  // follow-ups use, adds no dimming of its own but the layer still spans the full reference size.
  GameObject* o = makeNode(parent, name, {0, 0}, {kW, kH});
  addImage(o, nullptr, shade);
  o->setActive(false);
  return o;
}

GameObject* card(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                 engine::Color color = palette::kCream) {
  GameObject* o = makeNode(parent, name, pos, size);
  addPanel(o, color, 48);
  return o;
}

// A round close cross in a card's top-right corner.
engine::UiButton* closeCross(GameObject* cardObj) {
  // The cross is placed from the card's own size, 70 units in from both edges. For the 1100 by 990
  // round settings card that is x = 550 - 70 = 480 and y = -495 + 70 = -425. No listener is
  // attached here: closing differs from panel to panel, so the caller adds it to the returned
  // button.
  const Vec2 s = cardObj->transform().size;
  return iconButton(cardObj, "Close", {s.x / 2 - 70, -s.y / 2 + 70}, 100, kRed, "images/icon_close.webp");
}

// What the builders below collect for the menu controller, which is made once they are all
// built; until then controls reach it through the screen.
struct Wiring {
  // The Wiring is a local of MenuScreen::build and is gone by the first tap, while the screen is a
  // component that stays in the scene. Builders therefore copy the screen's address into a pointer
  // and capture that; a listener that captured the Wiring would be left with a dangling reference.
  MenuScreen& screen;
  // These pointers start null and are filled by the builders, or by build itself. At the end build
  // dereferences them to make Script::Parts, so a new field needs code that sets it before that
  // point, or a null pointer is dereferenced.
  GameObject* onboarding = nullptr;
  GameObject* _igButton = nullptr;
  GameObject* _tgButton = nullptr;
  engine::UiLabel* coinView = nullptr;
  GameObject* ShopView = nullptr;
  engine::UiLabel* allCoinsDynamicapnel = nullptr;
  GameObject* settingsPanel = nullptr;
  engine::UiSlider* settingsSlider = nullptr;
  engine::UiToggle* vibrationToggle = nullptr;
  GameObject* settingsPlayButton = nullptr;
  GameObject* settingsPlayRewardButton = nullptr;
  GameObject* crossPromoPanel = nullptr;
  GameObject* consentPrompt = nullptr;
  GameObject* settingsArea = nullptr;
  engine::UiLabel* ClearCacheText = nullptr;
  GameObject* clearCachePrompt = nullptr;
  engine::UiLabel* clearCacheQuestion = nullptr;
  engine::UiToggle* soundEffectsToggle = nullptr;
  engine::UiSlider* musicSlider = nullptr;
  // The order is system, English, Russian, as in the choices table of buildOwnerSettings. Script
  // receives the switches by position, so both places must change together.
  std::array<engine::UiToggle*, 3> languageToggles{};
  engine::UiLabel* consentSetting = nullptr;
};

// Fills the strip along the top. It must run before buildShopView, which passes the coin label
// made here on to the shop offer. The settings area comes in as a parameter because the gear
// button shows it directly, without going through the controller.
void buildTopBar(App& app, GameObject* top, Wiring& w, GameObject* settingsArea) {
  MenuScreen* screen = &w.screen;
  auto* logo = makeNode(top, "Logo", {-840, -462}, {120, 120});
  addImage(logo, tex(app, "images/app_icon.webp"))->raycastTarget = false;
  auto* title = makeNode(top, "Title", {-570, -462}, {380, 120});
  auto* tl = addLabel(title, "Pounceo", 80, palette::kYellow, true);
  tl->align = engine::UiLabel::Align::Left;
  tl->wrap = false;

  // One of the two social buttons is shown by the controller while the reward is unclaimed.
  auto* ig = button(top, "Instagram", {-90, -462}, {480, 110}, palette::kYellow, "social_instagram",
                    "images/icon_camera.webp", 34, palette::kNavy);
  auto* tg = button(top, "Telegram", {-90, -462}, {480, 110}, palette::kYellow, "social_telegram",
                    "images/icon_plane.webp", 34, palette::kNavy);
  // Both social buttons occupy the same spot, so they start hidden and at most one should be shown
  // at a time; with both active the second would cover the first.
  ig->gameObject().setActive(false);
  tg->gameObject().setActive(false);
  GameObject* igObj = &ig->gameObject();
  GameObject* tgObj = &tg->gameObject();
  // The button's own object goes along with the call, so the controller knows which object the tap
  // came from without searching for it.
  ig->addListener([screen, igObj] { screen->script().openInstagramPage(*igObj); });
  tg->addListener([screen, tgObj] { screen->script().openTelegramPage(*tgObj); });
  w._igButton = igObj;
  w._tgButton = tgObj;

  auto* coins = card(top, "Coins", {370, -462}, {400, 110}, palette::kNavy);
  auto* coinIcon = makeNode(coins, "Icon", {-140, 0}, {84, 84});
  addImage(coinIcon, tex(app, "images/icon_coin.webp"))->raycastTarget = false;
  auto* value = makeNode(coins, "Value", {40, 0}, {260, 110});
  // The zero is only a starting text. The same label is later given both to the controller and to
  // the shop offer.
  w.coinView = addLabel(value, "0", 64, palette::kYellow, true);

  auto* shop = iconButton(top, "Shop", {650, -462}, 116, palette::kYellow, "images/icon_shop.webp");
  shop->addListener([screen] { screen->script().openShop(); });
  auto* settings = iconButton(top, "Settings", {810, -462}, 116, palette::kSky, "images/icon_settings.webp");
  settings->addListener([settingsArea] { settingsArea->setActive(true); });
}

// The built-in and weekly tabs: the pressed tab is yellow.
void buildTabs(GameObject* main, Wiring& w) {
  MenuScreen* screen = &w.screen;
  auto* tabs = makeNode(main, "Tabs", {-480, -320}, {820, 100});
  auto* builtIn = button(tabs, "BuiltIn", {-205, 0}, {400, 96}, palette::kYellow, "tab_games", {}, 44, palette::kNavy);
  auto* weekly = button(tabs, "Weekly", {205, 0}, {400, 96}, kDeepBlue, "tab_weekly");
  auto* builtInBg = builtIn->getComponent<engine::UiImage>();
  auto* weeklyBg = weekly->getComponent<engine::UiImage>();
  // Recolours both tabs in one go, so exactly one is yellow after a call. It holds copies of four
  // pointers rather than references to this function's locals, because the two listeners keep
  // their own copies of it long after buildTabs has returned.
  auto paint = [builtIn, weekly, builtInBg, weeklyBg](bool isWeekly) {
    builtInBg->color = isWeekly ? kDeepBlue : palette::kYellow;
    weeklyBg->color = isWeekly ? palette::kYellow : kDeepBlue;
    if (auto* t = builtIn->gameObject().find("Text"))
      t->getComponent<engine::UiLabel>()->color = isWeekly ? palette::kWhite : palette::kNavy;
    if (auto* t = weekly->gameObject().find("Text"))
      t->getComponent<engine::UiLabel>()->color = isWeekly ? palette::kNavy : palette::kWhite;
  };
  // The tab colours change here while the controller swaps the lists. Code that calls
  // SwitchGamesWeekly from elsewhere does not go through paint, so the tabs would keep their old
  // colours.
  builtIn->addListener([screen, paint] {
    paint(false);
    screen->script().SwitchGamesWeekly(false);
  });
  weekly->addListener([screen, paint] {
    paint(true);
    screen->script().SwitchGamesWeekly(true);
  });
}

// Lays the built-in games out three to a row and gives each tile its art, caption, play badge,
// cover and attributes. What a round needs travels in the tile's GameAttributes, so a tap only has
// to pass that component to the controller.
void buildTiles(App& app, GameObject* freeGames, Wiring& w) {
  MenuScreen* screen = &w.screen;
  auto* grid = makeNode(freeGames, "Tiles", {-270, 40}, {1300, 640});
  for (size_t i = 0; i < kBuiltinGames.size(); ++i) {
    const BuiltinGame& g = kBuiltinGames[i];
    // The column is i % 3 and the row i / 3. The fifth tile, i = 4, is in column 1 and row 1,
    // which gives x = -430 + 430 = 0 and y = -160 + 330 = 170. Tiles are 400 by 300 on a step of
    // 430 by 330, leaving gaps of 30 both ways.
    const Vec2 pos{-430.f + 430.f * static_cast<float>(i % 3), -160.f + 330.f * static_cast<float>(i / 3)};
    auto* tile = makeNode(grid, "Tile_" + std::string(g.name), pos, {400, 300});
    addPanel(tile, palette::kWhite, 36);
    auto* b = tile->addComponent<engine::UiButton>();
    auto* art = makeNode(tile, "Art", {0, 0}, {392, 292});
    auto* artImg = addImage(art, tex(app, std::string(g.tile)));
    // The picture, the caption strip, the badge and the icons are decoration over the tile's
    // button. They are told not to take taps, so that a touch on them can reach the button
    // underneath.
    artImg->raycastTarget = false;
    auto* strip = makeNode(tile, "Caption", {0, 110}, {400, 80});
    addPanel(strip, palette::kShade, 24)->raycastTarget = false;
    auto* cap = text(strip, "Text", {0, 0}, {380, 80}, std::string(g.titleKey), 38, palette::kWhite, true);
    (void)cap;
    auto* play = makeNode(tile, "PlayBadge", {150, -100}, {76, 76});
    auto* badge = addPanel(play, palette::kYellow, 38);
    badge->circle = true;
    badge->raycastTarget = false;
    auto* playIcon = makeNode(play, "Icon", {4, 0}, {50, 50});
    addImage(playIcon, tex(app, "images/icon_play.webp"))->raycastTarget = false;
    // An overlay over the tile, cleared before the tile's first frame.
    auto* cover = makeNode(tile, "ClosePanel", {0, 0}, {400, 300});
    // The cover is the last child made, so it is drawn above the art, the caption and the badge,
    // and it has the size of the whole tile.
    addPanel(cover, palette::kShade, 36);
    auto* lock = makeNode(cover, "Lock", {0, 0}, {110, 110});
    addImage(lock, tex(app, "images/icon_lock.webp"))->raycastTarget = false;

    // The attributes are bound to the cover at construction, so the cover has to exist first. The
    // listener below keeps the component's pointer and the controller reads its fields at the tap,
    // not at build time.
    auto* attrs = tile->addComponent<GameAttributes>(*cover);
    attrs->background = tex(app, std::string(g.background));
    attrs->hero = tex(app, std::string(g.hero));
    attrs->gameSound = app.assets().sound(std::string(g.sound));
    attrs->gameName = std::string(g.name);
    b->addListener([screen, attrs] { screen->script().startTileScene(*attrs); });
  }
}

// A switch with a localized caption, coloured for the settings card.
engine::UiToggle* captionedToggle(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& key,
                                  engine::Color boxColor, engine::Color textColor) {
  App& app = parent->app();
  auto* obj = makeNode(parent, name, pos, size);
  auto* toggle = obj->addComponent<engine::UiToggle>();
  toggle->setCaption(app.i18n().translate(key));
  // The label is checked only after setCaption has been given its text. The key is attached to the
  // label's own object, so the caption follows a language change in the same way as the labels
  // made by text.
  if (toggle->label()) {
    toggle->label()->gameObject().addComponent<engine::LocalizedText>()->key = key;
    toggle->label()->color = textColor;
    toggle->label()->bold = true;
  }
  if (GameObject* box = obj->find("Box"))
    if (auto* img = box->getComponent<engine::UiImage>()) img->color = boxColor;
  return toggle;
}

// The hero's pace: speed band, adaptive speed, prey behaviour.
void buildHeroPace(GameObject* c) {
  // The controls are added to the round settings card itself, below the vibration row, and the
  // HeroPaceSettings component sits on that same card. It works apart from the Script controller:
  // nothing made here goes into the Wiring.
  text(c, "SpeedCaption", {0, 25}, {900, 60}, "hero_speed", 44, kDeepBlue, true);
  auto* group = makeNode(c, "Speed", {0, 105}, {1000, 90})->addComponent<engine::UiToggleGroup>();
  const std::array<const char*, 3> keys{"speed_slow", "speed_normal", "speed_fast"};
  std::array<engine::UiToggle*, 3> speed{};
  for (int i = 0; i < 3; ++i) {
    engine::UiToggle* t = captionedToggle(&group->gameObject(), std::string("Speed_") + keys[i],
                                          {-330.f + 330.f * static_cast<float>(i), 0}, {300, 80}, keys[i],
                                          palette::kBlue, palette::kNavy);
    // Joining the group makes the three speeds alternatives to one another. The index, 0 for slow,
    // 1 for normal and 2 for fast, is both the position in this array and the number passed to
    // setSpeed, so the order of the keys carries meaning.
    t->setGroup(group);
    speed[static_cast<size_t>(i)] = t;
  }
  auto* adaptive = captionedToggle(c, "Adaptive", {-255, 215}, {470, 80}, "speed_adaptive", palette::kBlue, palette::kNavy);
  auto* prey = captionedToggle(c, "PreyPauses", {255, 215}, {470, 80}, "prey_pauses", palette::kBlue, palette::kNavy);
  // The component takes references to the switches, and the listeners need the component, so it is
  // made between the two. Its constructor can therefore set the switches without calling back into
  // itself through these listeners.
  auto* controls =
      c->addComponent<HeroPaceSettings>(HeroPaceSettings::Parts{{*speed[0], *speed[1], *speed[2]}, *adaptive, *prey});
  for (int i = 0; i < 3; ++i)
    speed[static_cast<size_t>(i)]->onValueChanged.addListener([controls, i](bool on) {
      // A choice in a group concerns two switches, the one that goes on and the one that goes off.
      // Only the first is passed on, so the speed being left does not overwrite the new one.
      if (on) controls->setSpeed(i);
    });
  adaptive->onValueChanged.addListener([controls](bool on) { controls->setAdaptive(on); });
  prey->onValueChanged.addListener([controls](bool on) { controls->setPrey(on); });
}

// Builds the card shown before a quick round: duration, vibration, the hero's pace and the play
// button. It only attaches listeners and records controls; the values shown are left to the
// controller and to HeroPaceSettings.
void buildSettingsPanel(App& app, GameObject* canvas, Wiring& w) {
  MenuScreen* screen = &w.screen;
  GameObject* panel = overlay(canvas, "SettingsPanel");
  w.settingsPanel = panel;
  GameObject* c = card(panel, "Card", {0, 0}, {1100, 990});
  text(c, "Title", {0, -410}, {900, 100}, "round_settings", 64, palette::kNavy, true);
  closeCross(c)->addListener([screen] { screen->script().ShowSettingsBeforeRound(false); });

  text(c, "DurationCaption", {0, -320}, {900, 70}, "duration", 44, kDeepBlue, true);
  auto* sliderObj = makeNode(c, "Duration", {0, -245}, {760, 70});
  auto* slider = sliderObj->addComponent<engine::UiSlider>();
  // The knob starts in the middle, on the 30 mark. It is set without notifying because there is no
  // controller yet to hear about a change.
  slider->setValueWithoutNotify(0.5f);
  if (slider->fill()) slider->fill()->color = palette::kYellow;
  if (slider->handle())
    if (auto* h = slider->handle()->getComponent<engine::UiImage>()) h->color = palette::kBlue;
  // The new value is dropped: setSliderValue takes no argument, and the controller has the slider
  // itself through its Parts.
  slider->onValueChanged.addListener([screen](float) { screen->script().setSliderValue(); });
  w.settingsSlider = slider;
  // The slider is 760 wide and centred, so -380, 0 and 380 put the three captions under its left
  // end, its middle and its right end. If the slider's width changes, these offsets have to
  // follow.
  const std::array<std::pair<const char*, float>, 3> marks{{{"duration_10", -380}, {"duration_30", 0}, {"duration_inf", 380}}};
  for (const auto& [key, x] : marks) text(c, std::string("Mark_") + key, {x, -180}, {330, 60}, key, 38, palette::kNavy, true);

  // The vibration switch: a blue row with the icon, the switch box and its caption.
  auto* vibRow = makeNode(c, "VibrationRow", {0, -80}, {920, 120});
  addPanel(vibRow, palette::kBlue, 36)->raycastTarget = false;
  auto* vibIcon = makeNode(vibRow, "Icon", {-395, 0}, {90, 90});
  addImage(vibIcon, tex(app, "images/icon_vibration.webp"))->raycastTarget = false;
  // The switch is a sibling of the blue row and is made after it, so it draws on top. It spans x
  // -320 to 410, clear of the icon, which ends at -350, and inside the row, which ends at 460.
  auto* vibObj = makeNode(c, "Vibration", {45, -80}, {730, 100});
  auto* vib = vibObj->addComponent<engine::UiToggle>();
  vib->setCaption(app.i18n().translate("vibration"));
  if (vib->label()) {
    vib->label()->gameObject().addComponent<engine::LocalizedText>()->key = "vibration";
    vib->label()->color = palette::kWhite;
    vib->label()->fontSize = 40;
    vib->label()->bold = true;
  }
  if (GameObject* box = vibObj->find("Box"))
    if (auto* img = box->getComponent<engine::UiImage>()) img->color = palette::kNavy;
  vib->onValueChanged.addListener([screen](bool on) { screen->script().SetVibration(on); });
  w.vibrationToggle = vib;

  buildHeroPace(c);

  auto* play = button(c, "Play", {0, 370}, {720, 130}, kGreen, "play", "images/icon_play.webp", 56);
  play->addListener([screen] { screen->script().StartGameScene(); });
  w.settingsPlayButton = &play->gameObject();
  auto* reward = button(c, "PlayReward", {0, 370}, {720, 130}, palette::kYellow, "play_after_ad",
                        "images/icon_video.webp", 46, palette::kNavy);
  reward->addListener([screen] { screen->script().ShowRewardedAdForInfiniteGame(); });
  // This button lies exactly over Play. It starts hidden so that the plain button is the one seen;
  // both objects are recorded for the controller, and showing one means hiding the other.
  reward->gameObject().setActive(false);
  w.settingsPlayRewardButton = &reward->gameObject();
}

void buildCrossPromo(App& app, GameObject* canvas, Wiring& w) {
  MenuScreen* screen = &w.screen;
  GameObject* panel = overlay(canvas, "CrossPromoPanel");
  // The panel closes through a component of its own rather than through the controller. It is
  // added before the close cross, whose listener captures the pointer to it.
  panel->addComponent<ClosePanelScript>();
  w.crossPromoPanel = panel;
  GameObject* c = card(panel, "Card", {0, 0}, {1560, 820});
  text(c, "Title", {0, -330}, {1200, 100}, "more_apps", 64, palette::kNavy, true);
  auto* closer = panel->getComponent<ClosePanelScript>();
  closeCross(c)->addListener([closer] { closer->ClosePanel(); });
  struct AppCard {
    const char* name;
    const char* art;
    const char* title;
    const char* blurb;
    // A pointer to a member of Script lets the table name the action for a card although no Script
    // exists yet. The object is supplied at the tap, when the listener asks the screen for it.
    void (Script::*open)();
  };
  const std::array<AppCard, 3> apps{{
      {"Meowlingo", "images/ad_meowlingo.webp", "app_meowlingo", "app_meowlingo_blurb", &Script::openMeowlingo},
      {"Tailchase", "images/ad_tailchase.webp", "app_tailchase", "app_tailchase_blurb", &Script::openTailchase},
      {"Fluffbuddy", "images/ad_fluffbuddy.webp", "app_fluffbuddy", "app_fluffbuddy_blurb", &Script::openFluffbuddy},
  }};
  for (size_t i = 0; i < apps.size(); ++i) {
    const AppCard& a = apps[i];
    // The cards stand at x -500, 0 and 500. At 460 wide they leave gaps of 40, and the outer edges
    // at 730 stay inside the 1560 wide card, which ends at 780.
    const float x = -500.f + 500.f * static_cast<float>(i);
    auto* tile = card(c, a.name, {x, 40}, {460, 560}, palette::kWhite);
    auto* art = makeNode(tile, "Art", {0, -120}, {420, 236});
    addImage(art, tex(app, a.art))->raycastTarget = false;
    text(tile, "Name", {0, 40}, {420, 70}, a.title, 48, palette::kNavy, true);
    text(tile, "Blurb", {0, 120}, {420, 90}, a.blurb, 32, kDeepBlue);
    auto* open = button(tile, "Open", {0, 220}, {300, 90}, palette::kBlue, "open", "images/icon_download.webp", 40);
    // The function pointer is copied out because the table and the reference into it end with this
    // function, while the listener lives on.
    auto fn = a.open;
    open->addListener([screen, fn] { (screen->script().*fn)(); });
  }
}

// Builds the question and its two follow-up panels, one for each answer. RateWindow decides what
// an answer leads to; the listeners here handle closing and the mail button. The window must exist
// before buildSettingsArea runs, because the Rate button there captures it.
void buildRateWindow(App& app, GameObject* canvas, Wiring& w) {
  MenuScreen* screen = &w.screen;
  GameObject* window = overlay(canvas, "RateWindow");
  auto* closer = window->addComponent<ClosePanelScript>();
  GameObject* c = card(window, "Card", {0, 0}, {1000, 620});
  closeCross(c)->addListener([closer] { closer->ClosePanel(); });
  text(c, "Question", {0, -170}, {820, 140}, "rate_question", 60, palette::kNavy, true);
  auto* like = button(c, "Like", {-230, 120}, {420, 180}, kGreen, "rate_like", "images/icon_like.webp", 44);
  auto* dislike = button(c, "Dislike", {230, 120}, {420, 180}, kRed, "rate_dislike", "images/icon_dislike.webp", 44);

  // Follow-up panels cover the prompt and close it with themselves.
  GameObject* yes = overlay(window, "RateYes", {0, 0, 0, 0});
  GameObject* yesCard = card(yes, "Card", {0, 0}, {1000, 620}, palette::kCream);
  auto* star = makeNode(yesCard, "Star", {0, -150}, {150, 150});
  addImage(star, tex(app, "images/icon_star.webp"))->raycastTarget = false;
  text(yesCard, "Text", {0, 30}, {860, 160}, "rate_thanks", 52, palette::kNavy, true);
  auto* yesOk = button(yesCard, "Ok", {0, 210}, {360, 110}, palette::kBlue, "ok");
  // Both levels are switched off. Hiding only the window would leave the follow-up marked active
  // beneath it, and it would cover the question the next time the window is opened.
  yesOk->addListener([window, yes] {
    yes->setActive(false);
    window->setActive(false);
  });
  GameObject* no = overlay(window, "EmailNo", {0, 0, 0, 0});
  GameObject* noCard = card(no, "Card", {0, 0}, {1000, 620}, palette::kCream);
  text(noCard, "Text", {0, -120}, {860, 200}, "rate_sorry", 48, palette::kNavy, true);
  auto* write = button(noCard, "Write", {-180, 190}, {460, 110}, palette::kBlue, "write_us", "images/icon_mail.webp", 40);
  write->addListener([screen] { screen->script().SendEmail(); });
  auto* noClose = button(noCard, "Later", {240, 190}, {300, 110}, kMuted, "later");
  noClose->addListener([window, no] {
    no->setActive(false);
    window->setActive(false);
  });
  // RateWindow takes references to both follow-up panels, so it can only be added once they are
  // built, and the two answer buttons can only be bound after that.
  auto* rate = window->addComponent<RateWindow>(RateWindow::Parts{*yes, *no});
  like->addListener([rate] { rate->YesButtonClick(); });
  dislike->addListener([rate] { rate->NoButtonClick(); });
}

// A held button whose caption is its own text (no "Hold" under it): a tap shows the hint.
engine::UiHoldButton* heldButton(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, engine::Color color,
                                 const std::string& key, const std::string& icon, int fontSize) {
  App& app = parent->app();
  auto* b = makeHoldButton(parent, name, pos, size, color, key.empty() ? std::string() : app.i18n().translate(key),
                           icon.empty() ? nullptr : tex(app, icon), fontSize);
  if (!key.empty())
    if (GameObject* t = b->gameObject().find("Text")) t->addComponent<engine::LocalizedText>()->key = key;
  // The first key is the line normally shown under the button, left empty here; the second is the
  // hint for a press that was too short.
  b->setTextKeys("", "hold_hint");
  return b;
}

// Sound, music, language and personalised ads: the owner's own settings, on top of the area.
void buildOwnerSettings(App& app, GameObject* c, Wiring& w) {
  MenuScreen* screen = &w.screen;
  // Three rows, 105 apart. The controls are at most 90 high, so neighbouring rows keep at least 15
  // between them, and the last row ends at y -90, well above the first button row of
  // buildSettingsArea at 20.
  constexpr float kSoundY = -345, kLanguageY = -240, kConsentY = -135;
  w.soundEffectsToggle = captionedToggle(c, "SoundEffects", {-300, kSoundY}, {560, 90}, "sound_effects",
                                               palette::kBlue, palette::kNavy);
  w.soundEffectsToggle->onValueChanged.addListener([screen](bool on) { screen->script().SetSoundEffects(on); });
  auto* musicCaption = text(c, "MusicCaption", {110, kSoundY}, {200, 70}, "music", 40, palette::kNavy, true);
  musicCaption->align = engine::UiLabel::Align::Right;
  auto* music = makeNode(c, "Music", {400, kSoundY}, {340, 60})->addComponent<engine::UiSlider>();
  if (music->fill()) music->fill()->color = palette::kYellow;
  if (music->handle())
    if (auto* h = music->handle()->getComponent<engine::UiImage>()) h->color = palette::kBlue;
  music->onValueChanged.addListener([screen](float v) { screen->script().SetMusicVolume(v); });
  w.musicSlider = music;

  auto* languageCaption = text(c, "LanguageCaption", {-500, kLanguageY}, {260, 70}, "language", 40, palette::kNavy, true);
  languageCaption->align = engine::UiLabel::Align::Left;
  auto* group = makeNode(c, "Language", {130, kLanguageY}, {1000, 90})->addComponent<engine::UiToggleGroup>();
  struct Choice {
    const char* name;
    const char* key;
    const char* language;
    float x, w;
  };
  // The widths differ, so the positions are worked out by hand within the 1000 wide group: the
  // first switch spans -490 to -120, the second -110 to 180 and the third 205 to 495. Widening one
  // means moving its neighbours.
  const std::array<Choice, 3> choices{{{"System", "language_system", "", -305, 370},
                                       {"English", "language_english", "English", 35, 290},
                                       {"Russian", "language_russian", "Russian", 350, 290}}};
  for (size_t i = 0; i < choices.size(); ++i) {
    const Choice& ch = choices[i];
    engine::UiToggle* t = captionedToggle(&group->gameObject(), ch.name, {ch.x, 0}, {ch.w, 80}, ch.key, palette::kBlue,
                                          palette::kNavy);
    t->setGroup(group);
    // The listener keeps a string of its own instead of a reference into the local table, which is
    // gone once this function returns.
    const std::string language = ch.language;
    t->onValueChanged.addListener([screen, language](bool on) {
      // The switch that goes off is ignored, so one change of language leads to one SetLanguage
      // call, for the language that was chosen.
      if (on) screen->script().SetLanguage(language);
    });
    w.languageToggles[i] = t;
  }

  // Changing what the ad networks may do with the device's data is the owner's: held.
  auto* consent = makeHoldButton(c, "PersonalisedAds", {-310, kConsentY}, {640, 90}, palette::kSky,
                                 app.i18n().translate("consent_setting_yes"), tex(app, "images/icon_privacy.webp"), 34);
  consent->setTextKeys("", "hold_hint");
  if (GameObject* t = consent->gameObject().find("Text")) {
    // No LocalizedText is attached, unlike on other held buttons, since a fixed key would compete
    // with the yes or no text. Script::Parts needs this label, so the button must keep a child
    // named "Text".
    w.consentSetting = t->getComponent<engine::UiLabel>();  // the controller writes yes or no
    w.consentSetting->color = palette::kNavy;
  }
  consent->addListener([screen] { screen->script().TogglePersonalisedAds(); });
  // Beside the button, so the hint a tap shows under it covers nothing.
  text(c, "PersonalisedAdsHint", {335, kConsentY}, {590, 90}, "consent_setting_hint", 28, kDeepBlue)->align =
      engine::UiLabel::Align::Left;
}

// Emptying the package cache asks first; deleting is held, keeping them is a tap.
void buildClearCachePrompt(GameObject* area, Wiring& w) {
  MenuScreen* screen = &w.screen;
  // The prompt is a child of the settings area, so it disappears along with it. It is added after
  // the card, which puts it above the settings it interrupts.
  GameObject* prompt = overlay(area, "ClearCachePrompt");
  GameObject* c = card(prompt, "Card", {0, 0}, {1100, 560});
  text(c, "Question", {0, -170}, {960, 90}, "clear_cache_question", 52, palette::kNavy, true);
  w.clearCacheQuestion = addLabel(makeNode(c, "Detail", {0, -60}, {960, 100}), "", 38, kDeepBlue);  // written when asked
  w.clearCacheQuestion->wrap = true;
  auto* remove = heldButton(c, "Delete", {-250, 120}, {460, 120}, kRed, "clear_cache_delete", "images/icon_close.webp", 38);
  remove->addListener([screen, prompt] {
    // The prompt is taken down first and the deleting starts afterwards, so the question is
    // already closed whatever the controller shows next.
    prompt->setActive(false);
    screen->script().ClearPackageCache();
  });
  auto* keep = button(c, "Keep", {250, 120}, {400, 120}, palette::kBlue, "clear_cache_keep", {}, 40);
  keep->addListener([prompt] { prompt->setActive(false); });
  w.clearCachePrompt = prompt;
}

void buildSettingsArea(App& app, GameObject* area, Wiring& w, GameObject* rateWindow) {
  MenuScreen* screen = &w.screen;
  w.settingsArea = area;
  GameObject* c = card(area, "Card", {0, 0}, {1300, 1040});
  text(c, "Title", {0, -455}, {900, 90}, "settings", 64, palette::kNavy, true);
  closeCross(c)->addListener([area] { area->setActive(false); });
  // The owner's settings fill the card from the title down to y -90; the button grid below starts
  // at y -30, the top edge of its first row.
  buildOwnerSettings(app, c, w);

  const float colX[2] = {-300, 300};
  // The columns are centred at -300 and 300 with buttons 560 wide, so they span -580 to -20 and 20
  // to 580. The first three rows are 115 apart for 100 high buttons, leaving 15 between them. The
  // fourth, set a little lower, holds the single wide reset button.
  const float rowY[4] = {20, 135, 250, 370};
  const Vec2 size{560, 100};
  constexpr int kFont = 36;
  auto* mail = button(c, "Email", {colX[0], rowY[0]}, size, palette::kBlue, "write_us", "images/icon_mail.webp", kFont);
  mail->addListener([screen] { screen->script().SendEmail(); });
  auto* privacy = button(c, "Privacy", {colX[1], rowY[0]}, size, palette::kBlue, "privacy", "images/icon_privacy.webp", kFont);
  privacy->addListener([screen] { screen->script().OpenPrivacyPolicy(); });
  auto* share = button(c, "Share", {colX[0], rowY[1]}, size, palette::kBlue, "share", "images/icon_share.webp", kFont);
  share->addListener([screen] { screen->script().ShareAppClick(); });
  auto* rate = button(c, "Rate", {colX[1], rowY[1]}, size, palette::kBlue, "rate_us", "images/icon_star.webp", kFont);
  // The rating window opens while the settings area stays active. It is seen only because build
  // moves it to a later place in the canvas, above this area.
  rate->addListener([rateWindow] { rateWindow->setActive(true); });
  auto* promo = button(c, "MoreApps", {colX[0], rowY[2]}, size, palette::kBlue, "more_apps_short", "images/icon_download.webp", kFont);
  promo->addListener([screen] { screen->script().OpenCrossPromoPanel(); });

  // The cache caption is written by the cache-size display; until then it shows its name.
  auto* cache = makeButton(c, "ClearCache", {colX[1], rowY[2]}, size, palette::kBlue,
                           app.i18n().translate("Clear Cache"), tex(app, "images/icon_close.webp"), kFont);
  // This button is made with makeButton and not with the local button helper, which would attach a
  // LocalizedText. The caption belongs to the controller, which writes the cache size into it, so
  // no key may reset it.
  if (GameObject* t = cache->gameObject().find("Text")) w.ClearCacheText = t->getComponent<engine::UiLabel>();

  // Wiping every preference is held for a second so a stray paw cannot do it.
  auto* reset = makeHoldButton(c, "Clear", {0, rowY[3]}, {880, 100}, kRed, app.i18n().translate("reset_progress"),
                               tex(app, "images/icon_close.webp"), 38);
  if (GameObject* t = reset->gameObject().find("Text")) t->addComponent<engine::LocalizedText>()->key = "reset_progress";
  reset->setTextKeys("", "hold_hint");  // the line under it already explains it
  // The controller wipes the preferences while the area is still showing, and only then is the
  // area hidden.
  reset->addListener([screen, area] {
    screen->script().Clear();
    area->setActive(false);
  });
  // The hint takes the explanation's place while it shows.
  reset->hintCovers.push_back(&text(c, "ClearHint", {0, rowY[3] + 85}, {1000, 44}, "reset_hint", 30, kDeepBlue)->gameObject());
  // Built last so that the prompt is the final child of the area and covers the card and all its
  // buttons.
  buildClearCachePrompt(area, w);
}

// The first-run question on personalised ads, over everything else until it is answered.
// Both answers are held, so only the owner gives one.
void buildConsentPrompt(engine::Scene& scene, Wiring& w) {
  MenuScreen* screen = &w.screen;
  // The number is the canvas's place in the stack: the menu uses 0, the first-run canvas 50 and
  // this one 60. A new canvas that must stay below the question needs a lower number.
  GameObject* canvasObj = makeCanvas(scene, "ConsentCanvas", 60);
  GameObject* prompt = overlay(canvasObj, "ConsentPrompt", palette::kNavy);
  // ConsentPrompt gets a callback rather than the controller, which does not exist yet. The screen
  // is asked for it only when the callback runs, after an answer.
  auto* consent = prompt->addComponent<ConsentPrompt>([screen] { screen->script().consentAnswered(); });
  GameObject* c = card(prompt, "Card", {0, 0}, {1500, 820});
  text(c, "Title", {0, -310}, {1300, 100}, "consent_title", 64, palette::kNavy, true);
  text(c, "Text", {0, -120}, {1300, 240}, "consent_text", 42, kDeepBlue);
  auto* yes = heldButton(c, "Yes", {-340, 130}, {640, 130}, kGreen, "consent_yes", "images/icon_like.webp", 42);
  yes->addListener([consent] { consent->answer(true); });
  auto* no = heldButton(c, "No", {340, 130}, {640, 130}, palette::kBlue, "consent_no", "images/icon_dislike.webp", 42);
  no->addListener([consent] { consent->answer(false); });
  text(c, "Hint", {0, 300}, {1300, 80}, "consent_hold", 34, kDeepBlue);
  w.consentPrompt = prompt;
}

void buildShopView(App& app, GameObject* canvas, Wiring& w) {
  MenuScreen* screen = &w.screen;
  // The shop is a full page with its own background picture, not a dimming overlay, so makeNode is
  // used and the node is hidden by hand.
  GameObject* shop = makeNode(canvas, "ShopView", {0, 0}, {kW, kH});
  addImage(shop, tex(app, "images/bg_menu.webp"));
  shop->setActive(false);
  w.ShopView = shop;
  GameObject* c = card(shop, "Card", {0, 30}, {1300, 860}, kCardBlue);
  text(c, "Title", {0, -340}, {900, 110}, "shop", 76, palette::kYellow, true);
  iconButton(c, "Close", {580, -360}, 110, kRed, "images/icon_close.webp")->addListener([screen] {
    screen->script().closeShopView();
  });
  auto* balance = card(c, "Balance", {0, -200}, {480, 120}, palette::kNavy);
  auto* icon = makeNode(balance, "Icon", {-160, 0}, {90, 90});
  addImage(icon, tex(app, "images/icon_coin.webp"))->raycastTarget = false;
  // This shows the balance a second time, next to the one in the top bar. Both labels go to
  // buildShopOffer and to the controller, so that a change can be written to both.
  w.allCoinsDynamicapnel = addLabel(makeNode(balance, "Value", {50, 0}, {300, 120}), "0", 68, palette::kYellow, true);
  text(c, "Hint", {0, -90}, {1100, 80}, "shop_hint", 40, palette::kCream);
  // A small pile of coins fills the space above the offer.
  auto* coins = makeNode(c, "Coins", {0, 100}, {640, 260});
  // The two small coins come first and the large one last, so the large one draws in front. The
  // small ones span 85 to 235 on either side and the large one reaches 110, an overlap of 25 that
  // makes them look like a pile.
  for (const auto& [at, size] : {std::pair{Vec2{-160, 40}, 150.0f}, std::pair{Vec2{160, 40}, 150.0f},
                                 std::pair{Vec2{0, 0}, 220.0f}}) {
    auto* coin = makeNode(coins, "Coin", at, {size, size});
    addImage(coin, tex(app, "images/icon_coin.webp"))->raycastTarget = false;
  }
  auto* offer = makeNode(c, "Offer", {0, 170}, {1100, 420});
  buildShopOffer(app, *offer, *w.coinView, *w.allCoinsDynamicapnel);
}

// Builds four slides stacked in the same place, with Next and Skip over them. OnBoardController
// gets the slides in display order and decides which one is visible.
void buildSlides(App& app, GameObject* firstRun) {
  GameObject* c = card(firstRun, "Card", {0, 0}, {1500, 960}, palette::kCream);
  std::vector<GameObject*> slides;
  // Each slide's picture shows what its text says.
  const char* arts[] = {"images/onboard_1.webp", "images/onboard_2.svg", "images/onboard_coins.svg",
                        "images/onboard_competition.svg"};
  for (int i = 0; i < 4; ++i) {
    GameObject* slide = makeNode(c, "Slide" + std::to_string(i + 1), {0, -40}, {1400, 860});
    auto* art = makeNode(slide, "Art", {0, -120}, {900, 600});
    auto* image = addImage(art, tex(app, arts[i]));
    image->raycastTarget = false;
    // The third slide, i = 2, shows the coins picture and names the competition picture as its
    // next. The last slide has no successor, and the check keeps the index inside the array.
    if (i + 1 < 4) image->next = tex(app, arts[i + 1]);  // the later slides' art ships as SVG
    text(slide, "Title", {0, 230}, {1300, 90}, "onboard_title_" + std::to_string(i + 1), 60, palette::kNavy, true);
    text(slide, "Text", {0, 320}, {1300, 90}, "onboard_text_" + std::to_string(i + 1), 38, kDeepBlue);
    // They start hidden, the first one included; showing a slide is left to the controller.
    slide->setActive(false);
    slides.push_back(slide);
  }
  // The list is moved into the controller and must not be used afterwards. The buttons come later
  // for two reasons: they need the controller's pointer, and as later children they draw above the
  // slides, whose lower edge at y 390 overlaps them.
  auto* controller = firstRun->addComponent<OnBoardController>(std::move(slides));
  auto* next = button(c, "Next", {520, 400}, {360, 110}, palette::kBlue, "next", "images/icon_play.webp", 48);
  next->addListener([controller] { controller->NextSlideClick(); });
  auto* skip = button(c, "Skip", {-520, 400}, {340, 90}, kMuted, "skip", {}, 36);
  skip->addListener([controller] { controller->CloseOnBoardClick(); });
}

// Builds eight pages and the controller that walks through them. The controller wants its finished
// Parts at construction, yet the controls must call the controller, so each binding is stored as a
// function while the pages are made and run once at the end.
void buildQuestions(App& app, GameObject* firstRun) {
  FirstQuestionsController::Parts parts;
  // Each control's binding, made once the controller exists (it takes the pages at construction).
  std::vector<std::function<void(FirstQuestionsController&)>> bindings;
  auto onClick = [&bindings](engine::UiButton* b, std::function<void(FirstQuestionsController&)> fn) {
    // The outer function runs once, when the controller is ready; the inner one is the tap
    // listener. Capturing c by reference refers to the controller itself, so the listener stays
    // valid after the list of bindings is gone, for as long as the controller lives.
    bindings.push_back([b, fn = std::move(fn)](FirstQuestionsController& c) { b->addListener([&c, fn] { fn(c); }); });
  };
  auto page = [&](int index) {
    GameObject* p = makeNode(firstRun, "Page" + std::to_string(index), {0, 0}, {kW, kH});
    addImage(p, tex(app, "images/bg_menu.webp"));
    // Pages are found by their place in this list, so page must be called with 0, 1, 2 and so on
    // in order. Skipping or swapping a call would make openNext show a different page from the one
    // its number names.
    parts.pages.push_back(p);
    return card(p, "Card", {0, 0}, {1500, 920}, palette::kCream);
  };
  // Page 0: welcome; page 1: how the game works; pages 2-6: questions; page 7: the end.
  {
    GameObject* c = page(0);
    auto* art = makeNode(c, "Art", {0, -150}, {780, 520});
    auto* image = addImage(art, tex(app, "images/onboard_1.webp"));
    image->raycastTarget = false;
    image->next = tex(app, "images/onboard_2.svg");
    text(c, "Title", {0, 190}, {1300, 90}, "questions_welcome", 60, palette::kNavy, true);
    onClick(button(c, "Next", {0, 340}, {420, 120}, palette::kBlue, "start", "images/icon_play.webp", 50),
            [](FirstQuestionsController& q) { q.openNext(1); });
  }
  {
    GameObject* c = page(1);
    auto* art = makeNode(c, "Art", {0, -150}, {780, 520});
    auto* image = addImage(art, tex(app, "images/onboard_2.svg"));
    image->raycastTarget = false;
    image->next = tex(app, "images/onboard_4.svg");  // the last page's, while the questions are answered
    text(c, "Title", {0, 190}, {1300, 120}, "questions_intro", 50, palette::kNavy, true);
    auto* next = button(c, "Next", {0, 340}, {420, 120}, palette::kBlue, "next", "images/icon_play.webp", 50);
    onClick(next, [](FirstQuestionsController& q) { q.openNext(2); });
    // Only pages 1 to 6 add their Next button here, so the button of page p is at index p - 1. The
    // welcome page and the end page are left out, and adding either would shift the rest.
    parts.buttons.push_back(next);
  }
  std::vector<engine::UiToggle*>* lists[] = {&parts.secondPageToggls, &parts.thirdPageToggls, &parts.fourthPageToggls,
                                              &parts.fifthPageToggls, &parts.sixthPageToggls};
  // Answers for pages 2 to 6, read at p - 2: page 3 has four, the others three. The counts must
  // match the translated keys, which are built as question_3_4 for the fourth answer on page 3.
  const int answers[] = {3, 4, 3, 3, 3};
  for (int p = 2; p <= 6; ++p) {
    GameObject* c = page(p);
    const std::string q = "question_" + std::to_string(p);
    text(c, "Question", {0, -340}, {1300, 110}, q, 60, palette::kNavy, true);
    const int n = answers[p - 2];
    for (int a = 0; a < n; ++a) {
      // Rows are 130 apart from y -180. A fourth row is centred at 210 and ends at 260, above the
      // Next button, which starts at 300. A fifth would be centred at 340 and run into the button.
      auto* row = makeNode(c, "Answer" + std::to_string(a + 1), {-20, -180.f + 130.f * static_cast<float>(a)}, {900, 100});
      addPanel(row, palette::kWhite, 30)->raycastTarget = false;
      auto* toggle = row->addComponent<engine::UiToggle>();
      const std::string key = q + "_" + std::to_string(a + 1);
      toggle->setCaption(app.i18n().translate(key));
      if (toggle->label()) {
        toggle->label()->gameObject().addComponent<engine::LocalizedText>()->key = key;
        toggle->label()->color = palette::kNavy;
        toggle->label()->fontSize = 44;
      }
      if (GameObject* box = row->find("Box"))
        if (auto* img = box->getComponent<engine::UiImage>()) img->color = palette::kSky;
      // The inner c is the controller and hides the card of the same name. The new value is not
      // passed on: switching an answer on or off both report just the page, and the controller
      // looks at that page's switches itself.
      bindings.push_back([toggle, p](FirstQuestionsController& c) {
        toggle->onValueChanged.addListener([&c, p](bool) { c.toggleChanged(p); });
      });
      lists[p - 2]->push_back(toggle);
    }
    auto* next = button(c, "Next", {0, 360}, {420, 120}, palette::kBlue, "next", "images/icon_play.webp", 50);
    // Next starts disabled on the question pages, while on the intro page it works at once.
    // Enabling it is left to the controller, which has the button through the Parts and hears of
    // changes through toggleChanged.
    next->interactable = false;
    // Page 6 leads to 7, the end page, so the loop needs no special case for the last question.
    onClick(next, [p](FirstQuestionsController& c) { c.openNext(p + 1); });
    parts.buttons.push_back(next);
  }
  {
    GameObject* c = page(7);
    auto* art = makeNode(c, "Art", {0, -150}, {780, 520});
    addImage(art, tex(app, "images/onboard_4.svg"))->raycastTarget = false;
    text(c, "Title", {0, 190}, {1300, 90}, "questions_done", 56, palette::kNavy, true);
    onClick(button(c, "Review", {-260, 340}, {460, 120}, palette::kYellow, "rate_us", "images/icon_star.webp", 46, palette::kNavy),
            [](FirstQuestionsController& q) { q.RequestStoreReview(); });
    onClick(button(c, "Finish", {260, 340}, {460, 120}, kGreen, "lets_play", "images/icon_play.webp", 46),
            [](FirstQuestionsController& q) { q.CloseFirstCanvas(); });
  }
  // Only the welcome page shows at first; later pages are laid over it in order.
  for (size_t i = 1; i < parts.pages.size(); ++i) parts.pages[i]->setActive(false);
  // The Parts are moved away here, so nothing may be added to them below. The stored bindings are
  // not affected, as they hold pointers to the buttons and switches, not to the Parts.
  auto* controller = firstRun->addComponent<FirstQuestionsController>(std::move(parts));
  for (const auto& bind : bindings) bind(*controller);
}

}  // namespace

// Builds the scene in three stages: the object tree with its listeners, the controller from the
// collected Wiring, then the parts that need the finished controller. Nothing may call the
// screen's script before the second stage has set it.
MenuScreen& MenuScreen::build(App& app, engine::Scene& scene) {
  services::storeReview(app);  // the desktop review service unless one is installed
  GameInfoTransfer& info = ensureGameInfo(app, scene);

  // The controller wakes once the whole menu is built: its creation step reads what it was given.
  GameObject* controllerObj = scene.createObject("MenuController");
  // Components added to this object from here on wait for the activation at the end, so Script and
  // the screen start together with everything in place.
  controllerObj->setActive(false);
  MenuScreen& screen = *controllerObj->addComponent<MenuScreen>();
  Wiring w{screen};

  GameObject* canvas = makeCanvas(scene, "Canvas", 0);
  auto* bg = makeNode(canvas, "Background", {0, 0}, {kW, kH});
  addImage(bg, tex(app, "images/bg_menu.webp"));

  GameObject* top = makeNode(canvas, "Top", {0, 0}, {kW, kH});
  GameObject* main = makeNode(canvas, "Main", {0, 0}, {kW, kH});

  buildTabs(main, w);
  GameObject* freeGames = makeNode(main, "FreeGames", {0, 0}, {kW, kH});
  buildTiles(app, freeGames, w);

  // The before-round settings open from the quick-play button.
  auto* quick = button(freeGames, "QuickPlay", {-270, 465}, {640, 120}, palette::kYellow, "quick_play",
                       "images/icon_quickplay.webp", 48, palette::kNavy);
  quick->addListener([&screen] { screen.script().ShowSettingsBeforeRound(true); });

  // The card is made and given its round data now, but its contents follow later through
  // CompetitionPanel::build, which needs the controller.
  GameObject* competition = card(freeGames, "Competition", {660, 40}, {520, 640}, kCardBlue);
  auto* comp = competition->addComponent<CompetitionSettings>();
  comp->background = tex(app, std::string(kCompetitionGame.background));
  comp->hero = tex(app, std::string(kCompetitionGame.hero));
  comp->gameSound = app.assets().sound(std::string(kCompetitionGame.sound));

  // The sibling-app banner; the controller places it in its slot at start.
  GameObject* promoSlot = makeNode(freeGames, "PromoSlot", {810, 275}, {520, 120});
  auto* meowlingo = button(promoSlot, "Meowlingo", {-150, 190}, {520, 120}, palette::kBlue, "try_meowlingo",
                           "images/ad_meowlingo_icon.webp", 40);
  if (GameObject* icon = meowlingo->gameObject().find("Icon")) {
    icon->transform().size = {130, 84};
    // The icon is 130 wide, so centred at -185 it spans -250 to -120, 10 inside the left edge of
    // the 520 wide button.
    icon->transform().localPosition.x = -185;
    icon->getComponent<engine::UiImage>()->preserveAspect = true;
  }
  if (GameObject* caption = meowlingo->gameObject().find("Text")) {
    // From the wider art's right edge (-120) plus the gap to the button's inner edge.
    caption->transform().localPosition.x = 66;
    // At 348 wide and centred on 66 the caption spans -108 to 240: 12 clear of the icon and 20
    // short of the button's right edge at 260. A change to the icon or the button width needs both
    // numbers worked out again.
    caption->transform().size.x = 348;
  }
  meowlingo->addListener([&screen] { screen.script().openMeowlingo(); });

  GameObject* weekly = makeNode(main, "WeeklyGames", {0, 60}, {kW, 900});
  // The list is 770 high and centred 75 below its parent, itself at y 60, so on the main layer it
  // starts at 60 + 75 - 385 = -250. The tabs end at -270, which leaves 20 between them.
  makeNode(weekly, "List", {0, 75}, {1800, 770});  // below the tabs, so it never covers them
  weekly->setActive(false);

  buildSettingsPanel(app, canvas, w);
  // The area is made empty here and filled three calls later, because its Rate button needs the
  // rating window to exist first.
  GameObject* settingsArea = overlay(canvas, "SettingsArea");
  buildCrossPromo(app, canvas, w);
  buildRateWindow(app, canvas, w);
  buildSettingsArea(app, settingsArea, w, canvas->find("RateWindow"));
  // This has to come before the shop view, which dereferences the coin label recorded here.
  buildTopBar(app, top, w, settingsArea);
  buildShopView(app, canvas, w);
  CatsScreen::build(app, *canvas, *main);
  buildVarietyTile(app, *main);
  // Settings, promo and rating sit above the shop view in draw order.
  settingsArea->setSiblingIndex(static_cast<int>(canvas->children().size()) - 1);
  canvas->find("CrossPromoPanel")->setSiblingIndex(static_cast<int>(canvas->children().size()) - 1);
  canvas->find("RateWindow")->setSiblingIndex(static_cast<int>(canvas->children().size()) - 1);

  GameObject* shopOpener = scene.createObject("ShopOpener");
  shopOpener->addComponent<ShopViewControler>(*w.ShopView);

  // First run: the slide show or the question pages, as the "onboarding" setting says.
  GameObject* firstRunCanvas = makeCanvas(scene, "FirstRunCanvas", 50);
  GameObject* firstRun = makeNode(firstRunCanvas, "FirstRun", {0, 0}, {kW, kH});
  addImage(firstRun, nullptr, palette::kNavy);
  firstRun->setActive(false);
  // With no setting the slides are used. A value other than the two known ones, say "cards", is
  // logged as a warning and also gives the slides, so a typing error does not stop the first run.
  const std::string mode = app.settings().text("onboarding", "slides");
  if (mode == "questions") {
    buildQuestions(app, firstRun);
  } else {
    if (mode != "slides") app.log().warning("Unknown onboarding setting \"" + mode + "\": showing the slides");
    buildSlides(app, firstRun);
  }
  // Both variants fill the same root object, so the controller handles one onboarding object and
  // need not know which variant was built.
  w.onboarding = firstRun;
  screen.quitPrompt_ = &buildQuitPrompt(app, scene);
  screen.storageNotice_ = &buildStorageNotice(app, scene);
  buildConsentPrompt(scene, w);

  // From here script_ is set and listeners can reach the controller. The pointers are
  // dereferenced, so every builder that fills the Wiring must have run. The named initialisers
  // must keep the order in which Script::Parts declares its members, as C++20 requires. The top
  // layer is passed twice, as topCanvas and as canvasToOff2.
  screen.script_ = controllerObj->addComponent<Script>(gameSession(app), Script::Parts{
      .gameInfoTransferScript = info,
      .onboarding = *w.onboarding,
      .topCanvas = *top,
      .canvasToOff = *main,
      .canvasToOff2 = *top,
      .freeGamesCanvas = *freeGames,
      .weeklyGamesCanvas = *weekly,
      .coinView = *w.coinView,
      ._igButton = *w._igButton,
      ._tgButton = *w._tgButton,
      .meowlingoButton = meowlingo->gameObject(),
      .ShopView = *w.ShopView,
      .allCoinsDynamicapnel = *w.allCoinsDynamicapnel,
      .settingsPanel = *w.settingsPanel,
      .settingsSlider = *w.settingsSlider,
      .vibrationToggle = *w.vibrationToggle,
      .settingsPlayButton = *w.settingsPlayButton,
      .settingsPlayRewardButton = *w.settingsPlayRewardButton,
      .crossPromoPanel = *w.crossPromoPanel,
      .consentPrompt = *w.consentPrompt,
      .settingsArea = *w.settingsArea,
      .ClearCacheText = *w.ClearCacheText,
      .clearCachePrompt = *w.clearCachePrompt,
      .clearCacheQuestion = *w.clearCacheQuestion,
      .soundEffectsToggle = *w.soundEffectsToggle,
      .musicSlider = *w.musicSlider,
      .languageToggles = {*w.languageToggles[0], *w.languageToggles[1], *w.languageToggles[2]},
      .consentSetting = *w.consentSetting,
  });
  // The competition entry and the weekly list call the controller as they are built.
  screen.competitionPanel_ = &CompetitionPanel::build(app, *competition, *screen.script_);
  // Both builders receive the controller by reference, which is why they run after it is made, yet
  // before the activation below, so that its start already finds them in place.
  screen.weeklyList_ = &WeeklyList::build(app, *weekly, *screen.script_);

  // This must stay the last step: activating earlier would start the controller with panels or
  // lists still unset.
  controllerObj->setActive(true);
  return screen;
}

// The returned screen is not needed here, as it lives on as a component of the scene's controller
// object.
void buildMenuScene(App& app, engine::Scene& scene) { MenuScreen::build(app, scene); }

}  // namespace scenes
