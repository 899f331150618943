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
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string w;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') {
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

bool parseFloat(const std::string& s, float& v) {
  try {
    size_t n = 0;
    v = std::stof(s, &n);
    return n == s.size();
  } catch (...) {
    return false;
  }
}

std::optional<Rect> drawnRect(App& app, GameObject& obj) {
  for (GameObject* q = &obj; q; q = q->parent())
    if (q->getComponent<Canvas>()) return screenRect(obj);
  if (auto* s = obj.getComponent<SpriteRenderer>()) {
    if (Camera* cam = app.mainCamera()) {
      const Vec2 c = cam->worldToScreen(obj.worldPosition());
      const Vec2 sc = obj.worldScale();
      const float w = s->size.x * std::fabs(sc.x) * cam->pixelsPerUnit(), h = s->size.y * std::fabs(sc.y) * cam->pixelsPerUnit();
      return Rect{c.x - w / 2, c.y - h / 2, w, h};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Vec2> screenPointOf(App& app, GameObject& obj) {
  for (GameObject* q = &obj; q; q = q->parent())
    if (q->getComponent<Canvas>()) return screenRect(obj).center();
  if (Camera* cam = app.mainCamera()) return cam->worldToScreen(obj.worldPosition());
  return std::nullopt;
}

std::string dumpScene(App& app) {
  // Labels are measured as they would be drawn, on a small software renderer of their own.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  std::optional<RenderContext> measure;
  if (renderer) measure.emplace(renderer, app.log());
  nlohmann::ordered_json objects = nlohmann::ordered_json::array();
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    nlohmann::ordered_json j;
    j["path"] = o.path();
    j["active"] = o.activeInHierarchy();
    nlohmann::ordered_json comps = nlohmann::ordered_json::array();
    for (const auto& c : o.components()) comps.push_back(c->typeName());
    j["components"] = comps;
    if (auto* img = o.getComponent<UiImage>(); img && (img->fillAmount != 1 || img->ringWidth > 0))
      j["fill"] = img->fillAmount;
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
  measure.reset();
  if (renderer) SDL_DestroyRenderer(renderer);
  if (surface) SDL_FreeSurface(surface);
  return doc.dump(1);
}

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
    ++n;
    auto words = splitWords(line);
    if (!words.empty()) lines_.push_back({n, std::move(words)});
  }
  next_ = 0;
}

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
double cpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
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
  return dlsym(RTLD_DEFAULT, name);
#endif
}

}  // namespace

bool ScriptRunner::stepMeasure(App& app) {
  Measure& m = *measure_;
  const double now = wallSeconds();
  m.frameMs.push_back((now - m.lastWall) * 1000);
  m.lastWall = now;
  if (--m.left > 0) return true;
  const double n = static_cast<double>(m.frames);
  const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - m.cpuStart;
  const double thread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - m.threadStart;
  char allocs[4096] = "{}";
  if (auto control = reinterpret_cast<AllocControl>(allocHook("pounceo_alloc_count"))) {
    control(0);
    if (auto report = reinterpret_cast<AllocReport>(allocHook("pounceo_alloc_report")))
      report(allocs, sizeof allocs);
  }
  std::vector<double> sorted = m.frameMs;
  std::sort(sorted.begin(), sorted.end());
  std::ofstream out(m.file, std::ios::app);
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
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(),
                    [&](size_t a, size_t b) { return m.frameMs[a] > m.frameMs[b]; });
  for (size_t i = 0; i < shown; ++i) out << (i ? ", " : "") << "[" << order[i] << ", " << m.frameMs[order[i]] << "]";
  out << "], \"mainThreadAllocs\": " << allocs << "}\n";
  measure_.reset();
  return false;
}

