#include "menu/QuitPrompt.h"

#include "engine/App.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"

bool QuitPrompt::covered() const {
  // Anything drawn above the question (an ad) has the screen, and the key, to itself.
  const auto* own = getComponent<engine::Canvas>();
  const int order = own ? own->sortOrder : 0;
  engine::App& a = app();
  auto above = [&](const engine::GameObject& root) {
    const auto* c = root.getComponent<engine::Canvas>();
    return c && c != own && root.activeInHierarchy() && c->sortOrder > order;
  };
  if (a.activeScene())
    for (const auto& r : a.activeScene()->roots())
      if (above(*r)) return true;
  for (const auto& r : a.persistentRoots())
    if (above(*r)) return true;
  return false;
}

void QuitPrompt::update() {
  // A held control that owns the back key (an ad's close control) takes it first.
  if (!app().input().backPressed() || engine::topmostBackButton(app()) || covered()) return;
  panel_.setActive(!panel_.activeSelf());
}

void QuitPrompt::quit() {
  app().log().info("Quit from the menu");
  app().quit(0);
}

void QuitPrompt::stay() {
  panel_.setActive(false);
}
