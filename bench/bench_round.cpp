// One steady round frame: the hero running, ten touches that miss. Reports the time per
// frame and the heap allocations per frame (which must be 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "engine/App.h"
#include "core/GameInfoTransfer.h"
#include "scenes/Scenes.h"
#include "services/Services.h"

namespace {
std::atomic<long long> gAllocs{0};
}

// Counting replacements of the global allocation functions.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  gAllocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

static void BM_SteadyRoundFrame(benchmark::State& state) {
  const std::string dir = std::filesystem::temp_directory_path() / "pounceo-bench-round";
  std::filesystem::remove_all(dir);
  engine::AppConfig c;
  c.headless = true;
  c.dataDir = dir;
  c.logToStderr = false;
  engine::App app(c);
  services::installTestDoubles(app);
  scenes::setUpGame(app);
  app.loadSceneNow(scenes::kRoundScene);
  // Ten paws held on the screen's edges, away from the hero's path.
  const engine::Vec2 misses[10] = {{20, 1060}, {60, 1060}, {100, 1060}, {1900, 1060}, {1860, 1060},
                                   {1820, 1060}, {20, 200}, {1900, 200}, {20, 600}, {1900, 600}};
  for (int i = 0; i < 10; ++i) app.input().fingerDown(i, misses[i]);
  app.stepFrames(120);  // settle: starts, first texture decodes, task lists
  long long frames = 0;
  const long long before = gAllocs.load();
  for (auto _ : state) {
    app.step();
    ++frames;
  }
  const long long allocs = gAllocs.load() - before;
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocs) / frames : 0;
  state.counters["touches"] = app.input().touchCount();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SteadyRoundFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

BENCHMARK_MAIN();
