#include "scenes/MenuParts.h"

namespace scenes {

void buildShopOffer(engine::App&, engine::GameObject&, Script&) {}

}  // namespace scenes
