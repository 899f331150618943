/*
 * Builds the storage notice as a hidden full-screen shade with a card holding a title, a text and
 * an OK button. OK calls the notice's Close, and the caller gets the component back, since the
 * panel starts inactive and nothing here shows it.
 */
#include "engine/App.h"
#include "engine/Localization.h"
#include "menu/StorageNotice.h"
#include "scenes/MenuParts.h"
#include "scenes/UiBuild.h"

namespace scenes {

StorageNotice& buildStorageNotice(engine::App& app, engine::Scene& scene) {
  // Above the first-run pages and the menu's panels; below the quit question and an ad.
  engine::GameObject* canvas = makeCanvas(scene, "StorageNoticeCanvas", 880);
  engine::GameObject* panel =
      makeNode(canvas, "StorageNotice", {0, 0}, {engine::kReferenceWidth, engine::kReferenceHeight});
  // Sits on the canvas rather than on the panel it is given, so hiding the panel leaves the
  // component's own object active.
  auto* notice = canvas->addComponent<StorageNotice>(*panel);
  addPanel(panel, palette::kShade, 0);
  engine::GameObject* card = makeNode(panel, "Card", {0, 0}, {1000, 560});
  addPanel(card, palette::kCream, 48);
  auto localized = [&](engine::GameObject* o, const char* key, int size, bool bold) {
    addLabel(o, app.i18n().translate(key), size, palette::kNavy, bold);
    o->addComponent<engine::LocalizedText>()->setKey(key);
  };
  localized(makeNode(card, "Title", {0, -170}, {880, 100}), "storage_notice_title", 60, true);
  localized(makeNode(card, "Text", {0, -10}, {880, 200}), "storage_notice_text", 40, false);
  engine::UiButton* ok = makeButton(card, "Ok", {0, 180}, {340, 120}, palette::kBlue, app.i18n().translate("ok"),
                                    nullptr, 48);
  // The caption is a child found by name; without one the button simply gets no key.
  if (engine::GameObject* text = ok->gameObject().find("Text")) text->addComponent<engine::LocalizedText>()->setKey("ok");
  ok->addListener([notice] { notice->Close(); });
  panel->setActive(false);
  return *notice;
}

}  // namespace scenes
