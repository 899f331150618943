#include "ads_analytics/reward100Manager.h"
#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Localization.h"
#include "menu/Script.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "scenes/UiBuild.h"

namespace scenes {

namespace {

// Hands the menu's coin counters to the offer before its first frame, whichever order the
// menu builder set them in.
class ShopOfferLinks : public engine::Component {
  POUNCEO_COMPONENT(ShopOfferLinks)
 public:
  Script* script = nullptr;
  reward100Manager* offer = nullptr;
  void start() override {
    if (!script || !offer) return;
    if (!offer->allCoins) offer->allCoins = script->coinView;
    if (!offer->allCoinsDynamicapnel) offer->allCoinsDynamicapnel = script->allCoinsDynamicapnel;
  }
};

}  // namespace

void buildShopOffer(engine::App& app, engine::GameObject& shopView, Script& script) {
  auto& assets = app.assets();
  engine::UiButton* button = makeButton(&shopView, "Offer", {0, 170}, {760, 170}, palette::kBlue);
  engine::GameObject* offerObj = &button->gameObject();

  engine::GameObject* icon = makeNode(offerObj, "Icon", {-290, 0}, {120, 120});
  addImage(icon, assets.texture("images/icon_video.webp"))->raycastTarget = false;

  engine::GameObject* text = makeNode(offerObj, "Label", {10, 0}, {440, 150});
  addLabel(text, "", 48, palette::kWhite, true);
  text->addComponent<engine::LocalizedText>()->key = "nope";
  auto* offer = text->addComponent<reward100Manager>(gameSession(shopView.app()));
  offer->allCoins = script.coinView;
  offer->allCoinsDynamicapnel = script.allCoinsDynamicapnel;
  offer->coinSound = shopView.app().assets().sound("sounds/coin.ogg");

  engine::GameObject* amount = makeNode(offerObj, "Amount", {300, 0}, {150, 150});
  addLabel(amount, "+" + std::to_string(reward100Manager::kCoinsPerReward), 48, palette::kYellow, true);

  button->addListener([offer] { offer->onClickRewarded100(); });

  auto* links = offerObj->addComponent<ShopOfferLinks>();
  links->script = &script;
  links->offer = offer;
}

}  // namespace scenes
