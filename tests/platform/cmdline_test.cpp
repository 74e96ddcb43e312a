// Splitting and quoting of command lines by the Windows rules, and the command
// line of a real process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/port_cmdline.h"
#include "platform/port_files.h"

extern char** environ;

namespace port = zelk::port;
using Args = std::vector<std::u16string>;

namespace {

std::string narrow(const std::u16string& text) {
  std::string out;
  port::pathToUtf8(text.c_str(), out);
  return out;
}

TEST(CommandLine, SplitsByTheWindowsRules) {
  const struct {
    const char16_t* line;
    Args argv;
  } cases[] = {
      // Later arguments (the first token is the program name).
      {uR"(p "a b c" d e)", {u"p", u"a b c", u"d", u"e"}},
      {uR"(p "ab\"c" "\\" d)", {u"p", uR"(ab"c)", uR"(\)", u"d"}},
      {uR"(p a\\\b d"e f"g h)", {u"p", uR"(a\\\b)", u"de fg", u"h"}},
      {uR"(p a\\\"b c d)", {u"p", uR"(a\"b)", u"c", u"d"}},
      {uR"(p a\\\\"b c" d e)", {u"p", uR"(a\\b c)", u"d", u"e"}},
      {uR"(p a"b"" c d)", {u"p", uR"(ab")", u"c", u"d"}},  // "" in quotes: a quote, and the end
      {uR"(p """")", {u"p", uR"(")"}},
      {uR"(p """"")", {u"p", uR"(")"}},
      {uR"(p "" x "")", {u"p", u"", u"x", u""}},
      {uR"(p \\server\share\ \")", {u"p", uR"(\\server\share\)", uR"(")"}},
      {u"p\ta\t\t b  ", {u"p", u"a", u"b"}},
      {uR"(p "unclosed  x)", {u"p", u"unclosed  x"}},
      {u"p a\u00e9\U0001F600", {u"p", u"a\u00e9\U0001F600"}},
      // The program name.
      {uR"("C:\Program Files\x.exe" a)", {uR"(C:\Program Files\x.exe)", u"a"}},
      {uR"("C:\dir\"a b)", {uR"(C:\dir\)", u"a", u"b"}},  // no backslash rules; next follows at once
      {uR"(C:\a\\"b c" d)", {uR"(C:\a\\"b)", u"c d"}},  // a bare name ends at the first blank
      {uR"("a b"c d)", {u"a b", u"c", u"d"}},
      {uR"("" x)", {u"", u"x"}},
      {u"  x y", {u"", u"x", u"y"}},  // leading blanks: empty name
      {u"\t", {u""}},
      {uR"("un closed)", {u"un closed"}},
      {u"prog", {u"prog"}},
  };
  for (const auto& c : cases) EXPECT_EQ(port::commandLineToArgvW(c.line), c.argv) << narrow(c.line);
}

TEST(CommandLine, EmptyLineGivesTheExecutableAndNullFails) {
  const Args argv = port::commandLineToArgvW(u"");
  ASSERT_EQ(argv.size(), 1u);
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(argv[0], port::driveFormPath(exe));
  EXPECT_EQ(argv[0].substr(1, 2), u":\\");
  EXPECT_TRUE(port::commandLineToArgvW(nullptr).empty());
}

TEST(CommandLine, QuotingIsExact) {
  EXPECT_EQ(port::buildCommandLine({uR"(C:\dir\)", u"a b", uR"(x\)", uR"(q"\")", u""}),
            uR"("C:\dir\" "a b" "x\\" "q\"\\\"" "")");
  EXPECT_EQ(port::buildCommandLine({}), u"");
  // A program name with a quote stands bare when it can, else loses its quotes.
  EXPECT_EQ(port::commandLineToArgvW(port::buildCommandLine({uR"(a"b)", u"x"}).c_str()),
            (Args{uR"(a"b)", u"x"}));
  EXPECT_EQ(port::commandLineToArgvW(port::buildCommandLine({uR"(a "b)", u"x"}).c_str()),
            (Args{u"a b", u"x"}));
  EXPECT_EQ(port::commandLineToArgvW(port::buildCommandLine({uR"("ab)"}).c_str()), (Args{u"ab"}));
}

TEST(CommandLine, RandomArgumentsSurviveQuotingAndSplitting) {
  const std::u16string pieces[] = {u"a",  u"Z",      u" ",      u"\t",          u"\"", u"\\",
                                   u"\\\\", u"\\\\\\", u"\u00e9", u"\U0001F600", u"\"\"", u"\u4e2d"};
  std::mt19937 rng(20261222);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto randomText = [&](bool quotes) {
    std::u16string text;
    for (int n = pick(0, 8); n > 0; --n) {
      const std::u16string& piece = pieces[pick(0, std::size(pieces) - 1)];
      if (quotes || piece.find(u'"') == std::u16string::npos) text += piece;
    }
    return text;
  };
  for (int round = 0; round < 2000; ++round) {
    Args argv{randomText(false)};
    for (int n = pick(0, 5); n > 0; --n) argv.push_back(randomText(true));
    const std::u16string line = port::buildCommandLine(argv);
    ASSERT_EQ(port::commandLineToArgvW(line.c_str()), argv) << narrow(line);
  }
}

// The test run again as a child process with chosen arguments: the child writes
// the split of its own command line (UTF-8, each argument ended by a NUL) to the
// file named by ZELK_TEST_ARGV_DUMP.
constexpr char kDumpVariable[] = "ZELK_TEST_ARGV_DUMP";
constexpr char kSelf[] = "--gtest_filter=CommandLine.OwnCommandLineSplitsIntoItsArguments";

TEST(CommandLine, OwnCommandLineSplitsIntoItsArguments) {
  if (const char* dump = std::getenv(kDumpVariable)) {
    std::ofstream out(dump, std::ios::binary);
    for (const auto& arg : port::commandLineToArgvW(port::getCommandLineW()))
      out << narrow(arg) << '\0';
    return;
  }
  const std::string dump = testing::TempDir() + "zelk_argv_" + std::to_string(getpid());
  const struct {
    const char* argv0;
    const char* drives;  // ZELK_PORT_DRIVES of the child
    std::u16string expected0;
  } cases[] = {
      {"/opt/some dir/tool", "D=/opt", u"D:\\some dir\\tool"},
      {"/opt/some dir/tool", "", u"C:\\opt\\some dir\\tool"},
      {"./tool", "", u".\\tool"},
  };
  const std::vector<std::string> rest = {
      kSelf, "a b", "", "q\"uote", "back\\\\", "tab\there", "\xc3\xa9\xe4\xb8\xad", "x\\\"y", "\xff"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv0);
    std::vector<char*> argv{const_cast<char*>(c.argv0)};
    for (const auto& arg : rest) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env{std::string(kDumpVariable) + "=" + dump,
                                 std::string(port::kDrivesVariable) + "=" + c.drives};
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "ZELK_", 5) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::ifstream in(dump, std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Args got;
    for (size_t start = 0, end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
      got.push_back(port::pathFromUtf8(all.substr(start, end - start)));
    Args expected{c.expected0};
    for (const auto& arg : rest) expected.push_back(port::pathFromUtf8(arg));
    EXPECT_EQ(expected.back(), u"\uFFFD");
    EXPECT_EQ(got, expected);
  }
  std::remove(dump.c_str());
}

}  // namespace
