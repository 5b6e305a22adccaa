// The command-line runner as a user meets it: options and exit statuses,
// progress on a terminal and off it, the UTF-8 report, errors on the
// terminal, stopping on a signal, --check, and files equal to the one-call
// analysis'.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "queltah.h"
#include "test_util.h"
#include "../../tools/netgen.h"

namespace {

namespace fs = std::filesystem;

// The children change their folder before execv, which does not search PATH, so this has to be an
// absolute path.
const std::string kRunner = std::string(QUELTAH_BUILD_DIR) + "/queltah";

// What one run of the program left behind. After a run on a terminal both streams are in out and
// err stays empty.
struct Result {
  int status = -1;  // exit status; -1 when killed by a signal
  std::string out, err;
};

// A fresh empty folder for one run.
std::string freshDir(const std::string& name) {
  const std::string dir = testutil::tempPath(name);
  // Files from an earlier run under the same name would otherwise show up in the filesIn() checks.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// The pointers lead into the strings of args, so args must stay alive and unchanged until execv.
// The null pointer at the end is how execv finds the end of the list.
std::vector<char*> argvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// A process killed by a signal gives -1, so an expected 130 or 143 can come only from a runner
// that ended by itself.
int exitStatus(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1; }

// Runs the runner in `dir` with standard output and error in files.
Result run(std::vector<std::string> args, const std::string& dir) {
  args.insert(args.begin(), kRunner);
  const std::string outName = dir + "/.stdout", errName = dir + "/.stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || !freopen(outName.c_str(), "w", stdout) ||
        !freopen(errName.c_str(), "w", stderr))
      _exit(127);
    alarm(120);  // a runner that hangs is killed, and the run fails
    std::vector<char*> argv = argvOf(args);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Result r;
  r.status = exitStatus(wstatus);
  r.out = testutil::readFile(outName);
  r.err = testutil::readFile(errName);
  fs::remove(outName);
  fs::remove(errName);
  return r;
}

// Sets TMPDIR for its lifetime ("" leaves it as it is) and puts back what
// it was.
class TmpdirFor {
 public:
  explicit TmpdirFor(const std::string& tmpdir) : set_(!tmpdir.empty()) {
    const char* was = std::getenv("TMPDIR");
    had_ = was != nullptr;
    if (had_) before_ = was;
    if (set_) setenv("TMPDIR", tmpdir.c_str(), 1);
  }
  ~TmpdirFor() {
    if (!set_) return;
    if (had_)
      setenv("TMPDIR", before_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  TmpdirFor(const TmpdirFor&) = delete;
  TmpdirFor& operator=(const TmpdirFor&) = delete;

 private:
  bool set_, had_ = false;
  std::string before_;
};

// A runner started in `dir` with TMPDIR `tmpdir`, its standard error on a
// pipe read until the progress has passed 4% of the hydraulics (pid -1 if
// it could not be started).
struct StartedRunner {
  pid_t pid = -1;
  int err = -1;      // the pipe's reading end
  std::string text;  // standard error read so far
};

StartedRunner startPastFourPercent(std::vector<std::string> args, const std::string& dir, const std::string& tmpdir) {
  args.insert(args.begin(), kRunner);
  StartedRunner r;
  int errPipe[2];
  if (pipe(errPipe) != 0) return r;
  r.pid = fork();
  if (r.pid == 0) {
    dup2(errPipe[1], STDERR_FILENO);
    close(errPipe[0]);
    setenv("TMPDIR", tmpdir.c_str(), 1);
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv = argvOf(args);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(errPipe[1]);
  r.err = errPipe[0];
  char buffer[256];
  ssize_t n;
  while (r.text.find("hydraulics 4%") == std::string::npos && (n = read(r.err, buffer, sizeof buffer)) > 0)
    r.text.append(buffer, n);
  return r;
}

// Runs the runner in `dir` with standard output and error on a
// pseudo-terminal; everything written to it is returned in `out`.
Result runOnTerminal(std::vector<std::string> args, const std::string& dir) {
  args.insert(args.begin(), kRunner);
  int master = -1;
  // forkpty makes the new terminal the child's standard input, output and error, which is why the
  // two output streams cannot be told apart here.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv = argvOf(args);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Result r;
  char buffer[4096];
  // Reads while the child is still running. A terminal holds little unread output, so waiting for
  // the child first could block both sides.
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      r.out.append(buffer, n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed its side
    }
  }
  close(master);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  r.status = exitStatus(wstatus);
  return r;
}

// The report with its date and time stamps (page headings, start and end
// lines) replaced by a fixed word.
std::string withoutDates(const std::string& text) {
  // Matches the form ctime() writes, with a day below ten padded by a blank. The pattern is plain
  // ASCII, so it is used on GBK and UTF-8 reports alike.
  static const std::regex date("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
  return std::regex_replace(text, date, "DATE");
}

// Returns names without their folder, in a set, so two folders can be compared whatever order the
// directory is read in.
std::set<std::string> filesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

void copyInto(const std::string& dir, const std::string& from, const std::string& name) {
  fs::copy_file(from, dir + "/" + name, fs::copy_options::overwrite_existing);
}

const std::string kNet1 = std::string(QUELTAH_SOURCE_DIR) + "/examples/net1.inp";

// An input with errors in three sections.
const char* kBadInput =
    "[JUNCTIONS]\nJ1 100 1\nJ2 abc 1\n[RESERVOIRS]\nR1 150\n[PIPES]\nP1 R1 J1 100 12 100\n"
    "P2 J1 J3 100 12 100\n[CONTROLS]\nLINK P1 OPEN AT TIME xx\n[END]\n";

// ---- options and exit statuses

struct OptionCase {
  // The arguments after the program name. The case passes when the exit status and both streams
  // fit.
  std::vector<std::string> args;
  int status;
  const char* out;  // a text standard output must hold, or nullptr for none
  const char* err;  // the same for standard error
};

TEST(RunnerOptions, EachOptionAndEachRefusal) {
  const std::string dir = freshDir("options");
  copyInto(dir, kNet1, "net.inp");
  const std::string version = std::string("queltah ") + QUELTAH_PROJECT_VERSION + "\n";
  const std::vector<OptionCase> cases = {
      {{"--help"}, 0, "usage: queltah [OPTIONS] INPUT REPORT [OUTPUT]", nullptr},
      {{"-h"}, 0, "  130  stopped by SIGINT", nullptr},
      {{"net.inp", "--help", "r.rpt"}, 0, "Exit status:", nullptr},
      {{"--version"}, 0, version.c_str(), nullptr},
      // A refusal is one line naming the fault, and where to look.
      {{"--bogus", "net.inp", "r.rpt"}, 2, nullptr, "queltah: unknown option '--bogus'\ntry 'queltah --help'\n"},
      {{"net.inp", "r.rpt", "-x"}, 2, nullptr, "queltah: unknown option '-x'\ntry 'queltah --help'\n"},
      {{}, 2, nullptr, "queltah: INPUT and REPORT are needed, and at most an OUTPUT besides\ntry 'queltah --help'\n"},
      {{"net.inp"}, 2, nullptr, "queltah: INPUT and REPORT are needed, and at most an OUTPUT besides\ntry 'queltah --help'\n"},
      {{"net.inp", "r.rpt", "r.out", "more"}, 2, nullptr, "INPUT and REPORT are needed"},
      {{"--check"}, 2, nullptr, "queltah: --check takes INPUT and an optional REPORT\ntry 'queltah --help'\n"},
      {{"--check", "net.inp", "r.rpt", "more"}, 2, nullptr, "--check takes INPUT"},
      {{"-q", "net.inp", "r.rpt"}, 0, nullptr, nullptr},
      {{"net.inp", "r.rpt", "--quiet"}, 0, nullptr, nullptr},
      {{"-q", "--solver", "literal", "net.inp", "r.rpt"}, 0, nullptr, nullptr},
      {{"-q", "--threads", "2", "--solver", "large", "net.inp", "r.rpt"}, 0, nullptr, nullptr},
      {{"-q", "--solver", "auto", "net.inp", "r.rpt"}, 0, nullptr, nullptr},
      {{"--solver", "fast", "net.inp", "r.rpt"}, 2, nullptr, "--solver takes literal, large or auto, not 'fast'"},
      {{"net.inp", "r.rpt", "--solver"}, 2, nullptr, "--solver needs a value"},
      {{"--threads", "-1", "net.inp", "r.rpt"}, 2, nullptr, "--threads takes a count of 0 or more"},
      {{"--threads", "2x", "net.inp", "r.rpt"}, 2, nullptr, "--threads takes a count"},
      {{"--threads", "99999999999", "net.inp", "r.rpt"}, 2, nullptr, "--threads takes a count"},
      {{"--help"}, 0, "--encoding E the text encoding of INPUT", nullptr},
      {{"-q", "--encoding", "gbk", "net.inp", "r.rpt"}, 0, nullptr, nullptr},
      {{"-q", "--encoding", "utf-8", "--utf8", "net.inp", "r.rpt"}, 0, nullptr, nullptr},
      {{"--encoding", "latin1", "net.inp", "r.rpt"}, 2, nullptr,
       "queltah: --encoding takes gbk or utf-8, not 'latin1'\ntry 'queltah --help'\n"},
      {{"net.inp", "r.rpt", "--encoding"}, 2, nullptr, "--encoding needs a value"},
  };
  for (const OptionCase& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    const Result r = run(c.args, dir);
    EXPECT_EQ(r.status, c.status) << line << r.err;
    if (c.out != nullptr) {
      EXPECT_NE(r.out.find(c.out), std::string::npos) << line << r.out;
      EXPECT_EQ(r.err, "") << line;
    } else {
      EXPECT_EQ(r.out, "") << line;
    }
    if (c.err != nullptr) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << line << r.err;
      if (c.status == 2) {
        EXPECT_EQ(r.err.find("usage:"), std::string::npos) << line << "no help on a refusal";
      }
    } else if (c.status == 0 && c.out == nullptr) {
      EXPECT_EQ(r.err, "") << line << "quiet runs print nothing";
    }
  }
  // No option was taken for a file name.
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"net.inp", "r.rpt"}));
}

