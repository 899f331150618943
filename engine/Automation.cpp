/*
 * Runs a text script against the running App and writes the scene as JSON for tools to read.
 * loadText() cuts the text into numbered lines of words, and drive() feeds them to execute(),
 * which looks the first word up in the table from commands() and runs its action. An action that
 * returns true lets the next line run in the same drive() call; false ends the call, because the
 * action failed or because it left something to wait for in the runner's fields. Later drive()
 * calls work off those fields before they take another line. A failure quits the app with status
 * 1, the end of the script with 0.
 */
#include "engine/Automation.h"

#include <dlfcn.h>
#include <time.h>

#include <algorithm>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>
#include <iostream>
#include <sstream>

#include <SDL.h>
#include <nlohmann/json.hpp>

#include "engine/App.h"
#include "engine/Backend.h"
#include "engine/Physics.h"
#include "engine/Prefs.h"
#include "engine/Render.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"

namespace engine {

namespace {

// Splits a line into words; "quoted text" is one word (with \" and \\ escapes).
std::vector<std::string> splitWords(const std::string& line) {
  // A quote or # has its meaning only where a word would begin: a#b is one word, and a"b c" splits
  // into a"b and c". A quoted word ends at its closing quote even without a space after it, and ""
  // gives an empty word. An unclosed quote runs to the end of the line.
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string w;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') {
        // The character after the backslash is taken as it is, so \n gives the letter n, not a
        // line break. A backslash that ends the line has nothing to escape and stays in the word.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        w += line[i++];
      }
      ++i;
      out.push_back(w);
      continue;
    }
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
    out.push_back(w);
  }
  return out;
}

// The whole word must be a number: for 12x stof stops after two characters, so the result is false
// although v is already 12. An empty or out-of-range word makes stof throw, which also gives false
// but leaves v alone.
bool parseFloat(const std::string& s, float& v) {
  try {
    size_t n = 0;
    v = std::stof(s, &n);
    return n == s.size();
  } catch (...) {
    return false;
  }
}

// The rectangle an object covers on screen. Anything on or beneath a Canvas has a layout
// rectangle; a world object needs both a SpriteRenderer and a main camera, and without either
// there is no answer.
std::optional<Rect> drawnRect(App& app, GameObject& obj) {
  for (GameObject* q = &obj; q; q = q->parent())
    if (q->getComponent<Canvas>()) return screenRect(obj);
  if (auto* s = obj.getComponent<SpriteRenderer>()) {
    if (Camera* cam = app.mainCamera()) {
      const Vec2 c = cam->worldToScreen(obj.worldPosition());
      const Vec2 sc = obj.worldScale();
      // Mirrored sprites have a negative scale, hence the absolute value. A size of 2 at scale
      // -1.5 with 100 pixels per unit is 300 pixels wide.
      const float w = s->size.x * std::fabs(sc.x) * cam->pixelsPerUnit(), h = s->size.y * std::fabs(sc.y) * cam->pixelsPerUnit();
      // The sprite is centred on its object, while Rect starts at a corner, so half the size is
      // taken off.
      return Rect{c.x - w / 2, c.y - h / 2, w, h};
    }
  }
  return std::nullopt;
}

}  // namespace

// The point where a script touches an object. Unlike drawnRect() it asks for no sprite, so any
// world object has a point as long as there is a main camera.
std::optional<Vec2> screenPointOf(App& app, GameObject& obj) {
  for (GameObject* q = &obj; q; q = q->parent())
    if (q->getComponent<Canvas>()) return screenRect(obj).center();
  if (Camera* cam = app.mainCamera()) return cam->worldToScreen(obj.worldPosition());
  return std::nullopt;
}

