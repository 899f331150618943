/*
 * Shows the stored cats as rows and acts on the current one. The current cat is kept in the
 * preferences as a profile id, 0 for the default, and is read afresh by each action that needs it.
 * refresh rebuilds rows_ and sets the controls from it; a toggle's position is its index in rows_,
 * which chooseRow relies on. Adding, renaming and removing store their change first and then
 * refresh.
 */
#include "menu/CatsPanel.h"

#include "engine/App.h"
#include "engine/Localization.h"
#include "engine/Prefs.h"
#include "core/PrefKeys.h"
#include "menu/StatsScreen.h"

void CatsPanel::onEnable() {
  refresh();
  parts_.exportStatus.setText("");
}

void CatsPanel::refresh() {
  engine::App& a = app();
  rows_.clear();
  CatRecords records(a.prefs(), a.log());
  // Row 0 is profile 0 under its stored name or the translated default, so rows_ holds at least
  // one entry after a refresh.
  rows_.push_back({0, records.catName(0).value_or(a.i18n().translate("cat_default"))});
  for (CatProfile& c : records.cats()) {
    // Row 0 takes one of the eight places, so the loop stops after seven named cats.
    if (rows_.size() == kRows) break;
    rows_.push_back(std::move(c));
  }
  const int64_t current = a.prefs().getInt(prefkeys::kCurrentCat, 0);
  for (size_t i = 0; i < parts_.catToggles.size(); ++i) {
    engine::UiToggle& t = parts_.catToggles[i];
    const bool used = i < rows_.size();
    t.gameObject().setActive(used);
    if (!used) continue;
    t.setCaption(rows_[i].name);
    // Set without notifying, so that showing the stored choice does not count as a new choice.
    t.setIsOnWithoutNotify(rows_[i].id == current);
  }
  parts_.addButton.interactable = rows_.size() < kRows;
  parts_.removeButton.interactable = current != 0;
  // A stored length the round does not know reads as "never", as the round treats it.
  const int minutes = a.prefs().getInt(prefkeys::kSessionMinutes, 0);
  // Index 0 stands unless a length matches: a stored 10 gives index 2, a stored 7 stays at 0.
  size_t chosen = 0;
  for (size_t i = 0; i < kSessionMinutes.size(); ++i)
    if (kSessionMinutes[i] == minutes) chosen = i;
  for (size_t i = 0; i < parts_.sessionToggles.size(); ++i) parts_.sessionToggles[i].get().setIsOnWithoutNotify(i == chosen);
}

void CatsPanel::chooseRow(int row) {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  const int64_t id = rows_[static_cast<size_t>(row)].id;
  app().prefs().setInt(prefkeys::kCurrentCat, static_cast<int>(id));
  parts_.removeButton.interactable = id != 0;
}

void CatsPanel::addCat() {
  // The same limit disables the add button; testing it here covers calls that come another way.
  if (rows_.size() >= kRows) return;
  engine::App& a = app();
  const int64_t id = CatRecords(a.prefs(), a.log()).addCat(parts_.nameInput.text());
  // An id of 0 means no cat was added, and the typed text stays in the field.
  if (id == 0) return;
  a.prefs().setInt(prefkeys::kCurrentCat, static_cast<int>(id));
  parts_.nameInput.setText("", false);
  refresh();
}

void CatsPanel::setSession(int index) {
  if (index < 0 || index >= static_cast<int>(kSessionMinutes.size())) return;
  app().prefs().setInt(prefkeys::kSessionMinutes, kSessionMinutes[static_cast<size_t>(index)]);
}

void CatsPanel::openStats() {
  engine::App& a = app();
  const int64_t current = a.prefs().getInt(prefkeys::kCurrentCat, 0);
  // Row 0's name serves when no row has the current id, and the translated default when the rows
  // have not been filled yet.
  std::string name = rows_.empty() ? a.i18n().translate("cat_default") : rows_.front().name;
  for (const CatProfile& c : rows_)
    if (c.id == current) name = c.name;
  parts_.statsPanel.setActive(true);
  parts_.stats.show(current, name);
}

void CatsPanel::exportRounds() {
  engine::App& a = app();
  const std::string path = a.dataPath("rounds.csv");
  const bool ok = CatRecords(a.prefs(), a.log()).exportCsv(path, a.i18n().translate("cat_default"));
  parts_.exportStatus.setText(ok ? a.i18n().translate("export_done") + " " + path : a.i18n().translate("export_failed"));
}

void CatsPanel::renameCurrent() {
  engine::App& a = app();
  const int64_t current = a.prefs().getInt(prefkeys::kCurrentCat, 0);
  // A refused name leaves the typed text and the rows as they were.
  if (!CatRecords(a.prefs(), a.log()).renameCat(current, parts_.nameInput.text())) return;
  parts_.nameInput.setText("", false);
  refresh();
}

void CatsPanel::askRemoveCurrent() {
  engine::App& a = app();
  const int64_t current = a.prefs().getInt(prefkeys::kCurrentCat, 0);
  if (current == 0) return;
  for (const CatProfile& c : rows_)
    if (c.id == current) parts_.removeTitle.setText(a.i18n().translate("cat_remove_title") + ": " + c.name);
  parts_.removePrompt.setActive(true);
}

void CatsPanel::removeCurrent(bool keepRounds) {
  engine::App& a = app();
  const int64_t current = a.prefs().getInt(prefkeys::kCurrentCat, 0);
  // Closed before the checks, so the question goes away even when nothing is removed.
  parts_.removePrompt.setActive(false);
  if (current == 0 || !CatRecords(a.prefs(), a.log()).removeCat(current, keepRounds)) return;
  // The stored id now belongs to no cat, so the choice returns to profile 0 before refresh reads
  // it.
  a.prefs().setInt(prefkeys::kCurrentCat, 0);
  refresh();
}
