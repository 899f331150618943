// The engine's own contracts: frame order, time scale, tasks, scenes, input, spline, physics.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Http.h"
#include "engine/Physics.h"
#include "engine/Spline.h"
#include "engine/Ui.h"
#include "engine/Worker.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestHttpServer.h"

using testing_support::TestApp;

namespace {

// Counts each lifecycle callback so that a test can compare the numbers before and after pumping
// frames.
struct Counter : engine::Component {
  POUNCEO_COMPONENT(Counter)
  int awakes = 0, starts = 0, updates = 0, fixed = 0, destroys = 0;
  // Points at an int outside the component, because a test reads it after the object is gone. Null
  // skips the count. The int must live until the component is destroyed. It is incremented, not
  // set, so a second onDestroy would show as 2.
  int* destroyedFlag = nullptr;
  void awake() override { ++awakes; }
  void start() override { ++starts; }
  void update() override { ++updates; }
  void fixedUpdate() override { ++fixed; }
  void onDestroy() override {
    ++destroys;
    if (destroyedFlag) ++*destroyedFlag;
  }
};

// One coroutine for each kind of wait, each with its own counter, so a test can see which waits
// move on and which stand still.
struct Waiter : engine::Component {
  POUNCEO_COMPONENT(Waiter)
  int afterSeconds = 0, afterFixed = 0, frames = 0;
  // Runs to its end after one wait, so each started copy adds exactly 1 to afterSeconds.
  engine::Task waitSeconds(float s) {
    co_await engine::seconds(s);
    ++afterSeconds;
  }
  // Loops without end; it stops when its owner is destroyed or deactivated, not by returning. The
  // count goes up after the wait, so starting the task counts nothing by itself.
  engine::Task countFixed() {
    for (;;) {
      co_await engine::fixedStep();
      ++afterFixed;
    }
  }
  engine::Task countFrames() {
    for (;;) {
      co_await engine::nextFrame();
      ++frames;
    }
  }
};

// Registers a scene whose builder creates nothing and loads it at once, so the active scene is
// ready without running a frame. The tests then add their own objects through the returned
// reference.
engine::Scene& emptyScene(TestApp& t, const std::string& name = "Empty") {
  t->registerScene(name, [](engine::App&, engine::Scene&) {});
  t->loadSceneNow(name);
  return *t->activeScene();
}

}  // namespace

TEST(Core, LifecycleRunsInOrderAndDestroyIsDeferred) {
  TestApp t({}, false);
  auto& scene = emptyScene(t);
  auto* obj = scene.createObject("A");
  auto* c = obj->addComponent<Counter>();
  // awake runs inside addComponent, while start waits for the next frame and comes in the same
  // frame as the first update.
  EXPECT_EQ(c->awakes, 1);
  EXPECT_EQ(c->starts, 0);
  t.frames(1);
  EXPECT_EQ(c->starts, 1);
  EXPECT_EQ(c->updates, 1);
  int destroyed = 0;
  c->destroyedFlag = &destroyed;
  // From here the object is hidden from find at once, but onDestroy waits for the frame to end, so
  // c still exists until the next frames call.
  obj->destroy();
  EXPECT_EQ(destroyed, 0) << "destroy waits for the end of the frame";
  EXPECT_EQ(t->find("A"), nullptr) << "a destroyed object is no longer found";
  t.frames(1);
  EXPECT_EQ(destroyed, 1);
}

