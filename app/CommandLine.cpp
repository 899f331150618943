/*
 * Parses long options through a table that callers fill before calling parse. Each entry pairs a
 * name with a pointer to the caller's variable, so those variables must outlive the parse. parse
 * splits the arguments and finds the entry, and assign checks the value and stores it. The first
 * mistake stops the run with its message in error_, while options handled earlier keep their new
 * values. help prints the same table.
 */
#include "app/CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

void CommandLine::flag(const char* name, bool& target, const char* help) {
  options_.push_back({name, Kind::Flag, &target, 0, 0, help});
}
void CommandLine::text(const char* name, std::string& target, const char* help) {
  options_.push_back({name, Kind::Text, &target, 0, 0, help});
}
void CommandLine::file(const char* name, std::string& target, const char* help) {
  options_.push_back({name, Kind::File, &target, 0, 0, help});
}
void CommandLine::number(const char* name, int& target, int min, int max, const char* help) {
  options_.push_back({name, Kind::Int, &target, min, max, help});
}
void CommandLine::number(const char* name, unsigned& target, const char* help) {
  // The upper bound is the largest 32-bit unsigned value, so assign rejects anything the later
  // cast would cut short.
  options_.push_back({name, Kind::Unsigned, &target, 0, 0xFFFFFFFFLL, help});
}

// Converts and range-checks before writing, so a rejected value leaves the target as it was.
bool CommandLine::assign(const Option& o, const std::string& value) {
  const std::string name = o.name;
  switch (o.kind) {
    // parse sets flags itself and doesn't send them here.
    case Kind::Flag:
      return true;
    case Kind::File: {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(value, ec)) {
        error_ = name + ": no file at " + value;
        return false;
      }
      // An existing path is stored just like text.
      [[fallthrough]];
    }
    case Kind::Text:
      *static_cast<std::string*>(o.target) = value;
      return true;
    case Kind::Int:
    case Kind::Unsigned: {
      // strtoll sets errno on overflow but never clears it, so an old ERANGE would reject a good
      // number.
      errno = 0;
      char* end = nullptr;
      const long long n = std::strtoll(value.c_str(), &end, 10);
      // Text such as "12x" stops the conversion at the x. Empty text needs its own test, because
      // there end already points at the terminator.
      if (value.empty() || *end) {
        error_ = name + ": \"" + value + "\" is not a whole number";
        return false;
      }
      if (errno == ERANGE || n < o.min || n > o.max) {
        error_ = name + ": " + value + " is outside " + std::to_string(o.min) + " to " + std::to_string(o.max);
        return false;
      }
      if (o.kind == Kind::Int) *static_cast<int*>(o.target) = static_cast<int>(n);
      else *static_cast<unsigned*>(o.target) = static_cast<unsigned>(n);
      return true;
    }
  }
  return false;
}

// Arguments are handled left to right, so a repeated option keeps its last value, and a help
// request returns at once without looking at what follows.
CommandLine::Result CommandLine::parse(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") return Result::Help;
    if (arg.rfind("--", 0) != 0) {
      error_ = "unexpected argument \"" + arg + "\"";
      return Result::Error;
    }
    std::string value;
    // Only the first equals sign splits, so "--name=a=b" gives the value "a=b".
    const size_t eq = arg.find('=');
    const bool inlineValue = eq != std::string::npos;
    if (inlineValue) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    const Option* option = nullptr;
    for (const Option& o : options_)
      if (arg == o.name) option = &o;
    if (!option) {
      error_ = arg + ": unknown option";
      return Result::Error;
    }
    if (option->kind == Kind::Flag) {
      if (inlineValue) {
        error_ = arg + ": takes no value";
        return Result::Error;
      }
      *static_cast<bool*>(option->target) = true;
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= argc) {
        error_ = arg + ": needs a value";
        return Result::Error;
      }
      // The next argument is taken as it stands, even if it begins with dashes.
      value = argv[++i];
    }
    if (!assign(*option, value)) return Result::Error;
  }
  return Result::Run;
}

std::string CommandLine::help(const std::string& program) const {
  std::string out = about_ + "\nUsage: " + program + " [OPTIONS]\n\nOptions:\n";
  auto row = [&out](std::string left, const std::string& help) {
    left = "  " + left;
    // Help text starts at column 28. "  --width 320-7680" has 18 characters and gets 10 spaces,
    // while a left part of 28 or more pushes its help to the next line.
    if (left.size() < 28) left.resize(28, ' ');
    else left += "\n" + std::string(28, ' ');
    out += left + help + "\n";
  };
  row("-h, --help", "Print this help and exit");
  for (const Option& o : options_) {
    std::string left = o.name;
    switch (o.kind) {
      case Kind::Flag: break;
      case Kind::Text: left += " TEXT"; break;
      case Kind::File: left += " FILE"; break;
      case Kind::Int: left += " " + std::to_string(o.min) + "-" + std::to_string(o.max); break;
      case Kind::Unsigned: left += " NUMBER"; break;
    }
    row(left, o.help);
  }
  return out;
}
