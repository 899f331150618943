// The desktop program's command line: a handful of long options, parsed by a table. A mistake
// is one message naming the option; --help prints the table.
#pragma once

#include <string>
#include <vector>

class CommandLine {
 public:
  explicit CommandLine(std::string about) : about_(std::move(about)) {}

  void flag(const char* name, bool& target, const char* help);
  void text(const char* name, std::string& target, const char* help);
  // A path that must name an existing file.
  void file(const char* name, std::string& target, const char* help);
  void number(const char* name, int& target, int min, int max, const char* help);
  void number(const char* name, unsigned& target, const char* help);

  enum class Result { Run, Help, Error };
  // Options come as "--name value" or "--name=value"; a flag takes no value.
  Result parse(int argc, const char* const* argv);
  const std::string& error() const { return error_; }
  std::string help(const std::string& program) const;

 private:
  enum class Kind { Flag, Text, File, Int, Unsigned };
  struct Option {
    const char* name;
    Kind kind;
    void* target;
    long long min, max;
    const char* help;
  };
  bool assign(const Option& o, const std::string& value);

  std::string about_;
  std::vector<Option> options_;
  std::string error_;
};