// Image decodes, sound decodes and background reads share this pool: work runs in the order it
// was posted, and a pool that ends lets the running work finish and frees what still waits.
TEST(Core, WorkerPoolRunsInOrderAndEndsWithoutTheQueuedWork) {
  // These flags cross between the test thread and the pool's thread: started tells the test that
  // the work has the thread, release lets that work go on, and heldEnded is the last thing the
  // held work sets.
  std::atomic<bool> release{false}, started{false}, heldEnded{false};
  std::vector<int> order;
  auto queued = std::make_shared<int>(0);
  // Watches the int without keeping it alive. Once queued is moved into the posted lambda, that
  // lambda holds the last strong reference, so expiry proves that the lambda itself was freed.
  std::weak_ptr<int> queuedAlive = queued;
  // Declared outside the block because it must still be running while the pool's destructor waits,
  // and can be joined only afterwards.
  std::thread letGo;
  {
    engine::WorkerPool pool(1);
    // Occupies the one thread until release is set, so that the second job has to queue behind it.
    auto first = engine::runInBackground(pool, [&] {
      started = true;
      while (!release) std::this_thread::yield();
      order.push_back(1);
      return 1;
    });
    auto second = engine::runInBackground(pool, [&] {
      order.push_back(2);
      return 2;
    });
    while (!started) std::this_thread::yield();
    // Checked after started was seen, so the first job is known to hold the thread and not merely
    // to be waiting for it.
    EXPECT_FALSE(second->done()) << "one thread: the second waits for the first";
    release = true;
    while (!second->done()) std::this_thread::yield();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(first->value() + second->value(), 3);
    // Held on the one thread while more is posted, then the pool ends.
    release = false;
    // Reset before the post; otherwise the wait for started below would pass on the value left by
    // the first job.
    started = false;
    pool.post([&] {
      started = true;
      while (!release) std::this_thread::yield();
      heldEnded = true;
    });
    pool.post([queued = std::move(queued), &order] { order.push_back(3); });
    while (!started) std::this_thread::yield();
    // The pool's destructor blocks on the held job at the end of this block, so the test thread
    // can't release it itself. Another thread does so after 100 ms, which gives the destructor
    // time to begin with the job still running.
    letGo = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      release = true;
    });
  }
  EXPECT_TRUE(heldEnded) << "the pool waited for its running work";
  // A std::thread that is still joinable when destroyed ends the program, so it is joined before
  // the test returns.
  letGo.join();
  EXPECT_EQ(order.size(), 2u) << "the queued work never ran";
  EXPECT_TRUE(queuedAlive.expired()) << "and what it held was freed";
}

TEST(Core, FixedStepsAndGameTimeWaitsStopAtTimeScaleZero) {
  TestApp t({}, false);
  auto& scene = emptyScene(t);
  auto* obj = scene.createObject("W");
  auto* c = obj->addComponent<Counter>();
  auto* w = obj->addComponent<Waiter>();
  w->startTask(w->waitSeconds(0.5f));
  w->startTask(w->countFixed());
  w->startTask(w->countFrames());
  t.frames(60);  // one second at 60 Hz: 50 fixed steps of 0.02 s
  // One step either way is allowed, since summed float frame times can fall just short of or just
  // past a step's boundary.
  EXPECT_NEAR(c->fixed, 50, 1);
  EXPECT_NEAR(w->afterFixed, 50, 1);
  EXPECT_EQ(w->afterSeconds, 1);

  // Started before the pause, so this wait is pending for the whole time that the scale is zero.
  w->startTask(w->waitSeconds(0.5f));
  t->time().timeScale = 0;
  const int fixedBefore = c->fixed, framesBefore = w->frames;
  const float unscaledBefore = t->time().unscaledTime;
  // 120 frames at 60 Hz are 2 seconds of unscaled time, four times what the pending wait needs, so
  // it would have ended if it followed the unscaled clock.
  t.frames(120);
  EXPECT_EQ(c->fixed, fixedBefore);
  EXPECT_EQ(w->afterSeconds, 1) << "a game-time wait stands still while paused";
  EXPECT_EQ(w->frames, framesBefore + 120) << "frame waits go on";
  EXPECT_NEAR(t->time().unscaledTime - unscaledBefore, 2.0f, 0.01f);
  t->time().timeScale = 1;
  // The wait still needs its full 0.5 s, which is 30 frames at 60 Hz; the 31st leaves room for
  // rounding.
  t.frames(31);
  EXPECT_EQ(w->afterSeconds, 2);
}

