/*
 * Checks the typed name at each change, first for blankness and then for length, and switches the
 * OK button to match.
 */
#include "competition/UserNamePanelController.h"

#include "engine/Ui.h"
#include "engine/UiControls.h"

bool UserNamePanelController::IsBlank(std::string_view text) {
  // An empty text also gives npos, so it counts as blank.
  return text.find_first_not_of(' ') == std::string_view::npos;
}

bool UserNamePanelController::IsAcceptableName(std::string_view text) {
  if (IsBlank(text)) return false;
  const size_t length = engine::utf8Length(text);
  return length >= kMinNameLength && length <= kMaxNameLength;
}

void UserNamePanelController::OnValueUpdated(const std::string& text) {
  if (okButton) okButton->interactable = IsAcceptableName(text);
}
