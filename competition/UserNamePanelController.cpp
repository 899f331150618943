/*
 * Applies the display name rules afresh on each text change and writes the result straight to the
 * OK button, keeping no state between calls.
 */
#include "competition/UserNamePanelController.h"

#include "engine/Ui.h"
#include "engine/UiControls.h"

bool UserNamePanelController::IsBlank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

bool UserNamePanelController::IsAcceptableName(std::string_view text) {
  return competition::checkDisplayName(text) == competition::NameProblem::None;
}

void UserNamePanelController::OnValueUpdated(const std::string& text) {
  parts_.okButton.interactable = IsAcceptableName(text);
}