TEST(Core, DestroyingTheOwnerEndsTheTaskAndReleasesItsRequest) {
  TestApp t({}, false);
  // Accepts the connection but sends no reply, which keeps the request in flight until something
  // on this side ends it.
  testsupport::SilentPeer peer;
  auto& scene = emptyScene(t);
  auto* obj = scene.createObject("Owner");
  auto* w = obj->addComponent<Waiter>();
  bool resumed = false;
  // A coroutine copies its by-value parameters into its own frame. The url is passed by value
  // because the string built for the call is a temporary that is gone before the reply could
  // arrive.
  auto task = [](engine::App& app, std::string url, bool& resumedFlag) -> engine::Task {
    // The request belongs to the coroutine's frame, so destroying the suspended task also destroys
    // the request and takes it off the client's active list.
    auto req = app.http().get(url);
    co_await *req;
    resumedFlag = true;
  };
  w->startTask(task(t.app(), peer.baseUrl() + "/slow", resumed));
  // Network progress takes real time: pace the frames.
  auto paced = [&](auto pred) {
    return t.runUntil([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return pred();
    }, 2000);
  };
  // Waits for the peer to accept, because a connection that was not yet made could not be counted
  // as closed later.
  ASSERT_TRUE(paced([&] { return peer.acceptedCount() >= 1; }));
  EXPECT_EQ(t->http().activeCount(), 1u);
  EXPECT_EQ(t->tasks().count(), 1u);
  obj->destroy();
  t.frames(1);
  EXPECT_EQ(t->tasks().count(), 0u);
  EXPECT_EQ(t->http().activeCount(), 0u) << "the request went with the task";
  EXPECT_FALSE(resumed);
  // The peer learns of the close through the network, so this needs paced frames, while the
  // client's own count above was already zero.
  EXPECT_TRUE(paced([&] { return peer.closedCount() >= 1; })) << "the connection was closed";
}

TEST(Core, DeactivatingAnObjectStopsItsTasks) {
  TestApp t({}, false);
  auto& scene = emptyScene(t);
  auto* obj = scene.createObject("W");
  auto* w = obj->addComponent<Waiter>();
  w->startTask(w->countFrames());
  t.frames(3);
  obj->setActive(false);
  // No frame runs in between: setActive itself ends the tasks.
  EXPECT_EQ(w->runningTaskCount(), 0u);
}

TEST(Core, SceneLoadKeepsPersistentObjectsAndDestroysTheRest) {
  TestApp t({}, false);
  int destroyed = 0;
  t->registerScene("One", [&](engine::App&, engine::Scene& s) {
    auto* keep = s.createObject("Keeper");
    keep->setTag("Keep");
    keep->addComponent<Counter>();
    // This mark alone decides which of the two objects survives the next load; the tag just serves
    // the lookup further down.
    keep->markPersistent();
    s.createObject("Temp")->addComponent<Counter>()->destroyedFlag = &destroyed;
  });
  t->registerScene("Two", [](engine::App&, engine::Scene& s) { s.createObject("Other"); });
  t->loadSceneNow("One");
  engine::GameObject* keeper = t->find("Keeper");
  ASSERT_NE(keeper, nullptr);
  // Unlike loadSceneNow, this only asks for the load, so the old scene stays whole until the frame
  // ends.
  t->loadScene("Two");
  EXPECT_NE(t->find("Temp"), nullptr) << "a load waits for the end of the frame";
  t.frames(1);
  EXPECT_EQ(t->activeSceneName(), "Two");
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(t->find("Temp"), nullptr);
  // Comparing pointers shows that the same object came through. Scene Two creates no Keeper, so it
  // can't be a fresh one.
  EXPECT_EQ(t->find("Keeper"), keeper);
  EXPECT_EQ(t->findWithTag("Keep"), keeper);
  EXPECT_NE(t->find("Other"), nullptr);
  // Each load, the same scene again included, counts; an unknown name does not.
  const long long loads = t->sceneLoads();
  t->loadScene("Two");
  t.frames(1);
  EXPECT_EQ(t->sceneLoads(), loads + 1);
  t->loadScene("Nowhere");
  t.frames(1);
  EXPECT_EQ(t->sceneLoads(), loads + 1);
  EXPECT_TRUE(t.logContains("No scene named Nowhere"));
}