std::string dumpScene(App& app) {
  // Labels are measured as they would be drawn, on a small software renderer of their own.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
  // If the surface or the renderer cannot be made, `measure` stays empty and the dump merely lacks
  // its textRect entries.
  SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  std::optional<RenderContext> measure;
  if (renderer) measure.emplace(renderer, app.log());
  nlohmann::ordered_json objects = nlohmann::ordered_json::array();
  // A std::function, because the lambda calls itself for the children. Objects go into one flat
  // array, a parent before its children, so their nesting shows only in their paths.
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    nlohmann::ordered_json j;
    j["path"] = o.path();
    j["active"] = o.activeInHierarchy();
    nlohmann::ordered_json comps = nlohmann::ordered_json::array();
    for (const auto& c : o.components()) comps.push_back(c->typeName());
    j["components"] = comps;
    if (auto* img = o.getComponent<UiImage>(); img && (img->fillAmount != 1 || img->ringWidth > 0))
      j["fill"] = img->fillAmount;
    // A label's own text wins over a control's value when an object has both. A control without a
    // text value writes no "text" at all.
    if (auto* l = o.getComponent<UiLabel>()) j["text"] = l->text();
    else if (auto* ctl = o.getComponent<UiControl>(); ctl && ctl->valueText()) j["text"] = *ctl->valueText();
    const bool drawn = o.getComponent<UiImage>() || o.getComponent<UiLabel>() || o.getComponent<SpriteRenderer>() ||
                       o.getComponent<UiControl>();
    if (drawn)
      if (auto r = drawnRect(app, o)) j["screen"] = {r->x, r->y, r->w, r->h};
    // What layout checks need to know what covers what: images' look and canvases' order.
    if (auto* img = o.getComponent<UiImage>()) {
      if (img->sprite) j["sprite"] = img->sprite->name();
      j["color"] = {img->color.r, img->color.g, img->color.b, img->color.a};
    }
    // The large offset puts canvases behind the world below ordinary ones while keeping their
    // order among themselves: sortOrder 5 becomes -99995.
    if (auto* c = o.getComponent<Canvas>()) j["sortOrder"] = (c->behindWorld ? -100000 : 0) + c->sortOrder;
    // The pixels the text sets, which may be fewer than its element's (or, unfitted, more).
    if (auto* l = o.getComponent<UiLabel>(); l && measure && o.activeInHierarchy() && j.contains("screen"))
      if (auto tr = l->inkRect(*measure)) j["textRect"] = {tr->x, tr->y, tr->w, tr->h};
    objects.push_back(std::move(j));
    for (const auto& ch : o.children()) walk(*ch);
  };
  if (app.activeScene())
    for (const auto& r : app.activeScene()->roots()) walk(*r);
  for (const auto& r : app.persistentRoots()) walk(*r);
  nlohmann::ordered_json doc;
  doc["scene"] = app.activeSceneName();
  doc["timeScale"] = app.time().timeScale;
  doc["objects"] = std::move(objects);
  // The context was built on the renderer, and the renderer draws into the surface, so they are
  // taken down in the reverse order of their making.
  measure.reset();
  if (renderer) SDL_DestroyRenderer(renderer);
  if (surface) SDL_FreeSurface(surface);
  return doc.dump(1);
}

// When the file cannot be opened, the lines loaded earlier stay as they were. The path becomes the
// script's name in failure messages.
bool ScriptRunner::loadFile(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the script " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  loadText(ss.str(), path);
  return true;
}

void ScriptRunner::loadText(const std::string& text, std::string name) {
  name_ = std::move(name);
  lines_.clear();
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so the number in a failure message matches the line
    // in the file.
    ++n;
    auto words = splitWords(line);
    // Lines without words are dropped here, which is why execute() can read words[0] without a
    // test.
    if (!words.empty()) lines_.push_back({n, std::move(words)});
  }
  next_ = 0;
}

// While check() has set quiet_, a failure only marks failed_; otherwise it also ends the run, is
// logged with script name and line number, and sets exit status 1.
void ScriptRunner::fail(App& app, const Line& line, const std::string& why) {
  failed_ = true;
  if (quiet_) return;
  finished_ = true;
  failure_ = name_ + ":" + std::to_string(line.number) + ": " + why;
  app.log().error("Script failed at " + failure_);
  app.quit(1);
}

