#pragma once
// The weekly games list: fetches the catalogue document (every page of it, when the server
// pages its replies), reads each reply on a worker thread, and serves the released entries
// newest first to a recycling list view whose cells are WeeklyGameItem rows. A failed page is
// asked for again by itself, after growing waits; the rows already read stay meanwhile.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/GameEntity.h"
#include "engine/Http.h"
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

// Bounds of one fetch. A reply's body (decompressed) holds some 1,000 entries of the shape a
// CMS gives, far more than a page (at most 100); paging stops after 20,000 entries or 1,000
// pages, whichever comes first. A reply past its bound fails like a lost connection.
inline constexpr size_t kCatalogueMaxBodyBytes = 4u << 20;
inline constexpr size_t kMaxCatalogueEntries = 20000;
inline constexpr int kMaxCataloguePages = 1000;
// Waits before asking again for a page that failed: 1 s, doubling up to this.
inline constexpr float kCatalogueMaxRetryWaitSeconds = 60;

// The options of a catalogue document request.
engine::HttpOptions catalogueRequestOptions();

// The list order: the later release date first; entries without a date after every dated one.
bool releasedBefore(const GameEntity::Data& x, const GameEntity::Data& y);
void sortNewestFirst(std::vector<GameEntity::Data>& entries);

// Set when a weekly game's round starts; the menu that comes back after it opens on the weekly
// tab and clears it.
struct WeeklyRoundReturn {
  bool pending = false;
};

// Put it on the list view's object, after the view, so it lets go of the view before the
// view is destroyed.
class WeeklyGamesLoader : public engine::Component, public engine::RecyclingListDataSource {
  POUNCEO_COMPONENT(WeeklyGamesLoader)
 public:
  // The list view it serves, and what the list shows besides its rows: a loading sign until
  // the first page has arrived; a no-connection notice with a retry control while no entry
  // could be read; "no new games" once every page is read and none is released; over the
  // rows, a notice with a retry control while later pages are missing.
  struct Parts {
    engine::RecyclingListView& listView;
    engine::GameObject& loadingNotice;
    engine::GameObject& offlineNotice;
    engine::GameObject& emptyNotice;
    engine::GameObject& partialNotice;
  };
  explicit WeeklyGamesLoader(const Parts& parts) : parts_(parts) {}

  // The pages read so far, in the server's order. A page is never changed once read, so cells
  // hold aliasing handles to its entries, and a page lives on while a cell shows one of them.
  std::vector<std::shared_ptr<GameEntity::Root>> pages;

  // Rows: the released entries (and those without a date), newest first. Entries due later
  // take no row until their time comes.
  int32_t GetItemCount();
  void SetCell(engine::GameObject& cell, int32_t index);
  // The entry of a row, or null.
  std::shared_ptr<const GameEntity::Data> entryAt(int32_t index) const;
  // Every entry read, shown or not.
  size_t entryCount() const;

  void DownloadGames();
  // Asks at once for what is missing: a waiting retry goes now, a finished fetch that failed
  // starts again. Nothing while a request is on its way or when every page is read.
  void Retry();
  // True once every page has been read.
  bool complete() const { return complete_; }

  int itemCount() override { return GetItemCount(); }
  void setUpCell(engine::GameObject& cell, int index) override { SetCell(cell, index); }

  void awake() override;
  void start() override;
  void update() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  struct Slot {
    uint32_t page, entry;
  };
  enum class Notice { None, Loading, Offline, Empty, Partial };
  engine::Task downloadTask();
  // Orders every entry read so far and shows the rows.
  void publish();
  // Hides the rows whose release is still ahead; true when that changed the rows.
  bool updateReleased();
  const GameEntity::Data& entry(Slot s) const { return (*pages[s.page]->data)[s.entry]; }
  void showNotice(Notice notice);

  Parts parts_;
  std::vector<Slot> order_;  // every entry, newest first
  size_t due_ = 0;           // the first entries of order_ are released later than now
  float nextCheck_ = 0;      // unscaled time of the next look for a release that came due
  bool running_ = false;     // a fetch task runs
  bool started_ = false;
  bool complete_ = false;
  bool retryNow_ = false;
  // Where the next request of an unfinished fetch starts.
  int nextPage_ = 1, pageSize_ = 0, pageCount_ = 1;
};
