// Reply readers and request forms of the competition server exchanges.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "competition/CompetitionClient.h"
#include "engine/Http.h"
#include "engine/Log.h"
#include "tests/support/TestHttpServer.h"

using namespace competition;

// The reply readers are fed literal text and must either turn it into values or refuse it, with no
// network involved. The request tests look at the addresses and bodies the client builds, or send
// requests to a loopback server and compare what it recorded. A request is started by a client
// call, pumped through the HttpClient until it is done, and only then is its outcome read.
// Outcomes separate a reply with a failing status from a reply that did not come through at all.
TEST(CompetitionReplies, ControlFileKinds) {
  struct Case {
    const char* body;
    ControlFile::Kind kind;
    const char* memberText;
  };
  // A parsed object or array without a boolean true counts as NotAvailable, while a bare scalar,
  // an empty text or cut-off JSON is Unreadable. Nothing is converted: the string "true" and the
  // number 1 both leave the mode off. memberText still carries what the member held, so the string
  // case yields true without its quotes.
  const Case cases[] = {
      {R"({"isCompetitionAvaliable": true, "other": 1})", ControlFile::Kind::Available, "true"},
      {R"({"isCompetitionAvaliable": false})", ControlFile::Kind::NotAvailable, "false"},
      {R"({})", ControlFile::Kind::NotAvailable, ""},
      {R"({"isCompetitionAvaliable": "true"})", ControlFile::Kind::NotAvailable, "true"},
      {R"({"isCompetitionAvaliable": 1})", ControlFile::Kind::NotAvailable, "1"},
      {R"([true])", ControlFile::Kind::NotAvailable, ""},
      {"true", ControlFile::Kind::Unreadable, ""},
      {"<html>oops</html>", ControlFile::Kind::Unreadable, ""},
      {"", ControlFile::Kind::Unreadable, ""},
      {R"({"isCompetitionAvaliable": true)", ControlFile::Kind::Unreadable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const ControlFile f = readControlFile(c.body);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.memberText, c.memberText);
  }
}

TEST(CompetitionReplies, FixedRecordsKeepDefaultsAndRefuseWrongTypes) {
  // An absent member leaves the default false and unknown members are passed over, but a member of
  // the wrong type refuses the whole record instead of falling back to the default.
  EXPECT_EQ(readUserExists(R"({"user_exists": true})").value().user_exists, true);
  EXPECT_EQ(readUserExists(R"({"other": 3})").value().user_exists, false);
  EXPECT_FALSE(readUserExists(R"({"user_exists": "yes"})"));
  EXPECT_FALSE(readUserExists("[]"));
  EXPECT_FALSE(readUserExists("not json"));

  auto ban = readUserBanInfo(R"({"status": "success", "user_exists": true, "banned": true, "x": [1]})");
  ASSERT_TRUE(ban);
  EXPECT_EQ(ban->status, "success");
  EXPECT_TRUE(ban->user_exists);
  EXPECT_TRUE(ban->banned);
  // A record with status "error" still reads as a record, so judging the status is left to the
  // caller. Members the reply leaves out keep their defaults, here user_exists.
  ban = readUserBanInfo(R"({"status": "error", "message": "no such table"})");
  ASSERT_TRUE(ban);
  EXPECT_EQ(ban->message, "no such table");
  EXPECT_FALSE(ban->user_exists);
  EXPECT_FALSE(readUserBanInfo(R"({"status": "success", "banned": 1})"));
  EXPECT_FALSE(readUserBanInfo(R"("success")"));
}