bool ScriptRunner::check(App& app, const Line& probe) {
  // Evaluates an expectation without failing the run.
  const bool wasFailed = failed_;
  const bool wasFinished = finished_;
  const std::string oldFailure = failure_;
  // From here until it is cleared, fail() neither logs nor quits. The saved fields are put back
  // afterwards, so a probe that does not hold leaves no trace in the run's result. The probe's own
  // effects are not undone, so it should be a line that only looks, such as `expect`.
  quiet_ = true;
  const bool ok = execute(app, probe);
  quiet_ = false;
  const bool held = ok && !failed_;
  failed_ = wasFailed;
  finished_ = wasFinished;
  failure_ = oldFailure;
  return held;
}

namespace {
// Reads any clock as seconds, not just CPU clocks: 2 s and 500000000 ns give 2.5. Only differences
// between two readings of the same clock are used.
double cpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
// The monotonic clock does not jump when the system time is set, so frame times cannot come out
// negative.
double wallSeconds() { return cpuSeconds(CLOCK_MONOTONIC); }

// Heap counting of the benchmark's preloaded allocation counter, when present.
using AllocControl = void (*)(int);
using AllocReport = int (*)(char*, int);
// An entry point of the preloaded allocation counter (bench/alloc_count), when there is one.
// A browser has no preloading and aborts on dlsym: there is none.
void* allocHook(const char* name) {
#ifdef __EMSCRIPTEN__
  (void)name;
  return nullptr;
#else
  // Looks through the libraries loaded into the process and gives nullptr when none has the name,
  // so callers test the result before calling it. The function types they cast to must match the
  // counter's real signatures.
  return dlsym(RTLD_DEFAULT, name);
#endif
}

}  // namespace

// Records one frame and returns true while more are to come, which makes drive() wait. On the last
// frame it appends the result and returns false, so the script goes on in that same call. With 3
// frames, `left` goes 2, 1, 0 and the third call writes.
bool ScriptRunner::stepMeasure(App& app) {
  Measure& m = *measure_;
  const double now = wallSeconds();
  m.frameMs.push_back((now - m.lastWall) * 1000);
  m.lastWall = now;
  if (--m.left > 0) return true;
  const double n = static_cast<double>(m.frames);
  const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - m.cpuStart;
  // This clock counts only the calling thread, so drive() must stay on the thread that ran the
  // `measure` command. The process clock above covers all threads.
  const double thread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - m.threadStart;
  // Without the counter the empty object stays, and the line written below keeps a value in that
  // place.
  char allocs[4096] = "{}";
  if (auto control = reinterpret_cast<AllocControl>(allocHook("pounceo_alloc_count"))) {
    // Counting stops before the sorting and writing below, which allocate and would otherwise be
    // added to the measured frames.
    control(0);
    if (auto report = reinterpret_cast<AllocReport>(allocHook("pounceo_alloc_report")))
      report(allocs, sizeof allocs);
  }
  // A sorted copy, because the slowest frames are listed by their index in the original order.
  std::vector<double> sorted = m.frameMs;
  std::sort(sorted.begin(), sorted.end());
  std::ofstream out(m.file, std::ios::app);
  // Totals since the start are divided by the frame count: 0.5 s of CPU over 100 frames is 5 ms
  // each. The median of an even count is the upper middle value, index 2 of 4.
  out << "{\"label\": \"" << m.label << "\", \"frames\": " << m.frames << ", \"cpuMsPerFrame\": " << cpu * 1000 / n
      << ", \"mainThreadCpuMsPerFrame\": " << thread * 1000 / n
      << ", \"drawCallsPerFrame\": " << static_cast<double>(app.backend().drawCalls() - m.drawStart) / n
      << ", \"backdropReusedFrames\": " << app.backend().backdropReuses() - m.backdropStart
      << ", \"stillFrames\": " << app.backend().stillFrames() - m.stillStart
      << ", \"wallMsPerFrame\": " << (now - m.wallStart) * 1000 / n << ", \"medianFrameMs\": " << sorted[sorted.size() / 2]
      << ", \"maxFrameMs\": " << sorted.back() << ", \"slowestFrames\": [";
  // The five slowest frames as [frame index, ms], slowest first: where a hitch happened.
  std::vector<size_t> order(m.frameMs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const size_t shown = std::min<size_t>(5, order.size());
  // Sorts indices by frame time instead of the times themselves, so each keeps its place in the
  // run. Only the first `shown` need to be in order.
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(),
                    [&](size_t a, size_t b) { return m.frameMs[a] > m.frameMs[b]; });
  for (size_t i = 0; i < shown; ++i) out << (i ? ", " : "") << "[" << order[i] << ", " << m.frameMs[order[i]] << "]";
  out << "], \"mainThreadAllocs\": " << allocs << "}\n";
  // `m` refers to what this destroys, so nothing may use it afterwards.
  measure_.reset();
  return false;
}

