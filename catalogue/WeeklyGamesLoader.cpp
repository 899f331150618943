#include "catalogue/WeeklyGamesLoader.h"

#include <algorithm>

#include "catalogue/CatalogueReader.h"
#include "catalogue/WeeklyGameItem.h"
#include "engine/App.h"
#include "engine/Http.h"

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

void sortNewestFirst(std::vector<GameEntity::Data>& entries) { std::sort(entries.begin(), entries.end(), releasedBefore); }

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
  startTask(downloadTask());
}

engine::Task WeeklyGamesLoader::downloadTask() {
  engine::Log& log = app().log();
  auto request = app().http().get(catalogueDocumentUrl(app()));
  co_await *request;
  fetch_ = Fetch::Finished;
  if (request->result() != engine::HttpResult::Success) {
    log.error("ERROR: " + request->error());
    co_return;
  }
  const std::string& body = request->body();
  // The reply goes to the log, cut to its start: a large catalogue would cost megabytes of log a fetch.
  constexpr size_t kLoggedBytes = 2000;
  if (body.size() <= kLoggedBytes) log.info(body);
  else log.info(body.substr(0, kLoggedBytes) + "... (" + std::to_string(body.size()) + " bytes)");
  if (holdsNoDocument(body)) {
    log.warning("The catalogue reply holds no document; the weekly games list stays empty");
    co_return;
  }
  auto root = app().state<CatalogueReader>().read(body, log);
  if (!root) co_return;  // the reader logged why
  if (!root->data) log.warning("The catalogue document has no \"data\" list; the weekly games list stays empty");
  auto model = std::make_shared<GameEntity::Root>(std::move(*root));
  if (model->data) sortNewestFirst(*model->data);
  gameInfo = std::move(model);
  if (listView) listView->reloadData();
}
