#pragma once
// The owner's panel of cats, opened from the menu by a held press: picks the cat whose rounds
// are recorded (profile 0, "my cat", until the owner names one), adds a named cat, sets the
// session length, opens the current cat's stats and exports every round as CSV to the data folder.
// Renaming the cat playing now and removing it (its rounds kept or deleted) are held controls.
#include <array>
#include <functional>
#include <vector>

#include "engine/Object.h"
#include "engine/UiControls.h"
#include "core/CatRecords.h"

class StatsScreen;

class CatsPanel : public engine::Component {
  POUNCEO_COMPONENT(CatsPanel)
 public:
  static constexpr int kRows = 8;  // "my cat" and up to seven named cats
  static constexpr std::array<int, 4> kSessionMinutes{0, 5, 10, 15};

  // The panel's controls and what it opens, made with it.
  struct Parts {
    std::array<std::reference_wrapper<engine::UiToggle>, kRows> catToggles;  // one toggle group
    engine::UiInputField& nameInput;
    engine::UiButton& addButton;
    // never, 5, 10, 15 minutes (one group)
    std::array<std::reference_wrapper<engine::UiToggle>, kSessionMinutes.size()> sessionToggles;
    engine::GameObject& statsPanel;
    StatsScreen& stats;
    engine::UiLabel& exportStatus;
    engine::UiButton& removeButton;
    engine::GameObject& removePrompt;  // asks whether the cat's rounds stay
    engine::UiLabel& removeTitle;
  };

  explicit CatsPanel(const Parts& parts) : parts_(parts) {}

  void onEnable() override;
  // Shows the stored cats, the current one and the session length.
  void refresh();
  void chooseRow(int row);
  void addCat();
  void setSession(int index);
  void openStats();
  void exportRounds();
  // The cat playing now takes the typed name.
  void renameCurrent();
  // Opens the question of what happens to the rounds; profile 0 cannot be removed.
  void askRemoveCurrent();
  void removeCurrent(bool keepRounds);
  const std::vector<CatProfile>& rows() const { return rows_; }

 private:
  Parts parts_;
  std::vector<CatProfile> rows_;
};