TEST(CompetitionReplies, TopScoresRowsAndOwnRowByPresence) {
  // Rows are read leniently so that a bad element keeps its place and the ranks after it do not
  // shift: six elements give six rows. The name 7 becomes the text "7", the score "x" becomes 0,
  // 99999999999 is held at the largest int, and the bare 5 gives a row with an empty name.
  const auto rows = readTopScores(
      R"([{"name": "Tom", "score": 12}, {"name": "Me", "score": 9, "user_id": ""}, {"score": 3},
          {"name": 7, "score": "x"}, {"name": "Big", "score": 99999999999}, 5])");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 6u);
  EXPECT_EQ((*rows)[0].Name, "Tom");
  EXPECT_EQ((*rows)[0].Score, 12);
  EXPECT_FALSE((*rows)[0].UserId);
  EXPECT_TRUE((*rows)[1].UserId);  // presence counts, not the value
  EXPECT_EQ((*rows)[2].Name, "");
  EXPECT_EQ((*rows)[3].Name, "7");
  EXPECT_EQ((*rows)[3].Score, 0);
  EXPECT_EQ((*rows)[4].Score, 2147483647);
  EXPECT_EQ((*rows)[5].Name, "");

  // The outer shape is strict where the rows are not. An object is refused, while an empty array
  // is a good reply with no rows, and callers have to be able to tell the two apart.
  EXPECT_FALSE(readTopScores(R"({"rows": []})"));
  EXPECT_TRUE(readTopScores("[]").value().empty());

  // Ten elements more than the limit: the list is cut to kMaxLeaderboardRows rather than refused,
  // and the optional out parameter reports the cut. It starts as false, so a true can only come
  // from the reader.
  std::string many = "[";
  for (size_t i = 0; i < kMaxLeaderboardRows + 10; ++i) many += std::string(i ? "," : "") + R"({"name":"a","score":1})";
  many += "]";
  bool truncated = false;
  EXPECT_EQ(readTopScores(many, &truncated).value().size(), kMaxLeaderboardRows);
  EXPECT_TRUE(truncated);
}

TEST(CompetitionReplies, UserScoreAndDepthBound) {
  // A negative score passes through unchanged, a fraction loses its decimals (7.9 gives 7) and a
  // missing member reads as 0. Only a reply that is not an object gives no value.
  EXPECT_EQ(readUserScore(R"({"score": -1})"), -1);
  EXPECT_EQ(readUserScore(R"({"score": 7.9})"), 7);
  EXPECT_EQ(readUserScore(R"({})"), 0);
  EXPECT_FALSE(readUserScore("[7]"));

  // A reply nested past the reader's bound reads as no reply, without recursing into it.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The brackets are balanced, so the depth alone is the reason to refuse. The second check hides
  // the same nesting under a member the reader asks for.
  EXPECT_FALSE(readTopScores(deep));
  EXPECT_FALSE(readUserScore("{\"score\":" + deep + "}"));
}

TEST(CompetitionRequests, IdentifiersAreEncodedInTheAddressByteForByte) {
  // Unreserved characters stay as they are; everything else is percent-encoded, UTF-8 bytewise.
  const struct {
    const char* id;
    // The encoding works on bytes: é is C3 A9 in UTF-8 and becomes %C3%A9. A space becomes %20 and
    // a plus %2B, since a bare plus in a query is commonly decoded as a space.
    const char* query;
  } cases[] = {{"Az09-._~", "Az09-._~"}, {"a b", "a%20b"}, {"a+b&c=d#e/f?", "a%2Bb%26c%3Dd%23e%2Ff%3F"}, {"é%", "%C3%A9%25"}};
  engine::Log log;
  log.setEcho(false);
  engine::HttpClient http(log);
  CompetitionClient client(http, "http://h");
  for (const auto& c : cases) EXPECT_EQ(client.banCheckUrl(c.id), std::string("http://h/check_user_ban?user_id=") + c.query);
}

TEST(CompetitionRequests, BodyKeepsTheNameExactlyAndMembersInOrder) {
  // The names hold what JSON has to escape (quotes, a backslash, a tab, a control byte),
  // characters outside ASCII, and outer spaces that must not be trimmed. The explicit 9 is the
  // byte length of the third name, with its last byte being \x07.
  const std::string names[] = {"a \"quoted\" \\ name", "😺 котик", std::string("tab\tbell\x07", 9), " a "};
  for (const std::string& name : names) {
    const std::string body = userRequestBody("ID", name);
    // Position 1 is right after the opening brace, so user_id is the first member. This is checked
    // on the text because nlohmann::json sorts object keys by default and the parsed value no
    // longer shows the order.
    EXPECT_EQ(body.find("\"user_id\""), 1u) << body;
    const auto parsed = nlohmann::json::parse(body);
    EXPECT_EQ(parsed["name"], name);
  }
}

