#pragma once
// What the game's competition and catalogue clients and the server agree on: the addresses,
// query parameters and JSON members of every exchange, and the limits both sides apply.
// Header-only constants, so a game folder includes it without linking the server.
#include <cstddef>

namespace protocol {

// Competition addresses, below the competition server's base address.
inline constexpr char kControlFilePath[] = "/controlPounceo.json";  // GET: is the competition on
inline constexpr char kRegistrationPath[] = "/check_and_add_user";  // POST {user_id, name}
inline constexpr char kBanCheckPath[] = "/check_user_ban";          // GET ?user_id=
inline constexpr char kTopScoresPath[] = "/get_top_scores";         // GET ?user_id=
inline constexpr char kUserScorePath[] = "/get_user_score";         // GET ?user_id=
inline constexpr char kSubmitScorePath[] = "/submit_score";         // POST {user_id, score}

// Competition members (and the query parameter "user_id").
inline constexpr char kUserId[] = "user_id";
inline constexpr char kName[] = "name";
inline constexpr char kScore[] = "score";
inline constexpr char kRank[] = "rank";
inline constexpr char kUserExists[] = "user_exists";
inline constexpr char kBanned[] = "banned";
inline constexpr char kStatus[] = "status";
inline constexpr char kMessage[] = "message";
inline constexpr char kImproved[] = "improved";
inline constexpr char kError[] = "error";
inline constexpr char kSuccess[] = "success";  // the "status" of a good answer
// The control file's member, spelt as deployed servers and games have always spelt it.
inline constexpr char kCompetitionAvailable[] = "isCompetitionAvaliable";

// Competition limits.
inline constexpr size_t kMinDisplayNameLength = 3;  // code points, spaces included
inline constexpr size_t kMaxDisplayNameLength = 12;
inline constexpr size_t kMaxUserIdBytes = 64;
inline constexpr int kTopScoreRows = 10;  // rows in a top-scores answer
// The most catches a 30-second round can plausibly hold (a cat pawing without a miss); the
// server refuses higher submissions unless configured otherwise.
inline constexpr int kDefaultMaxScore = 600;

// The catalogue document, below the catalogue server's base address.
inline constexpr char kCataloguePath[] = "/api/Pounceo";
inline constexpr char kPopulateParam[] = "populate";
inline constexpr char kPopulateAll[] = "*";  // embeds every entry's linked file records
inline constexpr char kPageParam[] = "pagination[page]";
inline constexpr char kPageSizeParam[] = "pagination[pageSize]";
// Entries a page when the query names no page size, and the most a page holds.
inline constexpr int kDefaultPageSize = 25;
inline constexpr int kMaxPageSize = 100;

}  // namespace protocol
