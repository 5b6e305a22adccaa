// The input errors a host gets after TKopen: each error of the report with
// its code, section, line number and line text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"

using testutil::gbk;

namespace {

// Opens input texts that contain known mistakes and compares the errors the library lists with
// those each case expects. The expected values are literals, while inputErrors() copies the
// library's list into strings of its own, so the two can be matched index by index. The list
// belongs to the latest TKopen() and can still be read after TKclose(), so it has to be fetched
// before the next open.
struct Expected {
  int code;
  int line;
  const char* section;
  const char* text;
  const char* message;  // UTF-8; compared as GBK
};

struct Got {
  int code = 0, line = -1;
  std::string section, text, message;
};

// Error indexes run from 1 to the count. The count starts at -1, so if the first call fails
// without setting it, the loop fetches nothing.
std::vector<Got> inputErrors() {
  std::vector<Got> errors;
  int count = -1;
  EXPECT_EQ(QTgetinputerrorcount(&count), 0);
  for (int i = 1; i <= count; ++i) {
    Got g;
    char section[QT_INPUTERROR_SIZE], text[QT_INPUTERROR_SIZE], message[QT_INPUTERROR_SIZE];
    EXPECT_EQ(QTgetinputerror(i, &g.code, &g.line, section, text, message), 0);
    g.section = section;
    g.text = text;
    g.message = message;
    errors.push_back(g);
  }
  return errors;
}

// Brings the junction line it is added to up to 310 characters: 10 for "J1 100 1 ;" and 300 of
// filler. The line counts as too long although the filler is only a comment.
const std::string kLong(300, 'x');

}  // namespace

TEST(InputErrors, EachErrorOfTheReportWithItsLine) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<Expected> errors;
  } cases[] = {
      {"sections, rules and a late option check; CRLF lines",
       "[JUNCTIONS]\r\nJ1 100 1\r\nJ2 abc 1\r\nJ3 10\r\n[RESERVOIRS]\r\nR1 150\r\n[PIPES]\r\n"
       "P1 R1 J1 100 12 100\r\nP2 J1 J9 100 12 100\r\n; note\r\n[CONTROLS]\r\nLINK P1 OPEN AT TIME xx\r\n"
       "[RULES]\r\nRULE A\r\nIF NODE J9 PRESSURE > 10\r\nTHEN LINK P1 STATUS IS OPEN\r\n"
       "[OPTIONS]\r\nUNITS GPM\r\nMINIMUM PRESSURE 30\r\nREQUIRED PRESSURE 20\r\n[END]\r\n",
       {{202, 3, "JUNCTIONS", "J2 abc 1", "输入错误 202: Junction J2 包含了非法数值。"},
        {203, 9, "PIPES", "P2 J1 J9 100 12 100", "输入错误 203: Pipe P2 指向未定义节点。"},
        {201, 12, "CONTROLS", "LINK P1 OPEN AT TIME xx", "输入错误 201: 在[Control]节的以下输入行中存在语法错误:"},
        {203, 15, "RULES", "IF NODE J9 PRESSURE > 10", "输入错误 203: 以下行中的未定义节点 Rule A:"},
        // The pressures are checked after reading, on the last line that set one.
        {213, 20, "OPTIONS", "REQUIRED PRESSURE 20", "输入错误 213: 非法选项数值存在于 [Options] 节中:"}}},
      {"a check after reading names the item, not a line",
       "[JUNCTIONS]\nJ1 100 1\nJ2 10\nJ3 10\n[RESERVOIRS]\nR1 150\n[PIPES]\nP1 R1 J1 100 12 100\n"
       "P2 J1 J2 100 12 100\n[END]\n",
       {{233, 0, "JUNCTIONS", "", "输入错误 233: 节点 J3 没有被连接。"}}},
      {"a line too long, and a data line before any header",
       "J0 1 1\n[JUNCTIONS]\nJ1 100 1 ;" + kLong + "\n[RESERVOIRS]\nR1 150\n[PIPES]\nP1 R1 J1 100 12 100\n",
       {{201, 1, "", "J0 1 1", "输入错误 201: 在[]节的以下输入行中存在语法错误:"},
        {214, 3, "JUNCTIONS", "", "输入错误 214:  [Junction] 节的下列行包含了太多的字符:"}}},
  };
  for (const Case& c : cases) {
    const std::string input = testutil::writeTemp("input_errors.inp", c.input);
    const std::string report = testutil::tempPath("input_errors.rpt");
    EXPECT_EQ(TKopen(input.c_str(), report.c_str(), ""), 200) << c.name;
    TKclose();  // the errors outlive the close
    const std::string reportText = testutil::readFile(report);
    const std::vector<Got> got = inputErrors();
    // Must stop the test on a mismatch, since the loop below uses the same index for both lists
    // and would run past the shorter one.
    ASSERT_EQ(got.size(), c.errors.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      const Expected& e = c.errors[i];
      EXPECT_EQ(got[i].code, e.code) << c.name << " #" << i;
      EXPECT_EQ(got[i].line, e.line) << c.name << " #" << i;
      EXPECT_EQ(got[i].section, e.section) << c.name << " #" << i;
      if (e.code == 214) {
        EXPECT_EQ(got[i].text.rfind("J1 100 1 ;xxx", 0), 0u) << c.name;  // its first 254 characters
      } else {
        EXPECT_EQ(got[i].text, e.text) << c.name << " #" << i;
      }
      EXPECT_EQ(got[i].message, gbk(e.message)) << c.name << " #" << i << ": " << testutil::utf8(got[i].message);
      EXPECT_NE(reportText.find(got[i].message), std::string::npos) << c.name << ": the report's own line";
    }
  }
  // The next open starts a new list.
  const std::string good = testutil::writeTemp(
      "input_errors_good.inp", "[JUNCTIONS]\nJ1 100 1\n[RESERVOIRS]\nR1 150\n[PIPES]\nP1 R1 J1 100 12 100\n");
  ASSERT_EQ(TKopen(good.c_str(), testutil::tempPath("input_errors_good.rpt").c_str(), ""), 0);
  EXPECT_TRUE(inputErrors().empty());
  TKclose();
}

TEST(InputErrors, RefusesAnIndexOutOfRangeAndANullCount) {
  EXPECT_EQ(QTgetinputerrorcount(nullptr), TK_ERR_FORMAT);
  int count = -1, code = -1;
  ASSERT_EQ(QTgetinputerrorcount(&count), 0);
  EXPECT_EQ(QTgetinputerror(0, &code, nullptr, nullptr, nullptr, nullptr), TK_ERR_PARAM_CODE);
  // With the range being 1 to count, 0 and count + 1 are the nearest values outside it. Taking the
  // count from the library keeps this true whatever list an earlier test left behind.
  EXPECT_EQ(QTgetinputerror(count + 1, &code, nullptr, nullptr, nullptr, nullptr), TK_ERR_PARAM_CODE);
  // A refused call leaves the caller's variable as it was.
  EXPECT_EQ(code, -1);
}
