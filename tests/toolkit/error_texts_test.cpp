// Error and warning texts returned to the host, the error-message hook,
// progress texts and scratch file names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "network/project.h"
#include "queltah.h"
#include "test_util.h"
#include "files/file_names.h"
#include "toolkit/toolkit.h"

using testutil::gbk;
using testutil::utf8;

namespace {

// Tests what the toolkit hands back to a host outside its numeric results: message texts, report
// lines, progress texts and scratch file names. One table of codes and UTF-8 texts drives the
// first tests; its entries pass through gbk() before they are compared, since TKgeterror is
// expected to answer in GBK here, and the named constants are checked against the same table. The
// later tests mostly call the internal functions on a local Project, so each can set its own
// report stream, callback or scratch directory without opening a network. The scratch tests work
// on real files and remove the ones they reserve.
struct CodeCase {
  int code;
  const char* text;  // UTF-8
};

// Every code with a text, as the host reads it back.
const CodeCase kTexts[] = {
    {1, "警告: 系统水力上不平衡。"},
    {2, "警告: 系统可能在水力上不稳定。"},
    {3, "警告: 系统断开。"},
    {4, "警告: 水泵不能够输送充分的流量或者扬程。"},
    {5, "警告: 阀门不能够输送充分的流量。"},
    {6, "警告: 系统具有负压。"},
    {101, "系统错误 101: 可用内存不充分。"},
    {102, "系统错误 102: 没有可用的管网数据。"},
    {103, "系统错误 103: 水力特性没有被初始化。"},
    {104, "系统错误 104: 没有为水质分析的水力特性。"},
    {105, "系统错误 105: 水质没有被初始化。"},
    {106, "系统错误 106: 没有保存到报告的结果。"},
    {107, "系统错误 107: 从外部文件提供水力特性。"},
    {108, "系统错误 108: 当水力特性激活时，不能利用外部文件。"},
    {109, "系统错误 109: 当求解器被激活时，不能改变时间参数。"},
    {110, "系统错误 110: 不能求解管网水力方程组。"},
    {120, "系统错误 120: 不能求解水质迁移方程组。"},
    {200, "输入错误 200: 输入文件中有一个或者多个错误。"},
    {202, "输入错误 202: function call  包含了非法数值。"},
    {203, "输入错误 203: function call  指向未定义节点。"},
    {204, "输入错误 204: function call  指向未定义管段。"},
    {205, "输入错误 205: function call  指向未定义时间模式。"},
    {207, "输入错误 207: function call  试图控制止回阀。"},
    {223, "输入错误 223: 管网中没有充分的节点。"},
    {224, "输入错误 224: 管网中没有水池或者水库。"},
    {240, "输入错误 240: function call  参考了未定义的水源。"},
    {241, "输入错误 241: function call  参考了未定义的控制。"},
    {250, "输入错误 250: 函数调用包含了非法格式。"},
    {251, "输入错误 251: 函数调用包含了非法参数代码。"},
    {301, "文件错误 301: 相同的文件名。"},
    {302, "文件错误 302: 不能打开输入文件。"},
    {303, "文件错误 303: 不能打开报告文件。"},
    {304, "文件错误 304: 不能打开二进制输出文件。"},
    {305, "文件错误 305: 不能够打开水力文件。"},
    {306, "文件错误 306: 水力文件与管网数据不匹配。"},
    {307, "文件错误 307: 不能够读取水力文件。"},
    {308, "文件错误 308: 不能够将结果保存到文件。"},
    {309, "文件错误 309: 不能够将结果保存到报告文件。"},
};

TEST(ErrorTexts, EveryCodeReturnsItsGbkText) {
  for (const CodeCase& c : kTexts) {
    char buffer[256];
    // Non-zero filling makes a missing terminator visible: the text would run on into the x's and
    // differ from the expected one.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(TKgeterror(c.code, buffer, sizeof buffer), 0) << c.code;
    // The comparison is on GBK bytes; only the failure message is turned back into UTF-8 to be
    // readable.
    EXPECT_EQ(std::string(buffer), gbk(c.text)) << c.code << ": " << utf8(buffer);
  }
}

TEST(ErrorTexts, CodesWithoutTextGiveEmptyStringAnd251) {
  // 201 and 206 are reader formats only; 0, 7 and 100 border the families.
  for (int code : {0, -1, 7, 100, 111, 201, 206, 212, 252, 300, 310, 999}) {
    // Starts non-empty, so the empty string checked below can only come from the call: a code
    // without a text must still overwrite the buffer.
    char buffer[64] = "untouched";
    EXPECT_EQ(TKgeterror(code, buffer, sizeof buffer), 251) << code;
    EXPECT_STREQ(buffer, "") << code;
  }
}

// The named codes of queltah.h: one name per code, warnings among 1..6 and
// errors above 100, and a name for every code the host can read a text for.
#define NAMED(code) {code, #code}
// NAMED keeps each constant's spelling beside its value through #code, so the test can read the
// family from the prefix and print the name when it fails.
const struct {
  int code;
  const char* name;
} kNamedCodes[] = {
    NAMED(TK_WARN_UNBALANCED), NAMED(TK_WARN_UNSTABLE), NAMED(TK_WARN_DISCONNECTED),
    NAMED(TK_WARN_PUMP_DELIVERY), NAMED(TK_WARN_VALVE_DELIVERY), NAMED(TK_WARN_NEGATIVE_PRESSURE),
    NAMED(TK_ERR_MEMORY), NAMED(TK_ERR_NO_NETWORK), NAMED(TK_ERR_HYD_NOT_INIT),
    NAMED(TK_ERR_NO_HYDRAULICS), NAMED(TK_ERR_QUAL_NOT_INIT), NAMED(TK_ERR_NO_RESULTS),
    NAMED(TK_ERR_HYD_FROM_FILE), NAMED(TK_ERR_HYD_ACTIVE), NAMED(TK_ERR_SOLVER_ACTIVE),
    NAMED(TK_ERR_HYD_SOLVE), NAMED(TK_ERR_QUAL_SOLVE), NAMED(TK_ERR_INPUT), NAMED(TK_ERR_SYNTAX),
    NAMED(TK_ERR_ILLEGAL_VALUE), NAMED(TK_ERR_UNDEF_NODE), NAMED(TK_ERR_UNDEF_LINK),
    NAMED(TK_ERR_UNDEF_PATTERN), NAMED(TK_ERR_UNDEF_CURVE), NAMED(TK_ERR_CONTROL_CV),
    NAMED(TK_ERR_DATA_UNDEF_NODE), NAMED(TK_ERR_NODE_VALUE), NAMED(TK_ERR_DATA_UNDEF_LINK),
    NAMED(TK_ERR_LINK_VALUE), NAMED(TK_ERR_UNDEF_TRACE_NODE), NAMED(TK_ERR_OPTION_VALUE),
    NAMED(TK_ERR_LINE_TOO_LONG), NAMED(TK_ERR_DUPLICATE_ID), NAMED(TK_ERR_UNDEF_PUMP),
    NAMED(TK_ERR_PUMP_DATA), NAMED(TK_ERR_TANK_LINK), NAMED(TK_ERR_VALVE_LINK),
    NAMED(TK_ERR_MISPLACED_CLAUSE), NAMED(TK_ERR_SAME_END_NODES), NAMED(TK_ERR_TOO_FEW_NODES),
    NAMED(TK_ERR_NO_TANKS), NAMED(TK_ERR_TANK_LEVELS), NAMED(TK_ERR_NO_PUMP_CURVE),
    NAMED(TK_ERR_PUMP_CURVE), NAMED(TK_ERR_CURVE_X), NAMED(TK_ERR_UNCONNECTED_NODE),
    NAMED(TK_ERR_UNDEF_SOURCE), NAMED(TK_ERR_UNDEF_CONTROL), NAMED(TK_ERR_FORMAT),
    NAMED(TK_ERR_PARAM_CODE), NAMED(TK_ERR_SAME_FILES), NAMED(TK_ERR_OPEN_INPUT),
    NAMED(TK_ERR_OPEN_REPORT), NAMED(TK_ERR_OPEN_OUTPUT), NAMED(TK_ERR_OPEN_HYDFILE),
    NAMED(TK_ERR_HYDFILE_MISMATCH), NAMED(TK_ERR_READ_HYDFILE), NAMED(TK_ERR_SAVE_RESULTS),
    NAMED(TK_ERR_WRITE_REPORT),
};
#undef NAMED

TEST(ErrorTexts, NamedCodesAreDistinctInTheirFamilyAndCoverEveryText) {
  std::set<int> named;
  for (const auto& n : kNamedCodes) {
    // insert() reports false in second when the value is already in the set, which here means two
    // names share one code.
    EXPECT_TRUE(named.insert(n.code).second) << n.name << " repeats code " << n.code;
    const bool warning = std::strncmp(n.name, "TK_WARN_", 8) == 0;
    // Comparing two booleans fails in both directions: for a TK_WARN_ name outside 1..6 and for
    // any other name inside that range.
    EXPECT_EQ(warning, n.code >= 1 && n.code <= 6) << n.name;
    EXPECT_TRUE(warning || n.code > 100) << n.name;
  }
  // Coverage is asked one way only: a text needs a name, while a named code may be missing from
  // kTexts.
  for (const CodeCase& c : kTexts) EXPECT_EQ(named.count(c.code), 1u) << c.code << " has no name";
}

// A short buffer gets a cut, terminated text: at every length, the longest
// run of whole GBK characters that fits, so it never ends in half a character.
TEST(ErrorTexts, ShortBufferGetsCutTerminatedText) {
  // In GBK this text takes 30 bytes: twelve two-byte characters and six ASCII ones.
  const std::string full = gbk("系统错误 101: 可用内存不充分。");
  std::vector<size_t> boundaries;  // byte offsets where a character starts
  // A byte from 0x81 up leads a two-byte character, so the offset moves by 2. Without the cast a
  // signed char would be negative there and never reach 0x81.
  for (size_t n = 0; n < full.size(); n += static_cast<unsigned char>(full[n]) >= 0x81 ? 2 : 1)
    boundaries.push_back(n);
  // The end counts as a boundary too; otherwise the uncut text could never be the expected result.
  boundaries.push_back(full.size());
  // The last round, maxlen 31, is the first with room for all 30 bytes and the terminator. Buffer
  // must stay larger than that, because buffer[maxlen] is inspected below.
  for (int maxlen = 1; maxlen <= static_cast<int>(full.size()) + 1; ++maxlen) {
    char buffer[80];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(TKgeterror(101, buffer, maxlen), 0);
    // Finds the largest boundary that leaves one byte for the terminator. With maxlen 4 three
    // bytes are free, but the boundaries are 0, 2, 4, so 2 bytes are kept; with maxlen 10 all nine
    // free bytes are used, since the space ends at offset 9.
    size_t kept = 0;
    for (size_t b : boundaries)
      if (b <= static_cast<size_t>(maxlen - 1)) kept = b;
    EXPECT_EQ(std::string(buffer), full.substr(0, kept)) << maxlen;
    EXPECT_NO_THROW(utf8(buffer)) << maxlen;
    // The first byte beyond the stated length must still hold the filling.
    EXPECT_EQ(buffer[maxlen], 'x') << "wrote past maxlen " << maxlen;
  }
}

TEST(ErrorTexts, ZeroLengthOrNullBufferIsLeftAlone) {
  char buffer[4] = "abc";
  // A length of 0 has no room even for a terminator, so the buffer keeps its content while the
  // code itself still counts as known.
  EXPECT_EQ(TKgeterror(101, buffer, 0), 0);
  EXPECT_STREQ(buffer, "abc");
  // A null buffer is a malformed call, whatever the code.
  EXPECT_EQ(TKgeterror(101, nullptr, 10), 250);
  // With a real buffer 999 gives 251; here 250 wins, so the null buffer has to be judged before
  // the code.
  EXPECT_EQ(TKgeterror(999, nullptr, 10), 250);
}

TEST(ErrorTexts, ErrorTextHasNoWarningsAndWarningTextOnlyWarnings) {
  queltah::Project& pr = queltah::theProject();
  // TKgeterror does return texts for 1 to 6, so a caller that uses errorText directly must fetch
  // warnings from warningText instead.
  for (int code = 1; code <= 6; ++code) EXPECT_STREQ(queltah::errorText(pr, code), "") << code;
  // 0 and 7 are the neighbours of the warning range, 101 a code from the error family.
  for (int code : {0, 7, 101}) EXPECT_STREQ(queltah::warningText(code), "") << code;
  EXPECT_EQ(std::string(queltah::warningText(3)), gbk("警告: 系统断开。"));
}

// ---------------------------------------------------------------- hooks

class ReportHook : public ::testing::Test {
 protected:
  // A fatal failure in here keeps the test body from running, so no test writes to a stream that
  // failed to open.
  void SetUp() override {
    path_ = testutil::tempPath("hook.rpt");
    pr_.reportFile = std::fopen(path_.c_str(), "w");
    ASSERT_NE(pr_.reportFile, nullptr);
  }
  // Closing flushes the buffered output before the file is read back. Call it once, as the last
  // step: it leaves the stream null, and a second call would hand that null to fclose.
  std::string closeAndRead() {
    std::fclose(pr_.reportFile);
    pr_.reportFile = nullptr;
    return testutil::readFile(path_);
  }
  queltah::Project pr_;
  std::string path_;
};

TEST_F(ReportHook, ErrorMessageIsOneReportLine) {
  queltah::writeErrorMessage(pr_, 302);
  queltah::writeErrorMessage(pr_, 4);  // warnings have no text: an empty line
  // Each message brings its own line break and two blanks in front and none behind, so the empty
  // second message still leaves "\n  ".
  EXPECT_EQ(closeAndRead(), "\n  " + gbk("文件错误 302: 不能打开输入文件。") + "\n  ");
}

TEST_F(ReportHook, FailedReportWriteAndSilencedMessagesWriteNothing) {
  // 309 says that the report file could not be written, so it is not sent to that same file, even
  // with messages switched on.
  queltah::writeErrorMessage(pr_, 309);
  // From here the flag alone is tested: 302 is the code that did produce a line in the test above.
  pr_.messagesToReport = 0;
  queltah::writeErrorMessage(pr_, 302);
  EXPECT_EQ(closeAndRead(), "");
}

TEST(ErrorHook, NoReportStreamIsHarmless) {
  queltah::Project pr;
  queltah::writeErrorMessage(pr, 101);
  // With no stream the call must also leave the line count alone, or later paging would start from
  // a line that was never written.
  EXPECT_EQ(pr.report.lineNumber, 0);
}

// The callback is a plain function pointer and can carry no state, so it records into these
// globals.
std::string lastProgress;
int progressCalls = 0;
void recordProgress(char* text) {
  // Copies the text, so the checks made after the call do not depend on the buffer the callback
  // was given.
  lastProgress = text;
  ++progressCalls;
}

TEST(Progress, TextIsCutAt79BytesAndTerminated) {
  queltah::Project pr;
  queltah::reportProgress(pr, "no callback: nothing happens");
  EXPECT_EQ(progressCalls, 0);

  pr.progressCallback = recordProgress;
  const std::string longText(200, 'p');
  queltah::reportProgress(pr, longText.c_str());
  EXPECT_EQ(lastProgress, std::string(79, 'p'));
  queltah::reportProgress(pr, "short");
  EXPECT_EQ(lastProgress, "short");
  // Two, not three: the first report came before a callback was set.
  EXPECT_EQ(progressCalls, 2);
}

// ---------------------------------------------------------------- scratch

// Scratch files go to the folder TMPDIR names, else /tmp, named after the
// process that made them.
TEST(ScratchPath, CreatesDistinctNewFilesInTheTemporaryFolder) {
  const std::string dir = testutil::tempPath("scratch");
  mkdir(dir.c_str(), 0700);
  const char* saved = std::getenv("TMPDIR");
  // Copied at once, because setenv and unsetenv below may invalidate what getenv returned;
  // afterwards the pointer only tells whether the variable was set.
  const std::string before = saved != nullptr ? saved : "";
  const std::string own = "qt-" + std::to_string(getpid()) + "-";
  for (const std::string& tmpdir : {dir, std::string()}) {
    if (tmpdir.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", tmpdir.c_str(), 1);
    // An empty tmpdir stands for the unset variable, for which /tmp is expected.
    const std::string folder = (tmpdir.empty() ? "/tmp" : tmpdir) + "/";
    queltah::Project pr;
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
      char buffer[queltah::kFileNameSize];
      queltah::makeScratchPath(pr, buffer);
      const std::string name = buffer;
      // rfind with position 0 can only match at the start, so this is a prefix test.
      ASSERT_EQ(name.rfind(folder + own, 0), 0u) << name;
      EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
      EXPECT_TRUE(testutil::fileExists(name)) << "the name is reserved by creating the file";
      EXPECT_TRUE(names.insert(name).second) << "repeated scratch name " << name;
    }
    for (const std::string& name : names) std::remove(name.c_str());
  }
  // Nothing to do if the variable was unset before: the last round has already removed it.
  if (saved != nullptr) setenv("TMPDIR", before.c_str(), 1);
}

// The scratch files of a process that has ended go when another process
// first makes one in that folder; those of live processes, and files of
// other names, stay. A folder that takes no file keeps the name tried, for
// the messages.
TEST(ScratchPath, StaleFilesOfEndedProcessesAreRemoved) {
  const std::string dir = testutil::tempPath("stale");
  mkdir(dir.c_str(), 0700);
  const pid_t child = fork();
  // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
  // parent.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Reaping matters: until it is waited for, an ended child keeps its process ID and could still
  // pass for a live process.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string ended = dir + "/qt-" + std::to_string(child) + "-5f00aa1.tmp";
  // The parent of the test is a live process other than the test itself, so its file must survive
  // on that ground alone.
  const std::string live = dir + "/qt-" + std::to_string(getppid()) + "-5f00aa1.tmp";
  // Carries the ended process's ID but not the .tmp ending, so a match on the prefix alone would
  // wrongly delete it.
  const std::string other = dir + "/qt-" + std::to_string(child) + "-notes.txt";
  for (const std::string& name : {ended, live, other}) std::fclose(std::fopen(name.c_str(), "w"));
  queltah::Project pr;
  std::snprintf(pr.scratchDirectory, sizeof pr.scratchDirectory, "%s", dir.c_str());
  char buffer[queltah::kFileNameSize];
  // The stale files go as a side effect of asking for a name.
  queltah::makeScratchPath(pr, buffer);
  EXPECT_FALSE(testutil::fileExists(ended));
  EXPECT_TRUE(testutil::fileExists(live));
  EXPECT_TRUE(testutil::fileExists(other));
  std::remove(buffer);

  const std::string missing = testutil::tempPath("missing");
  std::snprintf(pr.scratchDirectory, sizeof pr.scratchDirectory, "%s", missing.c_str());
  queltah::makeScratchPath(pr, buffer);
  EXPECT_EQ(std::string(buffer).rfind(missing + "/qt-", 0), 0u) << buffer;
  EXPECT_FALSE(testutil::fileExists(buffer));
}

TEST(ScratchPath, ScratchDirectoryGetsOneSeparator) {
  const std::string dir = std::string(QUELTAH_TEST_TMP);
  for (const std::string& given : {dir, dir + "/"}) {
    queltah::Project pr;
    std::snprintf(pr.scratchDirectory, sizeof pr.scratchDirectory, "%s", given.c_str());
    char buffer[queltah::kFileNameSize];
    queltah::makeScratchPath(pr, buffer);
    const std::string name = buffer;
    ASSERT_EQ(name.rfind(dir + "/", 0), 0u) << name;
    // The character after the separator must start the file name, also when the directory was
    // given with its own slash.
    EXPECT_NE(name[dir.size() + 1], '/') << name;
    EXPECT_TRUE(testutil::fileExists(name));
    std::remove(name.c_str());
  }
}

// The file comes back open for writing and reading at its name, as the one
// handle the project keeps (it is never opened again by name).
TEST(ScratchPath, AnOpenedScratchFileIsWrittenAndReadAtItsName) {
  queltah::Project pr;
  std::snprintf(pr.scratchDirectory, sizeof pr.scratchDirectory, "%s", QUELTAH_TEST_TMP);
  char buffer[queltah::kFileNameSize];
  std::FILE* f = queltah::openScratchFile(pr, buffer);
  ASSERT_NE(f, nullptr) << buffer;
  char other[queltah::kFileNameSize];
  std::FILE* second = queltah::openScratchFile(pr, other);
  ASSERT_NE(second, nullptr);
  EXPECT_STRNE(buffer, other);
  std::fclose(second);
  std::remove(other);
  ASSERT_GE(std::fputs("period", f), 0);
  // Moves the text from the stdio buffer to the file, since readFile looks at it by name and not
  // through this handle.
  ASSERT_EQ(std::fflush(f), 0);
  EXPECT_EQ(testutil::readFile(buffer), "period");
  // A stream open for both needs a repositioning or flush between writing and reading; this also
  // returns to the first of the six bytes.
  std::rewind(f);
  char back[8] = {};
  EXPECT_EQ(std::fread(back, 1, 6, f), 6u);
  EXPECT_STREQ(back, "period");
  std::fclose(f);
  std::remove(buffer);

  std::snprintf(pr.scratchDirectory, sizeof pr.scratchDirectory, "%s", testutil::tempPath("absent").c_str());
  EXPECT_EQ(queltah::openScratchFile(pr, buffer), nullptr);
  EXPECT_NE(buffer[0], '\0');  // the name tried, for the message
}

TEST(ScratchPath, DirectoryTooLongForAPathGivesNoName) {
  queltah::Project pr;
  // The directory alone uses up the longest permitted name, leaving no room for a separator and
  // file name; the answer is an empty string, not a cut path.
  std::memset(pr.scratchDirectory, 'd', queltah::kMaxFileNameLength);
  pr.scratchDirectory[queltah::kMaxFileNameLength] = '\0';
  char buffer[queltah::kFileNameSize];
  queltah::makeScratchPath(pr, buffer);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
