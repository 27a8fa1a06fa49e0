/*
 * Checks the log's line format and where a line ends up: the file, standard error, the system log
 * and an observer. The format tests call the formatter directly; the others write through a log
 * with standard error and the system log switched off unless the test is about them, and mostly
 * read the file back. One fixture supplies a temporary folder, and a second, built on it, also
 * controls the environment variable that names the file when no path is given.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "KivoApp/model/Log.h"
#include "tests/support/model/ScopedEnvironment.h"
#include "tests/support/model/TempFolder.h"

namespace KivoApp {
namespace {

namespace fs = std::filesystem;
using KivoTest::ScopedEnvironment;
using KivoTest::TempFolder;
using ::testing::ElementsAre;

TEST(LogLine, StampIsShortestFixedDecimalWithAPoint) {
  // The stamp has the fewest digits that read back as the same double, uses no exponent, and keeps
  // ".0" on whole numbers. So 0.1 + 0.2 shows as 0.30000000000000004 and 1e-7 as 0.0000001. The
  // message follows untouched, line feeds and percent signs included.
  const struct {
    double seconds;
    LogLevel level;
    std::string_view message;
    std::string expected;
  } cases[] = {
      {1700000000.0, LogLevel::info, "kivo ready", "1700000000.0 [INFO] kivo ready\n"},
      {1700000000.25, LogLevel::error, "boom", "1700000000.25 [ERROR] boom\n"},
      {1734280000.123456, LogLevel::info, "x", "1734280000.123456 [INFO] x\n"},
      {0.1 + 0.2, LogLevel::info, "x", "0.30000000000000004 [INFO] x\n"},
      {0.0, LogLevel::info, "x", "0.0 [INFO] x\n"},
      {1e-7, LogLevel::info, "x", "0.0000001 [INFO] x\n"},
      {1e22, LogLevel::info, "x", "10000000000000000000000.0 [INFO] x\n"},
      {5.0, LogLevel::info, "two\nlines", "5.0 [INFO] two\nlines\n"},
      {5.0, LogLevel::error, "", "5.0 [ERROR] \n"},
      {5.0, LogLevel::info, "100% %s %n", "5.0 [INFO] 100% %s %n\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Log::formatLine(c.seconds, c.level, c.message), c.expected) << c.seconds;
  }
}

TEST(LogLine, ExtremeStampsStayInFixedNotation) {
  // The smallest positive double is written 5e-324 in its shortest form, which in fixed notation
  // is 323 zeros after the point and then the 5.
  const std::string tiny = "0." + std::string(323, '0') + "5";
  EXPECT_EQ(Log::formatLine(std::numeric_limits<double>::denorm_min(), LogLevel::info, "m"),
            tiny + " [INFO] m\n");
  EXPECT_EQ(Log::formatLine(-std::numeric_limits<double>::denorm_min(), LogLevel::info, "m"),
            "-" + tiny + " [INFO] m\n");

  // Fixed notation writes the integer part in full: 1e300 has 301 digits.
  const std::string huge = Log::formatLine(1e300, LogLevel::info, "m");
  EXPECT_THAT(huge, ::testing::MatchesRegex("1[0-9]{300}\\.0 \\[INFO\\] m\n"));
  const std::string largest =
      Log::formatLine(std::numeric_limits<double>::max(), LogLevel::error, "m");
  // The largest double is about 1.8e308, so its integer part is a 1 followed by 308 more digits;
  // the pattern checks that count and leaves the digits themselves open.
  EXPECT_THAT(largest, ::testing::MatchesRegex("1[0-9]{308}\\.0 \\[ERROR\\] m\n"));
}

std::string readFile(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
  // comparison and not as an exception.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Splits "<stamp> [LEVEL] message\n" lines; every stamp must be digits, a point and digits.
std::vector<std::string> bareLines(const std::string& content) {
  std::vector<std::string> result;
  std::istringstream in(content);
  // A message holding a line feed would be split here and its second part would fail the stamp
  // check, so such messages are compared through readFile instead.
  for (std::string line; std::getline(in, line);) {
    const auto blank = line.find(' ');
    const std::string stamp = line.substr(0, blank);
    EXPECT_THAT(stamp, ::testing::MatchesRegex("[0-9]+\\.[0-9]+")) << line;
    result.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
  }
  return result;
}

// Only the file (and the observer, when given): off standard error and syslog.
Log::Options quietOptions(std::optional<fs::path> filePath,
                          std::function<void(LogLevel, const std::string&)> observer = nullptr) {
  // With no path given, the log takes its file from KIVO_LOG_FILE, which the LogFileVariable tests
  // rely on.
  Log::Options options;
  options.filePath = std::move(filePath);
  options.standardError = false;
  options.systemLog = false;
  options.observer = std::move(observer);
  return options;
}

// Records the bare messages the log hands its observer.
auto recordInto(std::vector<std::string>& messages) {
  // The lambda keeps a reference, so the vector must outlive the log; the tests declare it before
  // the log for that reason.
  return [&messages](LogLevel, const std::string& message) { messages.push_back(message); };
}

class LogFile : public ::testing::Test {
 protected:
  TempFolder folder;
  // Members are initialised in declaration order, so folder has to stay above logPath.
  fs::path logPath = folder.path() / "kivo.log";
};

TEST_F(LogFile, FirstLineCreatesAPrivateFileAndLaterLinesAppend) {
  // The mask is process-wide, so it is put back as soon as the first line is written. Under a mask
  // such as 077 even a file requested with mode 0666 would come out private and the permission
  // check would prove nothing.
  const mode_t previousMask = ::umask(0);  // show the mode is ours, not the umask's
  Log log(quietOptions(logPath));
  log.info("first");
  ::umask(previousMask);
  EXPECT_THAT(bareLines(readFile(logPath)), ElementsAre("[INFO] first"));
  EXPECT_EQ(fs::status(logPath).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  log.error("second");
  EXPECT_THAT(bareLines(readFile(logPath)), ElementsAre("[INFO] first", "[ERROR] second"));
}

TEST_F(LogFile, AppendsToAnExistingFileOfOurs) {
  folder.write("kivo.log", "earlier\n");
  Log log(quietOptions(logPath));
  log.info("more");
  EXPECT_TRUE(readFile(logPath).starts_with("earlier\n"));
  EXPECT_TRUE(readFile(logPath).ends_with(" [INFO] more\n"));
}

TEST_F(LogFile, DeletedFileIsRecreatedByTheNextLine) {
  Log log(quietOptions(logPath));
  log.info("before");
  // A descriptor kept open from the first line would go on writing to the removed file and leave
  // the path empty, so "after" can only appear if the path is opened again.
  fs::remove(logPath);
  log.info("after");
  EXPECT_THAT(bareLines(readFile(logPath)), ElementsAre("[INFO] after"));
}

TEST_F(LogFile, MessageWithLineFeedsIsWrittenUnchanged) {
  Log log(quietOptions(logPath));
  log.info("one\ntwo");
  const std::string content = readFile(logPath);
  EXPECT_TRUE(content.ends_with(" [INFO] one\ntwo\n")) << content;
}

TEST_F(LogFile, SymbolicLinkAtThePathIsNeverFollowed) {
  const fs::path target = folder.write("target.txt", "untouched\n");
  const fs::path missingTarget = folder.path() / "planted.txt";
  // The two targets catch different mistakes: the existing file would gain a line if the link were
  // followed, and the missing one would be created.
  for (const fs::path& linkTarget : {target, missingTarget}) {
    SCOPED_TRACE(linkTarget.string());
    // On the second round this removes the link left by the first, not the file it points to.
    fs::remove(logPath);
    fs::create_symlink(linkTarget, logPath);
    Log log(quietOptions(logPath));
    log.info("secret");
    EXPECT_TRUE(fs::is_symlink(logPath));
  }
  EXPECT_EQ(readFile(target), "untouched\n");
  EXPECT_FALSE(fs::exists(missingTarget)) << "a dangling link must not create its target";
}

TEST_F(LogFile, FileOfAnotherUserIsSkippedButTheOtherOutputsGetTheLine) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give a file to another user";
  }
  folder.write("kivo.log", "theirs\n");
  // Root can write to this file whatever its permission bits say, so it stays unchanged only if
  // the log compares the owner before writing.
  ASSERT_EQ(::chown(logPath.c_str(), 65534, 65534), 0);
  std::vector<std::string> observed;
  Log log(quietOptions(logPath, recordInto(observed)));
  log.info("mine");
  EXPECT_EQ(readFile(logPath), "theirs\n");
  EXPECT_THAT(observed, ElementsAre("mine"));
}

TEST_F(LogFile, NamedPipeAtThePathDoesNotBlockTheCaller) {
  ASSERT_EQ(::mkfifo(logPath.c_str(), 0600), 0);
  Log log(quietOptions(logPath));
  log.info("into the pipe");  // would wait forever for a reader if opened blocking
  EXPECT_TRUE(fs::is_fifo(logPath));
}

TEST_F(LogFile, MissingFolderLosesTheLineSilently) {
  const fs::path nowhere = folder.path() / "absent" / "kivo.log";
  std::vector<std::string> observed;
  Log log(quietOptions(nowhere, recordInto(observed)));
  log.error("lost for the file");
  // The log does not create the missing folder, and the failed file write does not keep the line
  // from the observer.
  EXPECT_FALSE(fs::exists(nowhere.parent_path()));
  EXPECT_THAT(observed, ElementsAre("lost for the file"));
}

TEST_F(LogFile, StandardErrorGetsTheSameBytesAfterTheFile) {
  Log::Options options = quietOptions(logPath);
  options.standardError = true;
  Log log(std::move(options));
  ::testing::internal::CaptureStderr();
  log.error("to both");
  const std::string copied = ::testing::internal::GetCapturedStderr();
  // The comparison includes the stamp, so both outputs must carry the same reading of the clock.
  EXPECT_EQ(copied, readFile(logPath));
  EXPECT_THAT(bareLines(copied), ElementsAre("[ERROR] to both"));
}

TEST_F(LogFile, SystemLogTreatsTheMessageAsData) {
  Log::Options options = quietOptions(logPath);
  options.systemLog = true;
  Log log(std::move(options));
  log.info("%s%s%s%n%n");  // as a format this would read and write through garbage
  log.error("%x %p");
  EXPECT_THAT(bareLines(readFile(logPath)), ElementsAre("[INFO] %s%s%s%n%n", "[ERROR] %x %p"));
}

TEST_F(LogFile, LinesFromManyThreadsArriveWholeAndComplete) {
  static constexpr int kThreads = 8;
  static constexpr int kLinesEach = 100;
  Log log(quietOptions(logPath));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < kLinesEach; ++i) {
        // The thread and line numbers make each of the 800 messages unique, which lets the checks
        // below tell a lost line from a repeated one.
        log.info("thread " + std::to_string(t) + " line " + std::to_string(i));
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // Reading waits until all threads are joined. A line broken up by another thread would fail the
  // stamp check or alter the set of messages.
  const auto lines = bareLines(readFile(logPath));
  const std::set<std::string> distinct(lines.begin(), lines.end());
  EXPECT_EQ(lines.size(), std::size_t{kThreads * kLinesEach});
  EXPECT_EQ(distinct.size(), lines.size());
  EXPECT_TRUE(distinct.contains("[INFO] thread 7 line 99"));
}

// Base for tests about the variable: they pass no path so that the variable decides, or an
// explicit one to show which takes precedence.
class LogFileVariable : public LogFile {
 protected:
  ScopedEnvironment variable{"KIVO_LOG_FILE", std::nullopt};
};

TEST_F(LogFileVariable, IsReadOnceAtTheFirstAppend) {
  const fs::path first = folder.path() / "first.log";
  const fs::path second = folder.path() / "second.log";
  // The three values tell the possible moments of reading apart. A read at construction would pick
  // the absent folder and lose both lines; a read at each line would send "two" to second.log.
  // Both lines in first.log leave only the first append.
  variable.set("/nonexistent-before-first-line/kivo.log");
  Log log(quietOptions(std::nullopt));
  variable.set(first.string());  // the construction itself reads nothing
  log.info("one");
  variable.set(second.string());
  log.info("two");
  EXPECT_THAT(bareLines(readFile(first)), ElementsAre("[INFO] one", "[INFO] two"));
  EXPECT_FALSE(fs::exists(second));
}

TEST_F(LogFileVariable, EmptyValueIsUsedAsItStandsAndLosesTheLine) {
  variable.set("");
  const fs::path previousFolder = fs::current_path();
  // A file opened by a relative name would land in the current folder, so the test moves into the
  // empty temporary one, where it would be noticed. The current folder is process-wide and is
  // restored before the checks.
  fs::current_path(folder.path());
  std::vector<std::string> observed;
  Log log(quietOptions(std::nullopt, recordInto(observed)));
  log.info("nowhere");
  fs::current_path(previousFolder);
  EXPECT_THAT(observed, ElementsAre("nowhere"));
  EXPECT_TRUE(fs::is_empty(folder.path())) << "no file appears anywhere, the default included";
}

TEST_F(LogFileVariable, ExplicitPathWinsOverTheVariable) {
  const fs::path fromVariable = folder.path() / "variable.log";
  variable.set(fromVariable.string());
  Log log(quietOptions(logPath));
  log.info("here");
  EXPECT_TRUE(fs::exists(logPath));
  EXPECT_FALSE(fs::exists(fromVariable));
}

}  // namespace
}  // namespace KivoApp
