#include "menu/QuitPrompt.h"

#include "engine/App.h"
#include "engine/UiControls.h"

void QuitPrompt::update() {
  // A held control that owns the back key (an ad's close control) takes it first.
  if (!panel || !app().input().backPressed() || engine::topmostBackButton(app())) return;
  panel->setActive(!panel->activeSelf());
}

void QuitPrompt::quit() {
  app().log().info("Quit from the menu");
  app().quit(0);
}

void QuitPrompt::stay() {
  if (panel) panel->setActive(false);
}