// Under a limit of the address space the runner finishes on either solver:
// loading the library starts no BLAS threads, and the large solver loads
// OpenBLAS so that it starts none either (a pool of a thread per core could
// not get its memory under the limit).
TEST(RunnerMemoryLimit, FinishesOnEitherSolver) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under the limit";
#endif
  const std::string dir = freshDir("memory_limit");
  copyInto(dir, kNet1, "net.inp");
  for (const char* solver : {"literal", "large"}) {
    std::vector<std::string> args = {kRunner, "-q", "--solver", solver, "net.inp", "r.rpt"};
    const pid_t pid = fork();
    if (pid == 0) {
      const rlimit limit{300000 * 1024L, 300000 * 1024L};  // as ulimit -v 300000
      if (chdir(dir.c_str()) != 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
      std::vector<char*> argv = argvOf(args);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int wstatus = 0;
    pid_t done = 0;
    for (int i = 0; i < 600 && (done = waitpid(pid, &wstatus, WNOHANG)) == 0; i++) usleep(100000);
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      ADD_FAILURE() << solver << ": still running after 60 s";
      continue;
    }
    EXPECT_EQ(exitStatus(wstatus), 0) << solver;
    EXPECT_NE(testutil::readFile(dir + "/r.rpt").find(testutil::gbk("分析终止于")), std::string::npos) << solver;
  }
}

