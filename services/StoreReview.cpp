/*
 * Runs a store review in two polled steps: a client's request yields a ReviewInfo, and its launch
 * takes that info. Both return operations whose done() the caller asks until it is true, then
 * reads error(). On the desktop the launch shows a dialog of five stars and ends when it goes
 * away; a setting can make either step fail instead. The fake answers from its public fields after
 * a set number of frames. Frame-counted operations hold a reference to the app's clock, so the app
 * must outlive them.
 */
#include "services/StoreReview.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Localization.h"
#include "engine/Ui.h"

namespace services {

// The reviewFailure setting is matched against these texts, and createClient lists them again, so
// all must change together.
const char* reviewErrorName(ReviewErrorCode code) {
  switch (code) {
    case ReviewErrorCode::NoError: return "NoError";
    case ReviewErrorCode::ErrorRequestingFlow: return "ErrorRequestingFlow";
    case ReviewErrorCode::ErrorLaunchingFlow: return "ErrorLaunchingFlow";
    case ReviewErrorCode::PlayStoreNotFound: return "PlayStoreNotFound";
  }
  return "Unknown";
}

namespace {

// Completes once the frame counter reaches a given frame.
class FrameRequest : public ReviewRequestOperation {
 public:
  FrameRequest(const engine::Time& time, long long readyFrame, ReviewErrorCode code, ReviewInfo info)
      : time_(time), readyFrame_(readyFrame), code_(code), info_(std::move(info)) {}
  // Uses >= so a caller that skips frames still sees the end: made at frame 100 with one frame to
  // wait, it is done from 101 on. error() and info() hold their final values from the start.
  bool done() const override { return time_.frameCount >= readyFrame_; }
  ReviewErrorCode error() const override { return code_; }
  ReviewInfo info() const override { return info_; }

 private:
  const engine::Time& time_;
  long long readyFrame_;
  ReviewErrorCode code_;
  ReviewInfo info_;
};

class FrameLaunch : public ReviewLaunchOperation {
 public:
  FrameLaunch(const engine::Time& time, long long readyFrame, ReviewErrorCode code)
      : time_(time), readyFrame_(readyFrame), code_(code) {}
  bool done() const override { return time_.frameCount >= readyFrame_; }
  ReviewErrorCode error() const override { return code_; }

 private:
  const engine::Time& time_;
  long long readyFrame_;
  ReviewErrorCode code_;
};

// ---- desktop ----

struct DialogState {
  // Shared by the dialog and its launch operation, so the launch can still be polled once the
  // dialog object is gone.
  bool closed = false;
};

// The launch of the desktop dialog: done when the dialog is closed or destroyed.
class DialogLaunch : public ReviewLaunchOperation {
 public:
  explicit DialogLaunch(std::shared_ptr<DialogState> state) : state_(std::move(state)) {}
  bool done() const override { return state_->closed; }
  // A star and the close button end the launch alike; the rating isn't passed on.
  ReviewErrorCode error() const override { return ReviewErrorCode::NoError; }

