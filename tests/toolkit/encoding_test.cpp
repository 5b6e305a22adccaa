// A host that speaks UTF-8 (QTsetencoding): the conversion table against
// the C library's converter, the report of every network against its GBK
// report, UTF-8 IDs read, looked up, returned and saved, and the refusals
// of characters GBK cannot hold.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "network/encoding.h"
#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"

namespace {

// Selects an encoding for the tests of one case and back to GBK after.
struct Encoding {
  explicit Encoding(int e) { EXPECT_EQ(QTsetencoding(e), 0); }
  ~Encoding() { QTsetencoding(QT_ENCODING_GBK); }
};

// One GBK character as the C library converts it to UTF-8; empty for none.
std::string iconvUtf8(const char* gbk) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  char in[3];
  std::memcpy(in, gbk, 3);
  char out[8] = {};
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = 2, outLeft = sizeof out - 1;
  const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  return r == static_cast<size_t>(-1) || inLeft != 0 ? std::string() : std::string(out);
}

TEST(Encoding, EveryGbkCharacterConvertsAsTheCLibraryConvertsIt) {
  int checked = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const char gbk[3] = {static_cast<char>(lead), static_cast<char>(trail), 0};
      const std::string expected = iconvUtf8(gbk);
      if (expected.empty()) {  // no character there
        EXPECT_EQ(queltah::gbkToUtf8(gbk).substr(0, 1), "?") << std::hex << lead << " " << trail;
        continue;
      }
      ASSERT_EQ(queltah::gbkToUtf8(gbk), expected) << std::hex << lead << " " << trail;
      std::string back;
      ASSERT_TRUE(queltah::utf8ToGbk(expected.c_str(), back)) << std::hex << lead << trail;
      // A character GBK holds twice comes back as its first code.
      EXPECT_EQ(iconvUtf8(back.c_str()), expected);
      ++checked;
    }
  EXPECT_GT(checked, 21000);
}

