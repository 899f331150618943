#pragma once
// Resumable tasks: C++20 coroutines owned by a component and stepped by the frame loop.
//
//   engine::Task fetch() {
//     auto req = http.get(url);
//     co_await *req;              // any object with `bool done() const`
//     co_await engine::nextFrame();
//     co_await engine::seconds(1.5f);   // game time: stands still at time scale 0
//   }
//   component.startTask(fetch());
//
// A task runs synchronously up to its first wait. Destroying the owner (or stopAllTasks)
// destroys the coroutine frame, so whatever the task holds is released by RAII.
#include <concepts>
#include <coroutine>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

enum class WaitKind { None, NextFrame, FixedStep, GameTime, EndOfFrame, Poll, Child };

class Task;

struct WaitState {
  WaitKind kind = WaitKind::None;
  long long stamp = -1;     // frame or fixed-step number when the wait began (-1: not yet)
  float remaining = 0;      // game seconds left
  const void* object = nullptr;
  bool (*poll)(const void*) = nullptr;
};

struct NextFrameAwaitable { WaitKind kind; float seconds; };
inline NextFrameAwaitable nextFrame() { return {WaitKind::NextFrame, 0}; }
inline NextFrameAwaitable fixedStep() { return {WaitKind::FixedStep, 0}; }
inline NextFrameAwaitable endOfFrame() { return {WaitKind::EndOfFrame, 0}; }
inline NextFrameAwaitable seconds(float s) { return {WaitKind::GameTime, s}; }

template <class T>
concept Completable = requires(const T& t) {
  { t.done() } -> std::convertible_to<bool>;
};

class Task {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    WaitState wait;
    bool finished = false;
    std::exception_ptr error;
    Handle child;  // a task this one awaits; owned by `childTask`
    std::unique_ptr<Task> childTask;

    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept {
      finished = true;
      return {};
    }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    struct WaitAwaiter {
      promise_type* p;
      WaitState state;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<>) noexcept { p->wait = state; }
      void await_resume() const noexcept {}
    };

    WaitAwaiter await_transform(NextFrameAwaitable a) {
      WaitState s;
      s.kind = a.kind;
      s.remaining = a.seconds;
      return {this, s};
    }
    template <Completable T>
    WaitAwaiter await_transform(T& op) {
      WaitState s;
      s.kind = WaitKind::Poll;
      s.object = &op;
      s.poll = [](const void* o) { return static_cast<const T*>(o)->done(); };
      return {this, s};
    }
    template <Completable T>
    WaitAwaiter await_transform(const std::unique_ptr<T>& op) {
      return await_transform(*op);
    }
    struct ChildAwaiter {
      promise_type* p;
      bool await_ready() const noexcept { return !p->child || p->child.promise().finished; }
      void await_suspend(std::coroutine_handle<>) noexcept { p->wait.kind = WaitKind::Child; }
      void await_resume() {
        if (p->child && p->child.promise().error) {
          auto e = p->child.promise().error;
          p->childTask.reset();
          p->child = {};
          std::rethrow_exception(e);
        }
        p->childTask.reset();
        p->child = {};
      }
    };
    ChildAwaiter await_transform(Task&& t);
  };

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Task() {
    if (h_) h_.destroy();
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  bool valid() const { return static_cast<bool>(h_); }
  bool finished() const { return !h_ || h_.promise().finished; }
  Handle handle() const { return h_; }

 private:
  Handle h_;
};

inline Task::promise_type::ChildAwaiter Task::promise_type::await_transform(Task&& t) {
  childTask = std::make_unique<Task>(std::move(t));
  child = childTask->handle();
  return {this};
}

class Log;

// Steps every task at its phase of the frame. Owned by the App.
class TaskScheduler {
 public:
  enum class Phase { Fixed, AfterUpdate, EndOfFrame };
  using Id = unsigned long long;

  explicit TaskScheduler(Log& log) : log_(log) {}
  ~TaskScheduler();

  Id start(Task task, const void* owner);
  void stop(Id id);
  void stopOwnedBy(const void* owner);
  bool running(Id id) const;
  size_t count() const;
  size_t countOwnedBy(const void* owner) const;

  // frame / fixedStep are the current counters; dt is the scaled frame time.
  void run(Phase phase, long long frame, long long fixedStep, float dt);

 private:
  struct Entry {
    Task task;
    const void* owner = nullptr;
    Id id = 0;
  };
  bool ready(Task::promise_type& p, Phase phase, long long frame, long long fixedStep, float dt);
  void stamp(Task::promise_type& p, long long frame, long long fixedStep);
  void advance(Task::Handle h, Phase phase, long long frame, long long fixedStep, float dt);
  void compact();

  Log& log_;
  std::vector<Entry> entries_;
  Id nextId_ = 1;
  long long frame_ = 0, fixed_ = 0;
  int depth_ = 0;
  bool dirty_ = false;
};

}  // namespace engine
