#pragma once
// The hero's pace along its path. The owner picks a speed band (slow, normal, fast); with the
// adaptive mode the speed moves inside the band: quick catches speed the hero up, long misses
// slow it down. Like real prey the hero now and then freezes and then darts, stops for a moment
// behind a piece of scenery (the cover), and after a while without any touch it calls the cat
// with its sound, well over its own loop, runs all the way to the middle of the screen (clear of
// the cover), waits there a moment and goes back to its path. Catching is untouched: the hero controller counts a
// touch on the hero whatever the hero is doing.
#include "engine/Audio.h"
#include "engine/Object.h"
#include "engine/Spline.h"

class mouseScript;

class HeroPace : public engine::Component {
  POUNCEO_COMPONENT(HeroPace)
 public:
  enum class Phase { Run, Freeze, Dart, Hide, Lure };
  struct Band {
    float low, base, high;  // world units per second
  };
  // The band of a stored "heroSpeed" value; unknown values give the normal band, whose base is
  // the speed the hero has always had.
  static Band band(int heroSpeed);

  struct Parts {
    engine::SplineFollower& follower;
    engine::GameObject& hero;        // the object the follower moves
    mouseScript& catches;            // its score tells when a catch happened
    engine::GameObject& cover;       // scenery drawn over the hero, placed on the path
    engine::SoundSource& lureSound;  // plays the hero's own sound once as a call
    engine::SoundSource& heroSound;  // the hero's sound source, whose clip the call uses
  };
  explicit HeroPace(Parts parts) : p_(parts) {}

  // Adaptive mode: a catch within quickCatchSeconds of the last one (or of the round's start)
  // raises the speed by `adaptFactor`; every longMissSeconds without a catch lowers it by as much.
  float quickCatchSeconds = 3.f;
  float longMissSeconds = 8.f;
  float adaptFactor = 1.12f;
  // Prey behaviour: runs of 3-7 s, freezes of 0.5-1.5 s, a 0.6 s dart at twice the speed; a stop
  // of 0.8-1.6 s behind the cover on half of the passes.
  float dartSeconds = 0.6f;
  float dartFactor = 2.f;
  // The lure: after this long without a touch, once the hero is at least lureMinRun world
  // units from the middle (so the run is seen), at lureFactor times its speed; a wait of
  // lureWaitSeconds in the middle. The call plays at lureVolume while the hero's own loop is
  // turned down to loopDuck of its volume until the lure is over.
  float lureAfterSeconds = 20.f;
  float lureFactor = 1.5f;
  float lureMinRun = 3.f;
  float lureWaitSeconds = 1.5f;
  float lureVolume = 1.f;
  float loopDuck = 0.3f;

  Phase phase() const { return phase_; }
  float speed() const { return speed_; }  // the band speed, before the phase changes it
  const Band& currentBand() const { return band_; }
  bool preyBehaviour() const { return prey_; }
  bool adaptive() const { return adaptive_; }
  int lures() const { return lures_; }
  float coverDistance() const { return coverDistance_; }

  void start() override;
  void update() override;

 private:
  void adapt(float dt, bool caught);
  void stepPhase(float dt);
  void beginRun();
  void startLure();
  void endLure();
  float random(float lo, float hi);
  bool nearCover() const;
  engine::Vec2 clearOfCover(engine::Vec2 at) const;
  // Moves the hero straight toward `target` at the lure's pace; true once it is there.
  bool runToward(engine::Vec2 target, float dt);

  Parts p_;
  Band band_{};
  float speed_ = 0;
  bool adaptive_ = false;
  bool prey_ = true;
  Phase phase_ = Phase::Run;
  float phaseLeft_ = 0;      // seconds left in the current phase
  float sinceCatch_ = 0;     // since the last catch or the round's start
  float sinceAdapt_ = 0;     // since the last catch or slow-down
  float idle_ = 0;           // since the last touch of any kind
  int lastScore_ = 0;
  int lures_ = 0;
  bool coverTried_ = false;  // this pass under the cover already had its chance to stop
  float coverDistance_ = 0;
  float lureDistance_ = 0;   // the point of the path nearest the screen's centre
  engine::Vec2 middle_;      // where the lure waits: the screen's centre, clear of the cover
  enum class LureStage { ToMiddle, Wait, Back } lureStage_ = LureStage::ToMiddle;
  float loopVolume_ = -1;    // the hero loop's volume before the lure turned it down
};
