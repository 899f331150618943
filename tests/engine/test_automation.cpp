// Automation scripts: the command table against the README's list, and how lines run and fail.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "engine/App.h"
#include "engine/Automation.h"
#include "engine/Prefs.h"
#include "tests/support/TestApp.h"

using testing_support::TestApp;

namespace {

// The commands the README's automation section documents. Its list is one code block; each line
// that starts a syntax reads "FORM [| FORM | / FORM]", then two or more spaces and what it does
// (indented lines go on describing the line above), and a form starts with its command's name.
std::set<std::string> documentedCommands(const std::string& readme) {
  const size_t section = readme.find("### Automation scripts");
  if (section == std::string::npos) return {};
  const size_t open = readme.find("```\n", section);
  const size_t close = open == std::string::npos ? open : readme.find("```", open + 4);
  if (close == std::string::npos) return {};
  std::istringstream block(readme.substr(open + 4, close - open - 4));
  std::set<std::string> names;
  std::string line;
  const std::regex gap("  +"), alternative(" [|/] ");
  while (std::getline(block, line)) {
    if (line.empty() || line[0] == ' ') continue;
    std::smatch m;
    const std::string forms = std::regex_search(line, m, gap) ? line.substr(0, m.position()) : line;
    for (std::sregex_token_iterator it(forms.begin(), forms.end(), alternative, -1), end; it != end; ++it) {
      const std::string form = *it;
      names.insert(form.substr(0, form.find(' ')));
    }
  }
  return names;
}

TEST(Automation, TheReadmeListsEveryCommandOfTheTableAndNoOther) {
  std::ifstream in(std::string(POUNCEO_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(in) << "README.md not found";
  std::stringstream text;
  text << in.rdbuf();
  const std::set<std::string> documented = documentedCommands(text.str());
  ASSERT_FALSE(documented.empty()) << "no automation list in the README";
  std::set<std::string> table;
  for (const auto& command : engine::ScriptRunner::commands()) {
    table.insert(std::string(command.name));
    EXPECT_EQ(command.usage.substr(0, command.name.size()), command.name) << "usage of " << command.name;
    EXPECT_FALSE(command.help.empty()) << command.name;
  }
  EXPECT_EQ(table.size(), engine::ScriptRunner::commands().size()) << "a command appears twice in the table";
  for (const auto& name : table) EXPECT_TRUE(documented.count(name)) << name << " is not in the README's list";
  for (const auto& name : documented) EXPECT_TRUE(table.count(name)) << name << " is in the README but not a command";
}

// Runs a script on a headless App until it ends (or 600 frames) and returns its failure.
std::string runScript(TestApp& t, engine::ScriptRunner& script, const std::string& text) {
  script.loadText(text, "s");
  t->setFrameDriver([&](engine::App& a) { script.drive(a); });
  t.runUntil([&] { return script.finished(); });
  return script.failure();
}

TEST(Automation, LinesFailNamingTheLineAndWhy) {
  const struct {
    const char* script;
    const char* failure;  // empty: the script runs to its end
  } cases[] = {
      {"wait 3f\npref k int 7\nexpect pref k 7\npref t text \"a b\"\nexpect pref t \"a b\"\n", ""},
      {"wait 2\nfly 1 2\n", "s:2: unknown command 'fly'"},
      {"hold 1 2\n", "s:1: 'hold' needs 3 argument(s)"},
      {"wait until Foo\n", "s:1: 'wait' needs 3 argument(s)"},
      {"expect pref k\n", "s:1: 'expect' needs 3 argument(s)"},
      {"wait soon\n", "s:1: bad wait soon"},
      {"pref k int 99999999999\n", "s:1: bad integer 99999999999"},
      {"pref k int 1\nexpect pref k 2\n", "s:2: pref k is 1, expected 2"},
      {"expect pref missing 1\n", "s:1: pref missing is (absent), expected 1"},
      {"release\n", "s:1: no press to release"},
      {"key front\n", "s:1: key takes back and an optional frame count"},
      {"expect Nowhere active\n", "s:1: Nowhere does not exist"},
      {"click Nowhere\n", "s:1: no object at Nowhere"},
      {"load NoSuchScene\n", "s:1: no scene named NoSuchScene"},
      {"wait until pref k 1 0.01\n", "s:1: pref k is (absent), expected 1"},
      {"quit\nfly\n", ""},
  };
  for (const auto& c : cases) {
    TestApp t({}, false);
    engine::ScriptRunner script;
    EXPECT_EQ(runScript(t, script, c.script), c.failure) << c.script;
    EXPECT_TRUE(script.finished()) << c.script;
    EXPECT_EQ(t->exitStatus(), *c.failure ? 1 : 0) << c.script;
  }
}

}  // namespace
