// The owner's cats panel and the stats screen of the menu.
#include <string>

#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Localization.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"
#include "menu/CatsPanel.h"
#include "menu/OverlayCover.h"
#include "menu/StatsScreen.h"
#include "scenes/MenuParts.h"
#include "scenes/UiBuild.h"

namespace scenes {

namespace {

using engine::App;
using engine::GameObject;
using engine::Vec2;

// The chart colours work in pairs: kAxis and kGrid share one navy, and kGrid's alpha of 40 keeps
// the grid lines fainter than the axes.
constexpr engine::Color kDeepBlue{24, 58, 150, 255};
constexpr engine::Color kRed{226, 88, 88, 255};
constexpr engine::Color kGreen{46, 170, 110, 255};
constexpr engine::Color kAxis{16, 32, 72, 255};
constexpr engine::Color kGrid{16, 32, 72, 40};

// Positions are offsets from the parent's centre with y growing downward. The text is set as
// given, with no LocalizedText, which suits text that another object writes later; for a fixed
// caption use localized.
engine::UiLabel* label(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& text,
                       int fontSize, engine::Color color = palette::kNavy, bool bold = false,
                       engine::UiLabel::Align align = engine::UiLabel::Align::Center) {
  auto* l = addLabel(makeNode(parent, name, pos, size), text, fontSize, color, bold);
  l->align = align;
  l->wrap = false;
  return l;
}

// Translates the key at once so the label starts with its text, then attaches LocalizedText to
// keep it in step with the language. Wrapping, which label turns off, is turned on again to make
// room for long translations.
engine::UiLabel* localized(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& key,
                           int fontSize, engine::Color color = palette::kNavy, bool bold = false) {
  engine::UiLabel* l = label(parent, name, pos, size, parent->app().i18n().translate(key), fontSize, color, bold);
  l->wrap = true;
  l->gameObject().addComponent<engine::LocalizedText>()->key = key;
  return l;
}

// Key and icon are both looked up without a check for empty, so pass real ones; the Add button,
// which has no icon, calls makeButton directly.
engine::UiButton* captioned(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, engine::Color color,
                            const std::string& key, const std::string& icon, int fontSize = 40) {
  App& app = parent->app();
  engine::UiButton* b = makeButton(parent, name, pos, size, color, app.i18n().translate(key), app.assets().texture(icon), fontSize);
  if (GameObject* t = b->gameObject().find("Text")) t->addComponent<engine::LocalizedText>()->key = key;
  return b;
}

// The label is styled after setCaption and skipped when there is none. The caption may be empty,
// as it is for the cat rows.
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

// Returns the full-screen panel, not the card, so callers show and hide the whole layer and fetch
// the card by its name. It starts hidden, which lets callers add components and set their
// references before it is first shown.
GameObject* overlayCard(GameObject* canvas, const std::string& name, Vec2 size) {
  GameObject* panel = makeNode(canvas, name, {0, 0}, {engine::kReferenceWidth, engine::kReferenceHeight});
  addImage(panel, nullptr, palette::kShade);
  panel->setActive(false);
  GameObject* card = makeNode(panel, "Card", {0, 0}, size);
  addPanel(card, palette::kCream, 48);
  // The cross sits 70 in from the top-right corner: on the 1500 by 880 cats card that is (680,
  // -370).
  engine::UiButton* close = makeButton(card, "Close", {size.x / 2 - 70, -size.y / 2 + 70}, {100, 100}, kRed, {},
                                       canvas->app().assets().texture("images/icon_close.webp"));
  close->addListener([panel] { panel->setActive(false); });
  return panel;
}

// Lays out the charts and hands StatsScreen pointers to what it must fill. Values here are "0" or
// empty, so no records show until StatsScreen writes them. The panel must come from overlayCard,
// because the content goes on its Card child.
StatsScreen* buildStats(App& app, GameObject* panel) {
  GameObject* card = panel->find("Card");
  auto* stats = panel->addComponent<StatsScreen>();
  stats->title = label(card, "Title", {0, -430}, {1400, 90}, app.i18n().translate("stats"), 60, palette::kNavy, true);

  // Catches per day: 30 bars over a plot with axes, value marks and dates.
  GameObject* days = makeNode(card, "DayChart", {-390, -40}, {1000, 620});
  addPanel(days, palette::kWhite, 30)->raycastTarget = false;
  localized(days, "Caption", {0, -270}, {960, 60}, "stats_per_day", 36, kDeepBlue, true);
  constexpr Vec2 kPlot{840, 400};
  constexpr float kPlotX = 40;
  GameObject* plot = makeNode(days, "Plot", {kPlotX, 0}, kPlot);
  stats->dayBars = plot->addComponent<engine::UiBars>();
  stats->dayBars->color = palette::kBlue;
  // With i = 1 the line is at y 200 - 200 = 0, the middle of the plot, and with i = 2 at -200, its
  // top. AxisX marks the bottom.
  for (int i = 1; i <= 2; ++i)
    addPanel(makeNode(days, "Grid" + std::to_string(i), {kPlotX, kPlot.y / 2 - kPlot.y * static_cast<float>(i) / 2},
                      {kPlot.x, 2}),
             kGrid, 0)
        ->raycastTarget = false;
  // The axes lie just outside the plot, clear of the bars: this one is centred on -382 and 4 wide,
  // so it touches the plot's left edge at -380.
  addPanel(makeNode(days, "AxisY", {kPlotX - kPlot.x / 2 - 2, 0}, {4, kPlot.y + 4}), kAxis, 0)->raycastTarget = false;
  addPanel(makeNode(days, "AxisX", {kPlotX, kPlot.y / 2 + 2}, {kPlot.x + 4, 4}), kAxis, 0)->raycastTarget = false;
  // Mark 0 is at the bottom, mark 1 in the middle and mark 2 at the top, so dayAxis has to be
  // written in that order.
  for (int i = 0; i < 3; ++i)
    stats->dayAxis[static_cast<size_t>(i)] =
        label(days, "Mark" + std::to_string(i), {kPlotX - kPlot.x / 2 - 50, kPlot.y / 2 - kPlot.y * static_cast<float>(i) / 2},
              {80, 40}, "0", 28, kAxis, false, engine::UiLabel::Align::Right);
  const float slot = kPlot.x / CatRecords::kDays;
  // Five entries are listed, so kDateMarks must stay in step: a smaller value does not compile,
  // and a larger one repeats day 0.
  const int dateDays[StatsScreen::kDateMarks] = {0, 7, 14, 21, CatRecords::kDays - 1};
  for (int i = 0; i < StatsScreen::kDateMarks; ++i) {
    // The half slot centres the date under its bar. With 30 days a slot is 840 / 30 = 28 wide, and
    // day 7 lands at -380 + 28 * 7.5 = -170.
    const float x = kPlotX - kPlot.x / 2 + slot * (static_cast<float>(dateDays[i]) + 0.5f);
    // The last date ("today") ends at the plot's right edge.
    const bool last = i == StatsScreen::kDateMarks - 1;
    // Centred under its bar, the last date would reach 546, past the chart's edge at 500. Placed
    // at 360 and aligned right, it ends at 460.
    stats->dayDates[static_cast<size_t>(i)] =
        label(days, "Date" + std::to_string(i), {last ? kPlotX + kPlot.x / 2 - 100 : x, kPlot.y / 2 + 40}, {200, 40}, "", 28,
              kAxis, false, last ? engine::UiLabel::Align::Right : engine::UiLabel::Align::Center);
  }
  stats->empty = localized(days, "Empty", {kPlotX, 0}, {700, 80}, "stats_none", 48, kDeepBlue, true);

  // Catches per game: one horizontal bar per game.
  GameObject* games = makeNode(card, "GameChart", {520, -40}, {700, 620});
  addPanel(games, palette::kWhite, 30)->raycastTarget = false;
  localized(games, "Caption", {0, -270}, {660, 60}, "stats_per_game", 36, kDeepBlue, true);
  // The 7 and the 66 are written out, so change them together with kGames and kPitch. For seven
  // games the line runs from -221 to 241, level with the Bars element.
  addPanel(makeNode(games, "AxisY", {-58, 10}, {4, 7 * 66.f}), kAxis, 0)->raycastTarget = false;
  // The bars' element spans the rows' bar column: 300 wide from x = -50, one 66 px row per game.
  constexpr float kPitch = 66, kFirstRow = -188;
  // The top edge is half a row above the first row's centre, at -188 - 33 = -221, so slot i of the
  // bars is level with row i at -188 + 66 * i.
  GameObject* bars = makeNode(games, "Bars", {100, kFirstRow - kPitch / 2 + kPitch * StatsScreen::kGames / 2},
                              {300, kPitch * StatsScreen::kGames});
  stats->gameBars = bars->addComponent<engine::UiBars>();
  stats->gameBars->color = kGreen;
  stats->gameRowPitch = kPitch;
  for (int i = 0; i < StatsScreen::kGames; ++i) {
    StatsScreen::GameRow& row = stats->games[static_cast<size_t>(i)];
    row.row = makeNode(games, "Row" + std::to_string(i), {0, kFirstRow + kPitch * static_cast<float>(i)}, {660, 56});
    // Names end at x -70, 10 short of the axis, and values start at 270, 20 past the end of the
    // bar column.
    row.name = label(row.row, "Name", {-205, 0}, {270, 56}, "", 28, palette::kNavy, true, engine::UiLabel::Align::Right);
    row.value = label(row.row, "Value", {310, 0}, {80, 56}, "", 30, kAxis, true, engine::UiLabel::Align::Left);
    row.row->setActive(false);
  }

  // The summary.
  GameObject* summary = makeNode(card, "Summary", {0, 380}, {1700, 190});
  addPanel(summary, palette::kWhite, 30)->raycastTarget = false;
  stats->total = label(summary, "Total", {0, -55}, {1600, 56}, "", 40, palette::kNavy, true);
  stats->favourite = label(summary, "Favourite", {0, 0}, {1600, 56}, "", 40, palette::kNavy);
  stats->best = label(summary, "Best", {0, 55}, {1600, 56}, "", 40, palette::kNavy);
  return stats;
}

}  // namespace

// The stats panel comes first because CatsPanel needs pointers to it. The overlays go on canvas,
// but the button that opens the cats panel goes on entryParent. Listeners capture raw pointers, so
// the nodes made here must live as long as the buttons.
void buildCatsPanel(App& app, GameObject& canvas, GameObject& entryParent) {
  GameObject* statsPanel = overlayCard(&canvas, "StatsPanel", {1800, 1000});
  StatsScreen* stats = buildStats(app, statsPanel);

  GameObject* panel = overlayCard(&canvas, "CatsPanel", {1500, 880});
  GameObject* card = panel->find("Card");
  auto* cats = panel->addComponent<CatsPanel>();
  cats->statsPanel = statsPanel;
  cats->stats = stats;
  localized(card, "Title", {0, -370}, {900, 100}, "cats", 64, palette::kNavy, true);

  localized(card, "CurrentCaption", {-370, -280}, {600, 60}, "cat_current", 40, kDeepBlue, true);
  auto* catGroup = makeNode(card, "List", {-370, 0}, {600, 500})->addComponent<engine::UiToggleGroup>();
  for (int i = 0; i < CatsPanel::kRows; ++i) {
    engine::UiToggle* t = choice(&catGroup->gameObject(), "Cat" + std::to_string(i), {0, -205.f + 64.f * static_cast<float>(i)},
                                 {600, 62}, "");
    // Joining the group before the listener is attached keeps any change caused by joining from
    // reaching chooseRow.
    t->setGroup(catGroup);
    // Moving the choice turns one toggle off and another on; reacting to the turn-on alone gives
    // one chooseRow call per change.
    t->onValueChanged.addListener([cats, i](bool on) {
      if (on) cats->chooseRow(i);
    });
    cats->catToggles[static_cast<size_t>(i)] = t;
  }
  // The fields at y 320 are spaced 20 apart: input -710 to -370, Add -350 to -50, Rename -30 to
  // 370, Remove 390 to 710. Widening one means moving its neighbours.
  GameObject* field = makeNode(card, "NameInput", {-540, 320}, {340, 90});
  addPanel(field, palette::kWhite, 24);
  auto* input = field->addComponent<engine::UiInputField>();
  input->characterLimit = 24;
  input->setPlaceholder(app.i18n().translate("cat_name_placeholder"));
  cats->nameInput = input;
  cats->addButton = makeButton(card, "Add", {-200, 320}, {300, 90}, palette::kBlue, app.i18n().translate("cat_add"), nullptr, 34);
  if (GameObject* t = cats->addButton->gameObject().find("Text")) t->addComponent<engine::LocalizedText>()->key = "cat_add";
  cats->addButton->addListener([cats] { cats->addCat(); });

  localized(card, "SessionCaption", {380, -280}, {620, 60}, "session_length", 40, kDeepBlue, true);
  auto* sessionGroup = makeNode(card, "Session", {380, -160}, {620, 180})->addComponent<engine::UiToggleGroup>();
  const char* sessionKeys[4] = {"session_off", "session_5", "session_10", "session_15"};
  for (int i = 0; i < 4; ++i) {
    // i % 2 picks the column and i / 2 the row, so option 3 is at (150, 40).
    const Vec2 at{-150.f + 300.f * static_cast<float>(i % 2), -40.f + 80.f * static_cast<float>(i / 2)};
    engine::UiToggle* t = choice(&sessionGroup->gameObject(), std::string("Session_") + sessionKeys[i], at, {260, 64},
                                 app.i18n().translate(sessionKeys[i]));
    t->label()->gameObject().addComponent<engine::LocalizedText>()->key = sessionKeys[i];
    t->setGroup(sessionGroup);
    // setSession receives the position in sessionKeys, so reordering the keys changes what a
    // choice sets.
    t->onValueChanged.addListener([cats, i](bool on) {
      if (on) cats->setSession(i);
    });
    cats->sessionToggles[static_cast<size_t>(i)] = t;
  }
  captioned(card, "Stats", {380, -5}, {560, 100}, palette::kBlue, "stats", "images/icon_trophy.webp", 44)
      ->addListener([cats] { cats->openStats(); });
  captioned(card, "Export", {380, 110}, {560, 90}, kDeepBlue, "export_csv", "images/icon_download.webp", 38)
      ->addListener([cats] { cats->exportRounds(); });
  cats->exportStatus = label(card, "ExportStatus", {380, 200}, {680, 70}, "", 26, kDeepBlue);
  cats->exportStatus->wrap = true;

  // Renaming and removing the cat playing now are the owner's: held.
  auto held = [&](const std::string& name, float x, float width, engine::Color color, const std::string& key,
                  const std::string& icon) {
    engine::UiHoldButton* b = makeHoldButton(card, name, {x, 320}, {width, 90}, color, app.i18n().translate(key),
                                             app.assets().texture(icon), 34);
    if (GameObject* t = b->gameObject().find("Text")) t->addComponent<engine::LocalizedText>()->key = key;
    return b;
  };
  cats->renameButton = held("Rename", 170, 400, palette::kBlue, "cat_rename", "images/icon_tick.webp");
  cats->renameButton->addListener([cats] { cats->renameCurrent(); });
  cats->removeButton = held("Remove", 550, 320, kRed, "cat_remove", "images/icon_close.webp");
  // This hold goes to the question built below; the removal itself is removeCurrent, called by
  // that prompt's two buttons.
  cats->removeButton->addListener([cats] { cats->askRemoveCurrent(); });

  // What becomes of a removed cat's rounds is asked each time.
  GameObject* removePanel = overlayCard(&canvas, "CatRemovePanel", {1200, 620});
  GameObject* removeCard = removePanel->find("Card");
  cats->removePrompt = removePanel;
  cats->removeTitle = label(removeCard, "Title", {0, -200}, {1000, 90}, "", 52, palette::kNavy, true);
  localized(removeCard, "Note", {0, -80}, {1060, 110}, "cat_remove_note", 34, kDeepBlue);
  auto removeChoice = [&](const std::string& name, float x, engine::Color color, const std::string& key,
                          const std::string& icon, bool keep) {
    engine::UiHoldButton* b = makeHoldButton(removeCard, name, {x, 60}, {520, 120}, color, app.i18n().translate(key),
                                             app.assets().texture(icon), 34);
    if (GameObject* t = b->gameObject().find("Text")) t->addComponent<engine::LocalizedText>()->key = key;
    // keep is copied into the listener because the parameter is gone by the time the button is
    // held.
    b->addListener([cats, keep] { cats->removeCurrent(keep); });
  };
  removeChoice("KeepRounds", -280, palette::kBlue, "cat_remove_keep", "images/icon_trophy.webp", true);
  removeChoice("DeleteRounds", 280, kRed, "cat_remove_all", "images/icon_close.webp", false);
  captioned(removeCard, "Cancel", {0, 235}, {360, 90}, kDeepBlue, "cancel", "images/icon_home.webp", 36)
      ->addListener([removePanel] { removePanel->setActive(false); });
  // Opened from the cats panel, the stats screen lies over it. What the panels cover is not drawn.
  statsPanel->setSiblingIndex(static_cast<int>(canvas.children().size()) - 1);
  // The last index is drawn on top. After both moves the order is CatsPanel, StatsPanel,
  // CatRemovePanel, so either overlay covers the cats panel.
  removePanel->setSiblingIndex(static_cast<int>(canvas.children().size()) - 1);
  // Main and Top are looked up by name here, so canvas must already hold them.
  panel->addComponent<OverlayCover>(OverlayCover::Covers{canvas.find("Main"), canvas.find("Top")});
  statsPanel->addComponent<OverlayCover>(OverlayCover::Covers{panel, canvas.find("Main"), canvas.find("Top")});
  // The cats panel is left out of this list, so it stays drawn behind the question.
  removePanel->addComponent<OverlayCover>(OverlayCover::Covers{canvas.find("Main"), canvas.find("Top")});

  // The way in is the owner's: a one-second still hold.
  engine::UiHoldButton* open = makeHoldButton(&entryParent, "Cats", {660, -325}, {520, 90}, kDeepBlue,
                                              app.i18n().translate("cats"), app.assets().texture("images/app_icon.webp"), 44);
  open->setTextKeys("", "hold_hint");
  if (GameObject* t = open->gameObject().find("Text")) t->addComponent<engine::LocalizedText>()->key = "cats";
  open->addListener([panel] { panel->setActive(true); });
}

}  // namespace scenes
