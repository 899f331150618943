#pragma once
// The in-app store review service: a client asks for review information, then launches the
// review dialog with it. Both stages are operations that complete over frames (a task waits
// for them with co_await) and end with an error code. The desktop implementation shows a
// small in-game dialog; FakeStoreReview lets tests choose every outcome.
#include <memory>
#include <stdexcept>
#include <string>

namespace engine {
class App;
struct Time;
}  // namespace engine

namespace services {

enum class ReviewErrorCode : int {
  NoError = 0,
  ErrorRequestingFlow = 1,
  ErrorLaunchingFlow = 2,
  PlayStoreNotFound = 3,
};

// The code's name as the analytics payloads carry it ("ErrorRequestingFlow", ...).
const char* reviewErrorName(ReviewErrorCode code);

// What a successful request yields; the launch needs it.
struct ReviewInfo {
  std::string token;
};

// Raised by the service when it cannot be reached at all.
struct ReviewServiceUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An operation that completes on a later frame.
class ReviewOperation {
 public:
  virtual ~ReviewOperation() = default;
  virtual bool done() const = 0;
  // Meaningful once done.
  virtual ReviewErrorCode error() const = 0;
};

class ReviewRequestOperation : public ReviewOperation {
 public:
  // The review information; meaningful once done without error.
  virtual ReviewInfo info() const = 0;
};

class ReviewLaunchOperation : public ReviewOperation {};

class ReviewClient {
 public:
  virtual ~ReviewClient() = default;
  virtual std::shared_ptr<ReviewRequestOperation> requestReviewFlow() = 0;
  virtual std::shared_ptr<ReviewLaunchOperation> launchReviewFlow(const ReviewInfo& info) = 0;
};

class StoreReview {
 public:
  virtual ~StoreReview() = default;
  virtual std::unique_ptr<ReviewClient> createClient() = 0;
};

// Desktop: the request completes on the next frame; the launch shows an overlay with five
// stars and a close button in the active scene and completes when the owner closes it (or
// the scene goes away). The setting "reviewFailure" picks a failure: "" none, an error name
// (ErrorRequestingFlow and PlayStoreNotFound fail the request, ErrorLaunchingFlow the
// launch), "throwRequest" or "throwLaunch".
class DesktopStoreReview : public StoreReview {
 public:
  explicit DesktopStoreReview(engine::App& app) : app_(app) {}
  std::unique_ptr<ReviewClient> createClient() override;

 private:
  engine::App& app_;
};

// Test double: requests and launches complete after `framesToComplete` frames with the
// chosen codes, or throw at the chosen stage.
class FakeStoreReview : public StoreReview {
 public:
  explicit FakeStoreReview(engine::App& app);
  std::unique_ptr<ReviewClient> createClient() override;

  ReviewErrorCode requestError = ReviewErrorCode::NoError;
  ReviewErrorCode launchError = ReviewErrorCode::NoError;
  bool throwOnCreate = false;
  bool throwOnRequest = false;
  bool throwOnLaunch = false;
  int framesToComplete = 2;
  int clientsCreated = 0;
  int requests = 0;
  int launches = 0;

 private:
  engine::Time& time_;
};

// The App's review service; installs the desktop one when none is set.
StoreReview& storeReview(engine::App& app);

}  // namespace services
