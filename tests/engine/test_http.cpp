/*
 * Drives the engine's HTTP client over real local connections, against servers and a silent peer
 * that run inside the test. get, post and download each hand back a request owned by the caller,
 * and the transfers move on when the client's step is called, so the tests pump step until a
 * request is done and then read its result, status, body and error. A reply's status separates
 * Success from ProtocolError; a transfer that fails, is refused or passes a limit is a
 * ConnectionError, and a file that can't be written is a DataProcessingError. Handlers that stall
 * watch the server's stopping flag, or stopping it would hang.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "engine/Http.h"
#include "engine/Log.h"
#include "server/Gzip.h"
#include "tests/support/TestHttpServer.h"

using engine::HttpClient;
using engine::HttpOptions;
using engine::HttpRequest;
using engine::HttpResult;
using testsupport::pumpUntil;
using testsupport::pumpUntilDone;
using testsupport::SilentPeer;
using testsupport::TestHttpServer;

namespace fs = std::filesystem;

namespace {

// Uses the steady clock, so a change of the system time can't upset the bounds on how long a
// request took.
double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Reads in binary so that bytes compare exactly. A file that can't be opened gives an empty
// string, not an error.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Sends `total` bytes in chunks without a Content-Length, so only the client can bound it.
void chunkedReply(httplib::Response& res, size_t total) {
  // The provider is called again and again after the handler has returned, so total is captured by
  // value. offset is what was sent so far: for 1000 bytes it sends 500 twice, and the third call
  // ends the reply.
  res.set_chunked_content_provider("application/octet-stream", [total](size_t offset, httplib::DataSink& sink) {
    if (offset >= total) {
      sink.done();
      return true;
    }
    std::string chunk(std::min<size_t>(500, total - offset), 'c');
    return sink.write(chunk.data(), chunk.size());
  });
}

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log.setEcho(false);
    // Capturing keeps the lines in memory, where a test can look for a message with contains.
    log.setCapture(true);
    // The process id and the test's name keep parallel runs and other tests out of this directory.
    dir = fs::temp_directory_path() / ("pounceo_http_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  // Runs even when an ASSERT ended the test early, so the files don't pile up.
  void TearDown() override { fs::remove_all(dir); }

  HttpOptions shortTimeouts() {
    HttpOptions o;
    o.connectTimeoutSeconds = 2;
    o.stallTimeoutSeconds = 1;
    return o;
  }

  // The order matters: client is built from log, so log must come first, and members are destroyed
  // in reverse, which ends the client before the log and the server.
  TestHttpServer server;
  engine::Log log;
  HttpClient client{log};
  fs::path dir;
};

TEST_F(HttpTest, FinalStatusDecidesOutcomeAndBodyIsKept) {
  server.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1]);
    if (res.status == 302) res.set_header("Location", "/status/404");  // must not be followed
    res.set_header("ETag", "\"tag " + req.matches[1].str() + "\"");
    // Replies with 204 and 304 carry no body by the HTTP standard, so none is set for them.
    if (res.status != 204 && res.status != 304) res.set_content("body " + req.matches[1].str(), "text/plain");
  });
  // The outcome turns on the final status: 304 and an unfollowed 302 count as Success with no
  // error text, while 404 and 500 are ProtocolError and still keep the body that came with them.
  struct Case {
    int status;
    HttpResult result;
    std::string body;
    std::string error;
  } cases[] = {
      {200, HttpResult::Success, "body 200", ""},
      {204, HttpResult::Success, "", ""},
      {304, HttpResult::Success, "", ""},  // "unchanged": the caller keeps what it had
      {302, HttpResult::Success, "body 302", ""},
      {404, HttpResult::ProtocolError, "body 404", "HTTP 404"},
      {500, HttpResult::ProtocolError, "body 500", "HTTP 500"},
  };
  // All in flight at once: each reply must reach its own request.
  std::vector<std::unique_ptr<HttpRequest>> reqs;
  // Kept in the order of cases, so index i pairs a reply with what it should be, whichever
  // finishes first.
  for (const Case& c : cases) reqs.push_back(client.get(server.url("/status/" + std::to_string(c.status))));
  // Requests count as active from the moment they are made, before the first step.
  EXPECT_EQ(client.activeCount(), std::size(cases));
  ASSERT_TRUE(pumpUntil([&] { return client.activeCount() == 0; }, [&] { client.step(); }, 10));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].status);
    EXPECT_TRUE(reqs[i]->done());
    EXPECT_EQ(reqs[i]->result(), cases[i].result) << engine::httpResultName(reqs[i]->result());
    EXPECT_EQ(reqs[i]->status(), cases[i].status);
    EXPECT_EQ(reqs[i]->body(), cases[i].body);
    EXPECT_EQ(reqs[i]->error(), cases[i].error);
    // The reply's headers, by a name in any case.
    EXPECT_EQ(reqs[i]->header("etag"), "\"tag " + std::to_string(cases[i].status) + "\"");
    // A header that the reply lacks reads as an empty string.
    EXPECT_EQ(reqs[i]->header("X-None"), "");
  }
  EXPECT_EQ(server.requestCount(), std::size(cases));  // the redirect was not followed
}

TEST_F(HttpTest, PostSendsBodyContentTypeAndHeadersExactly) {
  server.Post("/submit_score", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"ok\":true}", "application/json");
  });
  // Larger than the size at which libcurl would otherwise wait for "100 Continue".
  std::string body = "{\"user_id\":\"Ab3\",\"name\":\"Мурка \\\"cat\\\"\",\"pad\":\"" + std::string(3000, 'x') + "\"}";
  HttpOptions opts;
  opts.headers = {"X-Test: yes"};
  auto req = client.post(server.url("/submit_score"), body, "application/json", opts);
  ASSERT_TRUE(pumpUntilDone(client, *req, 10));
  EXPECT_EQ(req->result(), HttpResult::Success);
  EXPECT_EQ(req->status(), 200);
  EXPECT_EQ(req->body(), "{\"ok\":true}");

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, body);
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("X-Test"), "yes");
  // Empty means that the header was not sent, so the body didn't have to wait for the server's
  // go-ahead.
  EXPECT_EQ(seen[0].header("Expect"), "");
}

TEST_F(HttpTest, RefusesBadRequestsWithoutSending) {
  // The last case has a good URL but a line break inside a header value, which would otherwise
  // reach the server as a second header.
  struct Case {
    std::string url;
    std::vector<std::string> headers;
    std::string errorPart;
  } cases[] = {
      {"ftp://127.0.0.1/x", {}, "unsupported URL scheme"},
      {"file:///etc/passwd", {}, "unsupported URL scheme"},
      {"127.0.0.1/no-scheme", {}, "unsupported URL scheme"},
      {server.url("/x"), {"X-A: 1\r\nX-Injected: 2"}, "invalid request header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    HttpOptions opts;
    opts.headers = c.headers;
    auto req = client.get(c.url, opts);
    // A refused request comes back already finished, before any step, and is not counted as
    // active.
    EXPECT_TRUE(req->done());
    EXPECT_EQ(req->result(), HttpResult::ConnectionError);
    EXPECT_NE(req->error().find(c.errorPart), std::string::npos) << req->error();
    EXPECT_EQ(client.activeCount(), 0u);
  }
  // One step gives anything wrongly queued a chance to go out before the server's count is
  // checked.
  client.step();
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpTest, UnreachableAndSilentServersEndAsConnectionErrorsInTime) {
  // Nothing listens on this port, so the connection itself fails; with no reply, status stays 0.
  auto refused = client.get(testsupport::closedPortUrl(), shortTimeouts());
  ASSERT_TRUE(pumpUntilDone(client, *refused, 5));
  EXPECT_EQ(refused->result(), HttpResult::ConnectionError);
  EXPECT_EQ(refused->status(), 0);
  EXPECT_FALSE(refused->error().empty());

  // No byte at all, and a reply that stops halfway: both are stalls.
  SilentPeer peer;
  server.Get("/half", [this](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
      // The first call sends the 10 bytes; the next has a non-zero offset and then waits without
      // sending, so the reply stays open until the server stops.
      if (offset == 0) return sink.write("first half", 10);
      while (!server.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return false;
    });
  });
  for (const std::string& url : {peer.baseUrl() + "/x", server.url("/half")}) {
    SCOPED_TRACE(url);
    const auto t0 = std::chrono::steady_clock::now();
    auto req = client.get(url, shortTimeouts());
    ASSERT_TRUE(pumpUntilDone(client, *req, 6));
    EXPECT_EQ(req->result(), HttpResult::ConnectionError);
    EXPECT_FALSE(req->error().empty());
    // The stall limit is 1 second; 4 leaves room for a slow machine and still shows that the
    // request did not run on to the pump's own limit of 6.
    EXPECT_LT(secondsSince(t0), 4.0);
  }
  server.stop();  // lets the stalled handler go
}

TEST_F(HttpTest, TrickleEndsAtTheDeadline) {
  // A byte every 100 ms never stalls, but the reply never ends either. (A type the test server
  // does not compress, so that each byte goes out at once.)
  server.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
      // Sleeps 100 ms in ten slices so that a stopping server is noticed within a slice.
      for (int i = 0; i < 10 && !server.stopping(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return !server.stopping() && sink.write("x", 1);
    });
  });
  HttpOptions o = shortTimeouts();
  o.stallTimeoutSeconds = 4;  // past the deadline, so only the deadline can end it
  o.deadlineSeconds = 2;
  const auto t0 = std::chrono::steady_clock::now();
  auto req = client.get(server.url("/trickle"), o);
  ASSERT_TRUE(pumpUntilDone(client, *req, 6));
  EXPECT_EQ(req->result(), HttpResult::ConnectionError);
  // The text names the deadline, which tells this end apart from a stall, since both are
  // ConnectionErrors.
  EXPECT_NE(req->error().find("within 2 seconds"), std::string::npos) << req->error();
  // The lower bound shows that the deadline did not strike early; the upper one lies below the 4
  // second stall limit.
  EXPECT_GE(secondsSince(t0), 1.9);
  EXPECT_LT(secondsSince(t0), 3.5);
  // What arrived before the deadline stays readable even though the request failed.
  EXPECT_FALSE(req->body().empty());
  server.stop();
}

TEST_F(HttpTest, BodyPastTheBoundEndsAsConnectionError) {
  server.Get("/sized/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoul(req.matches[1]), 's'), "application/octet-stream");
  });
  server.Get("/chunked/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
    chunkedReply(res, std::stoul(req.matches[1]));
  });
  // The bound is inclusive: 1000 bytes pass and 1001 fail. Sized replies announce their length,
  // while chunked ones can be judged only as they grow.
  struct Case {
    std::string path;
    HttpResult result;
  } cases[] = {
      {"/sized/1000", HttpResult::Success},             // exactly at the bound
      {"/sized/1001", HttpResult::ConnectionError},     // announced length past it
      {"/chunked/1000", HttpResult::Success},
      {"/chunked/5000", HttpResult::ConnectionError},   // unknown length, grows past it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HttpOptions opts;
    opts.maxBodyBytes = 1000;
    auto req = client.get(server.url(c.path), opts);
    ASSERT_TRUE(pumpUntilDone(client, *req, 10));
    EXPECT_EQ(req->result(), c.result) << req->error();
    if (c.result == HttpResult::Success) {
      EXPECT_EQ(req->body().size(), 1000u);
    } else {
      EXPECT_EQ(req->error(), "response body exceeds 1000 bytes");
      // The part that was received is kept, but never more than the bound: with 500-byte chunks
      // the third one would take the body past 1000.
      EXPECT_LE(req->body().size(), 1000u);
    }
  }
}

TEST_F(HttpTest, CompressedRepliesDecodeAndTheBoundCountsDecodedBytes) {
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "{\"id\":" + std::to_string(i) + ",\"url\":\"/uploads/x.png\"},";
  const std::string doc = server::gzip(text);
  // 64 MiB of zeros in some 64 KiB: the body bound must stop it, not the compressed size.
  const std::string bomb = server::gzip(std::string(64u << 20, '\0'));
  // At most 102400 bytes compressed, far below the 1 MiB bound set further down, so a client that
  // counted compressed bytes would let it through.
  ASSERT_LT(bomb.size(), 100u << 10);
  for (const auto& [path, bytes] : {std::pair{"/doc", &doc}, std::pair{"/bomb", &bomb}}) {
    server.Get(path, [bytes](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(*bytes, "application/octet-stream");
    });
  }
  HttpOptions opts;
  // Lies between the two decoded sizes: the text is a little over 200000 bytes, the zeros are
  // 67108864.
  opts.maxBodyBytes = 1u << 20;
  auto ok = client.get(server.url("/doc"), opts);
  auto boom = client.get(server.url("/bomb"), opts);
  // Each step moves both transfers, so the second may be finished by the time its own wait starts.
  ASSERT_TRUE(pumpUntilDone(client, *ok, 10));
  ASSERT_TRUE(pumpUntilDone(client, *boom, 10));
  EXPECT_EQ(ok->result(), HttpResult::Success) << ok->error();
  EXPECT_EQ(ok->body(), text);
  // Either request may have arrived first, but both were made with the same options, so looking at
  // one is enough.
  EXPECT_NE(server.requests().at(0).header("Accept-Encoding").find("gzip"), std::string::npos);
  EXPECT_EQ(boom->result(), HttpResult::ConnectionError);
  EXPECT_EQ(boom->error(), "response body exceeds 1048576 bytes");
  EXPECT_LE(boom->body().size(), 1u << 20);
}

TEST_F(HttpTest, DownloadStreamsToFileWithinItsBound) {
  const std::string payload = [] {
    std::string s;
    // Since 7 and 256 share no factor, the bytes run through all 256 values, zero and line breaks
    // included, so text handling anywhere on the way would spoil the file.
    for (int i = 0; i < 200000; ++i) s.push_back(static_cast<char>(i * 7));
    return s;
  }();
  server.Get("/pkg.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(payload, "application/zip");
  });
  server.Get("/chunked.zip", [](const httplib::Request&, httplib::Response& res) { chunkedReply(res, 5000); });

  const fs::path file = dir / "pkg.zip";
  auto ok = client.download(server.url("/pkg.zip"), file.string());
  ASSERT_TRUE(pumpUntilDone(client, *ok, 10));
  EXPECT_EQ(ok->result(), HttpResult::Success) << ok->error();
  EXPECT_EQ(ok->receivedBytes(), payload.size());
  // The total is known here because the reply announces its length, and that is what lets progress
  // reach 1.
  EXPECT_EQ(ok->expectedBytes(), payload.size());
  EXPECT_FLOAT_EQ(ok->progress(), 1.0f);
  // A successful download goes to the file and is not held in memory as well.
  EXPECT_TRUE(ok->body().empty());
  EXPECT_EQ(readFile(file), payload);

  HttpOptions small;
  small.maxBodyBytes = 1000;
  auto tooBig = client.download(server.url("/chunked.zip"), (dir / "big.zip").string(), small);
  ASSERT_TRUE(pumpUntilDone(client, *tooBig, 10));
  EXPECT_EQ(tooBig->result(), HttpResult::ConnectionError);
  EXPECT_EQ(tooBig->error(), "response body exceeds 1000 bytes");
  // The file of a failed download is left in place with what fitted the bound; it is not removed.
  EXPECT_LE(fs::file_size(dir / "big.zip"), 1000u);

  // An error reply's body is kept in memory, not written as if it were the file.
  auto missing = client.download(server.url("/nothing.zip"), (dir / "missing.zip").string());
  ASSERT_TRUE(pumpUntilDone(client, *missing, 10));
  EXPECT_EQ(missing->result(), HttpResult::ProtocolError);
  EXPECT_EQ(missing->status(), 404);
  EXPECT_FALSE(missing->body().empty());
  // file_size throws when there is no file, so this also shows that the target is created, though
  // empty.
  EXPECT_EQ(fs::file_size(dir / "missing.zip"), 0u);
}

TEST_F(HttpTest, DownloadThatCannotBeWrittenIsDataProcessingError) {
  server.Get("/pkg.zip", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(100000, 'z'), "application/zip");
  });
  // Two ways to fail: the first path has no parent directory, so the file can't be opened;
  // /dev/full opens but refuses writes as a full disk would.
  for (const std::string& path : {(dir / "no" / "such" / "dir.zip").string(), std::string("/dev/full")}) {
    SCOPED_TRACE(path);
    auto req = client.download(server.url("/pkg.zip"), path);
    ASSERT_TRUE(pumpUntilDone(client, *req, 10));
    EXPECT_EQ(req->result(), HttpResult::DataProcessingError);
    EXPECT_NE(req->error().find(path), std::string::npos) << req->error();
    // The failed transfer leaves the active list and does not linger waiting for the rest of the
    // reply.
    EXPECT_EQ(client.activeCount(), 0u);
  }
}

TEST_F(HttpTest, HttpsVerifiesPeerAndHostAgainstTrustedCas) {
  fs::create_directories(dir / "good");
  fs::create_directories(dir / "other");
  // Each call makes its own CA and server certificate, so trusting one says nothing about the
  // other.
  const auto good = testsupport::makeTestCertificates((dir / "good").string());
  const auto wrongHost = testsupport::makeTestCertificates((dir / "other").string(), "other.example");
  TestHttpServer tls(good);
  TestHttpServer tlsWrongHost(wrongHost);
  // Both servers give the same good reply, so a difference in outcome must come from the
  // certificate check.
  for (TestHttpServer* s : {&tls, &tlsWrongHost}) {
    s->Get("/controlPounceo.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"isCompetitionAvaliable\":true}", "application/json");
    });
  }
  // setCaBundle takes the PEM text itself, while setCaFile takes a path, so the bundles are read
  // here.
  const std::string goodPem = readFile(good.caCert), otherPem = readFile(wrongHost.caCert);
  // The wrong-host case trusts the right CA, so just the host name can fail it. The case with both
  // sources shows that they add up: that bundle fails alone in the row before and passes once the
  // extra CA is given.
  struct Case {
    const char* name;
    const std::string* bundle;  // nullptr: the system's
    std::string caFile;
    TestHttpServer* server;
    HttpResult result;
  } cases[] = {
      {"unknown CA", nullptr, "", &tls, HttpResult::ConnectionError},
      {"trusted extra CA", nullptr, good.caCert, &tls, HttpResult::Success},
      {"certificate for another host", nullptr, wrongHost.caCert, &tlsWrongHost, HttpResult::ConnectionError},
      {"bundle holding the CA", &goodPem, "", &tls, HttpResult::Success},
      {"bundle without the CA", &otherPem, "", &tls, HttpResult::ConnectionError},
      {"bundle and an extra CA", &otherPem, good.caCert, &tls, HttpResult::Success},
      {"extra CA file that cannot be read", nullptr, (dir / "none.pem").string(), &tls, HttpResult::ConnectionError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh client for each case, so that trust set for one doesn't carry over to the next.
    HttpClient https(log);
    if (c.bundle) https.setCaBundle(*c.bundle);
    if (!c.caFile.empty()) https.setCaFile(c.caFile);
    // A refused certificate ends the handshake at once; an accepted one may take a while
    // under emulation, so no short stall bound here.
    HttpOptions options;
    options.connectTimeoutSeconds = 10;
    options.stallTimeoutSeconds = 10;
    auto req = https.get(c.server->url("/controlPounceo.json"), options);
    ASSERT_TRUE(pumpUntilDone(https, *req, 20));
    EXPECT_EQ(req->result(), c.result) << req->error();
    if (c.result == HttpResult::Success) {
      EXPECT_EQ(req->body(), "{\"isCompetitionAvaliable\":true}");
    }
  }
  // An unreadable CA file is reported in the log and adds no trust; the request then fails on its
  // certificate.
  EXPECT_TRUE(log.contains("Cannot read the CA file " + (dir / "none.pem").string()));
}

TEST_F(HttpTest, DestroyingRunningRequestClosesItsConnection) {
  SilentPeer peer;
  auto req = client.get(peer.baseUrl() + "/x");
  // There must be a connection before the request is dropped, or there would be nothing for the
  // peer to see closed.
  ASSERT_TRUE(pumpUntil([&] { return peer.acceptedCount() == 1; }, [&] { client.step(); }, 5));
  EXPECT_EQ(client.activeCount(), 1u);
  req.reset();
  // The count falls within reset itself, without a step.
  EXPECT_EQ(client.activeCount(), 0u);
  EXPECT_TRUE(pumpUntil([&] { return peer.closedCount() == 1; }, [&] { client.step(); }, 5));
}

TEST_F(HttpTest, RequestOutlivingItsClientEndsCancelled) {
  SilentPeer peer;
  // Declared outside the block so that it outlives the client made inside, which is destroyed
  // before its log.
  std::unique_ptr<HttpRequest> req;
  {
    engine::Log localLog;
    localLog.setEcho(false);
    HttpClient local(localLog);
    req = local.get(peer.baseUrl() + "/x");
    ASSERT_TRUE(pumpUntil([&] { return peer.acceptedCount() == 1; }, [&] { local.step(); }, 5));
  }
  // The client's end finishes its open requests, so whoever holds one sees it done and doesn't
  // wait for ever.
  EXPECT_TRUE(req->done());
  EXPECT_EQ(req->result(), HttpResult::ConnectionError);
  EXPECT_EQ(req->error(), "cancelled");
  req.reset();  // must not touch the dead client
  // The pump's second callback does nothing, as there is no client left to step: the connection
  // must have been closed by what was already destroyed.
  EXPECT_TRUE(pumpUntil([&] { return peer.closedCount() == 1; }, [] {}, 5));
}

// A window holds requests until its renderer is made: they wait unsent, count as active, can be
// dropped or outlive the client, and start after the release.
TEST_F(HttpTest, HeldRequestsWaitUnsentThenStartOnceReleased) {
  server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
  client.holdStarts(true);
  auto kept = client.get(server.url("/hello"));
  auto dropped = client.get(server.url("/hello"));
  auto refused = client.get("file:///etc/passwd");
  EXPECT_EQ(refused->result(), HttpResult::ConnectionError) << "checks still happen at once";
  // Two, not three: the refused request was finished when it was returned.
  EXPECT_EQ(client.activeCount(), 2u);
  // Twenty steps give a held request every chance to start wrongly before the checks that follow.
  for (int i = 0; i < 20; ++i) client.step();
  EXPECT_FALSE(kept->done());
  EXPECT_EQ(server.requestCount(), 0u);
  // Dropped while still unsent, so it leaves the count, and the server must see a single request
  // after the release.
  dropped.reset();
  EXPECT_EQ(client.activeCount(), 1u);
  client.holdStarts(false);
  ASSERT_TRUE(pumpUntilDone(client, *kept, 10));
  EXPECT_EQ(kept->result(), HttpResult::Success);
  EXPECT_EQ(kept->body(), "hi");
  EXPECT_EQ(server.requestCount(), 1u);

  std::unique_ptr<HttpRequest> orphan;
  {
    engine::Log localLog;
    localLog.setEcho(false);
    HttpClient local(localLog);
    local.holdStarts(true);
    // Its client ends while starts are still held, so a request that never had a connection must
    // also be finished as cancelled.
    orphan = local.get(server.url("/hello"));
  }
  EXPECT_EQ(orphan->error(), "cancelled");
}

}  // namespace