// The decoded art of a scene that unloaded goes; art the new scene also shows stays, and a
// dropped image keeps its size and decodes again when asked for.
TEST(Core, ASceneLoadDropsTheDecodedArtOnlyTheOldSceneShowed) {
  TestApp t({}, false);
  // Shows a texture through a UiImage, which makes the scene a user of that art; this use is what
  // the unload looks at.
  auto image = [](engine::App& a, engine::Scene& s, const char* name, const char* art) {
    s.createObject(name)->addComponent<engine::UiImage>()->sprite = a.assets().texture(art);
  };
  t->registerScene("Menu", [&](engine::App& a, engine::Scene& s) {
    image(a, s, "Background", "images/bg_menu.webp");
    image(a, s, "Tile", "images/tile_cheese.webp");
  });
  t->registerScene("Round", [&](engine::App& a, engine::Scene& s) {
    image(a, s, "Tile", "images/tile_cheese.webp");
    image(a, s, "Background", "images/bg_fish.webp");
  });
  t->loadSceneNow("Menu");
  engine::Texture* menuArt = t->assets().texture("images/bg_menu.webp").get();  // the cache keeps it
  engine::Texture* both = t->assets().texture("images/tile_cheese.webp").get();
  ASSERT_EQ(menuArt->width(), 1920);  // decoded
  // Decoded before the switch, so that decoded() afterwards shows the load kept it. The tile is in
  // both scenes, the menu background in the first alone.
  ASSERT_TRUE(both->load());
  t->loadSceneNow("Round");
  EXPECT_FALSE(menuArt->decoded());
  EXPECT_TRUE(both->decoded());
  // Uses knownWidth, which still answers when the decoded pixels are gone.
  EXPECT_EQ(menuArt->knownWidth(), 1920);
  t->loadSceneNow("Menu");
  EXPECT_TRUE(menuArt->load());
}

TEST(Core, TouchPhasesFromOneInputPath) {
  TestApp t({}, false);
  emptyScene(t);
  auto& in = t->input();
  // Finger events arrive between frames and are turned into phases when the next frame runs, so
  // Began is seen for one frame and a resting finger then turns Stationary.
  in.fingerDown(3, {10, 20});
  t.frames(1);
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.touches()[0].phase, engine::TouchPhase::Began);
  t.frames(1);
  EXPECT_EQ(in.touches()[0].phase, engine::TouchPhase::Stationary);
  in.fingerMove(3, {15, 20});
  in.fingerDown(4, {500, 500});
  t.frames(1);
  ASSERT_EQ(in.touchCount(), 2);
  EXPECT_EQ(in.touches()[0].phase, engine::TouchPhase::Moved);
  EXPECT_EQ(in.touches()[1].phase, engine::TouchPhase::Began);
  in.fingerUp(3, {15, 20});
  t.frames(1);
  EXPECT_EQ(in.touches()[0].phase, engine::TouchPhase::Ended);
  // An Ended touch is listed for one frame and then removed, which moves finger 4 from index 1 to
  // index 0.
  t.frames(1);
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.touches()[0].fingerId, 4);
  // Down and up within one frame still shows both phases, one frame each.
  in.fingerDown(5, {1, 1});
  // The lift is held back a frame so that Began isn't lost. Finger 4 is still down at the front,
  // hence back() below.
  in.fingerUp(5, {1, 1});
  t.frames(1);
  EXPECT_EQ(in.touches().back().phase, engine::TouchPhase::Began);
  t.frames(1);
  EXPECT_EQ(in.touches().back().phase, engine::TouchPhase::Ended);
}

