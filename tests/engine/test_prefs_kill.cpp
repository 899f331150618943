// A child process writes preferences and a round record in a loop and acknowledges each returned
// write through a pipe; the parent kills it with SIGKILL at random moments and checks that every
// acknowledged value and round is in the file and that the file opens cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/Prefs.h"
#include "core/CatRecords.h"

namespace fs = std::filesystem;

namespace {

// Texts of varied length, some spanning several database pages.
std::string textFor(uint32_t i) { return std::string((i * 131) % 9000, static_cast<char>('a' + i % 26)) + std::to_string(i); }

// Step i writes two new keys and overwrites two shared ones; only then is i acknowledged.
[[noreturn]] void childWrites(const std::string& path, uint32_t first, int ackFd) {
  engine::Log log;
  log.setEcho(false);
  engine::PrefsStore store(log);
  store.open(path);
  CatRecords records(store, log);
  for (uint32_t i = first; i < first + 100000; ++i) {
    store.setInt("int" + std::to_string(i), static_cast<int>(i));
    store.setText("text" + std::to_string(i), textFor(i));
    store.setInt("counter", static_cast<int>(i));
    store.setText("last", textFor(i));
    if (!records.addRound({i % 3, "game" + std::to_string(i % 7), 1700000000 + i, 1000 + i, static_cast<int>(i), 7}))
      break;
    if (::write(ackFd, &i, sizeof i) != sizeof i) break;
  }
  _exit(0);
}

TEST(PrefsKill, AcknowledgedWritesSurviveKill9AtAnyMoment) {
  char tmpl[] = "/tmp/pounceo-prefs-kill-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const std::string path = (dir / "prefs.sqlite").string();

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delayUs(0, 25000);

  constexpr int kRounds = 120;
  std::vector<uint32_t> acked;
  uint32_t next = 0;
  for (int round = 0; round < kRounds; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      childWrites(path, next, fds[1]);
    }
    ::close(fds[1]);
    // Wait for the first acknowledged write, so every kill lands while the child is writing
    // however loaded the machine is.
    uint32_t first;
    if (::read(fds[0], &first, sizeof first) == sizeof first) acked.push_back(first);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself, status " << status;

    uint32_t i;
    while (::read(fds[0], &i, sizeof i) == sizeof i) acked.push_back(i);
    ::close(fds[0]);
    if (!acked.empty()) next = acked.back() + 1;

    engine::Log log;
    log.setEcho(false);
    log.setCapture(true);
    engine::PrefsStore store(log);
    ASSERT_TRUE(store.open(path)) << "round " << round;
    ASSERT_TRUE(log.lines().empty()) << "round " << round << ": " << log.lines().front().text;
    for (uint32_t a : acked) {
      ASSERT_EQ(store.getInt("int" + std::to_string(a), -1), static_cast<int>(a)) << "round " << round;
      ASSERT_EQ(store.getText("text" + std::to_string(a), ""), textFor(a)) << "round " << round;
    }
    // Every acknowledged round is stored whole; at most the one in flight is there besides.
    std::vector<uint32_t> stored;
    {
      sqlite3_stmt* st = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(store.database(), "SELECT cat, game, start, length_ms, catches FROM rounds ORDER BY catches",
                                   -1, &st, nullptr),
                SQLITE_OK);
      while (sqlite3_step(st) == SQLITE_ROW) {
        const auto i = static_cast<uint32_t>(sqlite3_column_int64(st, 4));
        EXPECT_EQ(sqlite3_column_int64(st, 0), i % 3);
        EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "game" + std::to_string(i % 7));
        EXPECT_EQ(sqlite3_column_int64(st, 2), 1700000000 + i);
        EXPECT_EQ(sqlite3_column_int64(st, 3), 1000 + i);
        stored.push_back(i);
      }
      sqlite3_finalize(st);
    }
    ASSERT_GE(stored.size(), acked.size()) << "round " << round;
    EXPECT_LE(stored.size(), acked.size() + round + 1) << "round " << round;
    for (size_t k = 0; k < acked.size(); ++k) ASSERT_TRUE(std::binary_search(stored.begin(), stored.end(), acked[k])) << acked[k];
    if (!acked.empty()) {
      // The shared keys hold the last acknowledged step or the one in flight when the kill came.
      int counter = store.getInt("counter", -1);
      EXPECT_TRUE(counter == static_cast<int>(acked.back()) || counter == static_cast<int>(next)) << counter;
      std::string last = store.getText("last", "");
      EXPECT_TRUE(last == textFor(acked.back()) || last == textFor(next)) << "round " << round;
    }
  }
  // Every round killed the child mid-run, after its first write.
  EXPECT_GE(acked.size(), static_cast<size_t>(kRounds));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
  fs::remove_all(dir);
}

}  // namespace
