#pragma once
// Work that must not hold up a frame (image and sound decoding, large document reads) runs on a
// few worker threads, first posted first run; its result is picked up on the main thread, which
// polls for it. A window's images decode on their render context's pool, sounds on the audio
// system's one thread, the rest on app.state<WorkerPool>():
//
//   auto job = engine::runInBackground(app.state<engine::WorkerPool>(), [bytes] { return decode(bytes); });
//   co_await *job;                 // resumes on the main thread once the work has run
//   use(job->value());
//
// The work owns what it captures. A caller that goes away before the work ends simply drops
// its handle: the work still runs to its end and its result is freed with the last reference.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

class WorkerPool {
 public:
  explicit WorkerPool(int threads = 2);
  ~WorkerPool();  // lets running work end and drops what is still queued
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `work()` on a worker thread. The callable may be move-only.
  template <class F>
  void post(F work) {
    postWork(std::make_unique<WorkOf<F>>(std::move(work)));
  }

 private:
  struct Work {
    virtual ~Work() = default;
    virtual void run() = 0;
  };
  template <class F>
  struct WorkOf : Work {
    explicit WorkOf(F f) : fn(std::move(f)) {}
    void run() override { fn(); }
    F fn;
  };
  void postWork(std::unique_ptr<Work> work);
  void run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<Work>> queue_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
};

// The result of one piece of background work: done() turns true once value() is set.
template <class T>
class BackgroundResult {
 public:
  bool done() const { return state_->done.load(std::memory_order_acquire); }
  // Valid once done(), on the thread that saw done().
  T& value() { return state_->value; }

 private:
  template <class F>
  friend auto runInBackground(WorkerPool& pool, F work) -> std::unique_ptr<BackgroundResult<std::invoke_result_t<F&>>>;
  struct State {
    T value{};
    std::atomic<bool> done{false};
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

template <class F>
auto runInBackground(WorkerPool& pool, F work) -> std::unique_ptr<BackgroundResult<std::invoke_result_t<F&>>> {
  using T = std::invoke_result_t<F&>;
  auto result = std::unique_ptr<BackgroundResult<T>>(new BackgroundResult<T>());
  pool.post([state = result->state_, work = std::move(work)]() mutable {
    state->value = work();
    state->done.store(true, std::memory_order_release);
  });
  return result;
}

}  // namespace engine
