#pragma once
// The first-run question about personalised ads. The menu controller shows it while
// "gdpr_consent" is absent and holds the ad start-up until it is answered; the answer is
// stored as 1 (personalised ads) or 0, and the ad layer reads it at its start.
#include <functional>
#include <utility>

#include "engine/Object.h"

class ConsentPrompt : public engine::Component {
  POUNCEO_COMPONENT(ConsentPrompt)
 public:
  // `onAnswered` is called once the answer is stored.
  explicit ConsentPrompt(std::function<void()> onAnswered) : onAnswered_(std::move(onAnswered)) {}
  void answer(bool personalised);

 private:
  std::function<void()> onAnswered_;
};