 private:
  std::shared_ptr<DialogState> state_;
};

class ReviewDialog : public engine::Component {
  POUNCEO_COMPONENT(ReviewDialog)
 public:
  std::shared_ptr<DialogState> state;
  void close() {
    // Set here so the launch is done at once, whenever onDestroy runs.
    if (state) state->closed = true;
    gameObject().destroy();
  }
  void onDestroy() override {
    // Covers a dialog destroyed by other means than close(), for example with its scene; without
    // this the launch would never be done.
    if (state) state->closed = true;
  }
};

engine::GameObject* node(engine::GameObject* parent, const std::string& name, engine::Vec2 pos, engine::Vec2 size) {
  engine::GameObject* o = parent->addChild(name);
  o->transform().localPosition = pos;
  o->transform().size = size;
  return o;
}

engine::UiLabel* label(engine::GameObject* o, const std::string& text, int size, engine::Color color, bool bold) {
  auto* l = o->addComponent<engine::UiLabel>();
  l->setText(text);
  l->fontSize = size;
  l->color = color;
  l->bold = bold;
  return l;
}

constexpr engine::Color kShade{8, 16, 40, 200}, kCard{255, 246, 214, 255}, kNavy{16, 32, 72, 255},
    kBlue{40, 96, 220, 255}, kYellow{255, 208, 40, 255}, kGrey{190, 190, 200, 255}, kWhite{255, 255, 255, 255};

// A modal card over the whole screen: title, five stars, close button.
void showDialog(engine::App& app, const std::shared_ptr<DialogState>& state) {
  engine::Scene* scene = app.activeScene();
  if (!scene) {
    // With nowhere to show the dialog the launch counts as closed, so the caller isn't left
    // waiting.
    state->closed = true;
    return;
  }
  engine::GameObject* root = scene->createObject("ReviewDialog");
  root->addComponent<engine::Canvas>()->sortOrder = 1000;
  auto* dialog = root->addComponent<ReviewDialog>();
  dialog->state = state;

  engine::GameObject* shade = node(root, "Shade", {0, 0}, {engine::kReferenceWidth, engine::kReferenceHeight});
  shade->addComponent<engine::UiImage>()->color = kShade;  // takes the taps behind the card

  engine::GameObject* card = node(root, "Card", {0, 0}, {1000, 600});
  auto* bg = card->addComponent<engine::UiImage>();
  bg->color = kCard;
  bg->cornerRadius = 48;
  label(node(card, "Title", {0, -190}, {900, 100}), app.i18n().translate("review_title"), 64, kNavy, true);
  label(node(card, "Hint", {0, -100}, {900, 70}), app.i18n().translate("review_hint"), 40, kBlue, false);

  engine::TexturePtr star;
  // A missing icon isn't an error: the stars become plain circles below. Other exceptions pass on
  // to the caller.
  try {
    star = app.assets().texture("images/icon_star.webp");
  } catch (const engine::MissingAsset&) {
    star = nullptr;
  }
  engine::GameObject* stars = node(card, "Stars", {0, 40}, {800, 150});
  std::vector<engine::UiImage*> starImages;
  for (int i = 0; i < 5; ++i) {
    // Centres at -320, -160, 0, 160 and 320: the row is centred on the card, with 20 units between
    // stars 140 wide.
    engine::GameObject* s = node(stars, "Star" + std::to_string(i + 1), {-320.f + 160.f * i, 0}, {140, 140});
    auto* img = s->addComponent<engine::UiImage>();
    img->sprite = star;
    img->color = kGrey;
    img->circle = !star;
    starImages.push_back(img);
  }
  // A second loop, because each listener copies starImages: added in the first loop, the first
  // star's copy would hold one image and its j loop would read past the end.
  for (int i = 0; i < 5; ++i) {
    auto* b = starImages[i]->gameObject().addComponent<engine::UiButton>();
    // Pressing a star lights it and those before it, then submits (closes) the dialog.
    b->addListener([starImages, i, dialog] {
      for (int j = 0; j < 5; ++j) starImages[j]->color = j <= i ? kYellow : kGrey;
      dialog->close();
    });
  }
  engine::GameObject* closeObj = node(card, "Close", {0, 210}, {420, 110});
  auto* closeBg = closeObj->addComponent<engine::UiImage>();
  closeBg->color = kBlue;
  closeBg->cornerRadius = 33;
  label(node(closeObj, "Text", {0, 0}, {400, 110}), app.i18n().translate("review_close"), 48, kWhite, true);
  closeObj->addComponent<engine::UiButton>()->addListener([dialog] { dialog->close(); });
}

class DesktopClient : public ReviewClient {
 public:
  DesktopClient(engine::App& app, std::string failure) : app_(app), failure_(std::move(failure)) {}