TEST(RunnerOptions, DoubleDashEndsTheOptions) {
  const std::string dir = freshDir("dashes");
  copyInto(dir, kNet1, "-net.inp");
  // After "--" both remaining words are file names: -net.inp is the input and --quiet the report.
  const Result r = run({"-q", "--", "-net.inp", "--quiet"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testutil::fileExists(dir + "/--quiet"));  // the report
  // Without "--" the same input name is taken for an unknown option.
  EXPECT_EQ(run({"-q", "-net.inp", "r.rpt"}, dir).status, 2);
}

// ---- progress

TEST(RunnerProgress, OnePlainLinePerPercentWhenNotATerminal) {
  const std::string dir = freshDir("plain");
  copyInto(dir, kNet1, "net.inp");
  const Result r = run({"net.inp", "r.rpt"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Group 1 is the stage and group 2 the percent.
  std::regex line("queltah: (hydraulics|water quality) ([0-9]+)%");
  int hydraulicLines = 0, last = -1;
  std::string stage;
  for (std::sregex_iterator it(r.err.begin(), r.err.end(), line), end; it != end; ++it) {
    const int percent = std::stoi((*it)[2]);
    // A new stage starts again from a low percent, so the last value goes back to -1, which lets
    // even 0% pass the next check.
    if ((*it)[1] != stage) {
      stage = (*it)[1];
      last = -1;
    }
    EXPECT_GT(percent, last) << "at most one line per percent";
    last = percent;
    if (stage == "hydraulics") ++hydraulicLines;
  }
  EXPECT_GT(hydraulicLines, 10);
  // After the loop, stage and last describe the final progress line: water quality, finished at
  // 100.
  EXPECT_EQ(stage, "water quality");
  EXPECT_EQ(last, 100);
  // A carriage return belongs to the redrawn line of a terminal and has no place in a file.
  EXPECT_EQ(r.err.find('\r'), std::string::npos);
  // Progress goes to standard error and must not leak into the report.
  const std::string report = testutil::readFile(dir + "/r.rpt");
  EXPECT_EQ(report.find("queltah:"), std::string::npos);
  EXPECT_EQ(report.find('%'), std::string::npos);
}

TEST(RunnerProgress, OneSelfUpdatingLineOnATerminal) {
  const std::string dir = freshDir("terminal");
  const std::string input = dir + "/net.inp";
  netgen::Options opt;
  opt.junctions = 2000;
  ASSERT_TRUE(netgen::writeNetworkFile(input, opt));
  // The time covers the whole run, including process start and reading, so the redraw limit
  // derived from it cannot come out too small.
  const auto start = std::chrono::steady_clock::now();
  const Result r = runOnTerminal({"net.inp", "r.rpt"}, dir);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.status, 0) << r.out;
  // The sequence goes back to the first column and erases to the end of the line, so a shorter
  // text leaves nothing of a longer one behind.
  EXPECT_NE(r.out.find("\r\033[Kqueltah: hydraulics "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("% "), std::string::npos);
  EXPECT_NE(r.out.find("elapsed 0:00:"), std::string::npos);
  // No plain lines, and the line ends cleared.
  EXPECT_EQ(r.out.find('\n'), std::string::npos) << r.out;
  // The erase sequence is four characters long. As the last output it leaves the terminal line
  // empty.
  EXPECT_EQ(r.out.substr(r.out.size() - 4), "\r\033[K");
  // At most five redraws a second, besides one at each of the four stages.
  size_t redraws = 0;
  for (size_t at = r.out.find("\r\033[Kqueltah"); at != std::string::npos;
       at = r.out.find("\r\033[Kqueltah", at + 1))
    ++redraws;
  // For example, a run of 2 s may redraw at most 5 * 2 + 4 + 1 = 15 times.
  EXPECT_LE(redraws, 5 * seconds + 4 + 1) << seconds << " s";
  const std::string report = testutil::readFile(dir + "/r.rpt");
  EXPECT_EQ(report.find("elapsed"), std::string::npos);
  EXPECT_EQ(report.find('\033'), std::string::npos);

  // A report written to the terminal itself is not mixed with progress.
  const Result onTerminal = runOnTerminal({"net.inp", ""}, dir);
  // The empty report name sent the report to standard output, which is the terminal in this run.
  ASSERT_EQ(onTerminal.status, 0);
  EXPECT_NE(onTerminal.out.find(testutil::gbk("分析开始于")), std::string::npos);
  // An erase sequence here could wipe part of the report from the screen.
  EXPECT_EQ(onTerminal.out.find("\033[K"), std::string::npos);
}

// ---- the report in UTF-8

// Runs `input` in a fresh folder with the GBK report r.rpt; returns the folder.
std::string gbkRun(const std::string& name, const std::string& input) {
  const std::string dir = freshDir(name);
  copyInto(dir, input, "net.inp");
  // EXPECT and not ASSERT: a fatal assertion needs a function returning void, and this one returns
  // the folder.
  EXPECT_EQ(run({"-q", "net.inp", "r.rpt"}, dir).status, 0);
  return dir;
}

// A GBK report in UTF-8, without its dates.
std::string converted(const std::string& path) {
  // Converts first and then masks the dates, which gives the text a --utf8 report must equal once
  // its own dates are masked.
  return withoutDates(testutil::utf8(testutil::readFile(path)));
}

TEST(RunnerUtf8, WritesTheGbkReportConverted) {
  const std::string utf8Dir = freshDir("utf8");
  copyInto(utf8Dir, kNet1, "net.inp");
  const std::string expected = converted(gbkRun("gbk", kNet1) + "/r.rpt");
  // Makes sure that the expected text holds converted Chinese, so the comparisons below cannot
  // pass on empty or plain ASCII reports.
  ASSERT_NE(expected.find("节点结果"), std::string::npos);

  const Result toFile = run({"-q", "--utf8", "net.inp", "r.rpt"}, utf8Dir);
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(withoutDates(testutil::readFile(utf8Dir + "/r.rpt")), expected);
  const Result toStdout = run({"-q", "--utf8", "net.inp", ""}, utf8Dir);
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  // The same text is expected whether the report goes to a file or to standard output.
  EXPECT_EQ(withoutDates(toStdout.out), expected);
  // Neither run may leave an intermediate file of the conversion behind.
  EXPECT_EQ(filesIn(utf8Dir), (std::set<std::string>{"net.inp", "r.rpt"}));
}

TEST(RunnerUtf8, ConvertsTheSecondReportFileToo) {
  const std::string input = testutil::tempPath("second.inp");
  fs::copy_file(kNet1, input, fs::copy_options::overwrite_existing);
  {
    std::string text = testutil::readFile(input);
    // "[REPORT]" and its line end are 9 characters, so the FILE line becomes the first line of
    // that section.
    text.insert(text.find("[REPORT]\n") + 9, "FILE tables.rpt\n");
    std::FILE* f = std::fopen(input.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  const std::string gbkDir = gbkRun("second_gbk", input);
  // The FILE name is relative, so the tables land in the folder of the run, beside r.rpt.
  const std::string expectedMain = converted(gbkDir + "/r.rpt");
  const std::string expectedTables = converted(gbkDir + "/tables.rpt");
  // The result tables have to be in the second file; otherwise its conversion would go untested.
  ASSERT_NE(expectedTables.find("节点结果"), std::string::npos);
  const std::string dir = freshDir("second_utf8");
  copyInto(dir, input, "net.inp");
  ASSERT_EQ(run({"-q", "--utf8", "net.inp", "r.rpt"}, dir).status, 0);
  EXPECT_EQ(withoutDates(testutil::readFile(dir + "/r.rpt")), expectedMain);
  EXPECT_EQ(withoutDates(testutil::readFile(dir + "/tables.rpt")), expectedTables);
}

// The scratch files the killed runner `pid` left in `tmpdir`: some, each
// named as its own; a later run of net.inp in `dir` with that TMPDIR
// removes them.
void expectScratchOfAKilledRunRemovedLater(pid_t pid, const std::string& dir, const std::string& tmpdir) {
  const std::set<std::string> left = filesIn(tmpdir);
  ASSERT_FALSE(left.empty());
  for (const std::string& name : left) EXPECT_EQ(name.rfind("qt-" + std::to_string(pid) + "-", 0), 0u) << name;
  const Result later = [&] {
    const TmpdirFor scratch(tmpdir);
    return run({"-q", "net.inp", "again.rpt"}, dir);
  }();
  EXPECT_EQ(later.status, 0) << later.err;
  EXPECT_EQ(filesIn(tmpdir), (std::set<std::string>{}));
}

// A report that is not a regular file is not read back for the conversion:
// a FIFO would wait for ever for a writer (a device such as /dev/zero would
// give zeros for ever). The reader gets the GBK report as the library wrote it.
TEST(RunnerUtf8, AFifoReportIsNotReadBack) {
  const std::string dir = freshDir("utf8_fifo");
  copyInto(dir, kNet1, "net.inp");
  const std::string fifo = dir + "/r.rpt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY);
    char buffer[4096];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) received.append(buffer, n);
    if (fd >= 0) close(fd);
  });
  const Result r = run({"-q", "--utf8", "net.inp", "r.rpt"}, dir);
  // A runner that never opened the FIFO leaves the reader waiting: free it.
  const int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (release >= 0) close(release);
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("cannot rewrite the report 'r.rpt' in UTF-8: it is not a regular file"), std::string::npos)
      << r.err;
  EXPECT_NE(received.find(testutil::gbk("分析开始于")), std::string::npos);
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"net.inp", "r.rpt"}));
}

