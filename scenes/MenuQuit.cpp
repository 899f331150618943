/*
 * Builds the quit question on a canvas of its own: a shade, a card, and two buttons that call a
 * QuitPrompt. The panel is hidden at the end, and the returned prompt is the caller's handle to
 * it.
 */
#include "engine/App.h"
#include "engine/Localization.h"
#include "menu/QuitPrompt.h"
#include "scenes/MenuParts.h"
#include "scenes/UiBuild.h"

namespace scenes {

QuitPrompt& buildQuitPrompt(engine::App& app, engine::Scene& scene) {
  // Above every menu layer; only an ad's overlay is higher.
  engine::GameObject* canvas = makeCanvas(scene, "QuitCanvas", 900);
  engine::GameObject* panel = makeNode(canvas, "QuitPanel", {0, 0}, {engine::kReferenceWidth, engine::kReferenceHeight});
  addPanel(panel, palette::kShade, 0);
  engine::GameObject* card = makeNode(panel, "Card", {0, 0}, {900, 460});
  addPanel(card, palette::kCream, 48);
  // Buttons keep their caption on a Text child, while the question's label is on the node itself,
  // so the key goes to whichever exists.
  auto localized = [&](engine::GameObject* o, const char* key) {
    if (engine::GameObject* t = o->find("Text")) t->addComponent<engine::LocalizedText>()->key = key;
    else o->addComponent<engine::LocalizedText>()->key = key;
  };
  engine::GameObject* question = makeNode(card, "Question", {0, -90}, {800, 140});
  addLabel(question, app.i18n().translate("quit_question"), 64, palette::kNavy, true);
  localized(question, "quit_question");
  engine::UiButton* stay = makeButton(card, "Stay", {-200, 110}, {340, 130}, palette::kBlue, app.i18n().translate("stay"),
                                      nullptr, 48);
  localized(&stay->gameObject(), "stay");
  engine::UiButton* quit = makeButton(card, "Quit", {200, 110}, {340, 130}, palette::kNavy, app.i18n().translate("quit"),
                                      nullptr, 48);
  localized(&quit->gameObject(), "quit");
  // The prompt sits on the canvas, not on the panel it is given, so it stays active while the
  // panel is hidden.
  auto* prompt = canvas->addComponent<QuitPrompt>(*panel);
  stay->addListener([prompt] { prompt->stay(); });
  quit->addListener([prompt] { prompt->quit(); });
  panel->setActive(false);
  return *prompt;
}

}  // namespace scenes
