#pragma once
// Small helpers that lay out UI objects in scene builders.
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "engine/Object.h"
#include "engine/Ui.h"

namespace engine {
class UiHoldButton;
}

namespace scenes {

namespace palette {
inline constexpr engine::Color kNavy{16, 32, 72, 255};
inline constexpr engine::Color kBlue{40, 96, 220, 255};
inline constexpr engine::Color kSky{92, 164, 255, 255};
inline constexpr engine::Color kYellow{255, 208, 40, 255};
inline constexpr engine::Color kCream{255, 246, 214, 255};
inline constexpr engine::Color kWhite{255, 255, 255, 255};
inline constexpr engine::Color kShade{8, 16, 40, 190};
inline constexpr engine::Color kRed{226, 88, 88, 255};
}  // namespace palette

engine::GameObject* makeCanvas(engine::Scene& scene, const std::string& name, int sortOrder, bool behindWorld = false);
// A UI element centred at `pos` relative to its parent's centre, y down.
engine::GameObject* makeNode(engine::GameObject* parent, const std::string& name, engine::Vec2 pos, engine::Vec2 size);
engine::UiImage* addImage(engine::GameObject* obj, engine::TexturePtr sprite, engine::Color color = palette::kWhite);
engine::UiImage* addPanel(engine::GameObject* obj, engine::Color color, float radius);
engine::UiLabel* addLabel(engine::GameObject* obj, const std::string& text, int fontSize, engine::Color color = palette::kWhite,
                          bool bold = false);
// A rounded button with an optional icon and caption.
engine::UiButton* makeButton(engine::GameObject* parent, const std::string& name, engine::Vec2 pos, engine::Vec2 size,
                             engine::Color color, const std::string& caption = {}, engine::TexturePtr icon = nullptr,
                             int fontSize = 44);
// The same look for a control only the owner may press: it acts on a one-second still hold.
engine::UiHoldButton* makeHoldButton(engine::GameObject* parent, const std::string& name, engine::Vec2 pos,
                                     engine::Vec2 size, engine::Color color, const std::string& caption = {},
                                     engine::TexturePtr icon = nullptr, int fontSize = 44);
// A one-line label on its own element.
engine::UiLabel* makeLabel(engine::GameObject* parent, const std::string& name, engine::Vec2 pos, engine::Vec2 size,
                           const std::string& text, int fontSize, engine::Color color = palette::kNavy, bool bold = false,
                           engine::UiLabel::Align align = engine::UiLabel::Align::Center);
// A wrapping label that shows the translation `key` and follows the language.
engine::UiLabel* makeLocalizedLabel(engine::GameObject* parent, const std::string& name, engine::Vec2 pos, engine::Vec2 size,
                                    const std::string& key, int fontSize, engine::Color color = palette::kNavy,
                                    bool bold = false);
// A closed full-screen panel on `canvas`: a shade over the screen and a card of `size` at its
// centre ("Card") with a close cross.
engine::GameObject* makeOverlayCard(engine::GameObject* canvas, const std::string& name, engine::Vec2 size);

// The array {make(0), ..., make(N - 1)}, made in that order (so objects keep their sibling order).
template <size_t N, class F>
auto makeEach(F&& make) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return std::array{make(static_cast<int>(I))...};
  }(std::make_index_sequence<N>{});
}

}  // namespace scenes
