#pragma once
// The weekly games list: fetches the catalogue document once per creation, orders the entries
// newest first and serves them to a recycling list view whose cells are WeeklyGameItem rows.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/GameEntity.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "engine/UiControls.h"

namespace engine {
class App;
}

// The catalogue server's base address (setting "catalogueBaseUrl"), without trailing "/".
std::string catalogueBaseUrl(engine::App& app);
// The document's address: the base followed by "/api/Pounceo?populate=*".
std::string catalogueDocumentUrl(engine::App& app);

// The list order: the later release date first; entries without a date after every dated one.
bool releasedBefore(const GameEntity::Data& x, const GameEntity::Data& y);
void sortNewestFirst(std::vector<GameEntity::Data>& entries);

// Put it on the list view's object, after the view, so it lets go of the view before the
// view is destroyed.
class WeeklyGamesLoader : public engine::Component, public engine::RecyclingListDataSource {
  POUNCEO_COMPONENT(WeeklyGamesLoader)
 public:
  engine::RecyclingListView* listView = nullptr;
  // The current model. Cells hold aliasing handles to its entries, so a replaced model lives
  // on for as long as a cell still shows one of them.
  std::shared_ptr<GameEntity::Root> gameInfo = std::make_shared<GameEntity::Root>();

  int32_t GetItemCount();
  void SetCell(engine::GameObject& cell, int32_t index);
  void DownloadGames();

  int itemCount() override { return GetItemCount(); }
  void setUpCell(engine::GameObject& cell, int index) override { SetCell(cell, index); }

  void awake() override;
  void start() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  enum class Fetch { NotStarted, Running, Finished };
  void bindListView();
  engine::Task downloadTask();
  Fetch fetch_ = Fetch::NotStarted;
  bool started_ = false;
};
