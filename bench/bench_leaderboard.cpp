// One frame of the leaderboard's focus scroll over 5,000 rows: the frame loop with the
// scroll view, its vertical layout and the gliding focus task (budget: 2 ms a frame).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "competition/LeaderboardEntryUI.h"
#include "competition/ScrollViewFocusFunctions.h"
#include "engine/App.h"
#include "engine/UiControls.h"
#include "scenes/UiBuild.h"

namespace {

constexpr int kRows = 5000;

struct Board {
  std::unique_ptr<engine::App> app;
  engine::SmoothScrollRect* scroll = nullptr;
  engine::VerticalLayout* layout = nullptr;
  engine::GameObject* target = nullptr;
};

Board makeBoard() {
  Board b;
  engine::AppConfig config;
  config.headless = true;
  config.logToStderr = false;
  b.app = std::make_unique<engine::App>(config);
  b.app->registerScene("Bench", [&b](engine::App&, engine::Scene& scene) {
    engine::GameObject* canvas = scenes::makeCanvas(scene, "Canvas", 0);
    engine::GameObject* view = scenes::makeNode(canvas, "Scroll", {0, 0}, {1040, 640});
    b.scroll = view->addComponent<engine::SmoothScrollRect>();
    engine::GameObject& content = b.scroll->content();
    content.transform().size.x = 1040;
    b.layout = content.addComponent<engine::VerticalLayout>();
    b.layout->spacing = 14;
    for (int i = 0; i < kRows; ++i) {
      engine::GameObject* row = scenes::makeNode(&content, "Row", {0, 0}, {1000, 110});
      scenes::addPanel(row, scenes::palette::kBlue, 28);
      engine::GameObject* badge = scenes::makeNode(row, "Badge", {-430, 0}, {84, 84});
      engine::UiImage* badgeImage = scenes::addPanel(badge, scenes::palette::kWhite, 42);
      engine::UiLabel* rank = scenes::addLabel(scenes::makeNode(row, "Rank", {-430, 0}, {120, 84}), "", 44);
      engine::UiLabel* name = scenes::addLabel(scenes::makeNode(row, "Name", {-40, 0}, {600, 110}), "", 44);
      engine::UiLabel* score = scenes::addLabel(scenes::makeNode(row, "Score", {380, 0}, {180, 110}), "", 48);
      auto* ui = row->addComponent<LeaderboardEntryUI>(LeaderboardEntryUI::Parts{
          .rankText = *rank, .nameText = *name, .scoreText = *score, .rankBackgroundColor = *badgeImage});
      ui->SetData(i + 1, "cat" + std::to_string(i + 1), kRows - i);
      if (i == kRows / 2) b.target = row;
    }
  });
  b.app->loadSceneNow("Bench");
  b.app->step();  // first layout
  return b;
}

void BM_FocusScrollFrame(benchmark::State& state) {
  Board b = makeBoard();
  // A slow glide, so every measured frame moves the list.
  b.scroll->startTask(ScrollViewFocusFunctions::FocusOnItemCoroutine(*b.scroll, *b.target, 1e-4f));
  for (auto _ : state) b.app->step();
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_FocusScrollFrame)->Unit(benchmark::kMillisecond);

// The work of the first frame of a focus: a fresh layout of every row and the target position.
void BM_LayoutAndFocusTarget(benchmark::State& state) {
  Board b = makeBoard();
  for (auto _ : state) {
    b.layout->layoutNow();
    benchmark::DoNotOptimize(ScrollViewFocusFunctions::CalculateFocusedScrollPosition(*b.scroll, *b.target));
  }
}
BENCHMARK(BM_LayoutAndFocusTarget)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
