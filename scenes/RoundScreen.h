#pragma once
// The round scene "Scene1": the hero on its path over the game's background, the score, the
// owner's held controls, the pause and end panels, and the components that run the round. The
// screen lives on the scene's "Round" object, so it lasts as long as the scene, and keeps
// references to what it built.
#include "engine/Object.h"

namespace engine {
class App;
class Scene;
}  // namespace engine
class GameInfoTransfer;
struct GameSession;
class BgChanger;
class mouseScript;
class CatchFeedback;
class HeroPace;
class TimerManager;
class RoundRecorder;
class RoundCues;
class SessionTimer;
class VarietySwitcher;
class FreeSceneController;
class EndPanelController;

namespace scenes {

class RoundScreen : public engine::Component {
  POUNCEO_COMPONENT(RoundScreen)
 public:
  struct Parts {
    GameInfoTransfer& gameInfo;
    GameSession& session;
    BgChanger& dresser;
    mouseScript& hero;
    CatchFeedback& feedback;
    HeroPace& pace;
    TimerManager& timerManager;
    RoundRecorder& recorder;
    RoundCues& cues;
    SessionTimer& sessionTimer;
    VarietySwitcher& variety;
    FreeSceneController& freeScene;
    EndPanelController& endPanel;
  };
  explicit RoundScreen(Parts parts) : parts_(parts) {}

  // Builds the round into `scene`: finds the persistent round descriptor (made when missing, and
  // given the "startGame" built-in game when empty) and hands it and `session` to the components.
  static RoundScreen& build(engine::App& app, engine::Scene& scene, GameSession& session);

  const Parts& parts() const { return parts_; }

 private:
  Parts parts_;
};

}  // namespace scenes
