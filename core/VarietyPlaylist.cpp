#include "core/VarietyPlaylist.h"

#include "core/GameInfoTransfer.h"

bool VarietyPlaylist::begin(std::vector<VarietyGame> games, GameInfoTransfer& info) {
  if (games.empty()) return false;
  games_ = std::move(games);
  current_ = 0;
  sessionSeconds = 0;
  info.isCompetitionGame = false;
  apply(games_[0], info);
  armed_ = true;
  return true;
}

void VarietyPlaylist::advance(GameInfoTransfer& info) {
  if (games_.empty()) return;
  current_ = (current_ + 1) % games_.size();
  apply(games_[current_], info);
  armed_ = true;
}

bool VarietyPlaylist::takeArmed() {
  const bool was = armed_;
  armed_ = false;
  return was;
}

void VarietyPlaylist::apply(const VarietyGame& g, GameInfoTransfer& info) {
  // A weekly game keeps the name, hero and sound of the built-in game before it, as its launch
  // from the weekly list does; a built-in game clears the weekly hero.
  info.background = g.background;
  info.animatedHero = g.animatedHero;
  if (!g.animatedHero) {
    info.gameName = g.gameName;
    info.hero = g.hero;
    info.gameSound = g.sound;
  }
}