void ScriptRunner::drive(App& app) {
  if (finished_) return;
  if (measure_ && stepMeasure(app)) return;
  if (backKeyFrames_ > 0) {
    if (--backKeyFrames_ > 0) return;
    app.input().backKeyUp();
    return;
  }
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
    if (!check(app, untilLine_)) {
      if (std::chrono::steady_clock::now() < untilDeadline_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // let replies arrive
        return;
      }
      untilActive_ = false;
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
  if (waitSeconds_ >= 0) {
    if (app.time().time - waitStart_ < waitSeconds_) return;
    waitSeconds_ = -1;
  }
  while (next_ < lines_.size() && !finished_) {
    const Line& line = lines_[next_++];
    if (!execute(app, line)) return;
  }
  if (next_ >= lines_.size() && !finished_) {
    finished_ = true;
    app.quit(0);
  }
}

bool ScriptRunner::execute(App& app, const Line& line) {
  const auto& w = line.words;
  const std::string& cmd = w[0];
  auto need = [&](size_t n) {
    if (w.size() < n) {
      fail(app, line, "'" + cmd + "' needs " + std::to_string(n - 1) + " argument(s)");
      return false;
    }
    return true;
  };
  auto object = [&](const std::string& path) -> GameObject* {
    GameObject* o = app.findPath(path);
    if (!o) fail(app, line, "no object at " + path);
    return o;
  };
  auto pressAt = [&](Vec2 p, long long frames) {
    app.input().fingerDown(0, p);
    pendingUpFinger_ = 0;
    pendingUpAt_ = p;
    holdFrames_ = frames;
  };

  if (cmd == "wait" && w.size() >= 2 && w[1] == "until") {
    // wait until PATH active|inactive | wait until PATH text "T" | wait until pref KEY VALUE,
    // with an optional bound in real seconds (default 20); network replies take real time.
    if (!need(4)) return false;
    const bool isText = w[3] == "text" || w[2] == "pref";
    float limit = 20;
    const size_t boundAt = isText ? 5 : 4;
    if (w.size() > boundAt && !parseFloat(w[boundAt], limit)) {
      fail(app, line, "bad time bound " + w[boundAt]);
      return false;
    }
    std::vector<std::string> probe = {"expect"};
    probe.insert(probe.end(), w.begin() + 2, w.begin() + std::min(w.size(), boundAt));
    untilLine_ = Line{line.number, probe};
    untilDeadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(limit * 1000));
    untilActive_ = true;
    return false;
  }
  if (cmd == "sleep") {
    // Real time, for what the network and the decoders do while headless frames race ahead.
    if (!need(2)) return false;
    float v = 0;
    if (!parseFloat(w[1], v) || v < 0) {
      fail(app, line, "bad sleep " + w[1]);
      return false;
    }
    sleepUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(v * 1000));
    return false;
  }
  if (cmd == "wait") {
    if (!need(2)) return false;
    std::string a = w[1];
    float v = 0;
    const char unit = a.empty() ? 0 : a.back();
    if (unit == 'f' || unit == 's') a.pop_back();
    if (!parseFloat(a, v) || v < 0) {
      fail(app, line, "bad wait " + w[1]);
      return false;
    }
    if (unit == 's') {
      waitSeconds_ = v;
      waitStart_ = app.time().time;
    } else {
      waitFrames_ = static_cast<long long>(v) - 1;
    }
    return false;
  }
  if (cmd == "tap" && w.size() == 2) {
    // A quick touch where the object is drawn: on an owner-only control it shows the hint.
    GameObject* o = object(w[1]);
    if (!o) return false;
    auto p = o->activeInHierarchy() ? screenPointOf(app, *o) : std::nullopt;
    if (!p) {
      fail(app, line, w[1] + " is not on screen");
      return false;
    }
    pressAt(*p, 0);
    return false;
  }
  if (cmd == "tap" || cmd == "hold") {
    if (!need(cmd == "tap" ? 3 : 4)) return false;
    float x = 0, y = 0, f = 0;
    if (!parseFloat(w[1], x) || !parseFloat(w[2], y) || (cmd == "hold" && !parseFloat(w[3], f))) {
      fail(app, line, "bad coordinates");
      return false;
    }
    pressAt({x, y}, cmd == "hold" ? static_cast<long long>(f) : 0);
    return false;
  }
  if (cmd == "click") {
    if (!need(2)) return false;
    GameObject* o = object(w[1]);
    if (!o) return false;
    if (!o->activeInHierarchy()) {
      fail(app, line, w[1] + " is not active");
      return false;
    }
    auto p = screenPointOf(app, *o);
    if (!p) {
      fail(app, line, w[1] + " is not on screen");
      return false;
    }
    long long frames = 0;
    if (auto* b = o->getComponent<UiHoldButton>())
      frames = static_cast<long long>(b->holdSeconds * app.targetFrameRate()) + 2;
    pressAt(*p, frames);
    return false;
  }
  if (cmd == "press") {
    if (!need(3)) return false;
    float x = 0, y = 0;
    if (!parseFloat(w[1], x) || !parseFloat(w[2], y)) {
      fail(app, line, "bad coordinates");
      return false;
    }
    if (pressed_) app.input().fingerUp(0, pressedAt_);
    pressed_ = true;
    pressedAt_ = {x, y};
    app.input().fingerDown(0, pressedAt_);
    return false;
  }
  if (cmd == "release") {
    if (!pressed_) {
      fail(app, line, "no press to release");
      return false;
    }
    pressed_ = false;
    app.input().fingerUp(0, pressedAt_);
    return false;
  }
  if (cmd == "key") {
    float f = 1;
    if (!need(2)) return false;
    if (w[1] != "back" || (w.size() >= 3 && (!parseFloat(w[2], f) || f < 1))) {
      fail(app, line, "key takes back and an optional frame count");
      return false;
    }
    app.input().backKeyDown();
    backKeyFrames_ = static_cast<long long>(f);
    return false;
  }
  if (cmd == "type" || cmd == "slide" || cmd == "toggle") {
    if (!need(3)) return false;
    GameObject* o = object(w[1]);
    if (!o) return false;
    auto* ctl = o->getComponent<UiControl>();
    bool ok = false;
    if (ctl && cmd == "type") ok = ctl->setValueText(w[2]);
    if (ctl && cmd == "slide") {
      float v = 0;
      ok = parseFloat(w[2], v) && ctl->setValueNumber(v);
    }
    if (ctl && cmd == "toggle") ok = (w[2] == "on" || w[2] == "off") && ctl->setValueBool(w[2] == "on");
    if (!ok) {
      fail(app, line, "cannot " + cmd + " " + w[1]);
      return false;
    }
    return true;
  }
  if (cmd == "expect") {
    if (!need(3)) return false;
    if (w[1] == "pref") {
      if (!need(4)) return false;
      auto& prefs = app.prefs();
      std::string actual;
      if (!prefs.has(w[2])) actual = "(absent)";
      else if (prefs.getText(w[2], "\x01") != "\x01") actual = prefs.getText(w[2], "");
      else actual = std::to_string(prefs.getInt(w[2], 0));
      if (actual != w[3]) {
        fail(app, line, "pref " + w[2] + " is " + actual + ", expected " + w[3]);
        return false;
      }
      return true;
    }
    GameObject* o = app.findPath(w[1]);
    if (w[2] == "active" || w[2] == "inactive") {
      const bool want = w[2] == "active";
      const bool is = o && o->activeInHierarchy();
      if (is != want) {
        fail(app, line, w[1] + (o ? (is ? " is active" : " is inactive") : " does not exist"));
        return false;
      }
      return true;
    }
    if (w[2] == "text") {
      if (!need(4)) return false;
      if (!o) {
        fail(app, line, "no object at " + w[1]);
        return false;
      }
      std::string actual;
      if (auto* l = o->getComponent<UiLabel>()) actual = l->text();
      else if (auto* c = o->getComponent<UiControl>(); c && c->valueText()) actual = *c->valueText();
      if (actual != w[3]) {
        fail(app, line, w[1] + " shows \"" + actual + "\", expected \"" + w[3] + "\"");
        return false;
      }
      return true;
    }
    fail(app, line, "unknown expectation " + w[2]);
    return false;
  }
  if (cmd == "pref") {
    if (!need(4)) return false;
    if (w[2] == "int") {
      try {
        size_t n = 0;
        const long long v = std::stoll(w[3], &n);
        if (n != w[3].size() || v < INT32_MIN || v > INT32_MAX) throw std::out_of_range("range");
        app.prefs().setInt(w[1], static_cast<int>(v));
      } catch (...) {
        fail(app, line, "bad integer " + w[3]);
        return false;
      }
    } else if (w[2] == "text") {
      app.prefs().setText(w[1], w[3]);
    } else {
      fail(app, line, "pref type must be int or text");
      return false;
    }
    return true;
  }
  if (cmd == "load") {
    if (!need(2)) return false;
    if (!app.hasScene(w[1])) {
      fail(app, line, "no scene named " + w[1]);
      return false;
    }
    app.loadScene(w[1]);
    return false;
  }
  if (cmd == "screenshot") {
    if (!need(2)) return false;
    float width = 0;
    if (w.size() > 2 && (!parseFloat(w[2], width) || width < 16 || width > kReferenceWidth)) {
      fail(app, line, "screenshot width " + w[2] + " is not a number from 16 to 1920");
      return false;
    }
    if (!app.screenshot(w[1], static_cast<int>(width))) {
      fail(app, line, "screenshot " + w[1] + " failed");
      return false;
    }
    return true;
  }
  if (cmd == "drawlist") {
    if (!need(2)) return false;
    if (!app.backend().recordFrame(w[1])) {
      fail(app, line, "drawlist needs a window");
      return false;
    }
    return false;  // written as the next frame draws
  }
  if (cmd == "dump") {
    const std::string text = dumpScene(app);
    if (w.size() >= 2) {
      std::ofstream out(w[1]);
      out << text << "\n";
      if (!out) {
        fail(app, line, "cannot write " + w[1]);
        return false;
      }
    } else {
      std::cout << text << std::endl;
    }
    return true;
  }
  if (cmd == "measure") {
    if (!need(3)) return false;
    float frames = 0;
    if (!parseFloat(w[1], frames) || frames < 1) {
      fail(app, line, "bad frame count " + w[1]);
      return false;
    }
    Measure m;
    m.frames = m.left = static_cast<long long>(frames);
    m.file = w[2];
    m.label = w.size() > 3 ? w[3] : "";
    m.frameMs.reserve(static_cast<size_t>(m.frames));
    m.drawStart = app.backend().drawCalls();
    m.backdropStart = app.backend().backdropReuses();
    m.stillStart = app.backend().stillFrames();
    if (auto control = reinterpret_cast<AllocControl>(allocHook("pounceo_alloc_count"))) control(1);
    m.cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    m.threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    m.wallStart = m.lastWall = wallSeconds();
    measure_ = std::move(m);
    return false;
  }
  if (cmd == "quit") {
    finished_ = true;
    app.quit(0);
    return false;
  }
  fail(app, line, "unknown command '" + cmd + "'");
  return false;
}

}  // namespace engine
