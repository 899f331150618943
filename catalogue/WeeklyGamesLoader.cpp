#include "catalogue/WeeklyGamesLoader.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <optional>

#include "catalogue/CatalogueCache.h"
#include "catalogue/CatalogueReader.h"
#include "catalogue/WeeklyGameItem.h"
#include "engine/App.h"
#include "engine/Http.h"
#include "engine/Worker.h"

std::string catalogueBaseUrl(engine::App& app) {
  std::string base = app.settings().text("catalogueBaseUrl");
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string catalogueDocumentUrl(engine::App& app) { return catalogueBaseUrl(app) + "/api/Pounceo?populate=*"; }

namespace {
const GameEntity::OptionalClock& releaseDate(const GameEntity::Data& d) {
  static const GameEntity::OptionalClock kNone;
  return d.attributes ? d.attributes->publishDate : kNone;
}

// True when the text holds no JSON value at all, or only the literal null.
bool holdsNoDocument(const std::string& body) {
  const auto first = body.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return true;
  const auto last = body.find_last_not_of(" \t\r\n");
  return body.compare(first, last - first + 1, "null") == 0;
}
}  // namespace

bool releasedBefore(const GameEntity::Data& x, const GameEntity::Data& y) {
  const auto& dx = releaseDate(x);
  const auto& dy = releaseDate(y);
  if (!dx) return false;
  if (!dy) return true;
  return *dy < *dx;
}

void sortNewestFirst(std::vector<GameEntity::Data>& entries) {
  // An entry is a large record: sort positions, then move each record once. Stable, so
  // entries of the same date keep the server's order.
  std::vector<uint32_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&entries](uint32_t a, uint32_t b) { return releasedBefore(entries[a], entries[b]); });
  std::vector<GameEntity::Data> sorted;
  sorted.reserve(entries.size());
  for (uint32_t i : order) sorted.push_back(std::move(entries[i]));
  entries = std::move(sorted);
}

void WeeklyGamesLoader::awake() {
  gameInfo = std::make_shared<GameEntity::Root>();
  gameInfo->data.emplace();
  bindListView();
}

void WeeklyGamesLoader::bindListView() {
  if (listView) listView->dataSource = this;
}

void WeeklyGamesLoader::start() {
  started_ = true;
  bindListView();
  DownloadGames();
}

// Hiding the list's object ends its tasks; a fetch cut short that way starts again when the
// list is shown, so the list does not stay empty for the rest of the scene.
void WeeklyGamesLoader::onEnable() {
  if (started_ && fetch_ == Fetch::NotStarted) DownloadGames();
}

void WeeklyGamesLoader::onDisable() {
  if (fetch_ == Fetch::Running) fetch_ = Fetch::NotStarted;
}

void WeeklyGamesLoader::onDestroy() {
  if (listView && listView->dataSource == this) listView->dataSource = nullptr;
}

int32_t WeeklyGamesLoader::GetItemCount() {
  if (!gameInfo || !gameInfo->data) return 0;
  return static_cast<int32_t>(std::min<size_t>(gameInfo->data->size(), INT32_MAX));
}

void WeeklyGamesLoader::SetCell(engine::GameObject& cell, int32_t index) {
  auto* item = cell.getComponent<WeeklyGameItem>();
  if (!item) {
    app().log().warning("Weekly games list: the cell " + cell.name() + " has no WeeklyGameItem");
    return;
  }
  if (index < 0 || index >= GetItemCount()) {
    app().log().warning("Weekly games list: no entry at row " + std::to_string(index));
    return;
  }
  item->SettingUp(std::shared_ptr<const GameEntity::Data>(gameInfo, &(*gameInfo->data)[static_cast<size_t>(index)]),
                  index);
}

void WeeklyGamesLoader::DownloadGames() {
  fetch_ = Fetch::Running;
  showNotice(Notice::None);
  startTask(downloadTask());
}

void WeeklyGamesLoader::Retry() {
  if (fetch_ != Fetch::Running) DownloadGames();
}

void WeeklyGamesLoader::showNotice(Notice notice) {
  if (offlineNotice) offlineNotice->setActive(notice == Notice::Offline);
  if (emptyNotice) emptyNotice->setActive(notice == Notice::Empty);
}

namespace {

// One reader for the app, used by one worker at a time; it keeps its parser's buffers.
struct SharedCatalogueReader {
  struct Locked {
    std::mutex mutex;
    CatalogueReader reader;
  };
  std::shared_ptr<Locked> locked = std::make_shared<Locked>();
};

struct PageRead {
  std::optional<GameEntity::Root> root;
  std::vector<engine::LogLine> lines;  // the reader's log lines, written out on the main thread
};

// Reads one reply on a worker. The text and the model it gives belong to the work until it
// ends, then to whoever holds the result: nothing is shared with the main thread meanwhile.
std::unique_ptr<engine::BackgroundResult<PageRead>> readInBackground(engine::App& app, std::string body) {
  return engine::runInBackground(app.state<engine::WorkerPool>(),
                                 [shared = app.state<SharedCatalogueReader>().locked, body = std::move(body)]() mutable {
                                   PageRead out;
                                   engine::Log log;
                                   log.setEcho(false);
                                   log.setCapture(true);
                                   {
                                     std::lock_guard<std::mutex> lock(shared->mutex);
                                     out.root = shared->reader.read(body, log);
                                   }
                                   out.lines = log.lines();
                                   return out;
                                 });
}

void logCut(engine::Log& log, const std::string& body) {
  // The reply goes to the log cut to its start: a large catalogue would cost megabytes of log a fetch.
  constexpr size_t kLoggedBytes = 2000;
  if (body.size() <= kLoggedBytes) log.info(body);
  else log.info(body.substr(0, kLoggedBytes) + "... (" + std::to_string(body.size()) + " bytes)");
}

}  // namespace

