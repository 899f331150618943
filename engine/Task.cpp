/*
 * Steps coroutines through the phases of a frame. run() passes each live entry to advance(), which
 * resumes it if ready() agrees and then stamps the new wait with the current counters. A null
 * owner marks an entry as stopped, so a task needs a non-null owner to run. Stopped and finished
 * entries stay listed until compact() destroys them, which waits until depth_ is 0 because a task
 * may stop itself or others while running.
 */
#include "engine/Task.h"

#include "engine/Log.h"

namespace engine {

TaskScheduler::~TaskScheduler() { entries_.clear(); }

TaskScheduler::Id TaskScheduler::start(Task task, const void* owner) {
  if (!task.valid()) return 0;
  Entry e;
  e.task = std::move(task);
  e.owner = owner;
  e.id = nextId_++;
  stamp(e.task.handle().promise(), frame_, fixed_);
  // The body has already run to its first wait before it gets here, so it may have finished or
  // thrown. Such a task is never listed, though it still receives an id; 0 is returned just for an
  // invalid task.
  if (e.task.finished() && e.task.handle().promise().error) {
    try {
      std::rethrow_exception(e.task.handle().promise().error);
    } catch (const std::exception& ex) {
      log_.error(std::string("A task failed: ") + ex.what());
    } catch (...) {
      log_.error("A task failed with an unknown exception");
    }
  }
  const Id id = e.id;
  if (!e.task.finished()) entries_.push_back(std::move(e));
  return id;
}

void TaskScheduler::stop(Id id) {
  for (auto& e : entries_) {
    if (e.id == id && e.owner) {
      e.owner = nullptr;
      dirty_ = true;
    }
  }
  // During a pass the entry is only marked: removing it now could destroy the coroutine that is
  // making this call and shift the indices run() is using.
  if (depth_ == 0) compact();
}

void TaskScheduler::stopOwnedBy(const void* owner) {
  if (!owner) return;
  for (auto& e : entries_) {
    if (e.owner == owner) {
      e.owner = nullptr;
      dirty_ = true;
    }
  }
  if (depth_ == 0) compact();
}

bool TaskScheduler::running(Id id) const {
  for (const auto& e : entries_)
    if (e.id == id && e.owner && !e.task.finished()) return true;
  return false;
}

size_t TaskScheduler::count() const {
  size_t n = 0;
  for (const auto& e : entries_)
    if (e.owner && !e.task.finished()) ++n;
  return n;
}

size_t TaskScheduler::countOwnedBy(const void* owner) const {
  size_t n = 0;
  for (const auto& e : entries_)
    if (e.owner == owner && !e.task.finished()) ++n;
  return n;
}

// Walks down the chain of awaited children, since a child has begun its own wait by the time its
// parent awaits it. Waits already stamped keep their number.
void TaskScheduler::stamp(Task::promise_type& p, long long frame, long long fixedStep) {
  Task::promise_type* q = &p;
  while (q) {
    if (q->wait.stamp < 0 || q->wait.kind == WaitKind::None) q->wait.stamp = q->wait.kind == WaitKind::FixedStep ? fixedStep : frame;
    if (q->wait.kind == WaitKind::Child && q->child) q = &q->child.promise();
    else q = nullptr;
  }
}

bool TaskScheduler::ready(Task::promise_type& p, Phase phase, long long frame, long long fixedStep, float dt) {
  switch (p.wait.kind) {
    case WaitKind::None: return phase == Phase::AfterUpdate;
    case WaitKind::NextFrame: return phase == Phase::AfterUpdate && frame > p.wait.stamp;
    case WaitKind::FixedStep: return phase == Phase::Fixed && fixedStep > p.wait.stamp;
    case WaitKind::GameTime:
      if (phase != Phase::AfterUpdate || frame <= p.wait.stamp) return false;
      // This call changes the wait, so it must happen once per frame. seconds(0.5f) stamped in
      // frame 10 with dt 0.2 leaves 0.3, 0.1, then -0.1, and resumes in frame 13; with dt 0 it
      // stands still.
      p.wait.remaining -= dt;
      return p.wait.remaining <= 0;
    case WaitKind::EndOfFrame: return phase == Phase::EndOfFrame && frame >= p.wait.stamp;
    case WaitKind::Poll: return phase == Phase::AfterUpdate && p.wait.poll(p.wait.object);
    case WaitKind::Child: return false;
  }
  return false;
}

void TaskScheduler::advance(Task::Handle h, Phase phase, long long frame, long long fixedStep, float dt) {
  auto& p = h.promise();
  if (p.finished) return;
  if (p.wait.kind == WaitKind::Child) {
    // The innermost task moves first; if that finishes the child, the parent resumes in the same
    // pass, where its awaiter releases the child and rethrows its error.
    if (p.child) advance(p.child, phase, frame, fixedStep, dt);
    if (p.child && !p.child.promise().finished) return;
  } else if (!ready(p, phase, frame, fixedStep, dt)) {
    return;
  }
  // Cleared before resuming, because the coroutine writes its next wait during resume() and a
  // later reset would erase it.
  p.wait = WaitState{};
  h.resume();
  stamp(p, frame, fixedStep);
}

void TaskScheduler::run(Phase phase, long long frame, long long fixedStep, float dt) {
  frame_ = frame;
  fixed_ = fixedStep;
  ++depth_;
  const size_t n = entries_.size();  // tasks started while running wait for the next pass
  for (size_t i = 0; i < n; ++i) {
    if (!entries_[i].owner || entries_[i].task.finished()) continue;
    // Entries are reached by index and the handle is copied, because the resumed task may start
    // others and reallocate the list.
    Task::Handle h = entries_[i].task.handle();
    advance(h, phase, frame, fixedStep, dt);
    if (h.promise().finished) {
      dirty_ = true;
      if (h.promise().error) {
        try {
          std::rethrow_exception(h.promise().error);
        } catch (const std::exception& ex) {
          log_.error(std::string("A task failed: ") + ex.what());
        } catch (...) {
          log_.error("A task failed with an unknown exception");
        }
      }
    }
  }
  --depth_;
  if (depth_ == 0 && dirty_) compact();
}

void TaskScheduler::compact() {
  do {
    dirty_ = false;
    size_t w = 0;
    for (size_t r = 0; r < entries_.size(); ++r) {
      if (entries_[r].owner && !entries_[r].task.finished()) {
        // Swapping moves live entries forward in their existing order and leaves the dropped ones
        // at the tail.
        if (w != r) std::swap(entries_[w], entries_[r]);
        ++w;
      }
    }
    if (w == entries_.size()) return;
    // Destroy the dropped frames outside the list: a frame's destructor may stop other tasks.
    std::vector<Entry> dead;
    dead.reserve(entries_.size() - w);
    while (entries_.size() > w) {
      dead.push_back(std::move(entries_.back()));
      entries_.pop_back();
    }
    // Raised so that a stop made by a frame's destructor only marks entries instead of re-entering
    // compact(); dirty_ then brings the loop round again.
    ++depth_;
    dead.clear();
    --depth_;
  } while (dirty_);
}

}  // namespace engine
