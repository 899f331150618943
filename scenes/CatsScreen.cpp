/*
 * Builds the cats panel, its removal prompt and the menu control that opens it, and wires them
 * together. The order matters: the stats view and all the controls come first, because CatsPanel
 * takes references to them when it is made, and the listeners follow, because they call CatsPanel.
 * Sibling order and covers are set once the panels exist. The actions themselves are in CatsPanel;
 * the listeners here just forward to it.
 */
#include "scenes/CatsScreen.h"

#include <string>

#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Localization.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"
#include "menu/CatsPanel.h"
#include "menu/OverlayCover.h"
#include "scenes/StatsView.h"
#include "scenes/UiBuild.h"

namespace scenes {

namespace {

using engine::App;
using engine::GameObject;
using engine::Vec2;

constexpr engine::Color kDeepBlue{24, 58, 150, 255};

// The button's caption follows the language.
template <class B>
B* keyed(B* button, const std::string& key) {
  // A button without a "Text" child is left as it is, and the button is returned either way so
  // that calls can be nested.
  if (GameObject* t = button->gameObject().find("Text")) t->addComponent<engine::LocalizedText>()->key = key;
  return button;
}

// The caption is translated once for the first display, and the same key is then attached so that
// it can follow a language change.
engine::UiButton* captioned(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, engine::Color color,
                            const std::string& key, const std::string& icon, int fontSize) {
  App& app = parent->app();
  return keyed(makeButton(parent, name, pos, size, color, app.i18n().translate(key), app.assets().texture(icon), fontSize), key);
}

// A control only the owner may press: it acts on a one-second still hold.
engine::UiHoldButton* held(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, engine::Color color,
                           const std::string& key, const std::string& icon, int fontSize) {
  App& app = parent->app();
  return keyed(makeHoldButton(parent, name, pos, size, color, app.i18n().translate(key), app.assets().texture(icon), fontSize),
               key);
}

// Makes a toggle in this screen's colours. The label and the box are styled only if the toggle has
// them.
engine::UiToggle* choice(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& caption) {
  auto* toggle = makeNode(parent, name, pos, size)->addComponent<engine::UiToggle>();
  toggle->setCaption(caption);
  if (toggle->label()) {
    toggle->label()->color = palette::kNavy;
    toggle->label()->bold = true;
  }
  if (GameObject* box = toggle->gameObject().find("Box"))
    if (auto* img = box->getComponent<engine::UiImage>()) img->color = palette::kBlue;
  return toggle;
}

}  // namespace

CatsScreen& CatsScreen::build(App& app, GameObject& canvas, GameObject& entryParent) {
  // Built first because CatsPanel needs both its object and its screen.
  StatsView& stats = StatsView::build(app, canvas);
  GameObject& statsPanel = stats.gameObject();

  GameObject* panel = makeOverlayCard(&canvas, "CatsPanel", {1500, 880});
  GameObject* card = panel->find("Card");
  // Positions are offsets from the card's centre with y growing downward, so -370 is near the top
  // of the 880-high card.
  makeLocalizedLabel(card, "Title", {0, -370}, {900, 100}, "cats", 64, palette::kNavy, true);

  makeLocalizedLabel(card, "CurrentCaption", {-370, -280}, {600, 60}, "cat_current", 40, kDeepBlue, true);
  auto* catGroup = makeNode(card, "List", {-370, 0}, {600, 500})->addComponent<engine::UiToggleGroup>();
  // The index of a toggle here is the row number later passed to chooseRow, so the order of
  // creation must match the rows.
  const auto catToggles = makeEach<CatsPanel::kRows>([&](int i) {
    // Row 0 sits at -205 and each next one 64 lower, so row 3 is at -13; the rows are 62 high,
    // which leaves a gap of 2. The caption starts empty, since a row has no cat of its own at
    // build time.
    engine::UiToggle* t =
        choice(&catGroup->gameObject(), "Cat" + std::to_string(i), {0, -205.f + 64.f * static_cast<float>(i)}, {600, 62}, "");
    t->setGroup(catGroup);
    return std::ref(*t);
  });
  GameObject* field = makeNode(card, "NameInput", {-540, 320}, {340, 90});
  addPanel(field, palette::kWhite, 24);
  auto* nameInput = field->addComponent<engine::UiInputField>();
  nameInput->characterLimit = 24;
  nameInput->setPlaceholder(app.i18n().translate("cat_name_placeholder"));
  engine::UiButton* add = keyed(
      makeButton(card, "Add", {-200, 320}, {300, 90}, palette::kBlue, app.i18n().translate("cat_add"), nullptr, 34), "cat_add");

  makeLocalizedLabel(card, "SessionCaption", {380, -280}, {620, 60}, "session_length", 40, kDeepBlue, true);
  auto* sessionGroup = makeNode(card, "Session", {380, -160}, {620, 180})->addComponent<engine::UiToggleGroup>();
  // The keys must stand in the order of kSessionMinutes, because setSession receives only the
  // index. The array takes its size from there, so surplus keys would not compile, while a missing
  // one would leave a null pointer.
  const char* sessionKeys[CatsPanel::kSessionMinutes.size()] = {"session_off", "session_5", "session_10", "session_15"};
  const auto sessionToggles = makeEach<CatsPanel::kSessionMinutes.size()>([&](int i) {
    // Lays the choices out two to a row: index 1 lands at (150, -40), index 2 at (-150, 40) and
    // index 3 at (150, 40).
    const Vec2 at{-150.f + 300.f * static_cast<float>(i % 2), -40.f + 80.f * static_cast<float>(i / 2)};
    engine::UiToggle* t = choice(&sessionGroup->gameObject(), std::string("Session_") + sessionKeys[i], at, {260, 64},
                                 app.i18n().translate(sessionKeys[i]));
    // The key keeps the caption translated after the build; the text passed to choice is only its
    // first value.
    t->label()->gameObject().addComponent<engine::LocalizedText>()->key = sessionKeys[i];
    t->setGroup(sessionGroup);
    return std::ref(*t);
  });
  engine::UiButton* openStats =
      captioned(card, "Stats", {380, -5}, {560, 100}, palette::kBlue, "stats", "images/icon_trophy.webp", 44);
  engine::UiButton* exportRounds =
      captioned(card, "Export", {380, 110}, {560, 90}, kDeepBlue, "export_csv", "images/icon_download.webp", 38);
  // Starts empty and is handed to CatsPanel. Wrapping lets a long message use more than one line.
  engine::UiLabel* exportStatus = makeLabel(card, "ExportStatus", {380, 200}, {680, 70}, "", 26, kDeepBlue);
  exportStatus->wrap = true;

  // Renaming and removing the cat playing now are the owner's: held.
  engine::UiHoldButton* rename =
      held(card, "Rename", {170, 320}, {400, 90}, palette::kBlue, "cat_rename", "images/icon_tick.webp", 34);
  // Opens the question and removes nothing by itself; the two held buttons on the prompt do that.
  engine::UiHoldButton* remove =
      held(card, "Remove", {550, 320}, {320, 90}, palette::kRed, "cat_remove", "images/icon_close.webp", 34);

  // What becomes of a removed cat's rounds is asked each time.
  GameObject* removePanel = makeOverlayCard(&canvas, "CatRemovePanel", {1200, 620});
  GameObject* removeCard = removePanel->find("Card");
  // Left blank because the cat it asks about is not known until the prompt is used; CatsPanel gets
  // the label.
  engine::UiLabel* removeTitle = makeLabel(removeCard, "Title", {0, -200}, {1000, 90}, "", 52, palette::kNavy, true);
  makeLocalizedLabel(removeCard, "Note", {0, -80}, {1060, 110}, "cat_remove_note", 34, kDeepBlue);
  // This button and the next both remove the cat and differ only in the flag passed to
  // removeCurrent: true here, false for the one that deletes the rounds.
  engine::UiHoldButton* keepRounds =
      held(removeCard, "KeepRounds", {-280, 60}, {520, 120}, palette::kBlue, "cat_remove_keep", "images/icon_trophy.webp", 34);
  engine::UiHoldButton* deleteRounds =
      held(removeCard, "DeleteRounds", {280, 60}, {520, 120}, palette::kRed, "cat_remove_all", "images/icon_close.webp", 34);
  // An ordinary tap is enough, as cancelling just hides the prompt. The pointer is captured by
  // value because the local variable is gone when the tap comes.
  captioned(removeCard, "Cancel", {0, 235}, {360, 90}, kDeepBlue, "cancel", "images/icon_home.webp", 36)
      ->addListener([removePanel] { removePanel->setActive(false); });

  // The panel takes its controls when it is made, so the controls are bound to it after.
  CatsPanel& cats = *panel->addComponent<CatsPanel>(CatsPanel::Parts{catToggles, *nameInput, *add, sessionToggles, statsPanel,
                                                                     stats.screen(), *exportStatus, *remove, *removePanel,
                                                                     *removeTitle});
  for (int i = 0; i < CatsPanel::kRows; ++i)
    catToggles[static_cast<size_t>(i)].get().onValueChanged.addListener([&cats, i](bool on) {
      // The listener also runs when a toggle goes off, so only the one turned on may choose the
      // row; otherwise the row being left would be chosen as well.
      if (on) cats.chooseRow(i);
    });
  for (int i = 0; i < static_cast<int>(sessionToggles.size()); ++i)
    sessionToggles[static_cast<size_t>(i)].get().onValueChanged.addListener([&cats, i](bool on) {
      // The same filter as for the rows: only the length turned on is set.
      if (on) cats.setSession(i);
    });
  // cats is itself a reference, so these captures refer to the component and not to a local of
  // build; they stay valid after it returns, for as long as the panel lives.
  add->addListener([&cats] { cats.addCat(); });
  openStats->addListener([&cats] { cats.openStats(); });
  exportRounds->addListener([&cats] { cats.exportRounds(); });
  rename->addListener([&cats] { cats.renameCurrent(); });
  remove->addListener([&cats] { cats.askRemoveCurrent(); });
  keepRounds->addListener([&cats] { cats.removeCurrent(true); });
  deleteRounds->addListener([&cats] { cats.removeCurrent(false); });

  // Opened from the cats panel, the stats screen lies over it. What the panels cover is not drawn.
  statsPanel.setSiblingIndex(static_cast<int>(canvas.children().size()) - 1);
  // Moved to the end after the stats panel, which gives the order cats, stats, prompt from back to
  // front. Without the two moves the stats panel would lie under the cats panel, since it was
  // built earlier.
  removePanel->setSiblingIndex(static_cast<int>(canvas.children().size()) - 1);
  panel->addComponent<OverlayCover>(OverlayCover::Covers{canvas.find("Main"), canvas.find("Top")});
  // The stats screen also covers the cats panel, which stays open beneath it.
  statsPanel.addComponent<OverlayCover>(OverlayCover::Covers{panel, canvas.find("Main"), canvas.find("Top")});
  // The cats panel is not in this list, so it remains drawn behind the prompt.
  removePanel->addComponent<OverlayCover>(OverlayCover::Covers{canvas.find("Main"), canvas.find("Top")});

  // The way in is the owner's: a one-second still hold.
  engine::UiHoldButton* open = makeHoldButton(&entryParent, "Cats", {660, -325}, {520, 90}, kDeepBlue,
                                              app.i18n().translate("cats"), app.assets().texture("images/app_icon.webp"), 44);
  // Set apart from the caption, whose key is attached by the next call.
  open->setTextKeys("", "hold_hint");
  keyed(open, "cats");
  // Only activates the panel; everything in it was built and wired beforehand.
  open->addListener([panel] { panel->setActive(true); });

  // Placed on the panel's object, so the references it hands out are reached through the same
  // object that holds CatsPanel.
  return *panel->addComponent<CatsScreen>(Parts{cats, stats, *removePanel});
}

}  // namespace scenes