// Each call counts as one frame for the waits below. Whatever an earlier command left unfinished
// is worked off first, and most branches return so that frames can pass before the next line.
void ScriptRunner::drive(App& app) {
  if (finished_) return;
  if (measure_ && stepMeasure(app)) return;
  if (backKeyFrames_ > 0) {
    // With a count of 1 the key goes up on the next call after it went down. The return after it
    // gives the release a frame of its own before another command runs.
    if (--backKeyFrames_ > 0) return;
    app.input().backKeyUp();
    return;
  }
  // -1 means no touch is waiting to be lifted. With holdFrames_ at 2, two calls pass and the third
  // lifts the finger; at 0 the first call does.
  if (pendingUpFinger_ >= 0) {
    if (holdFrames_ > 0) {
      --holdFrames_;
      return;
    }
    app.input().fingerUp(pendingUpFinger_, pendingUpAt_);
    pendingUpFinger_ = -1;
    return;
  }
  if (waitFrames_ > 0) {
    --waitFrames_;
    return;
  }
  if (untilActive_) {
    // The expectation is tried before the deadline is looked at, so even a bound of 0 gets one
    // try. Once it holds, the next line runs in this same call.
    if (!check(app, untilLine_)) {
      if (std::chrono::steady_clock::now() < untilDeadline_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // let replies arrive
        return;
      }
      untilActive_ = false;
      // Run again without quiet_, so that this time the failure is logged and ends the run.
      execute(app, untilLine_);  // fails with the expectation's own message
      return;
    }
    untilActive_ = false;
  }
  if (sleepUntil_) {
    if (std::chrono::steady_clock::now() < *sleepUntil_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // frames keep running meanwhile
      return;
    }
    sleepUntil_.reset();
  }
  // A negative value means no such wait; 0 is a real one that is over at the next call.
  if (waitSeconds_ >= 0) {
    if (app.time().time - waitStart_ < waitSeconds_) return;
    waitSeconds_ = -1;
  }
  // Lines run one after another until one returns false, so several `expect` lines in a row all
  // look at the same frame.
  while (next_ < lines_.size() && !finished_) {
    // next_ moves on before the line runs, so a line that waits is not run again when the wait is
    // over.
    const Line& line = lines_[next_++];
    if (!execute(app, line)) return;
  }
  // A last line that returned false has left the function above, so the quit comes on a later
  // call, once its touch or wait is finished. After a failure finished_ is set and the status of 1
  // stands.
  if (next_ >= lines_.size() && !finished_) {
    finished_ = true;
    app.quit(0);
  }
}

// One line being run: its words, the App, and what the commands share.
struct ScriptRunner::Call {
  ScriptRunner& runner;
  App& app;
  const Line& line;
  const std::vector<std::string>& w;

