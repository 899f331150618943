#pragma once
// The weekly games list: fetches the catalogue document once per creation (every page of it,
// when the server pages its replies), reads and orders the entries newest first on a worker
// thread, and serves them to a recycling list view whose cells are WeeklyGameItem rows.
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

// A later page of the document, asked for when the first reply's "meta.pagination" says there
// are more: the document's address, "&pagination[page]=N" and the first reply's page size.
std::string cataloguePageUrl(engine::App& app, int page, int pageSize);

// Bounds of one fetch: a reply's body (decompressed) fits some 30,000 entries of the shape a
// CMS gives; paging stops after 20,000 entries or 1,000 pages, whichever comes first.
inline constexpr size_t kCatalogueMaxBodyBytes = 96u << 20;
inline constexpr size_t kMaxCatalogueEntries = 20000;
inline constexpr int kMaxCataloguePages = 1000;

// The list order: the later release date first; entries without a date after every dated one.
bool releasedBefore(const GameEntity::Data& x, const GameEntity::Data& y);
void sortNewestFirst(std::vector<GameEntity::Data>& entries);

// Put it on the list view's object, after the view, so it lets go of the view before the
// view is destroyed.
// Set when a weekly game's round starts; the menu that comes back after it opens on the weekly
// tab and clears it.
struct WeeklyRoundReturn {
  bool pending = false;
};

class WeeklyGamesLoader : public engine::Component, public engine::RecyclingListDataSource {
  POUNCEO_COMPONENT(WeeklyGamesLoader)
 public:
  engine::RecyclingListView* listView = nullptr;
  // Shown after a fetch that could not reach the server (with a retry control), and after one
  // that lists no released game; both hidden while a fetch runs and when games are listed.
  engine::GameObject* offlineNotice = nullptr;
  engine::GameObject* emptyNotice = nullptr;
  // The current model. Cells hold aliasing handles to its entries, so a replaced model lives
  // on for as long as a cell still shows one of them.
  std::shared_ptr<GameEntity::Root> gameInfo = std::make_shared<GameEntity::Root>();

  int32_t GetItemCount();
  void SetCell(engine::GameObject& cell, int32_t index);
  void DownloadGames();
  // Fetches again, unless a fetch is running (the retry control of the offline notice).
  void Retry();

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
  enum class Notice { None, Offline, Empty };
  void showNotice(Notice notice);
  Fetch fetch_ = Fetch::NotStarted;
  bool started_ = false;
};
