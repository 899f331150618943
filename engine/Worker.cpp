/*
 * Runs posted work on a fixed set of threads that share one queue. The mutex guards both the queue
 * and the stop flag; posting wakes one thread, which takes the oldest piece and runs it with the
 * lock released, so long work blocks neither posting nor the other threads.
 */
#include "engine/Worker.h"

namespace engine {

WorkerPool::WorkerPool(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::postWork(std::unique_ptr<Work> work) {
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
      // Tested before the queue is read, so once stopping begins a thread takes no further piece,
      // even if some are waiting.
      if (stop_) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work->run();
  }
}

}  // namespace engine
