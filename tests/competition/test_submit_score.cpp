// Score submission at the end of a competition round, against loopback servers.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "competition/ScoreSubmission.h"
#include "competition/SubmitScore.h"
#include "core/PrefKeys.h"
#include "tests/round/RoundFixture.h"
#include "tests/support/TestHttpServer.h"

using testing_support::need;

namespace {

// Plays whole rounds through the round fixture and looks at what happens after the timer runs out:
// the score is posted, and whatever the server does, the round must end in the menu with the
// leaderboard flag set.
class SubmitScoreTest : public roundtest::RoundFixture {
 protected:
  // Plays a 10-second competition round against `baseUrl` with `scoreText` on the counter
  // and returns whether it ended in the menu with the leaderboard flag stored.
  void playRound(const std::string& baseUrl, const std::string& scoreText, long boundSeconds = 15) {
    t->settings().set("competitionBaseUrl", baseUrl);
    t->prefs().setText(prefkeys::kUserId, "Ab3dE5gH7jK9mN1");
    openRound(true, GameDuration::Sec10);
    // Set on the timer of the opened round and before its 10 seconds are over, since the
    // submission at the end uses these bounds. The overall deadline is left as it was.
    timer()->submitOptions.connectTimeoutSeconds = boundSeconds;
    timer()->submitOptions.stallTimeoutSeconds = boundSeconds;
    t.frames(1);
    score()->setText(scoreText);
    // The round's 10 s, then real time for the exchange (frames are simulated, the network is not).
    seconds(10.2f);
    // Ten seconds more than the bound under test, so the exchange can run into its own limit
    // before this loop gives up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds + 10);
    while (!inMenu() && std::chrono::steady_clock::now() < deadline) {
      t.frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // The common end of a round, expected after success and failure alike.
  void expectEndedWithFlag() {
    EXPECT_TRUE(inMenu());
    EXPECT_EQ(t->prefs().getInt(prefkeys::kOpenLeaderBoardFlag, 0), 1);
    EXPECT_FALSE(obj("Mouse"));  // the round scene is gone
  }
};

TEST_F(SubmitScoreTest, PostsTheScoreBodyAndAcceptsAnySuccessBody) {
  for (const char* reply : {"", "{\"ok\":true}", "not json at all"}) {
    SCOPED_TRACE(reply);
    testsupport::TestHttpServer server;
    server.Post("/submit_score", [reply](const httplib::Request&, httplib::Response& res) {
      res.set_content(reply, "text/plain");
    });
    // The app is kept from one reply to the next. Without this reset the flag and the log lines of
    // the previous round could satisfy the checks for this one.
    t->prefs().setInt(prefkeys::kOpenLeaderBoardFlag, 0);
    t->log().clearLines();
    playRound(server.baseUrl(), "7");
    expectEndedWithFlag();
    ASSERT_EQ(server.requestCount(), 1u);
    const auto req = server.requests()[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    // Compared as text, which fixes the order of the members and shows that the score is sent as a
    // number, not as a string.
    EXPECT_EQ(req.body, R"({"user_id":"Ab3dE5gH7jK9mN1","score":7})");
    EXPECT_TRUE(t.logContains(std::string("Received: ") + reply));
  }
}

TEST_F(SubmitScoreTest, FailuresStillEndTheRoundWithTheFlag) {
  // The server's refusals: a score past its bound (400), a limit (429 with a time to wait,
  // which the round does not wait for or retry), its own failure (500); and a redirect, which
  // is not followed, so the score was not taken either.
  for (int status : {302, 400, 429, 500}) {
    SCOPED_TRACE(status);
    testsupport::TestHttpServer server;
    server.Post("/submit_score", [status](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      if (status == 429) res.set_header("Retry-After", "30");
      if (status == 302) res.set_header("Location", "http://127.0.0.1:9/elsewhere");
      res.set_content(R"({"error":"refused"})", "application/json");
    });
    t->prefs().setInt(prefkeys::kOpenLeaderBoardFlag, 0);
    t->log().clearLines();
    playRound(server.baseUrl(), "3");
    expectEndedWithFlag();
    EXPECT_TRUE(t.logContains(status == 302 ? "Protocol error - HTTP 302 (a redirect, not followed)" : "Protocol error"));
    EXPECT_FALSE(t.logContains("Received: "));
    EXPECT_EQ(server.requestCount(), 1u);
  }
}

TEST_F(SubmitScoreTest, UnreachableServerEndsTheRoundWithTheFlag) {
  playRound(testsupport::closedPortUrl(), "3");
  expectEndedWithFlag();
  EXPECT_TRUE(t.logContains("Error: "));
}

TEST_F(SubmitScoreTest, SilentServerIsCutOffByTheBound) {
  testsupport::SilentPeer peer;
  const auto start = std::chrono::steady_clock::now();
  // The bound is 2 seconds here, so the test waits for the cut-off without taking long.
  playRound(peer.baseUrl(), "3", 2);
  const auto took = std::chrono::steady_clock::now() - start;
  expectEndedWithFlag();
  EXPECT_TRUE(t.logContains("Error: "));
  // An accepted connection shows that the wait was for the answer, not for the connection to be
  // made.
  EXPECT_GE(peer.acceptedCount(), 1);
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(SubmitScoreTest, TricklingServerIsCutOffByTheDeadline) {
  // A byte every 100 ms never stalls; only the overall deadline ends the exchange.
  testsupport::TestHttpServer server;
  server.Post("/submit_score", [&server](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&server](size_t, httplib::DataSink& sink) {
      for (int i = 0; i < 10 && !server.stopping(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return !server.stopping() && sink.write(" ", 1);
    });
  });
  t->settings().set("competitionBaseUrl", server.baseUrl());
  t->prefs().setText(prefkeys::kUserId, "Ab3dE5gH7jK9mN1");
  openRound(true, GameDuration::Sec10);
  // The round submits with the bounds of every competition exchange, the deadline included.
  const engine::HttpOptions exchange = competition::competitionRequestOptions();
  EXPECT_EQ(timer()->submitOptions.deadlineSeconds, exchange.deadlineSeconds);
  EXPECT_EQ(timer()->submitOptions.stallTimeoutSeconds, exchange.stallTimeoutSeconds);
  EXPECT_EQ(timer()->submitOptions.connectTimeoutSeconds, exchange.connectTimeoutSeconds);
  timer()->submitOptions.deadlineSeconds = 2;  // shortened for the test
  t.frames(1);
  score()->setText("4");
  seconds(10.2f);
  // A slow reply is not a frozen screen: after half a second the round says what it waits for.
  ASSERT_TRUE(obj("HUD/Sending"));
  EXPECT_FALSE(obj("HUD/Sending")->activeInHierarchy());
  seconds(0.6f);
  EXPECT_TRUE(obj("HUD/Sending")->activeInHierarchy());
  EXPECT_EQ(need<engine::UiLabel>(obj("HUD/Sending/Text"), "HUD/Sending/Text")->text(), "Sending your score…");
  const auto start = std::chrono::steady_clock::now();
  while (!inMenu() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    t.frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  expectEndedWithFlag();
  EXPECT_TRUE(t.logContains("within 2 seconds"));
  server.stop();
}

TEST_F(SubmitScoreTest, CounterThatIsNotANumberSendsZeroWithAWarning) {
  testsupport::TestHttpServer server;
  server.Post("/submit_score", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  playRound(server.baseUrl(), "seven");
  expectEndedWithFlag();
  ASSERT_EQ(server.requestCount(), 1u);
  // An unreadable counter does not hold back the submission: one request is still sent, with 0 as
  // the score.
  EXPECT_EQ(nlohmann::json::parse(server.requests()[0].body)["score"], 0);
  EXPECT_TRUE(t.logContains("is not a number"));
}

TEST(ScoreSubmission, BoundsBodyAndScoreText) {
  const engine::HttpOptions o = competition::competitionRequestOptions();
  EXPECT_EQ(o.connectTimeoutSeconds, 15);
  EXPECT_EQ(o.stallTimeoutSeconds, 30);
  EXPECT_EQ(o.deadlineSeconds, 45);
  // The quote inside the identifier must be escaped, or the body would no longer be valid JSON.
  EXPECT_EQ(competition::scoreBodyJson("a\"b", -1), R"({"user_id":"a\"b","score":-1})");
  // The whole text must be an integer: fractions and spaces on either side are refused, and
  // 99999999999 is too large for a 32-bit value.
  for (const char* bad : {"", "1.5", " 7", "7 ", "99999999999", "x"}) EXPECT_FALSE(competition::parseScore(bad)) << bad;
  EXPECT_EQ(competition::parseScore("-12"), -12);
}

}  // namespace