TEST(CompetitionRequests, AddressesHeadersAndEncodedIdentifier) {
  testsupport::TestHttpServer server;
  server.Get("/.*", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  engine::Log log;
  log.setEcho(false);
  engine::HttpClient http(log);
  // The base address ends in a slash here, and the recorded paths compared below still have a
  // single one.
  CompetitionClient client(http, server.baseUrl() + "/");

  // Sent unencoded, this identifier would add a second user_id parameter and end the query at the
  // #. One parameter with the full text shows that it arrived whole.
  const std::string oddId = "a b&user_id=x#é";
  auto ban = client.getBanCheck(oddId);
  auto top = client.getTopScores(oddId);
  ASSERT_TRUE(testsupport::pumpUntilDone(http, *ban));
  ASSERT_TRUE(testsupport::pumpUntilDone(http, *top));
  EXPECT_EQ(outcomeOf(*ban), Outcome::Success);

  auto recorded = server.requests();
  ASSERT_EQ(recorded.size(), 2u);
  for (const auto& r : recorded) {
    EXPECT_EQ(r.params.count("user_id"), 1u) << r.target;
    EXPECT_EQ(r.params.find("user_id")->second, oddId);
  }
  // Both requests are under way at the same time, so either may be recorded first. They are told
  // apart by path, not by position.
  const auto& banReq = recorded[0].path == "/check_user_ban" ? recorded[0] : recorded[1];
  const auto& topReq = recorded[0].path == "/get_top_scores" ? recorded[0] : recorded[1];
  EXPECT_EQ(banReq.header("Content-Type"), "");
  EXPECT_EQ(topReq.header("Content-Type"), "application/json");
}

TEST(CompetitionRequests, OutcomesAreToldApart) {
  testsupport::TestHttpServer server;
  server.Get("/controlPounceo.json", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  engine::Log log;
  log.setEcho(false);
  engine::HttpClient http(log);

  // Each client is a temporary that is gone after its statement, so the request it returns has to
  // finish without it. The HttpClient is the part that must outlive the requests.
  auto protocol = CompetitionClient(http, server.baseUrl()).getControlFile();
  auto refused = CompetitionClient(http, testsupport::closedPortUrl()).getControlFile();
  ASSERT_TRUE(testsupport::pumpUntilDone(http, *protocol));
  ASSERT_TRUE(testsupport::pumpUntilDone(http, *refused));
  EXPECT_EQ(outcomeOf(*protocol), Outcome::ProtocolError);
  EXPECT_EQ(outcomeOf(*refused), Outcome::ConnectionError);
}

TEST(CompetitionRequests, EveryRequestHasTheClientsDeadline) {
  // Replies that trickle a byte every 100 ms are never stalled: only the deadline ends them.
  testsupport::TestHttpServer server;
  auto trickle = [&server](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&server](size_t, httplib::DataSink& sink) {
      // The pause of 100 ms is split into ten slices so that a stopping server is noticed within
      // about one slice. Returning false then ends the stream.
      for (int i = 0; i < 10 && !server.stopping(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return !server.stopping() && sink.write(" ", 1);
    });
  };
  server.Get("/.*", trickle);
  server.Post("/.*", trickle);
  engine::Log log;
  log.setEcho(false);
  engine::HttpClient http(log);
  engine::HttpOptions bounds = competitionRequestOptions();
  bounds.deadlineSeconds = 1;
  CompetitionClient client(http, server.baseUrl(), bounds);
  const auto start = std::chrono::steady_clock::now();
  // All five are started before the first is pumped, covering the GET calls as well as the POST
  // one. Even if they ran one after another, a deadline of one second each would take about five
  // seconds, well under the bound of 15 checked below.
  std::unique_ptr<engine::HttpRequest> requests[] = {client.getControlFile(), client.postRegistration("{}"),
                                                     client.getBanCheck("a"), client.getTopScores("a"),
                                                     client.getUserScore("a")};
  for (auto& r : requests) {
    SCOPED_TRACE(r->url());
    ASSERT_TRUE(testsupport::pumpUntilDone(http, *r, 20));
    EXPECT_EQ(outcomeOf(*r), Outcome::ConnectionError) << r->error();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << "ended by the deadline, not the trickle";
  // Stopping here ends the handlers that may still be trickling, since they loop until the server
  // reports that it is stopping.
  server.stop();
}