TEST(Encoding, TextsGbkCannotHoldAreRefused) {
  struct Case {
    const char* text;
    bool ok;
    const char* gbk;
  };
  const Case cases[] = {
      {"plain", true, "plain"},
      {"\xF0\x9F\x98\x80", false, "?"},  // an emoji: outside GBK
      {"a\xC3\x28", false, "a?("},      // a broken sequence
      {"\xE4\xB8", false, "??"},        // cut short
      {"\xC0\x80", false, "??"},        // an overlong zero
      {"\xED\xA0\x80", false, "???"},   // a surrogate
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(queltah::utf8ToGbk(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.gbk) << c.text;
  }
  // GBK that starts no character becomes '?'; a lead byte cut off goes.
  EXPECT_EQ(queltah::gbkToUtf8("a\x80" "b"), "a?b");
  EXPECT_EQ(queltah::gbkToUtf8("ab\xD6"), "ab");
  EXPECT_EQ(QTsetencoding(2), TK_ERR_PARAM_CODE);
  EXPECT_EQ(QTsetencoding(-1), TK_ERR_PARAM_CODE);
}

// The report lines of a run, without the lines that hold the clock time.
std::vector<std::string> reportOf(const std::string& input, const std::string& name, int encoding) {
  Encoding chosen(encoding);
  const std::string report = testutil::tempPath(name + ".rpt");
  TKquelta(input.c_str(), report.c_str(), "", nullptr);
  std::vector<std::string> lines;
  for (std::string line : testutil::readLines(report)) {
    if (encoding == QT_ENCODING_GBK) line = testutil::utf8(line);
    if (line.find(" 2") != std::string::npos &&
        (line.find("分析") != std::string::npos || line.find("第1页") != std::string::npos))
      continue;  // the date and time of the run
    lines.push_back(line);
  }
  return lines;
}

class NetworkReport : public ::testing::TestWithParam<const char*> {};

TEST_P(NetworkReport, InUtf8IsTheGbkReportConverted) {
  // Full reports: every table, the status log and the energy use.
  std::string text = testutil::readFile(testutil::dataPath(GetParam()));
  text.insert(text.rfind("[END]"), "\n[REPORT]\nSTATUS FULL\nSUMMARY YES\nENERGY YES\nNODES ALL\n"
                                   "LINKS ALL\nPAGESIZE 50\n");
  const std::string input = testutil::writeTemp(std::string("enc_") + GetParam(), text);
  const std::vector<std::string> gbk = reportOf(input, std::string("gbk_") + GetParam(), 0);
  const std::vector<std::string> utf8 = reportOf(input, std::string("utf8_") + GetParam(), 1);
  ASSERT_GT(gbk.size(), 50u);
  EXPECT_EQ(utf8, gbk);
}

INSTANTIATE_TEST_SUITE_P(Networks, NetworkReport,
                         ::testing::Values("anytown.inp", "two-loop.inp", "ky3.inp"));

TEST(Encoding, ErrorLinesOfAnInputInUtf8AreTheGbkOnesConverted) {
  const std::string input = testutil::writeTemp(
      "enc_errors.inp",
      "[JUNCTIONS]\nJ1 10 5\n[RESERVOIRS]\nR1 100\n[PIPES]\nP1 J1 NOWHERE 100 8 100\n"
      "P2 J1 R1 -5 8 100\n[END]\n");
  const std::vector<std::string> utf8 = reportOf(input, "enc_errors_utf8", 1);
  EXPECT_EQ(utf8, reportOf(input, "enc_errors_gbk", 0));
  int errorLines = 0;
  for (const std::string& line : utf8) errorLines += line.rfind("输入错误 2", 0) == 0;
  EXPECT_GE(errorLines, 2);  // the undefined node and the negative length
}

const char* const kUtf8Network =
    "[TITLE]\n水厂 Réseau\n"
    "[JUNCTIONS]\n节点1 100 10\n节点二号 95 5\n"
    "[RESERVOIRS]\n水库 200\n"
    "[PIPES]\n管道1 水库 节点1 1000 12 100\n管道2 节点1 节点二号 500 10 110\n"
    "[PATTERNS]\n日模式 1 2\n"
    "[END]\n";

int nodeIndex(const char* id) {
  int i = 0;
  TKgetnodeindex(id, &i);
  return i;
}

TEST(Encoding, Utf8IdsAreReadLookedUpReturnedAndSaved) {
  Encoding utf8(QT_ENCODING_UTF8);
  const std::string input = testutil::writeTemp("enc_ids.inp", kUtf8Network);
  const std::string report = testutil::tempPath("enc_ids.rpt");
  ASSERT_EQ(TKopen(input.c_str(), report.c_str(), ""), 0);
  ASSERT_EQ(nodeIndex("节点二号"), 2);
  char id[QT_MAXIDTEXT + 1];
  ASSERT_EQ(TKgetnodeid(2, id), 0);
  EXPECT_STREQ(id, "节点二号");
  ASSERT_EQ(TKgetlinkid(1, id), 0);
  EXPECT_STREQ(id, "管道1");
  int pattern = 0;
  EXPECT_EQ(TKgetpatternindex("日模式", &pattern), 0);
  EXPECT_EQ(pattern, 1);
  EXPECT_EQ(TKaddpattern("夜间"), 0);
  ASSERT_EQ(TKgetpatternid(2, id), 0);
  EXPECT_STREQ(id, "夜间");
  // What GBK cannot hold can name nothing: looked up it is unknown, given
  // as a new text it is refused.
  int i = -1;
  EXPECT_EQ(TKgetnodeindex("节点\xF0\x9F\x98\x80", &i), TK_ERR_UNDEF_NODE);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(TKgetpatternindex("\xF0\x9F\x98\x80", &i), TK_ERR_UNDEF_PATTERN);
  EXPECT_EQ(TKaddpattern("\xF0\x9F\x98\x80"), TK_ERR_FORMAT);
  EXPECT_EQ(TKwriteline("\xF0\x9F\x98\x80"), TK_ERR_FORMAT);
  EXPECT_EQ(TKwriteline("备注: 方案一"), 0);
  const std::string saved = testutil::tempPath("enc_ids_saved.inp");
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();

  const std::string text = testutil::readFile(saved);
  EXPECT_NE(text.find("水厂 Réseau"), std::string::npos);
  EXPECT_NE(text.find("节点二号"), std::string::npos);
  EXPECT_NE(testutil::readFile(report).find("备注: 方案一"), std::string::npos);
  ASSERT_EQ(TKopen(saved.c_str(), report.c_str(), ""), 0);
  EXPECT_EQ(nodeIndex("节点二号"), 2);
  EXPECT_EQ(TKgetpatternindex("夜间", &pattern), 0);
  TKclose();
}

// The ID lists give, slot by slot, what the single queries give, zero
// filled after each ID: the UTF-8 IDs of a UTF-8 host (longer than their
// GBK bytes) and the GBK ones of a real network.
TEST(Encoding, IdListsAreTheSingleQueriesInEitherEncoding) {
  const std::string utf8Input = testutil::writeTemp("enc_idlist.inp", kUtf8Network);
  const struct {
    int encoding;
    std::string input;
  } cases[] = {{QT_ENCODING_UTF8, utf8Input}, {QT_ENCODING_GBK, testutil::dataPath("ky10.inp")}};
  constexpr size_t slot = QT_MAXIDTEXT + 1;
  for (const auto& c : cases) {
    Encoding chosen(c.encoding);
    ASSERT_EQ(TKopen(c.input.c_str(), testutil::tempPath("enc_idlist.rpt").c_str(), ""), 0);
    for (const bool nodes : {true, false}) {
      int count = 0;
      TKgetcount(nodes ? TK_NODECOUNT : TK_LINKCOUNT, &count);
      std::vector<char> all(slot * static_cast<size_t>(count), 'x');
      ASSERT_EQ(nodes ? QTgetnodeids(all.data()) : QTgetlinkids(all.data()), 0);
      for (int i = 1; i <= count; ++i) {
        char one[slot];
        ASSERT_EQ(nodes ? TKgetnodeid(i, one) : TKgetlinkid(i, one), 0);
        const char* got = all.data() + slot * static_cast<size_t>(i - 1);
        EXPECT_STREQ(got, one) << c.input << (nodes ? " node " : " link ") << i;
        for (size_t b = std::strlen(one); b < slot; ++b) ASSERT_EQ(got[b], '\0') << i;
      }
    }
    EXPECT_EQ(QTgetnodeids(nullptr), TK_ERR_FORMAT);
    EXPECT_EQ(QTgetlinkids(nullptr), TK_ERR_FORMAT);
    TKclose();
  }
  char none[slot];
  EXPECT_EQ(QTgetnodeids(none), TK_ERR_NO_NETWORK);
  EXPECT_EQ(QTgetlinkids(none), TK_ERR_NO_NETWORK);
}

// A UTF-8 file may begin with a byte order mark: both passes and the copy of
// the sections a save keeps verbatim start past it.
TEST(Encoding, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  Encoding utf8(QT_ENCODING_UTF8);
  const std::string input =
      testutil::writeTemp("enc_bom.inp", std::string("\xEF\xBB\xBF[VERTICES]\n管道2 5 5\n") + kUtf8Network);
  const std::string report = testutil::tempPath("enc_bom.rpt");
  ASSERT_EQ(TKopen(input.c_str(), report.c_str(), ""), 0);
  EXPECT_EQ(nodeIndex("节点1"), 1);
  const std::string saved = testutil::tempPath("enc_bom_saved.inp");
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();
  EXPECT_NE(testutil::readFile(saved).find("管道2 5 5"), std::string::npos);
  ASSERT_EQ(TKopen(saved.c_str(), report.c_str(), ""), 0);
  EXPECT_EQ(nodeIndex("节点二号"), 2);
  TKclose();
}

TEST(Encoding, Utf8IdsAreAddedRenamedAndSavedByTheEditingFunctions) {
  Encoding utf8(QT_ENCODING_UTF8);
  const std::string input = testutil::writeTemp("enc_edit.inp", kUtf8Network);
  const std::string report = testutil::tempPath("enc_edit.rpt");
  ASSERT_EQ(TKopen(input.c_str(), report.c_str(), ""), 0);
  int node = 0, link = 0, curve = 0;
  ASSERT_EQ(QTaddnode("新节点", TK_JUNCTION, &node), 0);
  ASSERT_EQ(QTaddlink("新管道", TK_PIPE, "节点二号", "新节点", &link), 0);
  ASSERT_EQ(QTsetnodeid(1, "首节点"), 0);
  ASSERT_EQ(QTsetlinkid(1, "进水管"), 0);
  ASSERT_EQ(QTaddcurve("泵曲线"), 0);
  ASSERT_EQ(QTgetcurveindex("泵曲线", &curve), 0);
  char id[QT_MAXIDTEXT + 1];
  ASSERT_EQ(QTgetcurveid(curve, id), 0);
  EXPECT_STREQ(id, "泵曲线");
  const char* rule = "RULE 规则一\nIF LINK 进水管 STATUS IS OPEN\nTHEN LINK 新管道 STATUS IS CLOSED\n";
  ASSERT_EQ(QTaddrule(rule), 0);
  char text[256];
  int length = 0;
  ASSERT_EQ(QTgetrule(1, text, sizeof text, &length), 0);
  EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
  EXPECT_NE(std::string(text).find("规则一"), std::string::npos) << text;
  EXPECT_NE(std::string(text).find("新管道"), std::string::npos) << text;
  // What GBK cannot hold is refused as the pattern functions refuse it.
  const char* emoji = "\xF0\x9F\x98\x80";
  struct Refusal {
    int code, expected;
  };
  const Refusal refusals[] = {
      {QTaddnode(emoji, TK_JUNCTION, &node), TK_ERR_FORMAT},
      {QTaddlink(emoji, TK_PIPE, "节点1", "新节点", &link), TK_ERR_FORMAT},
      {QTaddlink("管道9", TK_PIPE, emoji, "新节点", &link), TK_ERR_UNDEF_NODE},
      {QTsetnodeid(2, emoji), TK_ERR_FORMAT},
      {QTsetlinkid(2, emoji), TK_ERR_FORMAT},
      {QTaddcurve(emoji), TK_ERR_FORMAT},
      {QTgetcurveindex(emoji, &curve), TK_ERR_UNDEF_CURVE},
      {QTaddrule((std::string("RULE ") + emoji + "\nIF LINK 进水管 STATUS IS OPEN\nTHEN LINK 新管道 STATUS IS CLOSED\n").c_str()), TK_ERR_FORMAT},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(r.code, r.expected) << (&r - refusals);
  const std::string saved = testutil::tempPath("enc_edit_saved.inp");
  ASSERT_EQ(TKsaveinpfile(saved.c_str()), 0);
  TKclose();

  ASSERT_EQ(TKopen(saved.c_str(), report.c_str(), ""), 0);
  EXPECT_EQ(nodeIndex("首节点"), 1);
  EXPECT_GT(nodeIndex("新节点"), 0);
  EXPECT_EQ(TKgetlinkindex("新管道", &link), 0);
  ASSERT_EQ(TKgetlinkid(1, id), 0);
  EXPECT_STREQ(id, "进水管");
  EXPECT_EQ(QTgetcurveindex("泵曲线", &curve), 0);
  ASSERT_EQ(QTgetrule(1, text, sizeof text, &length), 0);
  EXPECT_NE(std::string(text).find("规则一"), std::string::npos) << text;
  TKclose();
}

TEST(Encoding, ALineGbkCannotHoldIsASyntaxError) {
  Encoding utf8(QT_ENCODING_UTF8);
  const std::string input = testutil::writeTemp(
      "enc_bad.inp", std::string(kUtf8Network).insert(std::strlen("[TITLE]\n水厂 Réseau\n[JUNCTIONS]\n"),
                                                        "节点\xF0\x9F\x98\x80 90 1\n"));
  const std::string report = testutil::tempPath("enc_bad.rpt");
  EXPECT_EQ(TKopen(input.c_str(), report.c_str(), ""), TK_ERR_INPUT);
  TKclose();
  EXPECT_NE(testutil::readFile(report).find("输入错误 201"), std::string::npos);
}

// Input errors as QTgetinputerror gives them to a UTF-8 host: texts in UTF-8,
// and a line cut at the reader's limit comes back whole characters only.
TEST(Encoding, InputErrorsOfAUtf8InputComeBackInUtf8) {
  Encoding utf8(QT_ENCODING_UTF8);
  std::string longLine = "节点三 90 1 ;";
  while (longLine.size() < 300) longLine += "长";
  std::string text = kUtf8Network;
  text.insert(text.find("[RESERVOIRS]"), longLine + "\n");
  text.insert(text.find("[PATTERNS]"), "管道3 节点1 无处 100 8 100\n");
  const std::string input = testutil::writeTemp("enc_input_errors.inp", text);
  const std::string report = testutil::tempPath("enc_input_errors.rpt");
  ASSERT_EQ(TKopen(input.c_str(), report.c_str(), ""), TK_ERR_INPUT);
  TKclose();
  int count = 0;
  ASSERT_EQ(QTgetinputerrorcount(&count), 0);
  ASSERT_EQ(count, 2);
  struct Expected {
    int code;
    const char* section;
    std::string line, message;
  };
  // The reader keeps 254 bytes of the long line; the character its last
  // byte begins is malformed there and reads as '?'.
  size_t whole = 254;
  while ((static_cast<unsigned char>(longLine[whole]) & 0xC0) == 0x80) --whole;
  ASSERT_EQ(whole, 253u);
  const std::string kept = longLine.substr(0, whole) + "?";
  const Expected expected[] = {
      {TK_ERR_LINE_TOO_LONG, "JUNCTIONS", kept, "输入错误 214:  [Junction] 节的下列行包含了太多的字符:"},
      {TK_ERR_UNDEF_NODE, "PIPES", "管道3 节点1 无处 100 8 100", "输入错误 203: Pipe 管道3 指向未定义节点。"},
  };
  for (int i = 1; i <= count; ++i) {
    int code = 0, line = 0;
    char section[QT_INPUTERROR_SIZE], lineText[QT_INPUTERROR_SIZE], message[QT_INPUTERROR_SIZE];
    ASSERT_EQ(QTgetinputerror(i, &code, &line, section, lineText, message), 0);
    const Expected& e = expected[i - 1];
    EXPECT_EQ(code, e.code);
    EXPECT_STREQ(section, e.section);
    EXPECT_EQ(std::string(lineText), e.line);
    EXPECT_EQ(std::string(message), e.message);
  }
  EXPECT_NE(testutil::readFile(report).find(expected[1].message), std::string::npos);
}

// A library text copied into a host buffer is cut on a character boundary
// in either encoding.
TEST(Encoding, HostTextsAreCutOnACharacterBoundary) {
  std::string chinese;
  for (int k = 0; k < 200; ++k) chinese += "长";
  const std::string gbkText = testutil::gbk(chinese);
  struct Case {
    int encoding;
    std::string text;  // GBK, as the library holds it
    size_t size;
    std::string expected;  // in the host's encoding
  };
  const Case cases[] = {
      {QT_ENCODING_UTF8, "a" + gbkText, 256, "a" + chinese.substr(0, 3 * 84)},
      {QT_ENCODING_UTF8, gbkText, 256, chinese.substr(0, 3 * 85)},  // exactly full
      {QT_ENCODING_UTF8, "ab" + gbkText, 5, "ab"},
      {QT_ENCODING_UTF8, gbkText, 1, ""},
      {QT_ENCODING_UTF8, "short", 256, "short"},
      {QT_ENCODING_GBK, "a" + gbkText, 256, "a" + gbkText.substr(0, 2 * 127)},
      {QT_ENCODING_GBK, "ab" + gbkText, 256, "ab" + gbkText.substr(0, 2 * 126)},
  };
  for (const Case& c : cases) {
    Encoding chosen(c.encoding);
    std::vector<char> buffer(c.size + 1, 'x');
    queltah::copyTextToHost(queltah::theProject(), c.text.c_str(), buffer.data(), c.size);
    EXPECT_EQ(std::string(buffer.data()), c.expected) << c.encoding << " " << c.size;
    EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer";
  }
}

}  // namespace
