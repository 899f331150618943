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
#include "server/Protocol.h"
#include "services/Services.h"

std::string catalogueBaseUrl(engine::App& app) {
  std::string base = app.settings().text("catalogueBaseUrl");
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string catalogueDocumentUrl(engine::App& app) {
  return catalogueBaseUrl(app) + protocol::kCataloguePath + "?" + protocol::kPopulateParam + "=" + protocol::kPopulateAll;
}

engine::HttpOptions catalogueRequestOptions() {
  engine::HttpOptions options;
  options.maxBodyBytes = kCatalogueMaxBodyBytes;
  options.deadlineSeconds = engine::kRequestDeadlineSeconds;
  return options;
}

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
  pages.clear();
  parts_.listView.dataSource = this;
}

void WeeklyGamesLoader::start() {
  started_ = true;
  DownloadGames();
}

// Hiding the list's object ends its tasks; opening it again goes on with what is missing, so
// a failed or cut-short fetch is tried again each time the list is shown.
void WeeklyGamesLoader::onEnable() {
  if (started_ && !running_ && !complete_) DownloadGames();
}

void WeeklyGamesLoader::onDisable() { running_ = false; }

void WeeklyGamesLoader::onDestroy() {
  if (parts_.listView.dataSource == this) parts_.listView.dataSource = nullptr;
}

// Once a second: a release that came due gets its row.
void WeeklyGamesLoader::update() {
  const float now = app().time().unscaledTime;
  if (due_ == 0 || now < nextCheck_) return;
  nextCheck_ = now + 1;
  if (!updateReleased()) return;
  parts_.listView.reloadData();
  if (complete_ && GetItemCount() > 0 && parts_.emptyNotice.activeSelf()) showNotice(Notice::None);
}

int32_t WeeklyGamesLoader::GetItemCount() {
  return static_cast<int32_t>(std::min<size_t>(order_.size() - due_, INT32_MAX));
}

std::shared_ptr<const GameEntity::Data> WeeklyGamesLoader::entryAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= order_.size() - due_) return nullptr;
  const Slot s = order_[due_ + static_cast<size_t>(index)];
  return std::shared_ptr<const GameEntity::Data>(pages[s.page], &entry(s));
}

size_t WeeklyGamesLoader::entryCount() const {
  size_t n = 0;
  for (const auto& page : pages) n += page->data ? page->data->size() : 0;
  return std::min(n, kMaxCatalogueEntries);
}

void WeeklyGamesLoader::SetCell(engine::GameObject& cell, int32_t index) {
  auto* item = cell.getComponent<WeeklyGameItem>();
  if (!item) {
    app().log().warning("Weekly games list: the cell " + cell.name() + " has no WeeklyGameItem");
    return;
  }
  auto shown = entryAt(index);
  if (!shown) {
    app().log().warning("Weekly games list: no entry at row " + std::to_string(index));
    return;
  }
  item->SettingUp(std::move(shown), index);
}

void WeeklyGamesLoader::DownloadGames() {
  running_ = true;
  retryNow_ = false;
  if (order_.empty()) showNotice(Notice::Loading);
  startTask(downloadTask());
}

void WeeklyGamesLoader::Retry() {
  if (complete_) return;
  if (running_) {
    retryNow_ = true;  // a task waiting to ask again asks now
    if (order_.empty()) showNotice(Notice::Loading);
    return;
  }
  DownloadGames();
}

void WeeklyGamesLoader::showNotice(Notice notice) {
  parts_.loadingNotice.setActive(notice == Notice::Loading);
  parts_.offlineNotice.setActive(notice == Notice::Offline);
  parts_.emptyNotice.setActive(notice == Notice::Empty);
  const bool partial = notice == Notice::Partial;
  // The notice takes the foot of the list's room: the list gives it up while it shows.
  if (parts_.partialNotice.activeSelf() != partial) {
    const float h = parts_.partialNotice.transform().size.y;
    engine::Transform& t = parts_.listView.gameObject().transform();
    t.size.y += partial ? -h : h;
    t.localPosition.y += partial ? -h / 2 : h / 2;
    parts_.partialNotice.setActive(partial);
    parts_.listView.reloadData();
  }
}

bool WeeklyGamesLoader::updateReleased() {
  const GameEntity::ClockValue now = localClockNow(app());
  size_t due = 0;
  while (due < order_.size()) {
    const auto& date = releaseDate(entry(order_[due]));
    if (!date || *date <= now) break;
    ++due;
  }
  const bool changed = due != due_;
  due_ = due;
  return changed;
}

