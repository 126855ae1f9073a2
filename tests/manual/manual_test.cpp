// The manual pages against the programs: every option that `korvel --help`
// and `korvel-db --help` name has an entry in its page and every entry
// names an option of the program; every command of korvel-db has an entry
// under COMMANDS and the other way round; the pages as built render without
// a warning.  A new option or command that the page does not describe
// fails here.  Also the bash completion, run in bash as the shell runs it.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/run_korvel.h"

namespace {

const std::string source_dir = KORVEL_SOURCE_DIR;
const std::string binary_dir = KORVEL_BINARY_DIR;

std::set<std::string> matches(const std::string& text, const std::regex& re, int group = 0) {
  std::set<std::string> out;
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) out.insert((*it)[group]);
  return out;
}

// The long options a help text names anywhere.
std::set<std::string> help_options(const std::string& help) {
  return matches(help, std::regex("--[a-z][a-z0-9-]*"));
}

// The entries of a page's source: definition lines ("*--drive* _X_:=_PATH_"
// at the start of a line, or "*export* _PATH_ ..."), the bold words on them.
std::set<std::string> page_entries(const std::string& page, const std::string& section = "") {
  std::string text = page;
  if (!section.empty()) {
    std::size_t at = text.find("\n# " + section + "\n");
    EXPECT_NE(at, std::string::npos) << "no section " << section;
    if (at == std::string::npos) return {};
    std::size_t end = text.find("\n# ", at + 1);
    text = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  std::set<std::string> out;
  std::istringstream lines(text);
  std::string line;
  const std::regex bold("\\*(-{0,2}[a-z][a-z0-9-]*)\\*");
  while (std::getline(lines, line))
    if (line.rfind("*", 0) == 0)
      for (const std::string& w : matches(line, bold, 1)) out.insert(w);
  return out;
}

std::set<std::string> only_options(const std::set<std::string>& words) {
  std::set<std::string> out;
  for (const std::string& w : words)
    if (w.rfind("--", 0) == 0) out.insert(w);
  return out;
}

std::string help_of(const std::string& program_and_args) {
  return command_output(shell_quote(binary_dir + "/" + program_and_args.substr(0, program_and_args.find(' '))) +
                        (program_and_args.find(' ') == std::string::npos
                             ? std::string(" --help")
                             : program_and_args.substr(program_and_args.find(' ')) + " --help"));
}

void expect_same(const std::set<std::string>& help, const std::set<std::string>& page, const std::string& what) {
  for (const std::string& o : help) EXPECT_TRUE(page.count(o)) << what << ": " << o << " is in --help but not in the page";
  for (const std::string& o : page) EXPECT_TRUE(help.count(o)) << what << ": " << o << " is in the page but not in --help";
}

using option_arguments = std::map<std::string, std::set<std::string>>;

// The arguments a help text writes after each long option: a word in
// capitals ("--dir PATTERN", "--drive X:=PATH", "--from VALUE..."), or
// "" for an option written without one where it is described (a line that
// begins with it).  Choices in lower case ("--format csv|json") are no
// argument name and are left out.
option_arguments help_arguments(const std::string& help) {
  option_arguments out;
  for (const auto& m : matches(help, std::regex("(--[a-z][a-z0-9-]*)[ =]([A-Z][A-Z0-9]*(:=[A-Z]+)?(\\.\\.\\.)?)")))
    out[m.substr(0, m.find_first_of(" ="))].insert(m.substr(m.find_first_of(" =") + 1));
  for (const std::string& line : matches(help, std::regex("\n +--[a-z][a-z0-9-]*(  |\n)"))) {
    const std::size_t at = line.find("--");
    out[line.substr(at, line.find_first_of(" \n", at) - at)].insert("");
  }
  return out;
}

// The arguments of a page's definition lines: "*--drive* _X_:=_PATH_" gives
// --drive X:=PATH, "*--quiet*" --quiet "".
option_arguments page_arguments(const std::string& page) {
  option_arguments out;
  std::istringstream lines(page);
  std::string line;
  // One option of a definition line and its argument: words in _italics_,
  // ":=" and "..." (a line may define several, separated by ", "; a line
  // of text that begins with an option goes on with other words).
  const std::regex entry("(?:^|, )\\*(--[a-z][a-z0-9-]*)\\*((?: ?_[A-Za-z]+_|:=|\\.\\.\\.)*)(?=,|$)");
  while (std::getline(lines, line)) {
    if (line.rfind("*-", 0) != 0) continue;
    for (std::sregex_iterator it(line.begin(), line.end(), entry), end; it != end; ++it) {
      std::string argument;
      for (char c : (*it)[2].str())
        if (c != '_' && c != ' ') argument += c;
      out[(*it)[1]].insert(argument);
    }
  }
  return out;
}

// Each option the page defines takes the argument the help gives it.
void expect_same_arguments(const std::string& help, const std::string& page, const std::string& what) {
  const option_arguments in_help = help_arguments(help);
  for (const auto& [option, arguments] : page_arguments(page)) {
    auto it = in_help.find(option);
    if (it == in_help.end()) continue;  // an option the help names with choices only
    for (const std::string& a : arguments)
      EXPECT_TRUE(it->second.count(a)) << what << ": the page writes " << option << " " << a
                                       << ", the help " << option << " " << *it->second.begin();
    for (const std::string& a : it->second)
      EXPECT_TRUE(arguments.count(a)) << what << ": the help writes " << option << " " << a
                                      << ", the page " << option << " " << *arguments.begin();
  }
}

TEST(Manual, KorvelPageHasEveryOptionOfItsHelp) {
  temp_dir dir;
  std::string help = command_output("cd " + shell_quote(dir.path) + " && " + shell_quote(binary_dir + "/korvel") + " --help");
  ASSERT_NE(help.find("Usage: korvel"), std::string::npos) << help;
  // Sub-commands that have a help text of their own ("korvel catalogue").
  for (const std::string& sub : matches(help, std::regex("korvel ([a-z]+) --help"), 1))
    help += command_output("cd " + shell_quote(dir.path) + " && " + shell_quote(binary_dir + "/korvel") + " " + sub +
                           " --help");
  const std::string page = read_file(source_dir + "/man/korvel.1.scd");
  expect_same(help_options(help), only_options(page_entries(page)), "korvel(1)");
  expect_same_arguments(help, page, "korvel(1)");
  // The page's sections that the program's users need.
  for (const char* section : {"OPTIONS", "DRIVES", "PRINTER", "FILES", "EXIT STATUS", "EXAMPLES"})
    EXPECT_NE(page.find(std::string("\n# ") + section + "\n"), std::string::npos) << section;
  for (const char* file : {"korvl.ini", "KORVEL.DB", "KORVEL.IDX", "KORVEL.OPN", "KORVEL.PRN"})
    EXPECT_NE(page.find(file), std::string::npos) << file;
}

TEST(Manual, KorvelDbPageHasEveryCommandAndOption) {
  const std::string help = help_of("korvel-db");
  const std::size_t start = help.find("\nCommands:\n");
  ASSERT_NE(start, std::string::npos) << help;
  const std::string commands_block = help.substr(start, help.find("\n\n", start + 1) - start);
  std::set<std::string> help_commands = matches(commands_block, std::regex("\n  ([a-z][a-z-]*) "), 1);
  ASSERT_GE(help_commands.size(), 10u);
  const std::string page = read_file(source_dir + "/man/korvel-db.1.scd");
  std::set<std::string> page_commands;
  for (const std::string& w : page_entries(page, "COMMANDS"))
    if (w[0] != '-' && w != "csv" && w != "json" && w != "sqlite" && w != "html") page_commands.insert(w);
  expect_same(help_commands, page_commands, "korvel-db(1) COMMANDS");
  expect_same(help_options(help), only_options(page_entries(page, "OPTIONS")), "korvel-db(1) OPTIONS");
  expect_same_arguments(help, page, "korvel-db(1)");
  EXPECT_EQ(help.rfind("Usage: korvel-db ", 0), 0u) << help;
  // Each output format named in the help has its entry under OUTPUT.
  const std::size_t out = help.find("\nOutput (standard output):\n");
  ASSERT_NE(out, std::string::npos);
  const std::set<std::string> outputs =
      matches(help.substr(out, help.find("\n\n", out + 1) - out), std::regex("\n  ([a-z][a-z-]*) "), 1);
  const std::set<std::string> page_outputs = page_entries(page, "OUTPUT");
  for (const std::string& o : outputs)
    if (o != "the") {  // "the other commands print nothing"
      EXPECT_TRUE(page_outputs.count(o)) << "output of " << o;
    }
}

TEST(Manual, KorvelPrintPageHasEveryOptionOfItsHelp) {
  const std::string help = help_of("korvel-print");
  EXPECT_EQ(help.rfind("Usage: korvel-print ", 0), 0u) << help;
  const std::string page = read_file(source_dir + "/man/korvel-print.1.scd");
  expect_same(help_options(help), only_options(page_entries(page)), "korvel-print(1)");
  expect_same_arguments(help, page, "korvel-print(1)");
  EXPECT_NE(page.find("\n# EXIT STATUS\n"), std::string::npos);
}

TEST(Manual, PagesRenderWithoutWarnings) {
  for (const char* page : {"korvel.1", "korvel-db.1", "korvel-print.1"}) {
    const std::string built = binary_dir + "/man/" + page;
    ASSERT_FALSE(read_file(built).empty()) << built << " was not built";
    EXPECT_EQ(command_output("groff -k -man -Tutf8 -ww -z " + shell_quote(built) + " 2>&1"), "") << page;
    // (man's sandbox is left off: under the clock tests' preloaded clock
    // library it kills man before a line is shown.)
    const std::string shown =
        command_output("MAN_DISABLE_SECCOMP=1 MANWIDTH=80 man -l " + shell_quote(built) + " 2>/dev/null");
    EXPECT_NE(shown.find("NAME"), std::string::npos) << page;
    EXPECT_NE(shown.find("EXIT STATUS"), std::string::npos) << page;
  }
}

// What the completion function offers for a command line whose last word
// is being typed.
std::string complete(const std::string& file, const std::string& function, const std::string& words,
                     const std::string& cwd = "/") {
  const std::string script = "cd " + shell_quote(cwd) + " && source " + shell_quote(source_dir + "/completion/" + file) +
                             " && COMP_WORDS=(" + words + ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && " + function +
                             " 2>/dev/null; printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
  return command_output("bash -c " + shell_quote(script));
}

TEST(Completion, OffersTheCommandsOptionsFormatsAndIndexes) {
  const std::string db = shell_quote(binary_dir + "/korvel-db");
  const std::string korvel = shell_quote(binary_dir + "/korvel");
  EXPECT_EQ(complete("korvel-db", "_korvel_db", db + " ex"), "export\n");
  EXPECT_EQ(complete("korvel-db", "_korvel_db", db + " --quiet rei"), "reindex\n");
  EXPECT_EQ(complete("korvel-db", "_korvel_db", db + " --buffers 64 rei"), "reindex\n");
  EXPECT_EQ(complete("korvel-db", "_korvel_db", db + " export X --format ''"), "csv\nhtml\njson\nsqlite\n");
  EXPECT_EQ(complete("korvel-db", "_korvel_db", db + " import X --format ''"), "csv\njson\n");
  EXPECT_EQ(complete("korvel-db", "_korvel_db", db + " dump X --i"), "--index\n");
  temp_dir dir;
  ASSERT_EQ(system((db + " create-catalogue " + shell_quote(dir.file("KORVEL"))).c_str()), 0);
  EXPECT_EQ(complete("korvel-db", "_korvel_db", db + " export KORVEL --index Idex1", dir.path), "Idex1\nIdex1a\n");
  EXPECT_EQ(complete("korvel-db", "_korvel_db", db + " check KOR", dir.path), "KORVEL.DB\n");
  EXPECT_EQ(complete("korvel", "_korvel", korvel + " --dr"), "--drive\n");
  EXPECT_EQ(complete("korvel", "_korvel", korvel + " --ver"), "--version\n");
  EXPECT_EQ(complete("korvel", "_korvel", korvel + " --drive A"), "A:=\n");
  EXPECT_EQ(complete("korvel", "_korvel", korvel + " cat"), "catalogue\n");
  EXPECT_EQ(complete("korvel", "_korvel", korvel + " catalogue --tit"), "--title-from-dat\n--title-from-name\n");
  EXPECT_EQ(complete("korvel", "_korvel", korvel + " identify --d"), "--dat\n");
  EXPECT_EQ(complete("korvel-db", "_korvel_db", db + " find X --format ''"), "csv\njson\ntext\n");
  EXPECT_EQ(complete("korvel-db", "_korvel_db", db + " duplicates X --by ''"), "content\nname\nname-size\n");
}

}  // namespace
