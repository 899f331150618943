/*
 * Builds the menu scene in code: tabs and game tiles, overlays for settings, rating, promotion and
 * shop, the first-run pages and the consent question. A Script component is the hub: it is created
 * on an inactive object, the builders store in it the nodes it controls, and button listeners call
 * back into it or switch a panel directly. Build order matters where one part needs another's
 * node, as the settings area needs the rate window. Overlays start hidden, and sibling order and
 * canvas numbers decide what lies on top. The controller is activated last.
 */
#include "scenes/MenuScene.h"

#include <array>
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
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "scenes/UiBuild.h"
#include "services/StoreReview.h"

namespace scenes {

namespace {

using engine::App;
using engine::GameObject;
using engine::Vec2;

constexpr float kW = engine::kReferenceWidth;
constexpr float kH = engine::kReferenceHeight;
constexpr engine::Color kDeepBlue{24, 58, 150, 255};
// Alpha 235 of 255 lets a little of the menu background show through the cards that use it.
constexpr engine::Color kCardBlue{30, 72, 176, 235};
constexpr engine::Color kMuted{120, 150, 210, 255};
constexpr engine::Color kGreen{46, 170, 110, 255};
constexpr engine::Color kRed{226, 88, 88, 255};

engine::TexturePtr tex(App& app, const std::string& path) { return app.assets().texture(path); }

// A label whose text follows the translation of `key`.
engine::UiLabel* text(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& key,
                      int fontSize, engine::Color color = palette::kWhite, bool bold = false) {
  // The label and its LocalizedText sit on the same node, unlike a button, whose caption is on a
  // child named Text.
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
  // An empty key gives an empty caption and an empty icon gives no texture, without a lookup for
  // either. The two tabs rely on this, as they have no icon.
  engine::UiButton* b =
      makeButton(parent, name, pos, size, color, key.empty() ? std::string() : app.i18n().translate(key),
                 icon.empty() ? nullptr : tex(app, icon), fontSize);
  // makeButton is given the background colour but no text colour, so the caption is recoloured
  // afterwards on its Text child.
  if (GameObject* t = b->gameObject().find("Text")) {
    t->addComponent<engine::LocalizedText>()->key = key;
    if (auto* l = t->getComponent<engine::UiLabel>()) l->color = textColor;
  }
  return b;
}

// A square button without a caption, so it needs no LocalizedText. The icon is looked up without a
// check and must be a real path.
engine::UiButton* iconButton(GameObject* parent, const std::string& name, Vec2 pos, float side, engine::Color color,
                             const std::string& icon) {
  return makeButton(parent, name, pos, {side, side}, color, {}, tex(parent->app(), icon));
}

// A full-screen layer that dims what is behind it and takes its taps; starts hidden.
GameObject* overlay(GameObject* parent, const std::string& name, engine::Color shade = palette::kShade) {
  GameObject* o = makeNode(parent, name, {0, 0}, {kW, kH});
  // An image without a texture is a plain fill in the shade colour. The rate window's follow-up
  // panels pass a fully transparent shade and use the layer just to catch taps.
  addImage(o, nullptr, shade);
  o->setActive(false);
  return o;
}

// pos is the card's centre within its parent. Content added to the returned node is placed from
// that same centre, so moving a card moves its content with it.
GameObject* card(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                 engine::Color color = palette::kCream) {
  GameObject* o = makeNode(parent, name, pos, size);
  addPanel(o, color, 48);
  return o;
}

// A round close cross in a card's top-right corner.
engine::UiButton* closeCross(GameObject* cardObj) {
  // The cross is 100 wide and its centre is 70 in from both edges, which leaves a margin of 20. On
  // the 1100 by 990 settings card its centre is (480, -425).
  const Vec2 s = cardObj->transform().size;
  return iconButton(cardObj, "Close", {s.x / 2 - 70, -s.y / 2 + 70}, 100, kRed, "images/icon_close.webp");
}

// settingsArea may still be empty of content, but the node must exist, because the Settings button
// captures it. The other buttons go through the controller, which also receives the coin label to
// write the balance into.
void buildTopBar(App& app, GameObject* top, Script* script, GameObject* settingsArea) {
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
  // The two buttons occupy the same place, so both start hidden and showing one at a time is left
  // to the controller, which gets both objects below.
  ig->gameObject().setActive(false);
  tg->gameObject().setActive(false);
  GameObject* igObj = &ig->gameObject();
  GameObject* tgObj = &tg->gameObject();
  // The button's own object is passed along, so the controller knows which button was pressed and
  // can act on it.
  ig->addListener([script, igObj] { script->openInstagramPage(igObj); });
  tg->addListener([script, tgObj] { script->openTelegramPage(tgObj); });
  script->_igButton = igObj;
  script->_tgButton = tgObj;

  auto* coins = card(top, "Coins", {370, -462}, {400, 110}, palette::kNavy);
  auto* coinIcon = makeNode(coins, "Icon", {-140, 0}, {84, 84});
  addImage(coinIcon, tex(app, "images/icon_coin.webp"))->raycastTarget = false;
  auto* value = makeNode(coins, "Value", {40, 0}, {260, 110});
  // Shows "0" until the controller writes the balance. It has no LocalizedText, as a number needs
  // no translation.
  script->coinView = addLabel(value, "0", 64, palette::kYellow, true);

  auto* shop = iconButton(top, "Shop", {650, -462}, 116, palette::kYellow, "images/icon_shop.webp");
  shop->addListener([script] { script->openShop(); });
  auto* settings = iconButton(top, "Settings", {810, -462}, 116, palette::kSky, "images/icon_settings.webp");
  settings->addListener([settingsArea] { settingsArea->setActive(true); });
}

// The built-in and weekly tabs: the pressed tab is yellow.
void buildTabs(GameObject* main, Script* script) {
  // The tabs are 400 wide and centred at -205 and 205, so they meet with a gap of 10 in the
  // middle.
  auto* tabs = makeNode(main, "Tabs", {-480, -320}, {820, 100});
  auto* builtIn = button(tabs, "BuiltIn", {-205, 0}, {400, 96}, palette::kYellow, "tab_games", {}, 44, palette::kNavy);
  auto* weekly = button(tabs, "Weekly", {205, 0}, {400, 96}, kDeepBlue, "tab_weekly");
  // The background image is a component of the button object itself, so it is fetched once here
  // and reused at each press.
  auto* builtInBg = builtIn->getComponent<engine::UiImage>();
  auto* weeklyBg = weekly->getComponent<engine::UiImage>();
  // Recolours both tabs from one flag, so they cannot both look pressed. It is copied into the two
  // listeners and is not run while building: the colours passed to the buttons above already show
  // the built-in tab as pressed, and must match the isWeekly = false case.
  auto paint = [builtIn, weekly, builtInBg, weeklyBg](bool isWeekly) {
    builtInBg->color = isWeekly ? kDeepBlue : palette::kYellow;
    weeklyBg->color = isWeekly ? palette::kYellow : kDeepBlue;
    if (auto* t = builtIn->gameObject().find("Text"))
      t->getComponent<engine::UiLabel>()->color = isWeekly ? palette::kWhite : palette::kNavy;
    if (auto* t = weekly->gameObject().find("Text"))
      t->getComponent<engine::UiLabel>()->color = isWeekly ? palette::kNavy : palette::kWhite;
  };
  builtIn->addListener([script, paint] {
    paint(false);
    script->SwitchGamesWeekly(false);
  });
  weekly->addListener([script, paint] {
    paint(true);
    script->SwitchGamesWeekly(true);
  });
}

// A tile is the tap target, and the pictures on it are purely visual. What a round needs is
// gathered in a GameAttributes component on the tile, which is handed to the controller when the
// tile is tapped.
void buildTiles(App& app, GameObject* freeGames, Script* script) {
  auto* grid = makeNode(freeGames, "Tiles", {-270, 40}, {1300, 640});
  for (size_t i = 0; i < kBuiltinGames.size(); ++i) {
    const BuiltinGame& g = kBuiltinGames[i];
    // Three columns with a pitch of 430 and rows with a pitch of 330, which leaves 30 between the
    // 400 by 300 tiles. Index 4 gives column 1, row 1, at (0, 170). The 640 high grid has room for
    // two rows, so more than six games need a new layout.
    const Vec2 pos{-430.f + 430.f * static_cast<float>(i % 3), -160.f + 330.f * static_cast<float>(i / 3)};
    auto* tile = makeNode(grid, "Tile_" + std::string(g.name), pos, {400, 300});
    addPanel(tile, palette::kWhite, 36);
    auto* b = tile->addComponent<engine::UiButton>();
    // The picture is 8 smaller than the tile both ways, so a white rim of 4 shows around it.
    auto* art = makeNode(tile, "Art", {0, 0}, {392, 292});
    auto* artImg = addImage(art, tex(app, std::string(g.tile)));
    // Turned off here and on the caption strip and badge below, so a tap on them reaches the
    // tile's button instead of stopping at the picture.
    artImg->raycastTarget = false;
    auto* strip = makeNode(tile, "Caption", {0, 110}, {400, 80});
    addPanel(strip, palette::kShade, 24)->raycastTarget = false;
    auto* cap = text(strip, "Text", {0, 0}, {380, 80}, std::string(g.titleKey), 38, palette::kWhite, true);
    (void)cap;
    auto* play = makeNode(tile, "PlayBadge", {150, -100}, {76, 76});
    // The radius of 38 is half the badge's 76, in keeping with the circle flag set next.
    auto* badge = addPanel(play, palette::kYellow, 38);
    badge->circle = true;
    badge->raycastTarget = false;
    auto* playIcon = makeNode(play, "Icon", {4, 0}, {50, 50});
    addImage(playIcon, tex(app, "images/icon_play.webp"))->raycastTarget = false;
    // An overlay over the tile, cleared before the tile's first frame.
    auto* cover = makeNode(tile, "ClosePanel", {0, 0}, {400, 300});
    // Added after the art, the caption and the badge, so it is drawn over them. It keeps its
    // raycast target, unlike the lock picture on it, and so takes the tile's taps while it is
    // shown.
    addPanel(cover, palette::kShade, 36);
    auto* lock = makeNode(cover, "Lock", {0, 0}, {110, 110});
    addImage(lock, tex(app, "images/icon_lock.webp"))->raycastTarget = false;

    // Pictures and sound are fetched now, when the menu is built, so starting a tile has them at
    // hand. The string fields of g are turned into std::string for the lookups.
    auto* attrs = tile->addComponent<GameAttributes>();
    attrs->background = tex(app, std::string(g.background));
    attrs->hero = tex(app, std::string(g.hero));
    attrs->gameSound = app.assets().sound(std::string(g.sound));
    attrs->gameName = std::string(g.name);
    // Gives the attributes a handle to the cover, so that code holding them can show or remove the
    // lock.
    attrs->closePanel = cover;
    // The listener keeps a pointer to the component, which sits on the same tile as the button and
    // so shares its lifetime.
    b->addListener([script, attrs] { script->startTileScene(*attrs); });
  }
}

// A switch with a localized caption, coloured for the settings card.
engine::UiToggle* captionedToggle(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& key,
                                  engine::Color boxColor, engine::Color textColor) {
  App& app = parent->app();
  auto* obj = makeNode(parent, name, pos, size);
  auto* toggle = obj->addComponent<engine::UiToggle>();
  // The caption is set before label() is read. Text, key and colours are then applied to the
  // label, and the block is skipped if the toggle has none.
  toggle->setCaption(app.i18n().translate(key));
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
void buildHeroPace(App& app, GameObject* c) {
  (void)app;
  // HeroPaceSettings is added to the settings card itself and receives the toggles created below;
  // their listeners call it, not the Script controller.
  auto* controls = c->addComponent<HeroPaceSettings>();
  text(c, "SpeedCaption", {0, 25}, {900, 60}, "hero_speed", 44, kDeepBlue, true);
  auto* group = makeNode(c, "Speed", {0, 105}, {1000, 90})->addComponent<engine::UiToggleGroup>();
  const std::array<const char*, 3> keys{"speed_slow", "speed_normal", "speed_fast"};
  for (int i = 0; i < 3; ++i) {
    // Options 300 wide at x -330, 0 and 330, which leaves 30 between them. The same i picks the
    // caption, the array slot and the speed passed to setSpeed, so the three orders must stay the
    // same.
    engine::UiToggle* t = captionedToggle(&group->gameObject(), std::string("Speed_") + keys[i],
                                          {-330.f + 330.f * static_cast<float>(i), 0}, {300, 80}, keys[i],
                                          palette::kBlue, palette::kNavy);
    t->setGroup(group);
    // Changing the band turns one toggle off and another on. Skipping the turn-off gives setSpeed
    // one call, with the new band.
    t->onValueChanged.addListener([controls, i](bool on) {
      if (on) controls->setSpeed(i);
    });
    controls->speedToggles[static_cast<size_t>(i)] = t;
  }
  // The two switches are 470 wide at -255 and 255, so they run from -490 to -20 and from 20 to
  // 490. They join no group, so either can be on without the other.
  controls->adaptiveToggle = captionedToggle(c, "Adaptive", {-255, 215}, {470, 80}, "speed_adaptive", palette::kBlue, palette::kNavy);
  controls->adaptiveToggle->onValueChanged.addListener([controls](bool on) { controls->setAdaptive(on); });
  controls->preyToggle = captionedToggle(c, "PreyPauses", {255, 215}, {470, 80}, "prey_pauses", palette::kBlue, palette::kNavy);
  controls->preyToggle->onValueChanged.addListener([controls](bool on) { controls->setPrey(on); });
}

// The round settings, opened from quick play. The controller gets the panel, the slider, the
// vibration switch and both play buttons, since it decides what they show; the hero's pace is
// handled by its own component on the same card.
void buildSettingsPanel(App& app, GameObject* canvas, Script* script) {
  GameObject* panel = overlay(canvas, "SettingsPanel");
  script->settingsPanel = panel;
  GameObject* c = card(panel, "Card", {0, 0}, {1100, 990});
  text(c, "Title", {0, -410}, {900, 100}, "round_settings", 64, palette::kNavy, true);
  // Closing goes through the same controller method that opens the panel, with false, so the
  // controller knows about both.
  closeCross(c)->addListener([script] { script->ShowSettingsBeforeRound(false); });

  text(c, "DurationCaption", {0, -320}, {900, 70}, "duration", 44, kDeepBlue, true);
  auto* sliderObj = makeNode(c, "Duration", {0, -245}, {760, 70});
  auto* slider = sliderObj->addComponent<engine::UiSlider>();
  // Half way is the place of the "duration_30" mark. The value is set without notifying and before
  // the listener is attached, so building the panel does not count as a choice by the owner.
  slider->setValueWithoutNotify(0.5f);
  if (slider->fill()) slider->fill()->color = palette::kYellow;
  if (slider->handle())
    if (auto* h = slider->handle()->getComponent<engine::UiImage>()) h->color = palette::kBlue;
  // The new value is not passed on: setSliderValue takes no argument, and the controller has the
  // slider itself through settingsSlider.
  slider->onValueChanged.addListener([script](float) { script->setSliderValue(); });
  script->settingsSlider = slider;
  // The marks sit at the slider's ends and middle: it is 760 wide, so its ends are at -380 and
  // 380.
  const std::array<std::pair<const char*, float>, 3> marks{{{"duration_10", -380}, {"duration_30", 0}, {"duration_inf", 380}}};
  for (const auto& [key, x] : marks) text(c, std::string("Mark_") + key, {x, -180}, {330, 60}, key, 38, palette::kNavy, true);

  // The vibration switch: a blue row with the icon, the switch box and its caption.
  auto* vibRow = makeNode(c, "VibrationRow", {0, -80}, {920, 120});
  // The row and its icon are only a backdrop. The switch is a sibling laid over the row, so both
  // leave the taps to it.
  addPanel(vibRow, palette::kBlue, 36)->raycastTarget = false;
  auto* vibIcon = makeNode(vibRow, "Icon", {-395, 0}, {90, 90});
  addImage(vibIcon, tex(app, "images/icon_vibration.webp"))->raycastTarget = false;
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
  // The switch's first state is not set here; the controller gets the toggle on the next line and
  // can set it.
  vib->onValueChanged.addListener([script](bool on) { script->SetVibration(on); });
  script->vibrationToggle = vib;

  buildHeroPace(app, c);

  auto* play = button(c, "Play", {0, 370}, {720, 130}, kGreen, "play", "images/icon_play.webp", 56);
  play->addListener([script] { script->StartGameScene(); });
  script->settingsPlayButton = &play->gameObject();
  // Play and PlayReward have the same position and size, so one must be hidden while the other
  // shows. Building leaves Play visible, and the controller keeps both objects to swap them.
  auto* reward = button(c, "PlayReward", {0, 370}, {720, 130}, palette::kYellow, "play_after_ad",
                        "images/icon_video.webp", 46, palette::kNavy);
  reward->addListener([script] { script->ShowRewardedAdForInfiniteGame(); });
  reward->gameObject().setActive(false);
  script->settingsPlayRewardButton = &reward->gameObject();
}

void buildCrossPromo(App& app, GameObject* canvas, Script* script) {
  GameObject* panel = overlay(canvas, "CrossPromoPanel");
  panel->addComponent<ClosePanelScript>();
  script->crossPromoPanel = panel;
  GameObject* c = card(panel, "Card", {0, 0}, {1560, 820});
  text(c, "Title", {0, -330}, {1200, 100}, "more_apps", 64, palette::kNavy, true);
  // This is the component added above, so the lookup finds it. The cross closes through it instead
  // of hiding the panel directly.
  auto* closer = panel->getComponent<ClosePanelScript>();
  closeCross(c)->addListener([closer] { closer->ClosePanel(); });
  struct AppCard {
    const char* name;
    const char* art;
    const char* title;
    const char* blurb;
    // A pointer to the Script method that opens this app, so one loop can wire three different
    // actions.
    void (Script::*open)();
  };
  const std::array<AppCard, 3> apps{{
      {"Meowlingo", "images/ad_meowlingo.webp", "app_meowlingo", "app_meowlingo_blurb", &Script::openMeowlingo},
      {"Tailchase", "images/ad_tailchase.webp", "app_tailchase", "app_tailchase_blurb", &Script::openTailchase},
      {"Fluffbuddy", "images/ad_fluffbuddy.webp", "app_fluffbuddy", "app_fluffbuddy_blurb", &Script::openFluffbuddy},
  }};
  for (size_t i = 0; i < apps.size(); ++i) {
    const AppCard& a = apps[i];
    // Tiles 460 wide at -500, 0 and 500, with 40 between them. A fourth entry would be centred at
    // 1000, outside the 1560 wide card.
    const float x = -500.f + 500.f * static_cast<float>(i);
    auto* tile = card(c, a.name, {x, 40}, {460, 560}, palette::kWhite);
    auto* art = makeNode(tile, "Art", {0, -120}, {420, 236});
    addImage(art, tex(app, a.art))->raycastTarget = false;
    text(tile, "Name", {0, 40}, {420, 70}, a.title, 48, palette::kNavy, true);
    text(tile, "Blurb", {0, 120}, {420, 90}, a.blurb, 32, kDeepBlue);
    auto* open = button(tile, "Open", {0, 220}, {300, 90}, palette::kBlue, "open", "images/icon_download.webp", 40);
    // Copied out of the entry because apps is local to this function; a listener holding a
    // reference to the entry would outlive it.
    auto fn = a.open;
    open->addListener([script, fn] { (script->*fn)(); });
  }
}

// The question stays in the window and its two answers go to RateWindow, which is given a
// follow-up panel for either answer. Those panels are children of the window, so they cannot show
// while the window is hidden.
void buildRateWindow(App& app, GameObject* canvas, Script* script) {
  GameObject* window = overlay(canvas, "RateWindow");
  auto* rate = window->addComponent<RateWindow>();
  auto* closer = window->addComponent<ClosePanelScript>();
  GameObject* c = card(window, "Card", {0, 0}, {1000, 620});
  closeCross(c)->addListener([closer] { closer->ClosePanel(); });
  text(c, "Question", {0, -170}, {820, 140}, "rate_question", 60, palette::kNavy, true);
  auto* like = button(c, "Like", {-230, 120}, {420, 180}, kGreen, "rate_like", "images/icon_like.webp", 44);
  auto* dislike = button(c, "Dislike", {230, 120}, {420, 180}, kRed, "rate_dislike", "images/icon_dislike.webp", 44);
  like->addListener([rate] { rate->YesButtonClick(); });
  dislike->addListener([rate] { rate->NoButtonClick(); });

  // Follow-up panels cover the prompt and close it with themselves.
  GameObject* yes = overlay(window, "RateYes", {0, 0, 0, 0});
  // The follow-up card has the question card's size and position, so it covers the question
  // completely. Its layer adds no shade, as the window behind it already dims the menu.
  GameObject* yesCard = card(yes, "Card", {0, 0}, {1000, 620}, palette::kCream);
  auto* star = makeNode(yesCard, "Star", {0, -150}, {150, 150});
  addImage(star, tex(app, "images/icon_star.webp"))->raycastTarget = false;
  text(yesCard, "Text", {0, 30}, {860, 160}, "rate_thanks", 52, palette::kNavy, true);
  auto* yesOk = button(yesCard, "Ok", {0, 210}, {360, 110}, palette::kBlue, "ok");
  // Both are hidden. If the follow-up were left active, the next opening of the window would show
  // it again instead of the question.
  yesOk->addListener([window, yes] {
    yes->setActive(false);
    window->setActive(false);
  });
  GameObject* no = overlay(window, "EmailNo", {0, 0, 0, 0});
  GameObject* noCard = card(no, "Card", {0, 0}, {1000, 620}, palette::kCream);
  text(noCard, "Text", {0, -120}, {860, 200}, "rate_sorry", 48, palette::kNavy, true);
  auto* write = button(noCard, "Write", {-180, 190}, {460, 110}, palette::kBlue, "write_us", "images/icon_mail.webp", 40);
  // Writing leaves the panel open; it is the Later button that closes it along with the window.
  write->addListener([script] { script->SendEmail(); });
  auto* noClose = button(noCard, "Later", {240, 190}, {300, 110}, kMuted, "later");
  noClose->addListener([window, no] {
    no->setActive(false);
    window->setActive(false);
  });
  rate->ratePanelYes = yes;
  rate->emailPanelNo = no;
}

// A held button whose caption is its own text (no "Hold" under it): a tap shows the hint.
engine::UiHoldButton* heldButton(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, engine::Color color,
                                 const std::string& key, const std::string& icon, int fontSize) {
  App& app = parent->app();
  auto* b = makeHoldButton(parent, name, pos, size, color, key.empty() ? std::string() : app.i18n().translate(key),
                           icon.empty() ? nullptr : tex(app, icon), fontSize);
  // Without a key there is no LocalizedText, so a caption written by other code would not be tied
  // to a translation.
  if (!key.empty())
    if (GameObject* t = b->gameObject().find("Text")) t->addComponent<engine::LocalizedText>()->key = key;
  b->setTextKeys("", "hold_hint");
  return b;
}

// Sound, music, language and personalised ads: the owner's own settings, on top of the area.
void buildOwnerSettings(App& app, GameObject* c, Script* script) {
  // Rows are 105 apart and at most 90 high, which leaves 15 between them. The buttons of
  // buildSettingsArea start below, at y 20, so a new row here means moving those as well.
  constexpr float kSoundY = -345, kLanguageY = -240, kConsentY = -135;
  script->soundEffectsToggle = captionedToggle(c, "SoundEffects", {-300, kSoundY}, {560, 90}, "sound_effects",
                                               palette::kBlue, palette::kNavy);
  script->soundEffectsToggle->onValueChanged.addListener([script](bool on) { script->SetSoundEffects(on); });
  auto* musicCaption = text(c, "MusicCaption", {110, kSoundY}, {200, 70}, "music", 40, palette::kNavy, true);
  // The caption ends at x 210 and the slider starts at 230, so right alignment keeps the word next
  // to its control.
  musicCaption->align = engine::UiLabel::Align::Right;
  auto* music = makeNode(c, "Music", {400, kSoundY}, {340, 60})->addComponent<engine::UiSlider>();
  if (music->fill()) music->fill()->color = palette::kYellow;
  if (music->handle())
    if (auto* h = music->handle()->getComponent<engine::UiImage>()) h->color = palette::kBlue;
  // Unlike the duration slider, this one passes its value straight on. No starting value is set
  // here; the controller gets the slider below.
  music->onValueChanged.addListener([script](float v) { script->SetMusicVolume(v); });
  script->musicSlider = music;

  auto* languageCaption = text(c, "LanguageCaption", {-500, kLanguageY}, {260, 70}, "language", 40, palette::kNavy, true);
  languageCaption->align = engine::UiLabel::Align::Left;
  auto* group = makeNode(c, "Language", {130, kLanguageY}, {1000, 90})->addComponent<engine::UiToggleGroup>();
  // The fields are the node's name, the caption's key, the argument for SetLanguage, and the
  // horizontal centre and width in the group.
  struct Choice {
    const char* name;
    const char* key;
    const char* language;
    float x, w;
  };
  const std::array<Choice, 3> choices{{{"System", "language_system", "", -305, 370},
                                       {"English", "language_english", "English", 35, 290},
                                       {"Russian", "language_russian", "Russian", 350, 290}}};
  for (size_t i = 0; i < choices.size(); ++i) {
    const Choice& ch = choices[i];
    engine::UiToggle* t = captionedToggle(&group->gameObject(), ch.name, {ch.x, 0}, {ch.w, 80}, ch.key, palette::kBlue,
                                          palette::kNavy);
    t->setGroup(group);
    const std::string language = ch.language;
    // Only the language being switched on is applied. The toggle that goes off in the same change
    // would otherwise set the old language again.
    t->onValueChanged.addListener([script, language](bool on) {
      if (on) script->SetLanguage(language);
    });
    // The array order is System, English, Russian, and the controller has to read it with the same
    // indices.
    script->languageToggles[i] = t;
  }

  // Changing what the ad networks may do with the device's data is the owner's: held.
  auto* consent = makeHoldButton(c, "PersonalisedAds", {-310, kConsentY}, {640, 90}, palette::kSky,
                                 app.i18n().translate("consent_setting_yes"), tex(app, "images/icon_privacy.webp"), 34);
  consent->setTextKeys("", "hold_hint");
  // No LocalizedText is attached, as one fixed key cannot serve a caption that changes between yes
  // and no. The yes text passed above is just what stands there until the controller writes the
  // real state.
  if (GameObject* t = consent->gameObject().find("Text")) {
    script->consentSetting = t->getComponent<engine::UiLabel>();  // the controller writes yes or no
    script->consentSetting->color = palette::kNavy;
  }
  consent->addListener([script] { script->TogglePersonalisedAds(); });
  // Beside the button, so the hint a tap shows under it covers nothing.
  text(c, "PersonalisedAdsHint", {335, kConsentY}, {590, 90}, "consent_setting_hint", 28, kDeepBlue)->align =
      engine::UiLabel::Align::Left;
}

// Emptying the package cache asks first; deleting is held, keeping them is a tap.
void buildClearCachePrompt(GameObject* area, Script* script) {
  // The prompt is a child of the settings area, so closing the area hides it too. Delete and Keep
  // both close it, and only Delete calls the controller.
  GameObject* prompt = overlay(area, "ClearCachePrompt");
  GameObject* c = card(prompt, "Card", {0, 0}, {1100, 560});
  text(c, "Question", {0, -170}, {960, 90}, "clear_cache_question", 52, palette::kNavy, true);
  script->clearCacheQuestion = addLabel(makeNode(c, "Detail", {0, -60}, {960, 100}), "", 38, kDeepBlue);  // written when asked
  script->clearCacheQuestion->wrap = true;
  auto* remove = heldButton(c, "Delete", {-250, 120}, {460, 120}, kRed, "clear_cache_delete", "images/icon_close.webp", 38);
  // The question is put away first, so it is already closed when the clearing starts.
  remove->addListener([script, prompt] {
    prompt->setActive(false);
    script->ClearPackageCache();
  });
  auto* keep = button(c, "Keep", {250, 120}, {400, 120}, palette::kBlue, "clear_cache_keep", {}, 40);
  keep->addListener([prompt] { prompt->setActive(false); });
  script->clearCachePrompt = prompt;
}

// The caller has already made area as a hidden, shaded layer; this fills it. rateWindow must exist
// by now, because the Rate button opens it directly.
void buildSettingsArea(App& app, GameObject* area, Script* script, GameObject* rateWindow) {
  script->settingsArea = area;
  GameObject* c = card(area, "Card", {0, 0}, {1300, 1040});
  text(c, "Title", {0, -455}, {900, 90}, "settings", 64, palette::kNavy, true);
  closeCross(c)->addListener([area] { area->setActive(false); });
  buildOwnerSettings(app, c, script);

  // Two columns 560 wide at -300 and 300 leave 40 between them. Rows of 100 at a pitch of 115
  // leave 15, and the last row, 120 further down, holds the wide reset button alone.
  const float colX[2] = {-300, 300};
  const float rowY[4] = {20, 135, 250, 370};
  const Vec2 size{560, 100};
  constexpr int kFont = 36;
  auto* mail = button(c, "Email", {colX[0], rowY[0]}, size, palette::kBlue, "write_us", "images/icon_mail.webp", kFont);
  mail->addListener([script] { script->SendEmail(); });
  auto* privacy = button(c, "Privacy", {colX[1], rowY[0]}, size, palette::kBlue, "privacy", "images/icon_privacy.webp", kFont);
  privacy->addListener([script] { script->OpenPrivacyPolicy(); });
  auto* share = button(c, "Share", {colX[0], rowY[1]}, size, palette::kBlue, "share", "images/icon_share.webp", kFont);
  share->addListener([script] { script->ShareAppClick(); });
  auto* rate = button(c, "Rate", {colX[1], rowY[1]}, size, palette::kBlue, "rate_us", "images/icon_star.webp", kFont);
  rate->addListener([rateWindow] { rateWindow->setActive(true); });
  auto* promo = button(c, "MoreApps", {colX[0], rowY[2]}, size, palette::kBlue, "more_apps_short", "images/icon_download.webp", kFont);
  promo->addListener([script] { script->OpenCrossPromoPanel(); });

  // The cache caption is written by the cache-size display; until then it shows its name.
  auto* cache = makeButton(c, "ClearCache", {colX[1], rowY[2]}, size, palette::kBlue,
                           app.i18n().translate("Clear Cache"), tex(app, "images/icon_close.webp"), kFont);
  // No LocalizedText is attached, because the controller's ClearCacheText is overwritten with the
  // cache size and a fixed key would compete with it.
  if (GameObject* t = cache->gameObject().find("Text")) script->ClearCacheText = t->getComponent<engine::UiLabel>();

  // Wiping every preference is held for a second so a stray paw cannot do it.
  auto* reset = makeHoldButton(c, "Clear", {0, rowY[3]}, {880, 100}, kRed, app.i18n().translate("reset_progress"),
                               tex(app, "images/icon_close.webp"), 38);
  if (GameObject* t = reset->gameObject().find("Text")) t->addComponent<engine::LocalizedText>()->key = "reset_progress";
  reset->setTextKeys("", "hold_hint");  // the line under it already explains it
  // The area is closed after the reset, so the owner returns to the menu and not to a card of
  // switches showing the old choices.
  reset->addListener([script, area] {
    script->Clear();
    area->setActive(false);
  });
  // The hint takes the explanation's place while it shows.
  reset->hintCovers.push_back(&text(c, "ClearHint", {0, rowY[3] + 85}, {1000, 44}, "reset_hint", 30, kDeepBlue)->gameObject());
  // Built last on the area, so the prompt is drawn over the settings card and takes the taps meant
  // for it.
  buildClearCachePrompt(area, script);
}

// The first-run question on personalised ads, over everything else until it is answered.
// Both answers are held, so only the owner gives one.
void buildConsentPrompt(engine::Scene& scene, Script* script) {
  // Number 60 puts this canvas above the first-run canvas at 50, so the question is answered
  // before the slides or pages can be reached.
  GameObject* canvasObj = makeCanvas(scene, "ConsentCanvas", 60);
  GameObject* prompt = overlay(canvasObj, "ConsentPrompt", palette::kNavy);
  auto* consent = prompt->addComponent<ConsentPrompt>();
  // The prompt reports back through this callback and knows nothing of the controller. It is set
  // while the prompt is still hidden, so it is in place before an answer can be given.
  consent->onAnswered = [script] { script->consentAnswered(); };
  GameObject* c = card(prompt, "Card", {0, 0}, {1500, 820});
  text(c, "Title", {0, -310}, {1300, 100}, "consent_title", 64, palette::kNavy, true);
  text(c, "Text", {0, -120}, {1300, 240}, "consent_text", 42, kDeepBlue);
  // The two answers have the same size and mirror each other at -340 and 340, with a gap of 40
  // between them.
  auto* yes = heldButton(c, "Yes", {-340, 130}, {640, 130}, kGreen, "consent_yes", "images/icon_like.webp", 42);
  yes->addListener([consent] { consent->answer(true); });
  auto* no = heldButton(c, "No", {340, 130}, {640, 130}, palette::kBlue, "consent_no", "images/icon_dislike.webp", 42);
  no->addListener([consent] { consent->answer(false); });
  text(c, "Hint", {0, 300}, {1300, 80}, "consent_hold", 34, kDeepBlue);
  // The prompt is still hidden here; the controller gets it to show when the question is due.
  script->consentPrompt = prompt;
}

// The shop is a full view with the menu picture as its own background, not a shade over the menu.
// It starts hidden, and the controller opens and closes it.
void buildShopView(App& app, GameObject* canvas, Script* script) {
  GameObject* shop = makeNode(canvas, "ShopView", {0, 0}, {kW, kH});
  addImage(shop, tex(app, "images/bg_menu.webp"));
  shop->setActive(false);
  script->ShopView = shop;
  GameObject* c = card(shop, "Card", {0, 30}, {1300, 860}, kCardBlue);
  text(c, "Title", {0, -340}, {900, 110}, "shop", 76, palette::kYellow, true);
  iconButton(c, "Close", {580, -360}, 110, kRed, "images/icon_close.webp")->addListener([script] {
    script->closeShopView();
  });
  auto* balance = card(c, "Balance", {0, -200}, {480, 120}, palette::kNavy);
  auto* icon = makeNode(balance, "Icon", {-160, 0}, {90, 90});
  addImage(icon, tex(app, "images/icon_coin.webp"))->raycastTarget = false;
  // A second balance label beside the one in the top bar. The two are separate, so a change of the
  // balance has to be written to both.
  script->allCoinsDynamicapnel = addLabel(makeNode(balance, "Value", {50, 0}, {300, 120}), "0", 68, palette::kYellow, true);
  text(c, "Hint", {0, -90}, {1100, 80}, "shop_hint", 40, palette::kCream);
  // A small pile of coins fills the space above the offer.
  auto* coins = makeNode(c, "Coins", {0, 100}, {640, 260});
  // The large coin comes last and is drawn over the small ones: it spans -110 to 110, and the
  // right-hand one starts at 85, so they overlap by 25.
  for (const auto& [at, size] : {std::pair{Vec2{-160, 40}, 150.0f}, std::pair{Vec2{160, 40}, 150.0f},
                                 std::pair{Vec2{0, 0}, 220.0f}}) {
    auto* coin = makeNode(coins, "Coin", at, {size, size});
    addImage(coin, tex(app, "images/icon_coin.webp"))->raycastTarget = false;
  }
  // Added after the coins, so where the two areas overlap the offer lies on top.
  auto* offer = makeNode(c, "Offer", {0, 170}, {1100, 420});
  buildShopOffer(app, *offer, *script);
}

// Four slides share one card, with the Next and Skip buttons on the card itself, so the buttons
// stay while the slides change beneath them.
void buildSlides(App& app, GameObject* firstRun) {
  auto* controller = firstRun->addComponent<OnBoardController>();
  GameObject* c = card(firstRun, "Card", {0, 0}, {1500, 960}, palette::kCream);
  // Each slide's picture shows what its text says.
  const char* arts[] = {"images/onboard_1.webp", "images/onboard_2.svg", "images/onboard_coins.svg",
                        "images/onboard_competition.svg"};
  for (int i = 0; i < 4; ++i) {
    GameObject* slide = makeNode(c, "Slide" + std::to_string(i + 1), {0, -40}, {1400, 860});
    auto* art = makeNode(slide, "Art", {0, -120}, {900, 600});
    auto* image = addImage(art, tex(app, arts[i]));
    image->raycastTarget = false;
    // Gives each image the picture that follows it. The last slide has none, and the bound keeps
    // arts[4] from being read.
    if (i + 1 < 4) image->next = tex(app, arts[i + 1]);  // the later slides' art ships as SVG
    text(slide, "Title", {0, 230}, {1300, 90}, "onboard_title_" + std::to_string(i + 1), 60, palette::kNavy, true);
    text(slide, "Text", {0, 320}, {1300, 90}, "onboard_text_" + std::to_string(i + 1), 38, kDeepBlue);
    // The slides start hidden, the first included, so showing one is left to the controller. They
    // are pushed in reading order, which is the order in slidesList.
    slide->setActive(false);
    controller->slidesList.push_back(slide);
  }
  // Created after the slides, so it is drawn above them: a slide reaches down to y 390 and this
  // button begins at 345.
  auto* next = button(c, "Next", {520, 400}, {360, 110}, palette::kBlue, "next", "images/icon_play.webp", 48);
  next->addListener([controller] { controller->NextSlideClick(); });
  auto* skip = button(c, "Skip", {-520, 400}, {340, 90}, kMuted, "skip", {}, 36);
  skip->addListener([controller] { controller->CloseOnBoardClick(); });
}

// Eight pages in a fixed order. The controller finds pages, toggles and buttons by position in its
// lists, so the blocks below must run in page order.
void buildQuestions(App& app, GameObject* firstRun) {
  auto* controller = firstRun->addComponent<FirstQuestionsController>();
  // Makes the page, registers it and returns its card. index only names the node; the place in
  // controller->pages comes from the order of the calls, so page(n) must be the call number n,
  // counted from 0.
  auto page = [&](int index) {
    GameObject* p = makeNode(firstRun, "Page" + std::to_string(index), {0, 0}, {kW, kH});
    addImage(p, tex(app, "images/bg_menu.webp"));
    controller->pages.push_back(p);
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
    // This button is not put in controller->buttons, so that list starts with page 1 and page p's
    // button is at p - 1.
    button(c, "Next", {0, 340}, {420, 120}, palette::kBlue, "start", "images/icon_play.webp", 50)
        ->addListener([controller] { controller->openNext(1); });
  }
  {
    GameObject* c = page(1);
    auto* art = makeNode(c, "Art", {0, -150}, {780, 520});
    auto* image = addImage(art, tex(app, "images/onboard_2.svg"));
    image->raycastTarget = false;
    image->next = tex(app, "images/onboard_4.svg");  // the last page's, while the questions are answered
    text(c, "Title", {0, 190}, {1300, 120}, "questions_intro", 50, palette::kNavy, true);
    auto* next = button(c, "Next", {0, 340}, {420, 120}, palette::kBlue, "next", "images/icon_play.webp", 50);
    next->addListener([controller] { controller->openNext(2); });
    controller->buttons.push_back(next);
  }
  // Question pages start at 2, so page p uses lists[p - 2] and answers[p - 2]. Adding a question
  // means extending both arrays, the loop's bound and the number of the closing page.
  std::vector<engine::UiToggle*>* lists[] = {&controller->secondPageToggls, &controller->thirdPageToggls,
                                              &controller->fourthPageToggls, &controller->fifthPageToggls,
                                              &controller->sixthPageToggls};
  const int answers[] = {3, 4, 3, 3, 3};
  for (int p = 2; p <= 6; ++p) {
    GameObject* c = page(p);
    const std::string q = "question_" + std::to_string(p);
    text(c, "Question", {0, -340}, {1300, 110}, q, 60, palette::kNavy, true);
    const int n = answers[p - 2];
    for (int a = 0; a < n; ++a) {
      // Rows are 130 apart. With four answers the last is centred at 210 and ends at 260, which
      // leaves 40 above the Next button; a fifth would lie under it.
      auto* row = makeNode(c, "Answer" + std::to_string(a + 1), {-20, -180.f + 130.f * static_cast<float>(a)}, {900, 100});
      addPanel(row, palette::kWhite, 30)->raycastTarget = false;
      auto* toggle = row->addComponent<engine::UiToggle>();
      // Numbers in the keys start at 1: the fourth answer on page 3 is "question_3_4".
      const std::string key = q + "_" + std::to_string(a + 1);
      toggle->setCaption(app.i18n().translate(key));
      if (toggle->label()) {
        toggle->label()->gameObject().addComponent<engine::LocalizedText>()->key = key;
        toggle->label()->color = palette::kNavy;
        toggle->label()->fontSize = 44;
      }
      if (GameObject* box = row->find("Box"))
        if (auto* img = box->getComponent<engine::UiImage>()) img->color = palette::kSky;
      // The listener ignores the new state and names just the page, so it runs for switching on
      // and off alike. The toggles are not put in a group here, so the controller has to look at
      // the page's whole list.
      toggle->onValueChanged.addListener([controller, p](bool) { controller->toggleChanged(p); });
      lists[p - 2]->push_back(toggle);
    }
    auto* next = button(c, "Next", {0, 360}, {420, 120}, palette::kBlue, "next", "images/icon_play.webp", 50);
    // Starts disabled, so the question cannot be passed unanswered; the controller reaches the
    // button through its list to enable it.
    next->interactable = false;
    // p is copied, so each button keeps its own page number. Page 6 leads to 7, the closing page.
    next->addListener([controller, p] { controller->openNext(p + 1); });
    controller->buttons.push_back(next);
  }
  {
    GameObject* c = page(7);
    // The same picture that page 1 set as its next one, so it is known well before this page
    // opens.
    auto* art = makeNode(c, "Art", {0, -150}, {780, 520});
    addImage(art, tex(app, "images/onboard_4.svg"))->raycastTarget = false;
    text(c, "Title", {0, 190}, {1300, 90}, "questions_done", 56, palette::kNavy, true);
    button(c, "Review", {-260, 340}, {460, 120}, palette::kYellow, "rate_us", "images/icon_star.webp", 46, palette::kNavy)
        ->addListener([controller] { controller->RequestStoreReview(); });
    button(c, "Finish", {260, 340}, {460, 120}, kGreen, "lets_play", "images/icon_play.webp", 46)
        ->addListener([controller] { controller->CloseFirstCanvas(); });
  }
  // Only the welcome page shows at first; later pages are laid over it in order.
  for (size_t i = 1; i < controller->pages.size(); ++i) controller->pages[i]->setActive(false);
}

}  // namespace

// Assembles the scene in dependency order: controller, canvas, main view, overlays, first-run
// pages, then the prompts on canvases of their own. Moving a call is only possible if what it
// reads, from script or by name from the canvas, has been built by then.
void buildMenuScene(App& app, engine::Scene& scene) {
  services::storeReview(app);  // the desktop review service unless one is installed
  GameInfoTransfer& info = ensureGameInfo(app, scene);

  // The controller is completed before it wakes: its creation step reads its references.
  GameObject* controllerObj = scene.createObject("MenuController");
  controllerObj->setActive(false);
  auto* script = controllerObj->addComponent<Script>();
  script->gameInfoTransferScript = &info;
  script->localization = &app.i18n();

  GameObject* canvas = makeCanvas(scene, "Canvas", 0);
  // Added to the canvas first, so everything else is drawn over it.
  auto* bg = makeNode(canvas, "Background", {0, 0}, {kW, kH});
  addImage(bg, tex(app, "images/bg_menu.webp"));

  // The names Top and Main matter: other menu code finds these two layers on the canvas by name.
  // Top is also stored twice in the controller, as topCanvas and as canvasToOff2.
  GameObject* top = makeNode(canvas, "Top", {0, 0}, {kW, kH});
  GameObject* main = makeNode(canvas, "Main", {0, 0}, {kW, kH});
  script->topCanvas = top;
  script->canvasToOff = main;
  script->canvasToOff2 = top;

  buildTabs(main, script);
  GameObject* freeGames = makeNode(main, "FreeGames", {0, 0}, {kW, kH});
  script->freeGamesCanvas = freeGames;
  buildTiles(app, freeGames, script);

  // The before-round settings open from the quick-play button.
  auto* quick = button(freeGames, "QuickPlay", {-270, 465}, {640, 120}, palette::kYellow, "quick_play",
                       "images/icon_quickplay.webp", 48, palette::kNavy);
  quick->addListener([script] { script->ShowSettingsBeforeRound(true); });

  GameObject* competition = card(freeGames, "Competition", {660, 40}, {520, 640}, kCardBlue);
  // The card carries its own CompetitionSettings, filled before the entry step receives the card,
  // so that step can read complete assets.
  auto* comp = competition->addComponent<CompetitionSettings>();
  comp->background = tex(app, std::string(kCompetitionGame.background));
  comp->hero = tex(app, std::string(kCompetitionGame.hero));
  comp->gameSound = app.assets().sound(std::string(kCompetitionGame.sound));
  buildCompetitionEntry(app, *competition, *script);

  // The sibling-app banner; the controller places it in its slot at start.
  GameObject* promoSlot = makeNode(freeGames, "PromoSlot", {810, 275}, {520, 120});
  // Relative to the slot at (810, 275) this is (660, 465) on the menu: under the competition card
  // and level with the quick-play button.
  auto* meowlingo = button(promoSlot, "Meowlingo", {-150, 190}, {520, 120}, palette::kBlue, "try_meowlingo",
                           "images/ad_meowlingo_icon.webp", 40);
  // The art here is wider than a usual button icon, so the picture is enlarged to 130 by 84 and
  // moved left; preserveAspect keeps it from being stretched to that box.
  if (GameObject* icon = meowlingo->gameObject().find("Icon")) {
    icon->transform().size = {130, 84};
    icon->transform().localPosition.x = -185;
    icon->getComponent<engine::UiImage>()->preserveAspect = true;
  }
  if (GameObject* caption = meowlingo->gameObject().find("Text")) {
    // From the wider art's right edge (-120) plus the gap to the button's inner edge.
    caption->transform().localPosition.x = 66;
    // Centred at 66, a width of 348 runs from -108 to 240: 12 after the picture and 20 before the
    // button's edge at 260.
    caption->transform().size.x = 348;
  }
  meowlingo->addListener([script] { script->openMeowlingo(); });
  script->meowlingoButton = &meowlingo->gameObject();

  GameObject* weekly = makeNode(main, "WeeklyGames", {0, 60}, {kW, 900});
  // In Main's coordinates the list's top is 60 + 75 - 385 = -250, which is 20 below the tabs'
  // lower edge at -270.
  makeNode(weekly, "List", {0, 75}, {1800, 770});  // below the tabs, so it never covers them
  // Hidden to match the tabs, which are built with the built-in games pressed.
  weekly->setActive(false);
  script->weeklyGamesCanvas = weekly;
  buildWeeklyGamesList(app, *weekly, *script);

  buildSettingsPanel(app, canvas, script);
  // The layer is created early but filled after the rate window, which its Rate button needs. The
  // top bar comes later still, since its Settings button opens this layer.
  GameObject* settingsArea = overlay(canvas, "SettingsArea");
  buildCrossPromo(app, canvas, script);
  buildRateWindow(app, canvas, script);
  // The rate window is found by the name buildRateWindow gave it, so that call must come first and
  // the name must stay the same.
  buildSettingsArea(app, settingsArea, script, canvas->find("RateWindow"));
  buildTopBar(app, top, script, settingsArea);
  buildShopView(app, canvas, script);
  CatsScreen::build(app, *canvas, *main);
  buildVarietyTile(app, *main);
  // Settings, promo and rating sit above the shop view in draw order.
  settingsArea->setSiblingIndex(static_cast<int>(canvas->children().size()) - 1);
  canvas->find("CrossPromoPanel")->setSiblingIndex(static_cast<int>(canvas->children().size()) - 1);
  // The last of three moves to the end, so the final order is settings, promotion, rating. The
  // other two can be opened from the settings and must appear above them.
  canvas->find("RateWindow")->setSiblingIndex(static_cast<int>(canvas->children().size()) - 1);

  GameObject* shopOpener = scene.createObject("ShopOpener");
  // Reads the shop view back from the controller, so buildShopView must have run. The opener is an
  // object outside the canvas and stays active while the shop is hidden.
  shopOpener->addComponent<ShopViewControler>()->ShopView = script->ShopView;

  // First run: the slide show or the question pages, as the "onboarding" setting says.
  GameObject* firstRunCanvas = makeCanvas(scene, "FirstRunCanvas", 50);
  GameObject* firstRun = makeNode(firstRunCanvas, "FirstRun", {0, 0}, {kW, kH});
  addImage(firstRun, nullptr, palette::kNavy);
  // Left hidden whichever content is built; the controller gets it as onboarding and decides
  // whether to show it.
  firstRun->setActive(false);
  // One of the two versions is built per run. A missing setting means slides, and an unknown value
  // also falls back to slides but leaves a warning in the log.
  const std::string mode = app.settings().text("onboarding", "slides");
  if (mode == "questions") {
    buildQuestions(app, firstRun);
  } else {
    if (mode != "slides") app.log().warning("Unknown onboarding setting \"" + mode + "\": showing the slides");
    buildSlides(app, firstRun);
  }
  script->onboarding = firstRun;
  buildQuitPrompt(app, scene);
  buildStorageNotice(app, scene);
  buildConsentPrompt(scene, script);

  // Activated after the last builder has stored its references, because the controller reads them
  // as it wakes. Anything new that it needs must be set before this line.
  controllerObj->setActive(true);
}

}  // namespace scenes