// A run killed while it converts its report leaves the report as the library
// wrote it, and its half-converted copy only as a scratch file of its own in
// TMPDIR, which a later run removes. The kill comes from the file size
// limit, set above the GBK report's size and below its UTF-8 one, so that
// the first file to pass it is the converted report.
TEST(RunnerUtf8, KilledWhileConvertingLeavesOnlyAScratchFileALaterRunRemoves) {
  std::string text = testutil::readFile(kNet1);
  text.insert(text.find("[REPORT]\n") + 9, "NODES ALL\nLINKS ALL\n");
  const std::string input = testutil::writeTemp("utf8_killed.inp", text);
  const std::string gbkReport = gbkRun("utf8_killed_gbk", input) + "/r.rpt";
  const off_t gbkSize = static_cast<off_t>(fs::file_size(gbkReport));
  ASSERT_GT(gbkSize, 20000);

  const std::string dir = freshDir("utf8_killed");
  const std::string tmpdir = dir + "/tmp";
  fs::create_directories(tmpdir);
  copyInto(dir, input, "net.inp");
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit size{static_cast<rlim_t>(gbkSize), static_cast<rlim_t>(gbkSize)};
    const rlimit core{0, 0};
    if (chdir(dir.c_str()) != 0 || setrlimit(RLIMIT_FSIZE, &size) != 0 || setrlimit(RLIMIT_CORE, &core) != 0)
      _exit(127);
    setenv("TMPDIR", tmpdir.c_str(), 1);
    alarm(120);
    execl(kRunner.c_str(), kRunner.c_str(), "-q", "--utf8", "net.inp", "r.rpt", static_cast<char*>(nullptr));
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGXFSZ) << wstatus;
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"net.inp", "r.rpt", "tmp"}));
  EXPECT_EQ(withoutDates(testutil::readFile(dir + "/r.rpt")), withoutDates(testutil::readFile(gbkReport)));
  expectScratchOfAKilledRunRemovedLater(pid, dir, tmpdir);
}

