/*
 * Defines the weekly list's build step as an empty function.
 */
#include "scenes/MenuParts.h"

namespace scenes {

void buildWeeklyGamesList(engine::App&, engine::GameObject&, Script&) {}

}  // namespace scenes
