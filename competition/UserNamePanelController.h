#pragma once
// Keeps the name panel's OK button enabled only for an acceptable display name.
#include <string>
#include <string_view>

#include "competition/DisplayName.h"
#include "engine/Object.h"

namespace engine {
class UiButton;
}

class UserNamePanelController : public engine::Component {
  POUNCEO_COMPONENT(UserNamePanelController)
 public:
  struct Parts {
    engine::UiButton& okButton;
  };
  explicit UserNamePanelController(const Parts& parts) : parts_(parts) {}

  static constexpr size_t kMinNameLength = competition::kMinDisplayNameLength;
  static constexpr size_t kMaxNameLength = competition::kMaxDisplayNameLength;

  // Called on every change of the name field's text.
  void OnValueUpdated(const std::string& text);

  // Something besides spaces (U+0020), 3 to 12 code points long, spaces included, and
  // nothing the server refuses (competition::checkDisplayName).
  static bool IsAcceptableName(std::string_view text);
  // True when the text holds only spaces (U+0020), or nothing.
  static bool IsBlank(std::string_view text);

 private:
  Parts parts_;
};
