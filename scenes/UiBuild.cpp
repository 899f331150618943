/*
 * Builds UI objects in layers: makeNode places a child, the add functions put one image or label
 * on it, and the button, label and card helpers combine the two. The pointers returned are for
 * further set-up, such as adding a listener or turning off touches. Child names matter as well,
 * since scene builders find "Text" and "Card" by name to restyle or fill them.
 */
#include "scenes/UiBuild.h"

#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Localization.h"
#include "engine/UiControls.h"

namespace scenes {

engine::GameObject* makeCanvas(engine::Scene& scene, const std::string& name, int sortOrder, bool behindWorld) {
  engine::GameObject* root = scene.createObject(name);
  auto* c = root->addComponent<engine::Canvas>();
  c->sortOrder = sortOrder;
  c->behindWorld = behindWorld;
  return root;
}

engine::GameObject* makeNode(engine::GameObject* parent, const std::string& name, engine::Vec2 pos, engine::Vec2 size) {
  engine::GameObject* o = parent->addChild(name);
  o->transform().localPosition = pos;
  o->transform().size = size;
  return o;
}

// A null sprite is allowed: makeOverlayCard draws its plain shade that way, and weekly rows add
// their images before the pictures are there.
engine::UiImage* addImage(engine::GameObject* obj, engine::TexturePtr sprite, engine::Color color) {
  auto* img = obj->addComponent<engine::UiImage>();
  img->sprite = std::move(sprite);
  img->color = color;
  return img;
}

engine::UiImage* addPanel(engine::GameObject* obj, engine::Color color, float radius) {
  auto* img = obj->addComponent<engine::UiImage>();
  img->color = color;
  img->cornerRadius = radius;
  return img;
}

engine::UiLabel* addLabel(engine::GameObject* obj, const std::string& text, int fontSize, engine::Color color, bool bold) {
  auto* l = obj->addComponent<engine::UiLabel>();
  l->setText(text);
  l->fontSize = fontSize;
  l->color = color;
  l->bold = bold;
  return l;
}

namespace {

// Gives both kinds of button one look: the panel and the control B share one object, with the icon
// and the caption as children.
template <class B>
B* buildButton(engine::GameObject* parent, const std::string& name, engine::Vec2 pos, engine::Vec2 size,
               engine::Color color, const std::string& caption, engine::TexturePtr icon, int fontSize) {
  engine::GameObject* o = makeNode(parent, name, pos, size);
  // The corners follow the shorter side: a 300 by 150 button gets a radius of 45.
  addPanel(o, color, std::min(size.x, size.y) * 0.3f);
  auto* b = o->addComponent<B>();
  // The icon sits at the left edge; the caption gets the rest, clear of the icon by a gap, and
  // its text shrinks to fit there rather than run under the icon.
  constexpr float kPad = 14, kGap = 12;
  const float side = std::min(size.x, size.y) * 0.7f;
  const bool hasIcon = icon != nullptr;
  if (hasIcon) {
    // An icon without a caption is centred. With one, a 420 by 120 button has an icon 84 wide
    // centred at -210 + 14 + 42 = -154.
    const float x = caption.empty() ? 0 : -size.x / 2 + kPad + side / 2;
    auto* ic = makeNode(o, "Icon", {x, 0}, {side, side});
    // The icon takes no touches, so a press on it reaches the button beneath.
    addImage(ic, std::move(icon))->raycastTarget = false;
  }
  if (!caption.empty()) {
    // For that 420 by 120 button the text box runs from -100 to 190, or from -190 to 190 without
    // an icon. The width must exceed the pads and the icon, or the box has no room left.
    const float left = -size.x / 2 + (hasIcon ? kPad + side + kGap : kPad + 6), right = size.x / 2 - kPad - 6;
    auto* t = makeNode(o, "Text", {(left + right) / 2, 0}, {right - left, size.y - 8});
    addLabel(t, caption, fontSize, palette::kWhite, true);
  }
  return b;
}

}  // namespace

// The caption is shown as given; to follow the language, the caller adds a LocalizedText to the
// "Text" child.
engine::UiButton* makeButton(engine::GameObject* parent, const std::string& name, engine::Vec2 pos, engine::Vec2 size,
                             engine::Color color, const std::string& caption, engine::TexturePtr icon, int fontSize) {
  return buildButton<engine::UiButton>(parent, name, pos, size, color, caption, icon, fontSize);
}

engine::UiHoldButton* makeHoldButton(engine::GameObject* parent, const std::string& name, engine::Vec2 pos,
                                     engine::Vec2 size, engine::Color color, const std::string& caption,
                                     engine::TexturePtr icon, int fontSize) {
  auto* b = buildButton<engine::UiHoldButton>(parent, name, pos, size, color, caption, icon, fontSize);
  b->setTextKeys("hold", "hold_hint");
  return b;
}

engine::UiLabel* makeLabel(engine::GameObject* parent, const std::string& name, engine::Vec2 pos, engine::Vec2 size,
                           const std::string& text, int fontSize, engine::Color color, bool bold,
                           engine::UiLabel::Align align) {
  auto* l = addLabel(makeNode(parent, name, pos, size), text, fontSize, color, bold);
  l->align = align;
  l->wrap = false;
  return l;
}

engine::UiLabel* makeLocalizedLabel(engine::GameObject* parent, const std::string& name, engine::Vec2 pos, engine::Vec2 size,
                                    const std::string& key, int fontSize, engine::Color color, bool bold) {
  // Translated at once, so the label has its text from the start; the key set below lets it follow
  // later changes of language. The parent must already belong to an App.
  engine::UiLabel* l = makeLabel(parent, name, pos, size, parent->app().i18n().translate(key), fontSize, color, bold);
  // Overrides the single line set by makeLabel, as translations differ in length.
  l->wrap = true;
  l->gameObject().addComponent<engine::LocalizedText>()->key = key;
  return l;
}

engine::GameObject* makeOverlayCard(engine::GameObject* canvas, const std::string& name, engine::Vec2 size) {
  engine::GameObject* panel = makeNode(canvas, name, {0, 0}, {engine::kReferenceWidth, engine::kReferenceHeight});
  // Touches are not turned off here as they are on decorative panels, so the shade can catch those
  // that miss the card.
  addImage(panel, nullptr, palette::kShade);
  panel->setActive(false);
  engine::GameObject* card = makeNode(panel, "Card", {0, 0}, size);
  addPanel(card, palette::kCream, 48);
  // With y down, the top right corner has a negative y: on an 1800 by 1000 card the cross is
  // centred at (830, -430), 20 clear of both edges.
  engine::UiButton* close = makeButton(card, "Close", {size.x / 2 - 70, -size.y / 2 + 70}, {100, 100}, palette::kRed, {},
                                       canvas->app().assets().texture("images/icon_close.webp"));
  // Closing only hides the panel, so its contents stay for the next opening. The captured pointer
  // holds because the button is itself inside the panel.
  close->addListener([panel] { panel->setActive(false); });
  return panel;
}

}  // namespace scenes
