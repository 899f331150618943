/*
 * Finds the round descriptor by object name or by tag; both lookups give null when the object is
 * absent or lacks the component.
 */
#include "core/GameInfoTransfer.h"

#include "engine/App.h"

GameInfoTransfer* findGameInfoByName(const engine::App& app) {
  engine::GameObject* o = app.find(kGameInfoName);
  return o ? o->getComponent<GameInfoTransfer>() : nullptr;
}

GameInfoTransfer* findGameInfoByTag(const engine::App& app) {
  engine::GameObject* o = app.findWithTag(kGameInfoName);
  return o ? o->getComponent<GameInfoTransfer>() : nullptr;
}