TEST(Core, PressedAgainWithinOneFrameIsANewTouch) {
  // Pointer ids are reused, so a quick double pat can lift and press one id between frames.
  using P = engine::TouchPhase;
  enum Ev { Down, Up, Move };
  struct Case {
    const char* what;
    bool held;  // the finger is down and reported before the events
    std::vector<Ev> events;  // all within one frame, finger 7
    // nullopt means that finger 7 must not be listed at all in that frame.
    std::vector<std::optional<P>> frames;  // the finger's phase in each following frame
  };
  const Case cases[] = {
      {"held, lifted and pressed", true, {Up, Down}, {P::Ended, P::Began, P::Stationary}},
      {"held, lifted, pressed and moved", true, {Up, Down, Move}, {P::Ended, P::Began, P::Stationary}},
      {"held, pat within the frame", true, {Up, Down, Up}, {P::Ended, P::Began, P::Ended, std::nullopt}},
      {"tap then press", false, {Down, Up, Down}, {P::Began, P::Ended, P::Began, P::Stationary}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t({}, false);
    emptyScene(t);
    auto& in = t->input();
    if (c.held) {
      in.fingerDown(7, {1, 1});
      // Two frames take the finger past Began to Stationary, so an Ended seen later belongs to the
      // old touch.
      t.frames(2);
    }
    for (Ev e : c.events) {
      if (e == Down) in.fingerDown(7, {50, 60});
      if (e == Up) in.fingerUp(7, {50, 60});
      if (e == Move) in.fingerMove(7, {55, 65});
    }
    // With {Up, Down} on a held finger, frame 0 shows Ended for the old touch, frame 1 Began for
    // the new one and frame 2 Stationary, though both events came before frame 0.
    for (size_t f = 0; f < c.frames.size(); ++f) {
      t.frames(1);
      std::optional<P> phase;
      for (const auto& touch : in.touches())
        if (touch.fingerId == 7) phase = touch.phase;
      EXPECT_EQ(phase, c.frames[f]) << "frame " << f;
      if (phase == P::Began) {
        // A move that came in before Began was shown is folded into it: the touch begins at 55
        // instead of 50, and the next frame is Stationary, not Moved.
        EXPECT_EQ(in.touches()[0].position.x, c.events.back() == Move ? 55 : 50);
      }
    }
    // The new touch lives on: its moves and its lift are reported.
    if (c.frames.back() == P::Stationary) {
      in.fingerMove(7, {80, 80});
      t.frames(1);
      ASSERT_EQ(in.touchCount(), 1);
      EXPECT_EQ(in.touches()[0].phase, P::Moved);
      in.fingerUp(7, {80, 80});
      t.frames(1);
      EXPECT_EQ(in.touches()[0].phase, P::Ended);
      t.frames(1);
      EXPECT_EQ(in.touchCount(), 0);
    }
  }
}

TEST(Core, CameraAndZeroDirectionRaycast) {
  TestApp t({}, false);
  auto& scene = emptyScene(t);
  scene.createObject("Cam")->addComponent<engine::Camera>()->orthographicSize = 5.4f;
  auto* hero = scene.createObject("Hero");
  hero->transform().localPosition = {2, 1};
  hero->addComponent<engine::CircleCollider2D>()->radius = 0.5f;
  engine::Camera* cam = t->mainCamera();
  ASSERT_NE(cam, nullptr);
  const engine::Vec2 s = cam->worldToScreen({2, 1});
  // A size of 5.4 is half the view's height, so 10.8 units fill 1080 pixels, or 100 pixels a unit.
  // World (2, 1) is 200 right of the centre at 960 and 100 above 540; screen y grows downwards.
  EXPECT_FLOAT_EQ(s.x, 960 + 200);
  EXPECT_FLOAT_EQ(s.y, 540 - 100);
  const engine::Vec2 w = cam->screenToWorld(s);
  EXPECT_NEAR(w.x, 2, 1e-4);
  EXPECT_NEAR(w.y, 1, 1e-4);
  // With a zero direction the ray is a point test: 2.4 is 0.4 from the centre, inside the radius
  // of 0.5, while 2.6 is 0.6 away and misses.
  EXPECT_TRUE(t->physics().raycast({2.4f, 1}, {0, 0}));
  EXPECT_FALSE(t->physics().raycast({2.6f, 1}, {0, 0}));
  hero->setActive(false);
  EXPECT_FALSE(t->physics().raycast({2, 1}, {0, 0})) << "inactive colliders are not hit";
}

TEST(Core, SplineFollowerClampsASetDistance) {
  TestApp t({}, false);
  auto& scene = emptyScene(t);
  auto* pathObj = scene.createObject("Path");
  auto* path = pathObj->addComponent<engine::SplinePath>();
  path->setPoints({{0, 0}, {10, 0}}, false);
  EXPECT_NEAR(path->length(), 10, 1e-3);
  auto* target = scene.createObject("T");
  auto* f = pathObj->addComponent<engine::SplineFollower>();
  f->target = target;
  // Without speed the follower does not travel by itself, so each position below comes from
  // setDistance.
  f->speed = 0;
  t.frames(1);
  f->setDistance(4);
  // The target moves within setDistance; no frame runs between the call and the check.
  EXPECT_NEAR(target->worldPosition().x, 4, 1e-2);
  f->setDistance(99);
  EXPECT_FLOAT_EQ(f->distance(), path->length()) << "a distance past the end puts the object at the end";
  EXPECT_NEAR(target->worldPosition().x, 10, 1e-3);
  f->setDistance(-5);
  // A negative distance is clamped to the start and does not wrap round to the far end.
  EXPECT_FLOAT_EQ(f->distance(), 0);
}
