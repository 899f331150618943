/*
 * Supplies the competition entry step as a function that does nothing.
 */
#include "scenes/MenuParts.h"

namespace scenes {

void buildCompetitionEntry(engine::App&, engine::GameObject&, Script&) {}

}  // namespace scenes