  std::shared_ptr<ReviewRequestOperation> requestReviewFlow() override {
    // Thrown failures leave the call itself; error codes arrive through the operation, one frame
    // later.
    if (failure_ == "throwRequest") throw ReviewServiceUnavailable("review service not reachable");
    ReviewErrorCode code = ReviewErrorCode::NoError;
    // A launch failure such as ErrorLaunchingFlow matches neither line, so the request succeeds
    // and the failure shows in the next step.
    if (failure_ == reviewErrorName(ReviewErrorCode::ErrorRequestingFlow)) code = ReviewErrorCode::ErrorRequestingFlow;
    if (failure_ == reviewErrorName(ReviewErrorCode::PlayStoreNotFound)) code = ReviewErrorCode::PlayStoreNotFound;
    return std::make_shared<FrameRequest>(app_.time(), app_.time().frameCount + 1, code, ReviewInfo{"desktop-review"});
  }

  std::shared_ptr<ReviewLaunchOperation> launchReviewFlow(const ReviewInfo&) override {
    if (failure_ == "throwLaunch") throw ReviewServiceUnavailable("review dialog not available");
    if (failure_ == reviewErrorName(ReviewErrorCode::ErrorLaunchingFlow))
      return std::make_shared<FrameLaunch>(app_.time(), app_.time().frameCount + 1, ReviewErrorCode::ErrorLaunchingFlow);
    auto state = std::make_shared<DialogState>();
    showDialog(app_, state);
    return std::make_shared<DialogLaunch>(state);
  }

 private:
  engine::App& app_;
  std::string failure_;
};

// ---- test double ----

class FakeClient : public ReviewClient {
 public:
  FakeClient(FakeStoreReview& owner, engine::Time& time) : owner_(owner), time_(time) {}
  std::shared_ptr<ReviewRequestOperation> requestReviewFlow() override {
    // Counted before the throw, so refused calls are included; launches work the same way.
    ++owner_.requests;
    if (owner_.throwOnRequest) throw ReviewServiceUnavailable("fake: request refused by throwing");
    // The owner's fields are read when the call is made; later changes don't touch this operation.
    // With framesToComplete 0 it is done at once.
    return std::make_shared<FrameRequest>(time_, time_.frameCount + owner_.framesToComplete, owner_.requestError,
                                          ReviewInfo{"fake-review"});
  }
  std::shared_ptr<ReviewLaunchOperation> launchReviewFlow(const ReviewInfo&) override {
    ++owner_.launches;
    if (owner_.throwOnLaunch) throw ReviewServiceUnavailable("fake: launch refused by throwing");
    return std::make_shared<FrameLaunch>(time_, time_.frameCount + owner_.framesToComplete, owner_.launchError);
  }

 private:
  FakeStoreReview& owner_;
  engine::Time& time_;
};

}  // namespace

std::unique_ptr<ReviewClient> DesktopStoreReview::createClient() {
  // Read for each client, so a changed setting reaches the next client, not one already made.
  std::string failure = app_.settings().text("reviewFailure");
  static const char* const kKnown[] = {"", "ErrorRequestingFlow", "ErrorLaunchingFlow", "PlayStoreNotFound",
                                       "throwRequest", "throwLaunch"};
  if (std::none_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return failure == k; })) {
    app_.log().warning("Unknown reviewFailure setting \"" + failure + "\": the review flow runs without failure");
    failure.clear();
  }
  return std::make_unique<DesktopClient>(app_, failure);
}

FakeStoreReview::FakeStoreReview(engine::App& app) : time_(app.time()) {}

std::unique_ptr<ReviewClient> FakeStoreReview::createClient() {
  // Thrown before counting, so clientsCreated counts only clients handed out, unlike requests and
  // launches.
  if (throwOnCreate) throw ReviewServiceUnavailable("fake: no review client");
  ++clientsCreated;
  return std::make_unique<FakeClient>(*this, time_);
}

StoreReview& storeReview(engine::App& app) {
  // The desktop review is installed on first use, so a test must set its own StoreReview before
  // this is called.
  if (auto* s = app.service<StoreReview>()) return *s;
  app.setService<StoreReview>(std::make_shared<DesktopStoreReview>(app));
  return *app.service<StoreReview>();
}

}  // namespace services
