/*
 * Builds a controller from placeholder objects. The scene overload creates the host object and
 * passes it to the object overload, which adds a child for each part, gives it a component where
 * the part needs one, and then adds the controller itself. The children hang under the host, so a
 * test can find them by path.
 */
#include "tests/support/MenuStandIn.h"

#include "core/GameInfoTransfer.h"
#include "engine/Object.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"
#include "menu/Script.h"
#include "scenes/Scenes.h"

namespace testing_support {

Script& addStandInScript(engine::Scene& scene, const std::string& name) {
  return addStandInScript(*scene.createObject(name));
}

Script& addStandInScript(engine::GameObject& object) {
  // Adds a child at each call, so a part used twice has to be kept in a variable, as `top` is.
  auto node = [&](const char* name) -> engine::GameObject& { return *object.addChild(name); };
  auto label = [&](const char* name) -> engine::UiLabel& { return *node(name).addComponent<engine::UiLabel>(); };
  auto toggle = [&](const char* name) -> engine::UiToggle& { return *node(name).addComponent<engine::UiToggle>(); };
  auto slider = [&](const char* name) -> engine::UiSlider& { return *node(name).addComponent<engine::UiSlider>(); };
  engine::GameObject& top = node("Top");
  // The arguments are evaluated before the call, so all the children exist by the time the
  // controller is constructed. `top` fills two parts, so switching either one acts on the same
  // object.
  return *object.addComponent<Script>(scenes::gameSession(object.app()), Script::Parts{
      .gameInfoTransferScript = *node("GameInfo").addComponent<GameInfoTransfer>(),
      .onboarding = node("Onboarding"),
      .topCanvas = top,
      .canvasToOff = node("Main"),
      .canvasToOff2 = top,
      .freeGamesCanvas = node("FreeGames"),
      .weeklyGamesCanvas = node("WeeklyGames"),
      .coinView = label("Coins"),
      ._igButton = node("Instagram"),
      ._tgButton = node("Telegram"),
      .meowlingoButton = node("Meowlingo"),
      .ShopView = node("ShopView"),
      .allCoinsDynamicapnel = label("ShopCoins"),
      .settingsPanel = node("SettingsPanel"),
      .settingsSlider = slider("Duration"),
      .vibrationToggle = toggle("Vibration"),
      .settingsPlayButton = node("Play"),
      .settingsPlayRewardButton = node("PlayReward"),
      .crossPromoPanel = node("CrossPromoPanel"),
      .consentPrompt = node("ConsentPrompt"),
      .settingsArea = node("SettingsArea"),
      .ClearCacheText = label("ClearCacheText"),
      .clearCachePrompt = node("ClearCachePrompt"),
      .clearCacheQuestion = label("ClearCacheQuestion"),
      .soundEffectsToggle = toggle("SoundEffects"),
      .musicSlider = slider("Music"),
      .languageToggles = {toggle("System"), toggle("English"), toggle("Russian")},
      .consentSetting = label("ConsentSetting"),
  });
}

}  // namespace testing_support
