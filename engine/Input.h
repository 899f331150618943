#pragma once
// Touches of the current frame, from SDL finger events, the mouse (left button is
// finger 0) and injection by tests and automation, all through one path.
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
  int fingerId = 0;
  Vec2 position;  // reference pixels, origin top-left, y down
  TouchPhase phase = TouchPhase::Began;
  // Made up by the game itself (the --autoplay cat), not by anyone at the screen.
  bool simulated = false;
};

class Input {
 public:
  Input() {
    touches_.reserve(16);
    fingers_.reserve(16);
    raw_.reserve(32);
    backPending_.reserve(8);
  }
  // This frame's touches in the order fingers went down.
  const std::vector<Touch>& touches() const { return touches_; }
  int touchCount() const { return static_cast<int>(touches_.size()); }
  // This frame's touches that someone at the screen makes (not simulated).
  int realTouchCount() const { return realTouches_; }

  // Raw events (backends, tests, automation); applied at the next beginFrame(). A simulated
  // finger keeps that mark until it lifts.
  void fingerDown(int id, Vec2 pos, bool simulated = false) { raw_.push_back({Raw::Down, id, pos, simulated}); }
  void fingerMove(int id, Vec2 pos) { raw_.push_back({Raw::Move, id, pos}); }
  void fingerUp(int id, Vec2 pos) { raw_.push_back({Raw::Up, id, pos}); }
  void cancelAll() { raw_.push_back({Raw::Cancel, -1, {}}); }
  // Scroll-wheel steps of this frame (positive: up) and where the pointer is.
  void wheel(float dy, Vec2 at) {
    wheelPending_ += dy;
    pointer_ = at;
  }
  float wheelDelta() const { return wheel_; }
  Vec2 pointer() const { return pointer_; }
  void setPointer(Vec2 at) { pointer_ = at; }

  // Text typed since the last frame (for the focused input field).
  void typeText(const char* utf8) { typedPending_ += utf8; }
  void pressBackspace() { ++backspacesPending_; }
  void pressEnter() { enterPending_ = true; }
  const std::string& typedText() const { return typed_; }
  int backspaces() const { return backspaces_; }
  bool enterPressed() const { return enter_; }

  // The back key (Escape; the system back key on phones): held now, went down this frame.
  void backKeyDown() { backPending_.push_back(true); }
  void backKeyUp() { backPending_.push_back(false); }
  bool backHeld() const { return backHeld_; }
  bool backPressed() const { return backPressed_; }

  // Turns the raw events since the last frame into this frame's touch list.
  void beginFrame();

 private:
  struct Raw {
    enum Kind { Down, Move, Up, Cancel } kind;
    int id;
    Vec2 pos;
    bool simulated = false;
  };
  struct Finger {
    int id;
    Vec2 pos;
    bool simulated;
    bool down;       // still held
    bool began;      // went down since last frame
    bool moved;
    bool ended;      // lifted since last frame
    bool cancelled;
    bool endNext;    // lifted in the frame it went down
    // Pressed again after a lift within one frame (platforms reuse pointer ids): a new touch
    // that begins once the lift has been reported.
    bool repress;
    bool repressUp;  // ... and lifted again too
    Vec2 repressPos;
  };
  std::vector<Raw> raw_;
  std::vector<Finger> fingers_;
  std::vector<Touch> touches_;
  int realTouches_ = 0;
  float wheelPending_ = 0, wheel_ = 0;
  std::string typedPending_, typed_;
  int backspacesPending_ = 0, backspaces_ = 0;
  bool enterPending_ = false, enter_ = false;
  std::vector<bool> backPending_;
  bool backHeld_ = false, backPressed_ = false, backUpNext_ = false;
  Vec2 pointer_;
};

}  // namespace engine