  // Fails the run naming the line; false, so an action can `return c.fail(...)`.
  bool fail(const std::string& why) {
    runner.fail(app, line, why);
    return false;
  }
  // At least n words on the line, the command's included.
  bool need(size_t n) {
    // n counts the command word, the message does not: need(4) on a shorter line reports 3
    // arguments.
    if (w.size() >= n) return true;
    return fail("'" + w[0] + "' needs " + std::to_string(n - 1) + " argument(s)");
  }
  GameObject* object(const std::string& path) {
    // A missing object has already failed the run when nullptr comes back, so an action just
    // returns false.
    GameObject* o = app.findPath(path);
    if (!o) fail("no object at " + path);
    return o;
  }
  // A touch at p, lifted after `frames` more frames.
  bool pressAt(Vec2 p, long long frames) {
    // Returns false even though nothing failed: drive() must stop here for the touch to be seen
    // before a later call lifts it.
    app.input().fingerDown(0, p);
    runner.pendingUpFinger_ = 0;
    runner.pendingUpAt_ = p;
    runner.holdFrames_ = frames;
    return false;
  }
};

namespace {

// The three controls that take a value: "type", "slide" and "toggle".
bool setControl(GameObject* o, const std::string& how, const std::string& value) {
  // False means there is no control, or the value does not parse or was refused; the caller turns
  // that into a failure naming the path.
  auto* ctl = o->getComponent<UiControl>();
  if (!ctl) return false;
  if (how == "type") return ctl->setValueText(value);
  if (how == "slide") {
    float v = 0;
    return parseFloat(value, v) && ctl->setValueNumber(v);
  }
  return (value == "on" || value == "off") && ctl->setValueBool(value == "on");
}

}  // namespace