// A UTF-8 network (IDs and title).
const char* const kUtf8Network =
    "[TITLE]\n水厂 Réseau\n"
    "[JUNCTIONS]\n节点1 100 10\n节点二号 95 5\n"
    "[RESERVOIRS]\n水库 200\n"
    "[PIPES]\n管道1 水库 节点1 1000 12 100\n管道2 节点1 节点二号 500 10 110\n"
    "[REPORT]\nNODES ALL\nLINKS ALL\n"
    "[END]\n";

void writeFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// --encoding utf-8 reads a UTF-8 input and writes its report in UTF-8: the
// report of the same network in GBK, converted. --utf8 beside it changes
// nothing (a second conversion would garble the report), to a file, to
// standard output and in a second report file.
TEST(RunnerEncoding, Utf8InputGivesTheGbkReportInUtf8) {
  std::string withSecond = kUtf8Network;
  withSecond.insert(withSecond.find("[REPORT]\n") + 9, "FILE tables.rpt\n");
  const std::string gbkDir = freshDir("enc_gbk");
  writeFile(gbkDir + "/net.inp", testutil::gbk(withSecond));
  ASSERT_EQ(run({"-q", "net.inp", "r.rpt"}, gbkDir).status, 0);
  const std::string expectedMain = converted(gbkDir + "/r.rpt");
  const std::string expectedTables = converted(gbkDir + "/tables.rpt");
  ASSERT_NE(expectedMain.find("水厂 Réseau"), std::string::npos);
  ASSERT_NE(expectedTables.find("节点二号"), std::string::npos);

  const std::string dir = freshDir("enc_utf8");
  writeFile(dir + "/net.inp", withSecond);
  writeFile(dir + "/plain.inp", kUtf8Network);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-q", "--encoding", "utf-8"},
        std::vector<std::string>{"-q", "--utf8", "--encoding", "UTF-8"}}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"net.inp", "r.rpt"});
    const Result toFile = run(args, dir);
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(withoutDates(testutil::readFile(dir + "/r.rpt")), expectedMain) << args[1];
    EXPECT_EQ(withoutDates(testutil::readFile(dir + "/tables.rpt")), expectedTables) << args[1];
    args = options;
    args.insert(args.end(), {"plain.inp", "-"});
    const Result toStdout = run(args, dir);
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_NE(withoutDates(toStdout.out).find("节点二号"), std::string::npos) << args[1] << toStdout.out;
    EXPECT_EQ(toStdout.out.find(testutil::gbk("节点二号")), std::string::npos) << args[1];
  }
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"net.inp", "plain.inp", "r.rpt", "tables.rpt"}));
}

// ---- errors on the terminal

