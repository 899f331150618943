/*
 * Runs posted work on a pool's own threads or, when kWorkerThreads is false, from one queue shared
 * by every pool and drained by the runIdle functions. Work runs with no queue mutex held, so it
 * can post more work without deadlocking.
 */
#include "engine/Worker.h"

namespace engine {

namespace {
// Without worker threads, every pool's work, in the order posted.
std::mutex idleMutex;
std::deque<std::unique_ptr<WorkerPool::Work>>& idleQueue() {
  static std::deque<std::unique_ptr<WorkerPool::Work>> queue;
  return queue;
}
}  // namespace

bool runIdleWorkOnce() {
  std::unique_ptr<WorkerPool::Work> work;
  {
    std::lock_guard<std::mutex> lock(idleMutex);
    if (idleQueue().empty()) return false;
    work = std::move(idleQueue().front());
    idleQueue().pop_front();
  }
  work->run();
  return true;
}

// True means the deadline passed with work still queued. The clock is read only between pieces, so
// a long piece can overrun it.
bool runIdleWorkUntil(std::chrono::steady_clock::time_point deadline, bool atLeastOne) {
  if (kWorkerThreads) return false;
  if (atLeastOne && !runIdleWorkOnce()) return false;
  while (std::chrono::steady_clock::now() < deadline)
    if (!runIdleWorkOnce()) return false;
  std::lock_guard<std::mutex> lock(idleMutex);
  return !idleQueue().empty();
}

WorkerPool::WorkerPool(int threads) {
  if (!kWorkerThreads) return;
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    // Set under the mutex so that a worker between testing the condition and sleeping cannot miss
    // the wake-up, which would leave join() waiting.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::postWork(std::unique_ptr<Work> work) {
  if (!kWorkerThreads) {
    std::lock_guard<std::mutex> lock(idleMutex);
    idleQueue().push_back(std::move(work));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    std::unique_ptr<Work> work;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work->run();
  }
}

}  // namespace engine
