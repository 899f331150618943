// The competition entry, the player's identity and the leaderboard, driven through the menu's
// competition pieces against a loopback server->
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "competition/CompetitionModeManager.h"
#include "competition/LeaderboardEntryUI.h"
#include "engine/App.h"
#include "engine/Localization.h"
#include "engine/Prefs.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"
#include "core/PrefKeys.h"
#include "menu/Script.h"
#include "scenes/CompetitionPanel.h"
#include "scenes/UiBuild.h"
#include "tests/support/MenuStandIn.h"
#include "tests/support/TestApp.h"
#include "scenes/Scenes.h"
#include "tests/support/TestHttpServer.h"

using testing_support::need;

namespace {

using nlohmann::json;

// A competition server whose answers each test sets.
struct FakeServer {
  testsupport::TestHttpServer http;
  // Guards the answer fields below. The route handlers run on the server's side while the test
  // changes the answers, so both take this lock before touching them.
  std::mutex m;
  std::string control = R"({"isCompetitionAvaliable": true})";
  int controlStatus = 200;
  int registerStatus = 200;
  int takenAnswers = 0;  // registrations answered "taken" before one is recorded
  std::string registerBody;  // non-empty: answered as is
  std::string banBody = R"({"status": "success", "message": "", "user_exists": true, "banned": false})";
  std::string topScores = "[]";
  std::string userScore = R"({"score": -1})";
  int userScoreDelayMs = 0;

  // The server stops before the answers it reads are destroyed (they are declared after it).
  ~FakeServer() { http.stop(); }