TEST(RunnerErrors, NameTheFileAndShowTheReportsErrorLines) {
  const std::string dir = freshDir("errors");
  {
    std::FILE* f = std::fopen((dir + "/bad.inp").c_str(), "w");
    std::fputs(kBadInput, f);
    std::fclose(f);
  }
  {
    std::FILE* f = std::fopen((dir + "/second.inp").c_str(), "w");
    std::string text = testutil::readFile(kNet1);
    text.insert(text.find("[END]"), "[REPORT]\nFILE no/such/folder/tables.rpt\n");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  copyInto(dir, kNet1, "net1.inp");
  {
    // Statistics need a scratch file even beside a named output file.
    std::string text = testutil::readFile(kNet1);
    text.insert(text.find("[TIMES]\n") + 8, "STATISTIC AVERAGE\n");
    text.insert(text.find("[OPTIONS]\n") + 10, "HYDRAULICS SAVE h.hyd\n");
    writeFile(dir + "/statistics.inp", text);
  }
  // A scratch folder in which no scratch name fits the library's names.
  const std::string longTmp = dir + "/" + std::string(200, 't') + "/" + std::string(60, 'u');
  fs::create_directories(longTmp);
  const std::string tooLong = "cannot make a scratch file in '" + longTmp + "': a name there would be longer than 259 bytes\n";
  {
    std::string text = kUtf8Network;
    text.replace(text.find("节点1 节点二号"), std::strlen("节点1 节点二号"), "节点1 无处");
    writeFile(dir + "/bad_utf8.inp", text);
  }
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;  // texts standard error must hold
    std::string tmpdir = "";         // TMPDIR for the run, when set
  };
  const std::vector<Case> cases = {
      // Input errors as a compiler gives them: FILE:LINE: message, then the line.
      {{"bad.inp", "bad.rpt"},
       {"queltah: 输入错误 200: 输入文件中有一个或者多个错误。\n",
        "\nbad.inp:3: 输入错误 202: Junction J2 包含了非法数值。\n    J2 abc 1\n",
        "\nbad.inp:8: 输入错误 203: Pipe P2 指向未定义节点。\n    P2 J1 J3 100 12 100\n",
        "\nbad.inp:10: 输入错误 201: 在[Control]节的以下输入行中存在语法错误:\n    LINK P1 OPEN AT TIME xx\n",
        "queltah: see the report 'bad.rpt'\n"}},
      {{"--check", "bad.inp"}, {"\nbad.inp:3: 输入错误 202: Junction J2 包含了非法数值。\n"}},
      // A UTF-8 input's errors, from the library and from its report.
      {{"--encoding", "utf-8", "bad_utf8.inp", "bad.rpt"},
       {"\nbad_utf8.inp:10: 输入错误 203: Pipe 管道2 指向未定义节点。\n    管道2 节点1 无处 500 10 110\n"}},
      {{"--encoding", "utf-8", "bad_utf8.inp", "/dev/full"}, {"\nbad_utf8.inp:10: 输入错误 203: Pipe 管道2 指向未定义节点。\n"}},
      {{"missing.inp", "r.rpt"},
       {"文件错误 302", "cannot open the input file 'missing.inp': No such file or directory\n"}},
      {{"bad.inp", "no/such/folder/r.rpt"},
       {"文件错误 303", "cannot create the report file 'no/such/folder/r.rpt': No such file or directory\n"}},
      // The second report the input names, not the main one.
      {{"second.inp", "r.rpt"},
       {"文件错误 303",
        "cannot create the report file 'no/such/folder/tables.rpt': No such file or directory\n"}},
      // A report that is a device is not read back (/dev/full reads zeros
      // for ever): the run ends, and the input errors come from the library.
      {{"net1.inp", "/dev/full"}, {"文件错误 309"}},
      {{"bad.inp", "/dev/full"}, {"\nbad.inp:8: 输入错误 203: Pipe P2 指向未定义节点。\n"}},
      // A scratch file is named with the reason it could not be made.
      {{"net1.inp", "r.rpt"},
       {"文件错误 305", "cannot open the hydraulics file '" + dir + "/none/qt-", "': No such file or directory\n"},
       dir + "/none"},
      {{"--check", "net1.inp"},
       {"cannot create a scratch report file in '" + dir + "/none': No such file or directory\n"},
       dir + "/none"},
      {{"statistics.inp", "r.rpt", "r.out"},
       {"文件错误 304", "cannot create the scratch file of the time statistics '" + dir + "/none/qt-",
        "': No such file or directory\n"},
       dir + "/none"},
      {{"net1.inp", "r.rpt"}, {"文件错误 305", tooLong}, longTmp},
      {{"statistics.inp", "r.rpt"}, {"文件错误 304", tooLong}, longTmp},
      {{"--check", "net1.inp"}, {tooLong}, longTmp},
  };
  for (const Case& c : cases) {
    const Result r = [&] {
      const TmpdirFor scratch(c.tmpdir);
      return run(c.args, dir);
    }();
    EXPECT_EQ(r.status, 1) << c.args[0];
    for (const std::string& text : c.lines) EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    // The closing 200 line of the report is not repeated.
    EXPECT_EQ(r.err.find("  输入错误 200"), std::string::npos) << r.err;
  }
}

// ---- stopping

TEST(RunnerStop, SignalStopsBetweenStepsAndLeavesNoScratchFile) {
  const std::string source = testutil::tempPath("stop_source.inp");
  netgen::Options opt;
  opt.junctions = 3000;
  ASSERT_TRUE(netgen::writeNetworkFile(source, opt));
  struct Case {
    int signal;
    int status;
    const char* name;
    bool twice;  // a SIGTERM follows, which ends the process at once
    bool utf8 = false;  // --encoding utf-8: the report's lines are UTF-8
  };
  for (const Case c : {Case{SIGINT, 130, "SIGINT", false}, Case{SIGTERM, 143, "SIGTERM", false},
                       Case{SIGINT, -1, "SIGINT then SIGTERM", true}, Case{SIGINT, 130, "SIGINT", false, true}}) {
    const std::string dir = freshDir(std::string("stop_") + std::to_string(c.signal) + (c.twice ? "_twice" : "") +
                                     (c.utf8 ? "_utf8" : ""));
    const std::string tmpdir = dir + "/tmp";
    fs::create_directories(tmpdir);
    copyInto(dir, source, "net.inp");
    StartedRunner started = startPastFourPercent(
        c.utf8 ? std::vector<std::string>{"--encoding", "utf-8", "net.inp", "r.rpt"}
               : std::vector<std::string>{"net.inp", "r.rpt"},
        dir, tmpdir);
    ASSERT_GT(started.pid, 0);
    const pid_t pid = started.pid;
    std::string& err = started.text;
    char buffer[256];
    ssize_t n;
    ASSERT_NE(err.find("hydraulics 4%"), std::string::npos) << err;
    kill(pid, c.signal);
    // Two different signals: one of a kind still pending would merge.
    if (c.twice) kill(pid, SIGTERM);
    while ((n = read(started.err, buffer, sizeof buffer)) > 0) err.append(buffer, n);
    close(started.err);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EXPECT_EQ(exitStatus(wstatus), c.status) << err;
    // The scratch hydraulics and output files are gone, named when the
    // process did not wait for the run.
    EXPECT_EQ(filesIn(tmpdir), (std::set<std::string>{})) << err;
    fs::remove(tmpdir);
    if (c.twice) {
      EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGTERM);
      EXPECT_NE(err.find("stopped at once; deleted the scratch file '" + tmpdir + "/qt-"), std::string::npos) << err;
      continue;
    }
    EXPECT_EQ(err.find("water quality"), std::string::npos) << "stopped in the hydraulics";
    EXPECT_NE(err.find(std::string("stopped by ") + c.name), std::string::npos) << err;
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"net.inp", "r.rpt"}));
    const std::vector<std::string> lines = testutil::readLines(dir + "/r.rpt");
    ASSERT_GE(lines.size(), 2u);
    const auto inReport = [&](const std::string& text) { return c.utf8 ? text : testutil::gbk(text); };
    const std::string stopped = inReport(std::string("运行被中断 (") + c.name + ")，水力计算时间为 ");
    EXPECT_EQ(lines[lines.size() - 2].rfind(stopped, 0), 0u) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back().rfind(inReport("分析终止于"), 0), 0u) << lines.back();
  }
}

