#include "engine/Input.h"

#include <algorithm>

namespace engine {

void Input::beginFrame() {
  // Fingers that ended last frame are gone now, unless pressed again; the rest start out
  // stationary.
  fingers_.erase(std::remove_if(fingers_.begin(), fingers_.end(), [](const Finger& f) { return !f.down && !f.repress; }),
                 fingers_.end());
  for (auto& f : fingers_) {
    f.began = f.moved = f.ended = f.cancelled = false;
    if (f.endNext) {  // went down and up within one frame: report the end now
      f.endNext = false;
      f.down = false;
      f.ended = true;
    } else if (!f.down && f.repress) {  // the lift was reported last frame: the new touch begins
      f.repress = false;
      f.down = f.began = true;
      f.endNext = f.repressUp;
      f.pos = f.repressPos;
    }
  }

  for (const Raw& r : raw_) {
    auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.id == r.id; });
    switch (r.kind) {
      case Raw::Down:
        if (it == fingers_.end()) {
          fingers_.push_back({r.id, r.pos, r.simulated, true, true, false, false, false, false, false, false, {}});
        } else if (!it->down || it->endNext) {  // lifted and pressed again since the last frame
          it->repress = true;
          it->repressUp = false;
          it->repressPos = r.pos;
        } else {
          it->pos = r.pos;
        }
        break;
      case Raw::Move:
        if (it != fingers_.end() && it->repress) {
          if (!it->repressUp) it->repressPos = r.pos;
        } else if (it != fingers_.end() && it->down) {
          if (!(it->pos == r.pos)) it->moved = true;
          it->pos = r.pos;
        }
        break;
      case Raw::Up:
        if (it != fingers_.end() && it->repress) {
          if (!it->repressUp) {
            it->repressUp = true;
            it->repressPos = r.pos;
          }
        } else if (it != fingers_.end() && it->down) {
          it->pos = r.pos;
          if (it->began) {
            it->endNext = true;
          } else {
            it->down = false;
            it->ended = true;
          }
        }
        break;
      case Raw::Cancel:
        for (auto& f : fingers_) {
          f.repress = false;
          if (f.down) {
            f.down = false;
            f.cancelled = true;
          }
        }
        break;
    }
  }
  raw_.clear();

  touches_.clear();
  realTouches_ = 0;
  for (const auto& f : fingers_) {
    Touch t;
    t.fingerId = f.id;
    t.position = f.pos;
    t.simulated = f.simulated;
    realTouches_ += !f.simulated;
    if (f.cancelled) t.phase = TouchPhase::Cancelled;
    else if (f.began) t.phase = TouchPhase::Began;  // a tap within one frame still reports Began
    else if (f.ended) t.phase = TouchPhase::Ended;
    else if (f.moved) t.phase = TouchPhase::Moved;
    else t.phase = TouchPhase::Stationary;
    touches_.push_back(t);
  }
  wheel_ = wheelPending_;
  wheelPending_ = 0;
  typed_.swap(typedPending_);
  typedPending_.clear();
  backspaces_ = backspacesPending_;
  backspacesPending_ = 0;
  enter_ = enterPending_;
  enterPending_ = false;

  // A press and release within one frame still shows as a press, released the frame after.
  backPressed_ = false;
  if (backUpNext_) {
    backHeld_ = false;
    backUpNext_ = false;
  }
  for (bool down : backPending_) {
    if (down && !backHeld_) {
      backHeld_ = true;
      backPressed_ = true;
    } else if (!down && backHeld_) {
      if (backPressed_) backUpNext_ = true;
      else backHeld_ = false;
    }
  }
  backPending_.clear();
}

}  // namespace engine
