// Builds the competition panel: the entry tile and its offline stand-in under the menu's
// competition layer, then the manager, the name panel and the leaderboard on their own canvas.
#include "scenes/CompetitionPanel.h"

#include <memory>
#include <string>

#include "competition/CompetitionModeManager.h"
#include "competition/CompetitionOfflineTile.h"
#include "competition/LeaderBoardManager.h"
#include "competition/LeaderboardEntryUI.h"
#include "competition/UserNamePanelController.h"
#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Localization.h"
#include "engine/UiControls.h"
#include "menu/CompetitionSettings.h"
#include "menu/Script.h"
#include "scenes/BuiltinGames.h"
#include "scenes/UiBuild.h"

namespace scenes {

namespace {

using engine::GameObject;
using engine::Vec2;

constexpr int kOverlaySortOrder = 20;
constexpr float kRowWidth = 1000;
constexpr float kRowHeight = 110;
constexpr float kSpacerHeight = 80;
constexpr Vec2 kEntrySize{560, 360};

engine::UiLabel* addLocalizedLabel(GameObject* obj, const std::string& key, int fontSize, engine::Color color,
                                   bool bold) {
  auto* label = addLabel(obj, obj->app().i18n().translate(key), fontSize, color, bold);
  obj->addComponent<engine::LocalizedText>()->setKey(key);
  return label;
}

void localizeCaption(engine::UiButton* button, const std::string& key) {
  if (GameObject* text = button->gameObject().find("Text")) text->addComponent<engine::LocalizedText>()->setKey(key);
}

// A leaderboard row: rank badge, rank, name and score. `own` marks the player's row.
std::shared_ptr<engine::ObjectTemplate> rowTemplate(bool own) {
  return std::make_shared<engine::ObjectTemplate>(
      own ? "PlayerEntry" : "LeaderboardEntry", [own](GameObject& root) {
        root.transform().size = {kRowWidth, kRowHeight};
        addPanel(&root, own ? palette::kYellow : palette::kBlue, 28)->raycastTarget = false;
        const engine::Color ink = own ? palette::kNavy : palette::kWhite;
        GameObject* badge = makeNode(&root, "Badge", {-kRowWidth / 2 + 70, 0}, {84, 84});
        auto* badgeImage = addPanel(badge, palette::kWhite, 42);
        badgeImage->circle = true;
        badgeImage->raycastTarget = false;
        badge->setActive(false);

        GameObject* rank = makeNode(&root, "Rank", {-kRowWidth / 2 + 70, 0}, {120, 84});
        auto* rankText = addLabel(rank, "", 44, ink, true);
        GameObject* name = makeNode(&root, "Name", {-40, 0}, {600, kRowHeight});
        auto* nameText = addLabel(name, "", 44, ink, own);
        nameText->align = engine::UiLabel::Align::Left;
        nameText->wrap = false;
        nameText->minShrink = 1;  // every name at one size; a long one is cut short
        GameObject* score = makeNode(&root, "Score", {kRowWidth / 2 - 120, 0}, {180, kRowHeight});
        auto* scoreText = addLabel(score, "", 48, ink, true);
        scoreText->align = engine::UiLabel::Align::Right;
        root.addComponent<LeaderboardEntryUI>(LeaderboardEntryUI::Parts{
            .rankText = *rankText, .nameText = *nameText, .scoreText = *scoreText, .rankBackgroundColor = *badgeImage});
      });
}

std::shared_ptr<engine::ObjectTemplate> spacerTemplate() {
  return std::make_shared<engine::ObjectTemplate>(
      "EndSpacer", [](GameObject& root) { root.transform().size = {kRowWidth, kSpacerHeight}; });
}

// The name panel, hidden; Continue is wired to the manager once it exists.
struct NamePanel {
  GameObject& panel;
  UserNamePanelController& controller;
  engine::UiInputField& input;
  engine::UiButton& ok;
  engine::LocalizedText& status;
};

NamePanel buildNamePanel(engine::App& app, GameObject* canvas) {
  GameObject* panel = makeNode(canvas, "NameInputPanel", {0, 0}, {engine::kReferenceWidth, engine::kReferenceHeight});
  addPanel(panel, palette::kShade, 0);  // covers the menu so paws land on the panel only
  constexpr Vec2 kCard{960, 660};
  GameObject* card = makeNode(panel, "Card", {0, 0}, kCard);
  addPanel(card, palette::kNavy, 44);

  GameObject* title = makeNode(card, "Title", {0, -230}, {820, 100});
  addLocalizedLabel(title, "competition_enter_name", 58, palette::kYellow, true);

  GameObject* field = makeNode(card, "NameInput", {0, -70}, {760, 120});
  auto* input = field->addComponent<engine::UiInputField>();
  input->characterLimit = 64;  // the OK rule allows 12; the limit only keeps pastes small
  input->setPlaceholder(app.i18n().translate("competition_name_placeholder"));

  // What a registration is doing, or why it did not go through; hidden until Continue.
  GameObject* status = makeNode(card, "Status", {0, 65}, {840, 100});
  addLocalizedLabel(status, "competition_offline_trying", 36, palette::kCream, false);
  status->setActive(false);

  engine::UiButton* ok = makeButton(card, "Continue", {0, 210}, {460, 120}, palette::kYellow,
                                    app.i18n().translate("competition_continue"), nullptr, 48);
  localizeCaption(ok, "competition_continue");
  ok->interactable = false;

  engine::UiButton* close = makeButton(card, "Close", {kCard.x / 2 - 60, -kCard.y / 2 + 60}, {84, 84}, palette::kBlue, {},
                                       app.assets().texture("images/icon_close.webp"));
  close->addListener([panel] { panel->setActive(false); });

  auto* controller = panel->addComponent<UserNamePanelController>(UserNamePanelController::Parts{.okButton = *ok});
  input->onValueChanged.addListener([controller](const std::string& text) { controller->OnValueUpdated(text); });
  panel->setActive(false);
  return {*panel, *controller, *input, *ok, *status->getComponent<engine::LocalizedText>()};
}

// The leaderboard, hidden, with the templates of its rows.
struct Leaderboard {
  GameObject& board;
  engine::UiScrollView& scroll;
  GameObject& content;
  GameObject& empty;
};

Leaderboard buildLeaderboard(engine::App& app, GameObject* canvas, Script& script, CompetitionSettings& settings) {
  GameObject* board = makeNode(canvas, "Leaderboard", {0, 0}, {engine::kReferenceWidth, engine::kReferenceHeight});
  addPanel(board, palette::kShade, 0);
  board->addComponent<LeaderBoardManager>();
  GameObject* card = makeNode(board, "Card", {0, 0}, {1160, 1000});
  addPanel(card, palette::kNavy, 48);

  // The trophy, then the title from its right edge up to the close control.
  GameObject* trophy = makeNode(card, "Trophy", {-320, -420}, {100, 100});
  addImage(trophy, app.assets().texture("images/icon_trophy.webp"))->raycastTarget = false;
  GameObject* title = makeNode(card, "Title", {95, -420}, {690, 110});
  addLocalizedLabel(title, "competition_leaderboard", 64, palette::kYellow, true)->align = engine::UiLabel::Align::Left;

  // Until someone has played, the board says the first score is there for the taking.
  GameObject* empty = makeNode(card, "Empty", {0, -10}, {900, 300});
  addLocalizedLabel(empty, "competition_leaderboard_empty", 52, palette::kCream, true);
  empty->setActive(false);

  GameObject* scrollObj = makeNode(card, "Scroll", {0, -10}, {kRowWidth + 40, 640});
  auto* scroll = scrollObj->addComponent<engine::SmoothScrollRect>();
  scroll->vertical = true;
  scroll->horizontal = false;
  GameObject& content = scroll->content();
  content.transform().size.x = kRowWidth + 40;
  auto* layout = content.addComponent<engine::VerticalLayout>();
  layout->spacing = 14;
  layout->paddingTop = 10;
  layout->paddingLeft = layout->paddingRight = 20;

  engine::UiButton* play = makeButton(card, "Play", {0, 400}, {640, 130}, palette::kYellow,
                                      app.i18n().translate("competition_play"),
                                      app.assets().texture("images/icon_play.webp"), 52);
  localizeCaption(play, "competition_play");
  if (GameObject* text = play->gameObject().find("Text")) text->getComponent<engine::UiLabel>()->color = palette::kNavy;
  play->addListener([&script, &settings] {
    script.PrepareCompetitionSettings(settings);
    script.StartCompetitionGame();
  });

  engine::UiButton* close = makeButton(card, "Close", {1160 / 2 - 64, -1000 / 2 + 64}, {90, 90}, palette::kBlue, {},
                                       app.assets().texture("images/icon_close.webp"));
  close->addListener([board] { board->setActive(false); });
  board->setActive(false);
  return {*board, *scroll, content, *empty};
}

// The entry tile, hidden until the server allows it; a tap enters the competition.
engine::UiButton& buildEntry(engine::App& app, GameObject& layer) {
  const Vec2 layerSize = layer.transform().size;
  const Vec2 size = layerSize.x > 0 && layerSize.y > 0 ? layerSize : kEntrySize;
  GameObject* entry = makeNode(&layer, "CompetitionEntry", {0, 0}, size);
  addImage(entry, app.assets().texture(std::string(kCompetitionGame.tile)));
  auto* button = entry->addComponent<engine::UiButton>();

  // The tile art already shows the trophy; the title sits on a dark band at the bottom,
  // like the built-in tiles' captions.
  GameObject* band = makeNode(entry, "Band", {0, size.y * 0.36f}, {size.x - 24, size.y * 0.22f});
  addPanel(band, palette::kShade, 26)->raycastTarget = false;
  GameObject* title = makeNode(band, "Title", {0, 0}, {size.x - 60, size.y * 0.2f});
  addLocalizedLabel(title, "competition_title", 48, palette::kYellow, true);
  entry->setActive(false);  // shown once the server allows it
  return *button;
}

// The entry's stand-in when the server cannot be reached: the same art, dimmed, and what to do.
// Its behaviour comes with wireOfflineTile, once the manager exists.
struct OfflineTile {
  GameObject& tile;
  engine::LocalizedText& hint;
};

OfflineTile buildOfflineTile(engine::App& app, GameObject& layer) {
  const Vec2 layerSize = layer.transform().size;
  const Vec2 size = layerSize.x > 0 && layerSize.y > 0 ? layerSize : kEntrySize;
  GameObject* tile = makeNode(&layer, "CompetitionOffline", {0, 0}, size);
  addImage(tile, app.assets().texture(std::string(kCompetitionGame.tile)), {110, 120, 150, 255});

  GameObject* band = makeNode(tile, "Band", {0, size.y * 0.2f}, {size.x - 24, size.y * 0.42f});
  addPanel(band, palette::kShade, 26)->raycastTarget = false;
  GameObject* title = makeNode(band, "Title", {0, -size.y * 0.09f}, {size.x - 60, size.y * 0.2f});
  addLocalizedLabel(title, "competition_offline", 46, palette::kYellow, true);
  GameObject* hint = makeNode(band, "Hint", {0, size.y * 0.11f}, {size.x - 60, size.y * 0.16f});
  addLocalizedLabel(hint, "competition_offline_retry", 36, palette::kCream, false);
  return {*tile, *hint->getComponent<engine::LocalizedText>()};
}

// The tile tries the server again when tapped, and by itself; hidden until the manager shows it.
CompetitionOfflineTile& wireOfflineTile(const OfflineTile& built, CompetitionModeManager& manager) {
  auto* offline = built.tile.addComponent<CompetitionOfflineTile>(
      CompetitionOfflineTile::Parts{.manager = manager, .hint = built.hint});
  built.tile.addComponent<engine::UiButton>()->addListener([offline] { offline->Retry(); });
  built.tile.setActive(false);
  return *offline;
}

}  // namespace

CompetitionPanel& CompetitionPanel::build(engine::App& app, engine::GameObject& layer, Script& script) {
  // The manager and the overlays live on their own canvas, so hiding a menu layer never
  // stops the manager's requests and the panels cover the whole menu.
  GameObject* canvas = makeCanvas(*app.activeScene(), "CompetitionCanvas", kOverlaySortOrder);
  GameObject* managerObj = makeNode(canvas, "CompetitionManager", {0, 0}, {0, 0});
  // The competition assets: the layer's own when the menu gives them, else the built-in ones.
  auto* settings = layer.getComponent<CompetitionSettings>();
  if (!settings) {
    settings = managerObj->addComponent<CompetitionSettings>();
    settings->background = app.assets().texture(std::string(kCompetitionGame.background));
    settings->hero = app.assets().texture(std::string(kCompetitionGame.hero));
    settings->gameSound = app.assets().sound(std::string(kCompetitionGame.sound));
  }

  // The manager shows and hides what is built here, and the controls call it: the objects
  // come first, then the manager, then the controls' wiring.
  engine::UiButton& entry = buildEntry(app, layer);
  const OfflineTile offline = buildOfflineTile(app, layer);
  const NamePanel name = buildNamePanel(app, canvas);
  const Leaderboard board = buildLeaderboard(app, canvas, script, *settings);
  auto* manager = managerObj->addComponent<CompetitionModeManager>(CompetitionModeManager::Parts{
      .competitionModePanel = entry.gameObject(),
      .offlinePanel = offline.tile,
      .NameInputPanel = name.panel,
      .nameInput = name.input,
      .continueNameButton = name.ok,
      .nameStatus = name.status,
      .leaderboard = board.board,
      .scrollView = board.scroll,
      .leaderboardContent = board.content,
      .leaderboardEmpty = board.empty,
      .leaderboardEntryTemplate = rowTemplate(false),
      .leaderboardCurrentEntryTemplate = rowTemplate(true),
      .leaderboardEndSpacer = spacerTemplate(),
  });
  entry.addListener([manager] { manager->EnterCompetitionMode(); });
  CompetitionOfflineTile& offlineTile = wireOfflineTile(offline, *manager);
  name.ok.addListener([manager] { manager->CreateNewAccount(); });

  return *canvas->addComponent<CompetitionPanel>(CompetitionPanel::Parts{
      .manager = *manager,
      .settings = *settings,
      .entry = entry.gameObject(),
      .offlineTile = offlineTile,
      .namePanel = name.panel,
      .nameController = name.controller,
      .nameInput = name.input,
      .continueButton = name.ok,
      .nameStatus = name.status,
      .leaderboard = board.board,
      .scrollView = board.scroll,
      .leaderboardContent = board.content,
      .leaderboardEmpty = board.empty,
  });
}

}  // namespace scenes