// A runner killed outright cannot remove its scratch report (--check
// writes one); named as the library's scratch files, the next run's first
// scratch file removes it with theirs.
TEST(RunnerStop, KilledRunnersScratchReportIsRemovedByALaterRun) {
  const std::string dir = freshDir("stop_killed");
  const std::string tmpdir = dir + "/tmp";
  fs::create_directories(tmpdir);
  netgen::Options opt;
  opt.junctions = 3000;
  ASSERT_TRUE(netgen::writeNetworkFile(dir + "/big.inp", opt));
  copyInto(dir, kNet1, "net.inp");
  StartedRunner started = startPastFourPercent({"--check", "big.inp"}, dir, tmpdir);
  ASSERT_GT(started.pid, 0);
  const pid_t pid = started.pid;
  const std::string& err = started.text;
  ASSERT_NE(err.find("hydraulics 4%"), std::string::npos) << err;
  kill(pid, SIGKILL);
  close(started.err);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ASSERT_TRUE(WIFSIGNALED(wstatus));
  expectScratchOfAKilledRunRemovedLater(pid, dir, tmpdir);
}

// ---- the same files as the one-call analysis

// The one-call analysis of dir/net.inp into r.rpt and r.out, in a fresh
// process, as the runner's is: its exit status.
int oneCallIn(const std::string& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    _exit(TKquelta("net.inp", "r.rpt", "r.out", nullptr) <= 100 ? 0 : 1);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return exitStatus(wstatus);
}

TEST(RunnerFiles, EqualTheOneCallAnalysisApartFromDates) {
  // net1 with a duration the hourly steps do not divide.
  std::string offStep = testutil::readFile(kNet1);
  const size_t duration = offStep.find("DURATION");
  ASSERT_NE(duration, std::string::npos);
  offStep.replace(duration, offStep.find('\n', duration) - duration, "DURATION 1:30");
  // ctown's week of quarter-hour steps makes auto keep the large path there:
  // its run is asked for the literal solver.
  const std::pair<std::string, bool> inputs[] = {{kNet1, false},
                                                 {testutil::dataPath("anytown.inp"), false},
                                                 {testutil::dataPath("richmond.inp"), false},
                                                 {testutil::dataPath("ctown.inp"), true},
                                                 {testutil::writeTemp("net1_90min.inp", offStep), false}};
  for (const auto& [input, literal] : inputs) {
    const std::string oneCall = freshDir("onecall"), runner = freshDir("stepwise");
    copyInto(oneCall, input, "net.inp");
    copyInto(runner, input, "net.inp");
    ASSERT_EQ(oneCallIn(oneCall), 0) << input;
    std::vector<std::string> args = {"-q"};
    if (literal) args.insert(args.end(), {"--solver", "literal"});
    args.insert(args.end(), {"net.inp", "r.rpt", "r.out"});
    const Result r = run(args, runner);
    EXPECT_EQ(r.status, 0) << input << r.err;
    const std::string report = testutil::readFile(oneCall + "/r.rpt");
    EXPECT_NE(report.find(testutil::gbk("分析开始于")), std::string::npos) << input;
    EXPECT_EQ(withoutDates(testutil::readFile(runner + "/r.rpt")), withoutDates(report)) << input;
    EXPECT_TRUE(testutil::readFile(runner + "/r.out") == testutil::readFile(oneCall + "/r.out")) << input;
    EXPECT_EQ(filesIn(runner), filesIn(oneCall));
  }
}

// The runner's solver is auto unless told: on a small grid, where auto keeps
// the large path, its files are those of --solver large, which differ from
// literal's by rounding, and --solver literal's are the one-call analysis'.
TEST(RunnerFiles, SolverIsAutoUnlessTold) {
  netgen::Options opt;
  // A 40 x 40 grid over its day of hourly steps (on a 1k grid, or a much
  // shorter run, literal is the faster and auto keeps it).
  opt.junctions = 1600;
  const std::string input = testutil::tempPath("runner_grid1600.inp");
  ASSERT_TRUE(netgen::writeNetworkFile(input, opt));
  struct Run {
    std::vector<std::string> solver;
    std::string dir, report, output;
  };
  Run runs[] = {{{}, "solver_default", "", ""},
                {{"--solver", "large"}, "solver_large", "", ""},
                {{"--solver", "literal"}, "solver_literal", "", ""}};
  for (Run& one : runs) {
    one.dir = freshDir(one.dir);
    copyInto(one.dir, input, "net.inp");
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), one.solver.begin(), one.solver.end());
    args.insert(args.end(), {"net.inp", "r.rpt", "r.out"});
    const Result r = run(args, one.dir);
    ASSERT_EQ(r.status, 0) << one.dir << r.err;
    one.report = withoutDates(testutil::readFile(one.dir + "/r.rpt"));
    one.output = testutil::readFile(one.dir + "/r.out");
  }
  const Run &byDefault = runs[0], &large = runs[1], &literal = runs[2];
  EXPECT_TRUE(byDefault.output == large.output);
  EXPECT_EQ(byDefault.report, large.report);
  EXPECT_FALSE(literal.output == large.output) << "the paths' rounding should show in the output";
  const std::string oneCall = freshDir("solver_onecall");
  copyInto(oneCall, input, "net.inp");
  ASSERT_EQ(oneCallIn(oneCall), 0);
  EXPECT_TRUE(literal.output == testutil::readFile(oneCall + "/r.out"));
  EXPECT_EQ(literal.report, withoutDates(testutil::readFile(oneCall + "/r.rpt")));
}

