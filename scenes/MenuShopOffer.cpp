/*
 * Builds the shop's rewarded offer as one wide button with a video icon, a text label and the coin
 * amount as its children. The component on the text object is handed both coin labels and the
 * session's shop unit, and a press on the button goes straight to it.
 */
#include "ads_analytics/reward100Manager.h"
#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Localization.h"
#include "core/GameSession.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "scenes/UiBuild.h"

namespace scenes {

void buildShopOffer(engine::App& app, engine::GameObject& shopView, engine::UiLabel& headerCoins,
                    engine::UiLabel& shopCoins) {
  auto& assets = app.assets();
  engine::UiButton* button = makeButton(&shopView, "Offer", {0, 170}, {760, 170}, palette::kBlue);
  engine::GameObject* offerObj = &button->gameObject();

  engine::GameObject* icon = makeNode(offerObj, "Icon", {-290, 0}, {120, 120});
  // The picture lies on top of the button, so it stays out of hit testing and leaves the press to
  // the offer.
  addImage(icon, assets.texture("images/icon_video.webp"))->raycastTarget = false;

  engine::GameObject* text = makeNode(offerObj, "Label", {10, 0}, {440, 150});
  addLabel(text, "", 48, palette::kWhite, true);
  text->addComponent<engine::LocalizedText>()->key = "nope";
  // The shop unit is the session's, made by the menu controller's ad start-up.
  auto* offer = text->addComponent<reward100Manager>(
      reward100Manager::Parts{headerCoins, shopCoins, gameSession(app).menu.rewardedCoinsFromShop});
  offer->coinSound = shopView.app().assets().sound("sounds/coin.ogg");

  engine::GameObject* amount = makeNode(offerObj, "Amount", {300, 0}, {150, 150});
  // Built from the manager's own constant, so the number shown follows any change to it.
  addLabel(amount, "+" + std::to_string(reward100Manager::kCoinsPerReward), 48, palette::kYellow, true);

  button->addListener([offer] { offer->onClickRewarded100(); });
}

}  // namespace scenes