// The table is built on the first call and shared by all runners. Each entry has the name, the
// least number of arguments, usage and help texts, and the action. Actions capture nothing and
// reach everything through Call, so their state has to live in the runner.
const std::vector<ScriptRunner::Command>& ScriptRunner::commands() {
  static const std::vector<Command> table = {
      {"wait", 1, "wait 30f | wait 2.5s | wait until PATH active|inactive|text \"T\" [S] | wait until pref KEY VALUE [S]",
       "run frames, or seconds of game time; or frames until the expectation holds, at most S real seconds (20)",
       [](Call& c) {
         const auto& w = c.w;
         ScriptRunner& r = c.runner;
         if (w[1] == "until") {
           // The bound is in real seconds: network replies take real time.
           if (!c.need(4)) return false;
           // Text and preference expectations are one word longer than active or inactive, which
           // moves the optional bound: it is word 4 in `wait until PATH active 5` but word 5 in
           // `wait until pref KEY VALUE 5`.
           const bool isText = w[3] == "text" || w[2] == "pref";
           float limit = 20;
           const size_t boundAt = isText ? 5 : 4;
           if (w.size() > boundAt && !parseFloat(w[boundAt], limit)) return c.fail("bad time bound " + w[boundAt]);
           std::vector<std::string> probe = {"expect"};
           // Copies the words between `until` and the bound, so `wait until PATH active 5` is
           // tried as `expect PATH active`. The line number is kept, so a timeout names the `wait`
           // line.
           probe.insert(probe.end(), w.begin() + 2, w.begin() + std::min(w.size(), boundAt));
           r.untilLine_ = Line{c.line.number, probe};
           r.untilDeadline_ =
               std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(limit * 1000));
           r.untilActive_ = true;
           return false;
         }
         std::string a = w[1];
         float v = 0;
         // Without a unit the number counts frames. The unit is cut off first because parseFloat()
         // accepts nothing after the number.
         const char unit = a.empty() ? 0 : a.back();
         if (unit == 'f' || unit == 's') a.pop_back();
         if (!parseFloat(a, v) || v < 0) return c.fail("bad wait " + w[1]);
         if (unit == 's') {
           r.waitSeconds_ = v;
           r.waitStart_ = c.app.time().time;
         } else {
           // One less, because the call that ends here is already the first frame: 30f stores 29,
           // those calls count down, and the next line runs on the 30th call from now.
           r.waitFrames_ = static_cast<long long>(v) - 1;
         }
         return false;
       }},
      {"sleep", 1, "sleep SECONDS", "let real seconds pass, frames running (downloads, decoders)",
       [](Call& c) {
         float v = 0;
         if (!parseFloat(c.w[1], v) || v < 0) return c.fail("bad sleep " + c.w[1]);
         c.runner.sleepUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(v * 1000));
         return false;
       }},
      {"tap", 1, "tap X Y | tap PATH",
       "a touch that begins and ends at a screen point, or where an object is drawn now (an owner-only control "
       "only shows its hint)",
       [](Call& c) {
         const auto& w = c.w;
         // Exactly one argument is taken as a path, more as coordinates.
         if (w.size() == 2) {
           GameObject* o = c.object(w[1]);
           if (!o) return false;
           // An inactive object gets no point, so it fails with the same message as one that no
           // camera shows.
           auto p = o->activeInHierarchy() ? screenPointOf(c.app, *o) : std::nullopt;
           if (!p) return c.fail(w[1] + " is not on screen");
           return c.pressAt(*p, 0);
         }
         float x = 0, y = 0;
         if (!parseFloat(w[1], x) || !parseFloat(w[2], y)) return c.fail("bad coordinates");
         return c.pressAt({x, y}, 0);
       }},
      {"hold", 3, "hold X Y FRAMES", "a touch held still for that many frames",
       [](Call& c) {
         float x = 0, y = 0, f = 0;
         if (!parseFloat(c.w[1], x) || !parseFloat(c.w[2], y) || !parseFloat(c.w[3], f)) return c.fail("bad coordinates");
         return c.pressAt({x, y}, static_cast<long long>(f));
       }},
      {"press", 2, "press X Y", "a touch that stays down until `release` (other commands run meanwhile)",
       [](Call& c) {
         float x = 0, y = 0;
         if (!parseFloat(c.w[1], x) || !parseFloat(c.w[2], y)) return c.fail("bad coordinates");
         ScriptRunner& r = c.runner;
         // `press` uses the same finger, 0, each time, so a touch still down from an earlier one
         // is lifted first, where it began.
         if (r.pressed_) c.app.input().fingerUp(0, r.pressedAt_);
         r.pressed_ = true;
         r.pressedAt_ = {x, y};
         c.app.input().fingerDown(0, r.pressedAt_);
         return false;
       }},
      {"release", 0, "release", "lifts the touch `press` began",
       [](Call& c) {
         ScriptRunner& r = c.runner;
         if (!r.pressed_) return c.fail("no press to release");
         r.pressed_ = false;
         c.app.input().fingerUp(0, r.pressedAt_);
         return false;
       }},
      {"click", 1, "click PATH",
       "a tap where the object is drawn now (a control's centre, the hero); an owner-only control is held just "
       "past its time instead",
       [](Call& c) {
         GameObject* o = c.object(c.w[1]);
         if (!o) return false;
         if (!o->activeInHierarchy()) return c.fail(c.w[1] + " is not active");
         auto p = screenPointOf(c.app, *o);
         if (!p) return c.fail(c.w[1] + " is not on screen");
         // An ordinary object gets a plain tap. A hold button of 0.5 s at 60 frames a second is
         // held for 30 + 2 frames; the extra two make up for the rounding down and carry the touch
         // past the button's time.
         long long frames = 0;
         if (auto* b = o->getComponent<UiHoldButton>())
           frames = static_cast<long long>(b->holdSeconds * c.app.targetFrameRate()) + 2;
         return c.pressAt(*p, frames);
       }},
      {"key", 1, "key back [FRAMES]", "the back key (Escape, a phone's back key), held that many frames (1)",
       [](Call& c) {
         float f = 1;
         if (c.w[1] != "back" || (c.w.size() >= 3 && (!parseFloat(c.w[2], f) || f < 1)))
           return c.fail("key takes back and an optional frame count");
         c.app.input().backKeyDown();
         // drive() counts this down and lets the key up when it reaches 0, which is why a count
         // below 1 is refused above.
         c.runner.backKeyFrames_ = static_cast<long long>(f);
         return false;
       }},
      {"type", 2, "type PATH TEXT", "set an input field's text",
       [](Call& c) {
         GameObject* o = c.object(c.w[1]);
         if (!o) return false;
         // On success the value is set at once and the script goes on in the same frame.
         return setControl(o, "type", c.w[2]) || c.fail("cannot type " + c.w[1]);
       }},
      {"slide", 2, "slide PATH VALUE", "set a slider's value (on a scroll view: its position, 1 top, 0 bottom)",
       [](Call& c) {
         GameObject* o = c.object(c.w[1]);
         if (!o) return false;
         return setControl(o, "slide", c.w[2]) || c.fail("cannot slide " + c.w[1]);
       }},
      {"toggle", 2, "toggle PATH on|off", "set a toggle",
       [](Call& c) {
         GameObject* o = c.object(c.w[1]);
         if (!o) return false;
         return setControl(o, "toggle", c.w[2]) || c.fail("cannot toggle " + c.w[1]);
       }},
      {"expect", 2, "expect PATH active|inactive | expect PATH text \"TEXT\" | expect pref KEY VALUE",
       "fails the run unless the object, its text or the preference is as given",
       [](Call& c) {
         const auto& w = c.w;
         if (w[1] == "pref") {
           if (!c.need(4)) return false;
           auto& prefs = c.app.prefs();
           std::string actual;
           // The \x01 is a fallback that tells the types apart: getting it back means the key
           // holds no text and is read as an integer. Values are compared as text, so a stored 5
           // matches 5 but not 05, and a script can expect (absent) for a key that is not there.
           if (!prefs.has(w[2])) actual = "(absent)";
           else if (prefs.getText(w[2], "\x01") != "\x01") actual = prefs.getText(w[2], "");
           else actual = std::to_string(prefs.getInt(w[2], 0));
           if (actual != w[3]) return c.fail("pref " + w[2] + " is " + actual + ", expected " + w[3]);
           return true;
         }
         // Looked up directly, not through c.object(), because a missing object is no failure
         // here: it counts as inactive.
         GameObject* o = c.app.findPath(w[1]);
         if (w[2] == "active" || w[2] == "inactive") {
           const bool want = w[2] == "active";
           const bool is = o && o->activeInHierarchy();
           if (is != want) return c.fail(w[1] + (o ? (is ? " is active" : " is inactive") : " does not exist"));
           return true;
         }
         if (w[2] == "text") {
           if (!c.need(4)) return false;
           if (!o) return c.fail("no object at " + w[1]);
           // Stays empty for an object with neither a label nor a text value, so expecting ""
           // holds for it.
           std::string actual;
           if (auto* l = o->getComponent<UiLabel>()) actual = l->text();
           else if (auto* ctl = o->getComponent<UiControl>(); ctl && ctl->valueText()) actual = *ctl->valueText();
           if (actual != w[3]) return c.fail(w[1] + " shows \"" + actual + "\", expected \"" + w[3] + "\"");
           return true;
         }
         return c.fail("unknown expectation " + w[2]);
       }},
      {"pref", 3, "pref KEY int N | pref KEY text \"T\"", "set a preference",
       [](Call& c) {
         const auto& w = c.w;
         if (w[2] == "int") {
           try {
             size_t n = 0;
             const long long v = std::stoll(w[3], &n);
             // Parsed wider than an int so that 3000000000 can be recognised as too large. The
             // throw joins stoll's own errors in the handler below, which gives one message for
             // all of them.
             if (n != w[3].size() || v < INT32_MIN || v > INT32_MAX) throw std::out_of_range("range");
             c.app.prefs().setInt(w[1], static_cast<int>(v));
           } catch (...) {
             return c.fail("bad integer " + w[3]);
           }
         } else if (w[2] == "text") {
           c.app.prefs().setText(w[1], w[3]);
         } else {
           return c.fail("pref type must be int or text");
         }
         return true;
       }},
      {"load", 1, "load SCENE", "load that scene (at the frame's end)",
       [](Call& c) {
         if (!c.app.hasScene(c.w[1])) return c.fail("no scene named " + c.w[1]);
         c.app.loadScene(c.w[1]);
         // The load happens at the end of the frame, so the lines after it must wait for a later
         // call to find the new scene.
         return false;
       }},
      {"screenshot", 1, "screenshot FILE.png [WIDTH]", "draw the frame into a PNG file, WIDTH pixels wide (1920)",
       [](Call& c) {
         const auto& w = c.w;
         // 0 stays when no width is given and is passed on as such; a width that is given must be
         // in range.
         float width = 0;
         if (w.size() > 2 && (!parseFloat(w[2], width) || width < 16 || width > kReferenceWidth))
           return c.fail("screenshot width " + w[2] + " is not a number from 16 to 1920");
         if (!c.app.screenshot(w[1], static_cast<int>(width))) return c.fail("screenshot " + w[1] + " failed");
         return true;
       }},
      {"drawlist", 1, "drawlist DIR",
       "(in a window) record the next frame's drawing: DIR/draws.txt, one command a line, and the pixels of "
       "each image it copies",
       [](Call& c) {
         if (!c.app.backend().recordFrame(c.w[1])) return c.fail("drawlist needs a window");
         return false;  // written as the next frame draws
       }},
      {"dump", 0, "dump [FILE]", "write the scene as JSON into FILE (or the standard output)",
       [](Call& c) {
         const std::string text = dumpScene(c.app);
         if (c.w.size() < 2) {
           std::cout << text << std::endl;
           return true;
         }
         std::ofstream out(c.w[1]);
         out << text << "\n";
         // A file that could not be opened ends up here too, since writing to an unopened stream
         // sets its error state.
         if (!out) return c.fail("cannot write " + c.w[1]);
         return true;
       }},
      {"measure", 2, "measure FRAMES FILE [LABEL]",
       "run FRAMES frames; append a JSON line of their cost to FILE (CPU and draw calls per frame, frame times, "
       "main-thread heap allocations when bench/alloc_count is preloaded)",
       [](Call& c) {
         const auto& w = c.w;
         float frames = 0;
         if (!parseFloat(w[1], frames) || frames < 1) return c.fail("bad frame count " + w[1]);
         App& app = c.app;
         Measure m;
         m.frames = m.left = static_cast<long long>(frames);
         m.file = w[2];
         m.label = w.size() > 3 ? w[3] : "";
         // Room for all frames is taken now, so stepMeasure() adds no allocation of its own while
         // they are being counted.
         m.frameMs.reserve(static_cast<size_t>(m.frames));
         m.drawStart = app.backend().drawCalls();
         m.backdropStart = app.backend().backdropReuses();
         m.stillStart = app.backend().stillFrames();
         if (auto control = reinterpret_cast<AllocControl>(allocHook("pounceo_alloc_count"))) control(1);
         // The clocks are read after the setup above, to keep it out of the cost. lastWall starts
         // together with wallStart, so the first frame time runs from here to the next drive()
         // call.
         m.cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
         m.threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
         m.wallStart = m.lastWall = wallSeconds();
         c.runner.measure_ = std::move(m);
         return false;
       }},
      {"quit", 0, "quit", "end the run with exit status 0",
       [](Call& c) {
         // Set before the app stops, so lines after `quit` do not run if drive() is called again.
         c.runner.finished_ = true;
         c.app.quit(0);
         return false;
       }},
  };
  return table;
}

bool ScriptRunner::execute(App& app, const Line& line) {
  Call call{*this, app, line, line.words};
  const std::string& name = line.words[0];
  const auto& table = commands();
  const auto command = std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == name; });
  if (command == table.end()) return call.fail("unknown command '" + name + "'");
  // Checked before the action runs, so actions may read their required words without testing the
  // size; only optional words, and forms that need more, test again. Extra words are not refused.
  if (!call.need(command->args + 1)) return false;
  return command->run(call);
}

}  // namespace engine