// "-" as REPORT writes the report to standard output, as an empty name does.
TEST(RunnerFiles, DashAsReportIsStandardOutput) {
  const std::string dir = freshDir("dash_report");
  copyInto(dir, kNet1, "net.inp");
  const Result toFile = run({"-q", "net.inp", "r.rpt"}, dir);
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  for (const char* name : {"-", ""}) {
    const Result r = run({"-q", "net.inp", name}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(withoutDates(r.out), withoutDates(testutil::readFile(dir + "/r.rpt"))) << "'" << name << "'";
  }
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"net.inp", "r.rpt"}));
}

// A run that uses a saved hydraulics file gives the saving run's report and
// output. The fixture has no pump: pump energy is computed by the hydraulic
// run and is not in the hydraulics file.
TEST(RunnerFiles, UsingASavedHydraulicsFileGivesTheSavingRunsFiles) {
  // The text ends inside [OPTIONS] and without [END], so the HYDRAULICS line appended for each
  // folder falls into that section.
  const std::string network =
      "[JUNCTIONS]\nJ1 10 50 DAY\nJ2 5 30 DAY\nJ3 0 20\n[RESERVOIRS]\nR1 120\n[TANKS]\n"
      "T1 60 10 2 20 40 0\n[PIPES]\nP1 R1 J1 2000 12 100\nP2 J1 J2 1500 10 100\n"
      "P3 J2 T1 1000 10 100\nP4 J1 J3 800 8 100\nP5 J3 J2 900 8 100\n"
      "[PATTERNS]\nDAY 0.5 1.0 1.5 1.2 0.8 0.6\n[QUALITY]\nR1 1.0\n"
      "[REACTIONS]\nGLOBAL BULK -0.5\n[TIMES]\nDURATION 12:00\nHYDRAULIC TIMESTEP 0:30\n"
      "QUALITY TIMESTEP 0:05\nPATTERN TIMESTEP 2:00\nREPORT TIMESTEP 1:00\n"
      "[REPORT]\nNODES ALL\nLINKS ALL\n[OPTIONS]\nQUALITY CHLORINE mg/L\n";
  const std::string saving = freshDir("hyd_save"), using_ = freshDir("hyd_use");
  // The runs work in different folders, so the USE line gives the path into the saving folder,
  // while SAVE can use a bare name.
  for (const auto& [dir, option] :
       {std::pair{saving, std::string("HYDRAULICS SAVE h.hyd\n")},
        std::pair{using_, "HYDRAULICS USE " + saving + "/h.hyd\n"}}) {
    std::FILE* f = std::fopen((dir + "/net.inp").c_str(), "w");
    std::fputs((network + option + "[END]\n").c_str(), f);
    std::fclose(f);
  }
  const Result save = run({"-q", "net.inp", "r.rpt", "r.out"}, saving);
  ASSERT_EQ(save.status, 0) << save.err;
  // The second run reads this file, so the saving run has to come first and must have succeeded.
  ASSERT_TRUE(testutil::fileExists(saving + "/h.hyd"));
  const Result use = run({"-q", "net.inp", "r.rpt", "r.out"}, using_);
  ASSERT_EQ(use.status, 0) << use.err;
  const std::string report = testutil::readFile(saving + "/r.rpt");
  // The last report time equals the 12:00 duration, which shows that the saving run went through
  // to its end.
  EXPECT_NE(report.find(testutil::gbk("节点结果在时刻 12:00:00")), std::string::npos);
  EXPECT_EQ(withoutDates(testutil::readFile(using_ + "/r.rpt")), withoutDates(report));
  EXPECT_TRUE(testutil::readFile(using_ + "/r.out") == testutil::readFile(saving + "/r.out"));
  // There is no hydraulic run to check.
  const Result check = run({"-q", "--check", "net.inp"}, using_);
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.err.find("uses a saved hydraulics file"), std::string::npos) << check.err;
}

// ---- --check

TEST(RunnerCheck, PassesEveryAcceptedNetwork) {
  const std::string dir = freshDir("check");
  // Set in the test process and inherited by the runner, so a scratch report left behind would
  // appear in the file check at the end.
  setenv("TMPDIR", dir.c_str(), 1);  // where the runner puts its scratch report
  for (const auto& entry : fs::directory_iterator(QUELTAH_TEST_DATA)) {
    if (entry.path().extension() != ".inp") continue;
    const std::string name = entry.path().filename().string();
    // The library itself decides which networks count as accepted, warnings included, so the data
    // folder may also hold faulty inputs. Each open writes to the same open.rpt.
    const bool accepted = TKopen(entry.path().c_str(), (dir + "/open.rpt").c_str(), "") <= 100;
    TKclose();
    const Result r = run({"-q", "--check", entry.path().string()}, dir);
    if (!accepted) {
      // A network the library refuses must fail the check too, with the same error 200.
      EXPECT_EQ(r.status, 1) << name;
      EXPECT_NE(r.err.find("输入错误 200"), std::string::npos) << name;
      continue;
    }
    EXPECT_EQ(r.status, 0) << name << "\n" << r.out;
    EXPECT_NE(r.out.find(" checked, 0 failed;"), std::string::npos) << name;
    // The printed table must have a row for the start of the run, so a check that looked at no
    // instant does not pass.
    EXPECT_NE(r.out.find("   0:00:00  "), std::string::npos) << name << r.out;
    EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << name;
  }
  // Only the folder's own files: the scratch report is gone.
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"open.rpt"}));
}

}  // namespace
