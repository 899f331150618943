#pragma once
// Plain-text automation scripts, one command a line ('#' starts a comment). The commands, their
// forms and what each does are ScriptRunner::commands(); the README lists them for users.
// A failing command stops the run with exit status 1 and a message naming the line.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace engine {

class App;
class GameObject;

class ScriptRunner {
 public:
  // Parses the file; returns false with `error` set when it cannot be read.
  bool loadFile(const std::string& path, std::string& error);
  void loadText(const std::string& text, std::string name = "script");
  // Called once per frame before input is polled.
  void drive(App& app);
  bool finished() const { return finished_; }
  bool failed() const { return failed_; }
  const std::string& failure() const { return failure_; }

  // One script command. A new command is one entry of commands().
  struct Call;  // a line being run, as its action sees it
  struct Command {
    std::string_view name;
    size_t args;             // the words it needs after its name
    std::string_view usage;  // its forms, "tap X Y | tap PATH"
    std::string_view help;
    bool (*run)(Call&);      // false: the line waits (the script goes on next frame)
  };
  static const std::vector<Command>& commands();

 private:
  struct Line {
    int number;
    std::vector<std::string> words;
  };
  bool execute(App& app, const Line& line);  // false: the line waits (yield this frame); looks up commands()
  bool check(App& app, const Line& probe);   // an expectation, without failing the run
  void fail(App& app, const Line& line, const std::string& why);

  std::string name_;
  std::vector<Line> lines_;
  size_t next_ = 0;
  long long waitFrames_ = 0;
  float waitSeconds_ = -1;
  float waitStart_ = 0;
  int pendingUpFinger_ = -1;
  Vec2 pendingUpAt_;
  long long holdFrames_ = 0;
  bool pressed_ = false;  // a press begun by "press", lifted by "release"
  Vec2 pressedAt_;
  long long backKeyFrames_ = 0;
  bool untilActive_ = false;
  std::optional<std::chrono::steady_clock::time_point> sleepUntil_;
  Line untilLine_{0, {}};
  std::chrono::steady_clock::time_point untilDeadline_;
  // A running measure: frame times and the counters at its start.
  struct Measure {
    long long frames = 0, left = 0;
    std::string file, label;
    double cpuStart = 0, threadStart = 0, wallStart = 0, lastWall = 0;
    long long drawStart = 0;
    long long backdropStart = 0;
    long long stillStart = 0;
    std::vector<double> frameMs;
  };
  bool stepMeasure(App& app);  // true while the measure runs
  std::optional<Measure> measure_;
  bool quiet_ = false;
  bool finished_ = false;
  bool failed_ = false;
  std::string failure_;
};

// Where an object is on screen now: a UI element's centre or a world object's projection.
std::optional<Vec2> screenPointOf(App& app, GameObject& obj);
// The scene as one JSON text: {"scene", "timeScale", "objects": [...]}.
std::string dumpScene(App& app);

}  // namespace engine