void WeeklyGamesLoader::publish() {
  // Positions only: the entries stay where their page holds them.
  order_.clear();
  for (uint32_t p = 0; p < pages.size() && order_.size() < kMaxCatalogueEntries; ++p) {
    const size_t n = pages[p]->data ? pages[p]->data->size() : 0;
    for (uint32_t e = 0; e < n && order_.size() < kMaxCatalogueEntries; ++e) order_.push_back({p, e});
  }
  std::stable_sort(order_.begin(), order_.end(),
                   [this](Slot a, Slot b) { return releasedBefore(entry(a), entry(b)); });
  updateReleased();
  nextCheck_ = app().time().unscaledTime + 1;
  parts_.listView.reloadData();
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

// Reads one reply on a worker, converting UTC date-times with the device's offset. The text
// and the model it gives belong to the work until it ends, then to whoever holds the result:
// nothing is shared with the main thread meanwhile.
std::unique_ptr<engine::BackgroundResult<PageRead>> readInBackground(engine::App& app, std::string body) {
  const int utcOffset = services::device(app).utcOffsetSeconds();
  return engine::runInBackground(
      app.state<engine::WorkerPool>(),
      [shared = app.state<SharedCatalogueReader>().locked, body = std::move(body), utcOffset]() mutable {
        PageRead out;
        engine::Log log;
        log.setEcho(false);
        log.setCapture(true);
        {
          std::lock_guard<std::mutex> lock(shared->mutex);
          shared->reader.setUtcOffset(utcOffset);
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

// Waits until an unscaled time, or until asked to stop waiting.
struct RetryWait {
  const engine::Time* time;
  float until;
  const bool* now;
  bool done() const { return *now || time->unscaledTime >= until; }
};

}  // namespace

std::string cataloguePageUrl(engine::App& app, int page, int pageSize) {
  return catalogueDocumentUrl(app) + "&" + protocol::kPageParam + "=" + std::to_string(page) + "&" +
         protocol::kPageSizeParam + "=" + std::to_string(pageSize);
}

engine::Task WeeklyGamesLoader::downloadTask() {
  engine::Log& log = app().log();
  float wait = 1;
  for (;;) {
    const int page = nextPage_;
    // The first request asks for no page: a server that does not page answers it whole.
    const std::string url = page == 1 ? catalogueDocumentUrl(app()) : cataloguePageUrl(app(), page, pageSize_);
    engine::HttpOptions options = catalogueRequestOptions();
    for (std::string& h : catalogueRevalidationHeaders(app(), url)) options.headers.push_back(std::move(h));
    auto request = app().http().get(url, options);
    co_await *request;

    // The page's model, or why there is none.
    std::optional<GameEntity::Root> root;
    std::string failure;
    if (request->result() != engine::HttpResult::Success) {
      failure = request->error();
      log.error("ERROR: " + failure);
    } else {
      std::string body = catalogueReplyBody(app(), url, *request);
      request.reset();
      logCut(log, body);
      if (holdsNoDocument(body)) {
        failure = "the reply holds no document";
      } else {
        auto read = readInBackground(app(), std::move(body));
        co_await *read;
        PageRead& result = read->value();
        for (const auto& line : result.lines) log.write(line.level, line.text);
        if (!result.root) failure = "it is not a catalogue document";  // the reader logged why
        else if (page == 1 && !result.root->data) failure = "the document has no \"data\" list";
        else root = std::move(result.root);
      }
    }

    if (!root) {
      // Rows already read stay; the page is asked for again after a growing wait.
      const size_t held = entryCount();
      log.warning("Catalogue page " + std::to_string(page) + " of " + std::to_string(pageCount_) + " failed: " +
                  failure + "; the list keeps the " + std::to_string(held) + " entries of the pages before it" +
                  "; asking again in " + std::to_string(static_cast<int>(wait)) + " s");
      if (page > 1 && order_.size() < held) publish();
      showNotice(order_.empty() && pages.empty() ? Notice::Offline : Notice::Partial);
      retryNow_ = false;
      RetryWait pause{&app().time(), app().time().unscaledTime + wait, &retryNow_};
      co_await pause;
      retryNow_ = false;
      wait = std::min(wait * 2, kCatalogueMaxRetryWaitSeconds);
      continue;
    }
    wait = 1;

    const std::optional<GameEntity::Pagination> paging = root->meta ? root->meta->pagination : std::nullopt;
    const size_t added = root->data ? root->data->size() : 0;
    if (page == 1) {
      if (paging) pageSize_ = paging->pageSize;
    }
    if (paging) pageCount_ = paging->pageCount;
    pages.push_back(std::make_shared<GameEntity::Root>(std::move(*root)));
    root.reset();
    const size_t held = entryCount();
    const bool more = paging && page < pageCount_ && pageSize_ > 0 && added > 0;
    if (more && (held >= kMaxCatalogueEntries || page >= kMaxCataloguePages)) {
      log.warning("The catalogue has " + std::to_string(pageCount_) + " pages; the list keeps the first " +
                  std::to_string(held) + " entries");
    } else if (more) {
      nextPage_ = page + 1;
      if (page == 1) {
        publish();  // the first rows show while the rest arrive
        showNotice(Notice::None);
      }
      continue;
    }
    break;
  }

  running_ = false;
  complete_ = true;
  if (pages.size() > 1)
    log.info("The weekly games list holds " + std::to_string(entryCount()) + " entries from " +
             std::to_string(pages.size()) + " pages");
  publish();
  // Rows of future releases take no room: with none released the list says so.
  showNotice(GetItemCount() > 0 ? Notice::None : Notice::Empty);
}
