#pragma once
// Command line of pounceo-server: serving, and the admin commands that edit a database
// (a running server sees their changes at its next request).
#include <iosfwd>
#include <string>

namespace server {

struct AdminOutcome {
  bool ok = false;
  std::string message;  // for the operator, success or failure
};

AdminOutcome banPlayer(const std::string& dataFile, const std::string& userId);
AdminOutcome unbanPlayer(const std::string& dataFile, const std::string& userId);
AdminOutcome setCompetition(const std::string& dataFile, bool on);
// Stores a control file's JSON as the answer to the control request.
AdminOutcome loadControlFile(const std::string& dataFile, const std::string& controlFile);

// Exit status: 0 on success, 2 on bad use (unknown options, missing or invalid values,
// unreadable input files), 1 when the data file or the port cannot be used.
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace server