  // Each handler looks up its answer when the request comes in, so a test can change the answers
  // after the scene is open. The handlers capture this, which means the object must stay at one
  // address for as long as the server runs.
  FakeServer() {
    http.Get("/controlPounceo.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(m);
      res.status = controlStatus;
      res.set_content(control, "application/json");
    });
    http.Post("/check_and_add_user", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(m);
      res.status = registerStatus;
      // A set body is sent as it is and leaves takenAnswers alone, so such a reply does not use up
      // one of the "taken" answers.
      if (!registerBody.empty()) return res.set_content(registerBody, "application/json");
      // Counts down per request: with takenAnswers at 1 the first registration is answered true
      // and the next one false, which the client reads as recorded.
      const bool taken = takenAnswers > 0;
      if (taken) --takenAnswers;
      res.set_content(json{{"user_exists", taken}}.dump(), "application/json");
    });
    http.Get("/check_user_ban", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(m);
      res.set_content(banBody, "application/json");
    });
    http.Get("/get_top_scores", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(m);
      res.set_content(topScores, "application/json");
    });
    http.Get("/get_user_score", [this](const httplib::Request&, httplib::Response& res) {
      // The delay is copied under the lock and slept through without it. Holding the lock while
      // sleeping would stall the other routes and any set() call. The score itself is read after
      // the sleep, so the reply carries the value current at that moment.
      int delay = 0;
      {
        std::lock_guard lock(m);
        delay = userScoreDelayMs;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      std::lock_guard lock(m);
      res.set_content(userScore, "application/json");
    });
  }
  // Runs f with the lock held, so a request sees either none or all of the fields changed in one
  // call. f must not call set() again, because std::mutex cannot be locked twice by the same
  // thread.
  template <class F>
  void set(F&& f) {
    std::lock_guard lock(m);
    f(*this);
  }
  // Compares the path without the query and keeps the recorded order, which lets tests speak of
  // the first and second registration. The result is a copy and does not grow with later requests.
  std::vector<testsupport::RecordedRequest> requestsTo(const std::string& path) const {
    std::vector<testsupport::RecordedRequest> out;
    for (auto& r : http.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
};

// Ten rows of others, with the player's own row at `own` (1-based; 0: not in the list).
std::string topRows(int count, int own) {
  json rows = json::array();
  for (int i = 1; i <= count; ++i) {
    // Scores fall with the rank: cat1 has 99 and cat10 has 90. A count of 0 gives an empty array.
    // Only the presence of user_id marks the own row, so the value "ME" carries no meaning for the
    // reader.
    json row{{"name", "cat" + std::to_string(i)}, {"score", 100 - i}};
    if (i == own) row["user_id"] = "ME";
    rows.push_back(row);
  }
  return rows.dump();
}

// Holds a server and an app and drives them in a fixed order: set the answers and the stored
// preferences, open the scene, act on the manager or click, then step frames until the effect
// shows. The pointers into the scene are filled by open() and are valid only until restart()
// replaces the app.
class Competition : public ::testing::Test {
 protected:
  // The menu's competition pieces in a scene of their own, pointed at `baseUrl`.
  void open(const std::string& baseUrl) {
    t->app().settings().set("competitionBaseUrl", baseUrl);
    // The builder stores the panel while the scene is being loaded, so panel is set only once
    // loadSceneNow below has run it. It captures this, and the app it is registered with belongs
    // to the same fixture.
    t->app().registerScene("CompetitionTest", [this](engine::App& app, engine::Scene& scene) {
      engine::GameObject* menu = scenes::makeCanvas(scene, "Menu", 0);
      engine::GameObject* holder = menu->addChild("MenuController");
      holder->setActive(false);  // the controller is only the target of the play control here
      Script* script = &testing_support::addStandInScript(*holder);
      engine::GameObject* layer = scenes::makeNode(menu, "CompetitionLayer", {0, 0}, {560, 360});
      panel = &scenes::CompetitionPanel::build(app, *layer, *script);
    });
    t->app().loadSceneNow("CompetitionTest");
    manager = t->app().findPath("CompetitionCanvas/CompetitionManager")->getComponent<CompetitionModeManager>();
    ASSERT_EQ(manager, &panel->parts().manager);
    entry = t->app().findPath("Menu/CompetitionLayer/CompetitionEntry");
    namePanel = t->app().findPath("CompetitionCanvas/NameInputPanel");
    board = t->app().findPath("CompetitionCanvas/Leaderboard");
    ASSERT_TRUE(manager && entry && namePanel && board);
  }
  void openWithServer() { open(server->http.baseUrl()); }

  // Steps frames (with real time passing for the server) until pred holds.
  template <class F>
  bool waitFor(F&& pred, double seconds = 8) {
    // The limit is real time, not game time, because the replies come from a real server. The
    // condition is checked before each frame, so one that already holds costs no frame, and once
    // more after the time is up. The result is false on a timeout, which is why most callers
    // assert it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      t->app().step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
  }
  bool waitForLog(const std::string& text) {
    return waitFor([&] { return t->logContains(text); });
  }
  // Lets late answers arrive, then runs a few more frames.
  void settle(int frames = 5) {
    // A condition that does not hold keeps this wait going for its full 50 ms, and the false it
    // returns is dropped. Tests that expect nothing more to happen call settle() first, since a
    // check made at once could pass before a late reply arrives.
    waitFor([] { return false; }, 0.05);
    t->frames(frames);
  }
  // Gives a loop case a clean start with empty preferences, events and log. The old app goes
  // before the old server, so its requests do not outlive it into the next case. The new server
  // has a new address, so open() must follow before any pointer into the scene is used.
  void restart() {
    manager = nullptr;
    panel = nullptr;
    t.reset();
    server = std::make_unique<FakeServer>();
    t = std::make_unique<testing_support::TestApp>();
  }

  // Makes the app look like it belongs to a registered player. The tests call this before open(),
  // since the stored identifier makes the manager ask for a ban check as soon as the scene starts.
  void storeIdentity(const std::string& id = "ME", const std::string& name = "Whiskers") {
    t->app().prefs().setText(prefkeys::kUserId, id);
    t->app().prefs().setText(prefkeys::kUserName, name);
  }
  engine::UiInputField* nameInput() { return &panel->parts().nameInput; }
  engine::UiButton* continueButton() { return &panel->parts().continueButton; }
  engine::GameObject* content() { return &panel->parts().leaderboardContent; }
  engine::UiScrollView& scrollView() { return panel->parts().scrollView; }
  // The name panel's line: its text key, or empty while it is hidden.
  std::string nameStatus() {
    const engine::LocalizedText& status = panel->parts().nameStatus;
    // Visibility is checked first, so a key left over on a hidden line counts as no line.
    return status.gameObject().activeSelf() ? status.key : std::string();
  }
  engine::GameObject* offlineTile() { return t->app().findPath("Menu/CompetitionLayer/CompetitionOffline"); }
  std::vector<engine::GameObject*> rows() {
    std::vector<engine::GameObject*> out;
    // A row marked for destruction can still be among the children, so it is skipped. Without
    // this, rows of an earlier list could be counted along with the new ones. The spacer at the
    // end of the list is included.
    for (auto& c : content()->children())
      if (!c->destroyRequested()) out.push_back(c.get());
    return out;
  }
  static std::string text(engine::GameObject* row, const char* child) {
    return need<engine::UiLabel>(row->find(child), child)->text();
  }

  // Declared before the app so that it is destroyed after it: members go in reverse order, and the
  // app's requests are gone before the server stops.
  std::unique_ptr<FakeServer> server = std::make_unique<FakeServer>();
  std::unique_ptr<testing_support::TestApp> t = std::make_unique<testing_support::TestApp>();
  scenes::CompetitionPanel* panel = nullptr;
  CompetitionModeManager* manager = nullptr;
  engine::GameObject* entry = nullptr;
  engine::GameObject* namePanel = nullptr;
  engine::GameObject* board = nullptr;
};

// ---- Availability ------------------------------------------------------------

TEST_F(Competition, AvailabilityDecidesTheEntryAndReportsOnce) {
  struct Case {
    const char* what;
    std::string control;
    int status;
    bool unreachable;
    const char* event;  // nullptr: none
    bool shown;
  };
  // An answer that reads decides by its boolean, and a failing status or no connection counts as
  // available. The "http error" case shows that the status is judged before the body: its "{}"
  // would read as not available, yet the entry appears. A 200 reply that is not JSON hides the
  // entry and sends no event.
  const Case cases[] = {
      {"on", R"({"isCompetitionAvaliable": true})", 200, false, "CompetitionModeAvaliable: True", true},
      {"off", R"({"isCompetitionAvaliable": false})", 200, false, "CompetitionModeAvaliable: False", false},
      {"missing", R"({"other": true})", 200, false, "CompetitionModeAvaliable: False", false},
      {"array", "[]", 200, false, "CompetitionModeAvaliable: False", false},
      {"http error", "{}", 500, false, "CompetitionModeAvaliable: True", true},
      {"unreachable", "", 200, true, "CompetitionModeAvaliable: True", true},
      {"not json", "<html>", 200, false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    server->set([&](FakeServer& s) {
      s.control = c.control;
      s.controlStatus = c.status;
    });
    open(c.unreachable ? testsupport::closedPortUrl() : server->http.baseUrl());
    // Either log line means that the control file has been dealt with. The frames run after it
    // give a second event time to show up, and comparing the whole list of names then proves a
    // single report.
    ASSERT_TRUE(waitFor([&] { return t->logContains("Competition is") || t->logContains("Control file is not"); }));
    settle();
    EXPECT_EQ(entry->activeSelf(), c.shown);
    if (c.event) {
      EXPECT_EQ(t->events().names(), std::vector<std::string>{c.event});
    } else {
      EXPECT_TRUE(t->events().names().empty());
    }
    if (c.status >= 400 || c.unreachable) {
      EXPECT_TRUE(t->logContains("| Defaulting to competition available = true"));
    }
  }
}

// ---- Name panel and registration ---------------------------------------------

TEST_F(Competition, NameRulesCountCodePointsAndSpaces) {
  openWithServer();
  struct Case {
    std::string name;
    bool ok;
  };
  // The allowed length is 3 to 12 code points, not bytes: the twelve Cyrillic letters take 24
  // bytes in UTF-8 and still pass. Plain spaces count towards the length, so " a " is long enough,
  // but a name made of nothing else is refused.
  const Case cases[] = {
      {"ab", false},           {"abc", true},           {"abcdefghijkl", true}, {"abcdefghijklm", false},
      {"   ", false},          {" a ", true},           {"", false},            {"Мур", true},
      {"Мурмурмурмур", true},  {"😺😺😺😺😺😺😺😺😺😺😺😺😺", false}, {"\u00a0\u00a0\u00a0", true},  // other white space is content
      // What the server refuses: bidirectional reordering, C1 controls, line separators.
      {"Tom\u202Emoc.evil", false}, {"ab\u2066cd", false}, {"abc\u0085", false}, {"ab\u2028cd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No frame is stepped between the two lines, so the button has to follow the text at once and
    // not on the next update.
    nameInput()->setText(c.name);
    EXPECT_EQ(continueButton()->interactable, c.ok);
  }
}

TEST_F(Competition, FreshPlayerRegistersAfterATakenIdentifier) {
  // One "taken" answer forces a second round, which shows that the manager draws a new identifier
  // by itself while the player's name stays the same.
  server->set([](FakeServer& s) {
    s.takenAnswers = 1;
    s.topScores = topRows(2, 0);
  });
  openWithServer();
  ASSERT_TRUE(waitFor([&] { return entry->activeSelf(); }));
  t->click("Menu/CompetitionLayer/CompetitionEntry");
  ASSERT_TRUE(namePanel->activeSelf());

  nameInput()->setText(" a ");
  t->click("CompetitionCanvas/NameInputPanel/Card/Continue");
  // While the registration is out, the button is locked so that it cannot be sent twice, and the
  // line tells the player that something is going on.
  EXPECT_FALSE(continueButton()->interactable);
  EXPECT_EQ(nameStatus(), "competition_offline_trying");
  EXPECT_EQ(panel->parts().nameStatus.gameObject().getComponent<engine::UiLabel>()->text(), "Connecting…");
  // The identifier is stored only once the server has recorded it. Its appearance in the
  // preferences therefore marks the end of all rounds, and the posts can be counted.
  ASSERT_TRUE(waitFor([&] { return t->app().prefs().has(prefkeys::kUserId); }));

  const auto posts = server->requestsTo("/check_and_add_user");
  ASSERT_EQ(posts.size(), 2u);
  const auto first = json::parse(posts[0].body), second = json::parse(posts[1].body);
  EXPECT_EQ(posts[0].body.find("\"user_id\""), 1u);  // members in the protocol's order
  EXPECT_EQ(first["name"], " a ");
  EXPECT_EQ(second["name"], " a ");
  // The second identifier is the one that was accepted. The checks below follow it into the
  // preferences and into the leaderboard request, where the refused first one must not turn up.
  const std::string id = second["user_id"];
  EXPECT_NE(first["user_id"], id);
  EXPECT_EQ(id.size(), 15u);
  // No character outside the alphabet is found, so all 15 of them belong to it.
  EXPECT_EQ(id.find_first_not_of(CompetitionModeManager::kAlphabet), std::string::npos);
  EXPECT_EQ(t->app().prefs().getText(prefkeys::kUserId, ""), id);
  EXPECT_EQ(t->app().prefs().getText(prefkeys::kUserName, ""), " a ");
  EXPECT_FALSE(namePanel->activeSelf());

  // The leaderboard is asked for with the stored identifier.
  ASSERT_TRUE(waitFor([&] { return board->activeSelf(); }));
  const auto tops = server->requestsTo("/get_top_scores");
  ASSERT_EQ(tops.size(), 1u);
  EXPECT_EQ(tops[0].params.find("user_id")->second, id);
}

TEST_F(Competition, FailedRegistrationStoresNothingAndCanBeRetried) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    const char* logLine;
  };
  // A redirect, a refused name, a rate limit and a server failure all end as protocol errors, and
  // a 200 reply that does not read has a log line of its own. The player sees the same line for
  // all of them.
  const Case cases[] = {
      {"protocol error", 500, "", "Protocol error"},
      {"redirect", 302, "<html>", "Protocol error - HTTP 302 (a redirect, not followed)"},
      {"name refused", 400, R"({"error":"name is longer than 12 characters"})", "Protocol error"},
      {"past the address's limit", 429, R"({"error":"too many registrations from this address, try later"})",
       "Protocol error"},
      {"unreadable answer", 200, "<html>", "Registration answer does not read as a record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();  // a fresh process per case
    // Taken after restart(), which replaces the server; a reference from before it would point to
    // a destroyed object.
    FakeServer& srv = *server;
    srv.set([&](FakeServer& s) {
      s.registerStatus = c.status;
      s.registerBody = c.body;
    });
    open(srv.http.baseUrl());
    manager->EnterCompetitionMode();
    nameInput()->setText("Tiger");
    manager->CreateNewAccount();
    ASSERT_TRUE(waitForLog(c.logLine));
    settle();
    EXPECT_FALSE(t->app().prefs().has(prefkeys::kUserId));
    EXPECT_FALSE(t->app().prefs().has(prefkeys::kUserName));
    EXPECT_TRUE(namePanel->activeSelf());
    EXPECT_TRUE(continueButton()->interactable);
    EXPECT_EQ(nameStatus(), "competition_name_refused");
    EXPECT_TRUE(srv.requestsTo("/get_top_scores").empty());

    // Clearing the body brings back the default answer, so the next registration is recorded. The
    // name is still in the input field, so the retry needs no new typing.
    srv.set([](FakeServer& s) {
      s.registerStatus = 200;
      s.registerBody.clear();
    });
    manager->CreateNewAccount();
    ASSERT_TRUE(waitFor([&] { return t->app().prefs().has(prefkeys::kUserId); }));
    EXPECT_EQ(t->app().prefs().getText(prefkeys::kUserName, ""), "Tiger");
    EXPECT_FALSE(namePanel->activeSelf());
  }
}

TEST_F(Competition, RegistrationTriesSixteenIdentifiersThenGivesUp) {
  // Both cases end after 16 posts. With 15 taken, the sixteenth identifier is accepted; with 16
  // taken, the last allowed try fails as well and nothing is stored.
  const struct {
    int taken;
    bool registered;
  } cases[] = {{15, true}, {16, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taken);
    restart();
    FakeServer& srv = *server;
    srv.set([&](FakeServer& s) { s.takenAnswers = c.taken; });
    open(srv.http.baseUrl());
    manager->EnterCompetitionMode();
    nameInput()->setText("Tiger");
    manager->CreateNewAccount();
    // Waits for either ending, so a wrong result fails at the checks below, with the posts
    // counted, and not as a timeout here.
    ASSERT_TRUE(waitFor([&] {
      return t->app().prefs().has(prefkeys::kUserId) || t->logContains("registration abandoned");
    }, 30));
    settle();
    const auto posts = srv.requestsTo("/check_and_add_user");
    EXPECT_EQ(posts.size(), c.registered ? static_cast<size_t>(c.taken) + 1 : 16u);
    // The set drops repeats, so equal sizes mean that no identifier was sent twice.
    std::set<std::string> ids;
    for (const auto& p : posts) ids.insert(json::parse(p.body)["user_id"].get<std::string>());
    EXPECT_EQ(ids.size(), posts.size()) << "a new identifier for every try";
    EXPECT_EQ(t->app().prefs().has(prefkeys::kUserId), c.registered);
    if (!c.registered) {
      EXPECT_TRUE(continueButton()->interactable) << "the player can try again";
      EXPECT_TRUE(srv.requestsTo("/get_top_scores").empty());
    }
  }
}

TEST_F(Competition, UnreachableServerAtRegistrationKeepsThePanelOpen) {
  open(testsupport::closedPortUrl());
  ASSERT_TRUE(waitFor([&] { return entry->activeSelf(); }));  // the control file counts as available
  manager->EnterCompetitionMode();
  nameInput()->setText("Tiger");
  manager->CreateNewAccount();
  ASSERT_TRUE(waitForLog("Error: "));
  settle();
  EXPECT_FALSE(t->app().prefs().has(prefkeys::kUserId));
  EXPECT_TRUE(namePanel->activeSelf());
  EXPECT_TRUE(continueButton()->interactable);
  // A failed connection has a text key of its own. Refusals that the server did answer show
  // competition_name_refused instead.
  EXPECT_EQ(nameStatus(), "competition_name_offline");

  // Closed and opened again, the panel starts without the old line.
  namePanel->setActive(false);
  manager->EnterCompetitionMode();
  EXPECT_EQ(nameStatus(), "");
}

TEST_F(Competition, EveryIdentifierTakenKeepsThePanelOpenWithALine) {
  // Far more "taken" answers than the manager makes tries, so its own limit has to end the loop.
  server->set([](FakeServer& s) { s.takenAnswers = 1000; });
  openWithServer();
  manager->EnterCompetitionMode();
  nameInput()->setText("Tiger");
  manager->CreateNewAccount();
  ASSERT_TRUE(waitForLog("Every identifier tried was taken"));
  settle();
  const auto posts = server->requestsTo("/check_and_add_user");
  EXPECT_EQ(posts.size(), static_cast<size_t>(CompetitionModeManager::kMaxRegistrationRounds));
  std::set<std::string> ids;
  for (const auto& p : posts) ids.insert(json::parse(p.body)["user_id"].get<std::string>());
  EXPECT_EQ(ids.size(), posts.size());
  EXPECT_FALSE(t->app().prefs().has(prefkeys::kUserId));
  EXPECT_TRUE(namePanel->activeSelf());  // open through every try, and after
  EXPECT_TRUE(continueButton()->interactable);
  EXPECT_EQ(nameStatus(), "competition_name_refused");
}

// ---- Ban check -----------------------------------------------------------------

TEST_F(Competition, BanCheckDecidesTheEntryAndConsumesTheFlag) {
  struct Case {
    const char* what;
    std::string banBody;
    bool shown;
    int flagAfter;
    bool entered;  // a second ban check and the leaderboard followed
    const char* logLine;
  };
  // The flag asks for the leaderboard to open by itself. A known player who is not banned gets the
  // entry, the board follows and the flag is cleared to 0; in the other cases it stays 1. A status
  // of "error" outweighs the rest of the record: user_exists is true there, yet the entry stays
  // hidden.
  const Case cases[] = {
      {"known", R"({"status": "success", "user_exists": true, "banned": false})", true, 0, true,
       "Ban check result - userExists: True, isBanned: False"},
      {"banned", R"({"status": "success", "user_exists": true, "banned": true})", false, 1, false,
       "Setting panel active = False"},
      {"unknown", R"({"status": "success", "user_exists": false, "banned": false})", false, 1, false,
       "CompetitionModeManager: User does not exist"},
      {"server refuses", R"({"status": "error", "message": "db locked", "user_exists": true})", false, 1, false,
       "db locked"},
      {"not a record", R"({"status": "success", "banned": "yes"})", false, 1, false,
       "Ban check answer does not read as a ban record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    FakeServer& srv = *server;
    srv.set([&](FakeServer& s) { s.banBody = c.banBody; });
    storeIdentity();
    // Set before the scene opens, because the manager acts on it during the start sequence without
    // any tap.
    t->app().prefs().setInt(prefkeys::kOpenLeaderBoardFlag, 1);
    open(srv.http.baseUrl());
    ASSERT_TRUE(waitForLog(c.logLine));
    if (c.entered) {
      ASSERT_TRUE(waitFor([&] { return board->activeSelf(); }));
    }
    settle();
    EXPECT_EQ(entry->activeSelf(), c.shown);
    EXPECT_EQ(t->app().prefs().getInt(prefkeys::kOpenLeaderBoardFlag, 0), c.flagAfter);
    // The first ban check belongs to the start of the scene and the second to entering the mode,
    // so a player who is turned away at the start causes just one and no request for the scores.
    EXPECT_EQ(srv.requestsTo("/check_user_ban").size(), c.entered ? 2u : 1u);
    EXPECT_EQ(srv.requestsTo("/get_top_scores").size(), c.entered ? 1u : 0u);
    if (std::string(c.what) == "not a record") {
      EXPECT_FALSE(t->logContains("Ban check result"));
    }
  }
}

// ---- Offline tile ---------------------------------------------------------------

TEST_F(Competition, OfflineTileStandsInForTheEntryAndATapTriesAgain) {
  struct Case {
    const char* what;
    bool serverDown;
    std::string banBody;  // the answer before the server comes back
  };
  // Three different failures must end in the same tile. With the server down, the control file
  // alone would count as available; it is the ban check for the stored player that cannot be
  // answered.
  const Case cases[] = {
      {"server down", true, ""},
      {"player forgotten", false, R"({"status": "success", "user_exists": false, "banned": false})"},
      {"ban answer unreadable", false, "{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    FakeServer& srv = *server;
    if (!c.banBody.empty()) srv.set([&](FakeServer& s) { s.banBody = c.banBody; });
    storeIdentity();
    open(c.serverDown ? testsupport::closedPortUrl() : srv.http.baseUrl());
    engine::GameObject* offline = t->app().findPath("Menu/CompetitionLayer/CompetitionOffline");
    ASSERT_NE(offline, nullptr);
    ASSERT_TRUE(waitFor([&] { return offline->activeSelf(); }));
    settle();
    EXPECT_FALSE(entry->activeSelf());
    EXPECT_EQ(t->app().findPath("Menu/CompetitionLayer/CompetitionOffline/Band/Hint")->getComponent<engine::UiLabel>()->text(),
              "Tap to try again");

    // The server is back (or knows the player again): one tap brings the entry.
    manager->serverUrl = srv.http.baseUrl();
    srv.set([](FakeServer& s) { s.banBody = R"({"status": "success", "user_exists": true, "banned": false})"; });
    // The starting count differs by case: with the server down the first try went to the closed
    // port and left 0 here, otherwise it is 1. Comparing with before + 1 proves one new try for
    // two taps in either case.
    const size_t before = srv.requestsTo("/controlPounceo.json").size();
    t->click("Menu/CompetitionLayer/CompetitionOffline");
    t->click("Menu/CompetitionLayer/CompetitionOffline");  // a second paw while trying starts nothing more
    ASSERT_TRUE(waitFor([&] { return entry->activeSelf(); }));
    settle();
    EXPECT_FALSE(offline->activeSelf());
    EXPECT_EQ(srv.requestsTo("/controlPounceo.json").size(), before + 1);
  }
}

TEST_F(Competition, OfflineTileTriesByItselfWhenTheNetworkReturns) {
  storeIdentity();
  // This only changes what the device reports. The loopback server still answers, so the first try
  // goes out as usual and the tile comes from the unknown player, not from a failed connection.
  t->device().reachable = false;
  server->set([](FakeServer& s) { s.banBody = R"({"status": "success", "user_exists": false, "banned": false})"; });
  openWithServer();
  engine::GameObject* offline = t->app().findPath("Menu/CompetitionLayer/CompetitionOffline");
  ASSERT_TRUE(waitFor([&] { return offline->activeSelf(); }));
  settle();
  auto tries = [&] { return server->requestsTo("/controlPounceo.json").size(); };
  EXPECT_EQ(tries(), 1u);
  // These 1200 frames show that time alone does not start a try while the device reports no
  // network.
  t->frames(20 * 60);  // no network: no tries of its own
  EXPECT_EQ(tries(), 1u);

  t->device().reachable = true;
  // The return of the network starts a try without a tap. The player is still unknown to the
  // server, so the tile must stay and the retrying goes on.
  ASSERT_TRUE(waitFor([&] { return tries() == 2u; }, 4));
  EXPECT_TRUE(t->logContains("The network is back"));
  // The network is up but the server still does not know the player: tries again later, less often.
  ASSERT_TRUE(waitFor([&] { return tries() == 3u; }, 15));
  settle();
  // Another 300 frames must not bring a fourth try.
  t->frames(5 * 60);
  EXPECT_EQ(tries(), 3u);
  EXPECT_TRUE(offline->activeSelf());
}

// ---- Leaderboard --------------------------------------------------------------

TEST_F(Competition, PlayerFirstShowsGoldAndTheBadgesOfTheTopThree) {
  storeIdentity();
  server->set([](FakeServer& s) { s.topScores = topRows(4, 1); });
  openWithServer();
  manager->EnterCompetitionMode();
  ASSERT_TRUE(waitFor([&] { return board->activeSelf(); }));
  const auto r = rows();
  ASSERT_EQ(r.size(), 5u);  // four rows and the spacer
  // Stacked in the very frame the board appears.
  for (size_t i = 1; i < r.size(); ++i)
    EXPECT_GT(r[i]->transform().localPosition.y, r[i - 1]->transform().localPosition.y) << i;
  EXPECT_EQ(r[0]->name(), "PlayerEntry");
  EXPECT_EQ(r[4]->name(), "EndSpacer");
  // The badge colours go by place, from first to third. The player's own row in first place gets
  // the same gold as anyone else's would.
  const engine::Color expected[] = {{0xFF, 0xDE, 0x00, 255}, {0xc9, 0xcf, 0xcb, 255}, {0xd3, 0xa0, 0x82, 255}};
  for (int i = 0; i < 3; ++i) {
    engine::GameObject* badge = r[i]->find("Badge");
    EXPECT_TRUE(badge->activeSelf());
    EXPECT_EQ(need<engine::UiImage>(badge, "Badge")->color, expected[i]);
    EXPECT_EQ(text(r[i], "Rank"), std::to_string(i + 1));
  }
  // The row in fourth place still has its badge object, only switched off, so the check is on its
  // active state and not on its absence.
  EXPECT_FALSE(need(r[3]->find("Badge"), "Badge")->activeSelf());
  EXPECT_EQ(text(r[0], "Name"), "cat1");
  EXPECT_EQ(text(r[0], "Score"), "99");
  // The player is in the list already, so the separate request for the own score is not made.
  EXPECT_TRUE(server->requestsTo("/get_user_score").empty());
}

TEST_F(Competition, PlayerFifthOfTenIsScrolledToTheMiddle) {
  storeIdentity();
  server->set([](FakeServer& s) { s.topScores = topRows(10, 5); });
  openWithServer();
  manager->EnterCompetitionMode();
  ASSERT_TRUE(waitFor([&] { return board->activeSelf(); }));
  const auto r = rows();
  // Ten rows and the spacer after them.
  ASSERT_EQ(r.size(), 11u);
  EXPECT_EQ(r[4]->name(), "PlayerEntry");
  EXPECT_EQ(text(r[4], "Rank"), "5");
  EXPECT_FALSE(need(r[4]->find("Badge"), "Badge")->activeSelf());
  EXPECT_EQ(manager->elementToScrollTo(), r[4]);

  t->frames(75);  // the focus glides for one second
  // Both rectangles are in screen space, so their centres can be compared directly. They are read
  // only after the glide has ended, as the row is still moving before that.
  const engine::Rect row = engine::screenRect(*r[4]);
  const engine::Rect view = engine::screenRect(scrollView().viewport());
  EXPECT_NEAR(row.center().y, view.center().y, 1.0);
}

TEST_F(Competition, ScrollStopsAtTheEndsAndLeavesAShortListAlone) {
  struct Case {
    int count, own;
    float expectedY;
  };
  // A position of 1 is the top of the list and 0 the bottom. The first and the last of ten rows
  // cannot be brought to the middle, so the scroll stops at 1 and at 0. Two rows fit into the
  // view, and the position stays at 1 although the own row is the last one.
  for (const Case& c : {Case{10, 1, 1.f}, Case{10, 10, 0.f}, Case{2, 2, 1.f}}) {
    SCOPED_TRACE(std::to_string(c.own) + " of " + std::to_string(c.count));
    restart();
    FakeServer& srv = *server;
    srv.set([&](FakeServer& s) { s.topScores = topRows(c.count, c.own); });
    storeIdentity();
    open(srv.http.baseUrl());
    // Starts halfway, so a long list has to move to reach either end; from an end, a scroll that
    // did nothing could pass.
    scrollView().setNormalizedPosition({0, 0.5f});
    manager->EnterCompetitionMode();
    ASSERT_TRUE(waitFor([&] { return board->activeSelf(); }));
    // Both start outside the range from 0 to 1, so the first frame replaces them. Reading the
    // position after each frame also catches a short jump that returns to where it began.
    float seenMin = 2, seenMax = -1;
    for (int i = 0; i < 75; ++i) {
      t->frames(1);
      const float y = scrollView().normalizedPosition().y;
      seenMin = std::min(seenMin, y);
      seenMax = std::max(seenMax, y);
    }
    EXPECT_NEAR(scrollView().normalizedPosition().y, c.expectedY, 1e-4);
    if (c.count == 2) {
      EXPECT_EQ(seenMin, seenMax);  // the content fits: the position never moves
    }
  }
}

TEST_F(Competition, PlayerOutsideTheTop) {
  struct Case {
    const char* what;
    std::string topScores;
    std::string userScore;
    size_t rowCount;  // children of the content, spacer included
    bool ownRow;
    bool invitation;  // the empty board's text
    int taps = 1;     // more than one: every tap before the first reply, the score replies late
  };
  // The own row brings the spacer with it: ten rows, the own row and the spacer make 12, while a
  // list without an own row has no spacer and stays at 10. A score of -1 and a reply that is not
  // an object both add no row. The invitation appears only when the list is empty and there is no
  // own score.
  const Case cases[] = {
      {"with a score", topRows(10, 0), R"({"score": 7})", 12, true, false},
      {"two taps before the replies", topRows(10, 0), R"({"score": 7})", 12, true, false, 2},
      {"without a score", topRows(10, 0), R"({"score": -1})", 10, false, false},
      {"empty list", "[]", R"({"score": -1})", 0, false, true},
      {"empty list, own score", "[]", R"({"score": 7})", 2, true, false},
      {"score reply not an object", topRows(3, 0), "[7]", 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    FakeServer& srv = *server;
    srv.set([&](FakeServer& s) {
      s.topScores = c.topScores;
      s.userScore = c.userScore;
      // The delay leaves time for both taps before a score reply arrives, so two exchanges are
      // open at once.
      s.userScoreDelayMs = c.taps > 1 ? 300 : 0;
    });
    storeIdentity("ME", "Whiskers");
    open(srv.http.baseUrl());
    for (int i = 0; i < c.taps; ++i) manager->EnterCompetitionMode();
    ASSERT_TRUE(waitFor([&] { return !srv.requestsTo("/get_user_score").empty(); }));
    // The board is already open while the score reply may still be on its way; the own row is
    // added to it later.
    EXPECT_TRUE(board->activeSelf());
    EXPECT_TRUE(t->logContains("User is not in top"));
    // Two delays of 300 ms fit into this wait even if they are served one after the other. Both
    // replies have then been handled, and the count must still be 12, with a single own row.
    if (c.taps > 1) waitFor([] { return false; }, 0.8);  // the late score replies, one per shown list
    settle(30);
    const auto r = rows();
    ASSERT_EQ(r.size(), c.rowCount);
    EXPECT_EQ(panel->parts().leaderboardEmpty.activeSelf(), c.invitation);
    if (c.ownRow) {
      // The spacer is last and the own row comes just before it: with 12 children that is index
      // 10.
      engine::GameObject* own = r[c.rowCount - 2];
      EXPECT_EQ(own->name(), "PlayerEntry");
      // The server sends only a score for a player outside the list, so the rank is shown as dots
      // and the name comes from the stored preferences.
      EXPECT_EQ(text(own, "Rank"), "...");
      EXPECT_EQ(text(own, "Name"), "Whiskers");
      EXPECT_EQ(text(own, "Score"), "7");
      EXPECT_EQ(r[c.rowCount - 1]->name(), "EndSpacer");
      EXPECT_TRUE(t->logContains("User score: 7"));
    } else {
      for (auto* row : r) EXPECT_EQ(row->name(), "LeaderboardEntry");
      // Without an own row there is nothing to bring into view, so no scroll target may be left
      // over.
      EXPECT_EQ(manager->elementToScrollTo(), nullptr);
    }
  }
}

TEST_F(Competition, BadTopScoresKeepTheListAndShowTheOfflineTile) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    const char* logLine;
  };
  const Case cases[] = {
      {"HTTP error", 502, "", "Protocol error"},
      {"redirect", 301, "[]", "Protocol error - HTTP 301 (a redirect, not followed)"},
      {"cut off", 200, R"([{"name": "cat1", "sc)", "Top scores answer is not a JSON array"},
      {"too deep", 200, std::string(5000, '[') + std::string(5000, ']'), "Top scores answer is not a JSON array"},
      {"an object", 200, R"({"rows": []})", "Top scores answer is not a JSON array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    storeIdentity();
    // A good answer comes first, with the own row in second place, so there is a list and a scroll
    // target that the bad answer could damage.
    server->set([](FakeServer& s) { s.topScores = topRows(3, 2); });
    openWithServer();
    ASSERT_TRUE(waitFor([&] { return entry->activeSelf(); }));
    manager->EnterCompetitionMode();
    ASSERT_TRUE(waitFor([&] { return board->activeSelf(); }));
    settle();
    // Closed by hand, so the board would have to be opened again to be active at the end. That
    // makes the later check show that the bad answer did not open it.
    board->setActive(false);

    // The fixture's own route for the scores can change only the body, while these cases also need
    // a status and, for the redirect, a header.
    server->http.Get("/get_top_scores", [&c](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      if (c.status == 301) res.set_header("Location", "https://elsewhere.example/get_top_scores");
      res.set_content(c.body, "application/json");
    });
    t->click("Menu/CompetitionLayer/CompetitionEntry");
    ASSERT_TRUE(waitForLog(c.logLine));
    settle();
    EXPECT_EQ(rows().size(), 4u);  // the rows of the last good answer
    // The target must still be a row that is in the list, here the own row at index 1, and not one
    // that has been removed.
    EXPECT_EQ(manager->elementToScrollTo(), rows()[1]);
    EXPECT_FALSE(board->activeSelf());
    EXPECT_FALSE(entry->activeSelf());
    EXPECT_TRUE(offlineTile()->activeSelf());
  }
}

}  // namespace
