#pragma once
// On a full-screen panel: while the panel shows, the layers it covers are hidden so they are not
// drawn under it; when it closes they come back (those that were showing when it opened).
#include <utility>
#include <vector>

#include "engine/Object.h"

class OverlayCover : public engine::Component {
  POUNCEO_COMPONENT(OverlayCover)
 public:
  using Covers = std::vector<engine::GameObject*>;
  // `covers`: the layers under the panel; an empty entry (a layer the scene lacks) is skipped.
  explicit OverlayCover(Covers covers) : covers_(std::move(covers)) {}

  void onEnable() override {
    hidden_.clear();
    for (engine::GameObject* o : covers_)
      if (o && o->activeSelf()) {
        o->setActive(false);
        hidden_.push_back(o);
      }
  }
  void onDisable() override {
    // In reverse: a covered panel that covers others itself hides them again as it comes back.
    for (auto it = hidden_.rbegin(); it != hidden_.rend(); ++it) (*it)->setActive(true);
    hidden_.clear();
  }

 private:
  Covers covers_;
  std::vector<engine::GameObject*> hidden_;
};