std::string cataloguePageUrl(engine::App& app, int page, int pageSize) {
  return catalogueDocumentUrl(app) + "&pagination[page]=" + std::to_string(page) +
         "&pagination[pageSize]=" + std::to_string(pageSize);
}

engine::Task WeeklyGamesLoader::downloadTask() {
  engine::Log& log = app().log();
  engine::HttpOptions options;
  options.maxBodyBytes = kCatalogueMaxBodyBytes;
  std::unique_ptr<GameEntity::Root> model;
  int page = 1, pageSize = 0, pages = 1, pagesRead = 0;
  for (;;) {
    // The first request asks for no page: a server that does not page answers it whole.
    const std::string url = page == 1 ? catalogueDocumentUrl(app()) : cataloguePageUrl(app(), page, pageSize);
    options.headers = catalogueRevalidationHeaders(app(), url);
    auto request = app().http().get(url, options);
    co_await *request;
    const auto keepEarlier = [&](const std::string& why) {
      log.warning("Catalogue page " + std::to_string(page) + " of " + std::to_string(pages) + " " + why +
                  "; the list keeps the " + std::to_string(model->data ? model->data->size() : 0) +
                  " entries of the pages before it");
    };
    if (request->result() != engine::HttpResult::Success) {
      if (!model) {
        fetch_ = Fetch::Finished;
        log.error("ERROR: " + request->error());
        showNotice(Notice::Offline);
        co_return;
      }
      keepEarlier("failed: " + request->error());
      break;
    }
    std::string body = catalogueReplyBody(app(), url, *request);
    request.reset();
    logCut(log, body);
    if (holdsNoDocument(body)) {
      if (!model) {
        fetch_ = Fetch::Finished;
        log.warning("The catalogue reply holds no document; the weekly games list stays empty");
        showNotice(Notice::Empty);
        co_return;
      }
      keepEarlier("holds no document");
      break;
    }
    auto read = readInBackground(app(), std::move(body));
    co_await *read;
    PageRead& result = read->value();
    for (const auto& line : result.lines) log.write(line.level, line.text);
    if (!result.root) {  // the reader logged why
      if (!model) {
        fetch_ = Fetch::Finished;
        showNotice(Notice::Empty);
        co_return;
      }
      keepEarlier("is not a catalogue document");
      break;
    }
    GameEntity::Root& root = *result.root;
    const std::optional<GameEntity::Pagination> paging = root.meta ? root.meta->pagination : std::nullopt;
    const size_t added = root.data ? root.data->size() : 0;
    if (!model) {
      if (!root.data) log.warning("The catalogue document has no \"data\" list; the weekly games list stays empty");
      model = std::make_unique<GameEntity::Root>(std::move(root));
      if (paging) pageSize = paging->pageSize;
    } else if (root.data) {
      if (!model->data) model->data.emplace();
      model->data->reserve(model->data->size() + root.data->size());
      for (auto& entry : *root.data) model->data->push_back(std::move(entry));
    }
    read.reset();
    ++pagesRead;
    if (paging) pages = paging->pageCount;
    const size_t held = model->data ? model->data->size() : 0;
    if (!paging || page >= pages || pageSize <= 0 || added == 0 || !model->data) break;
    if (held >= kMaxCatalogueEntries || page >= kMaxCataloguePages) {
      log.warning("The catalogue has " + std::to_string(pages) + " pages; the list keeps the first " +
                  std::to_string(std::min(held, kMaxCatalogueEntries)) + " entries");
      break;
    }
    ++page;
  }
  if (model->data && model->data->size() > kMaxCatalogueEntries) model->data->resize(kMaxCatalogueEntries);
  if (page > 1)
    log.info("The weekly games list holds " + std::to_string(model->data ? model->data->size() : 0) + " entries from " +
             std::to_string(pagesRead) + " pages");

  // Sorting thousands of entries moves megabytes: on a worker too.
  auto sorted = engine::runInBackground(app().state<engine::WorkerPool>(), [m = std::move(model)]() mutable {
    if (m->data) sortNewestFirst(*m->data);
    return std::shared_ptr<GameEntity::Root>(std::move(m));
  });
  co_await *sorted;
  fetch_ = Fetch::Finished;
  gameInfo = std::move(sorted->value());
  if (listView) listView->reloadData();
  // Rows of future releases hide themselves: with nothing else the list would look broken.
  const GameEntity::ClockValue now = localClockNow(app());
  const bool released = gameInfo->data && std::any_of(gameInfo->data->begin(), gameInfo->data->end(), [&](const auto& e) {
                          const auto& date = releaseDate(e);
                          return !date || *date <= now;
                        });
  showNotice(released ? Notice::None : Notice::Empty);
}
