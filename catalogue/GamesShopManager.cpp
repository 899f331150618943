/*
 * Sends one GET for the catalogue document at start; a connection failure logs its error text, and
 * any other result logs the body.
 */
#include "catalogue/GamesShopManager.h"

#include "catalogue/WeeklyGamesLoader.h"
#include "engine/App.h"
#include "engine/Http.h"

void GamesShopManager::start() { startTask(fetchTask()); }

engine::Task GamesShopManager::fetchTask() {
  auto request = app().http().get(catalogueDocumentUrl(app()));
  co_await *request;
  if (request->result() == engine::HttpResult::ConnectionError)
    app().log().error("Ошибка: " + request->error());
  else
    app().log().info("Полученные данные: " + request->body());
}
