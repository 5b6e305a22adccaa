// The two passes over an input file: counting, section dispatch, the report
// lines of rejected lines, the error limit and hostile input.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "reading.h"

using namespace reading;
using testutil::gbk;

// Sections are deliberately out of order and mixed in case. Counting looks only at the section in
// force and the first token: T1 and R1 both count as storage nodes, which gives two, and three
// junctions plus two storage nodes make the five nodes.
TEST(FirstPass, CountsItemsAndRegistersPatternsAndCurves) {
  Reading r(
      "; a comment line\n"
      "[TANKS]\n"
      "T1 10 5 0 20 30\n"
      "[junctions] ; lower case, with a comment\n"
      "J1 100 10 PB\n"
      "   \n"
      ";J9 not counted\n"
      "J2 90\n"
      "[SOMETHING]\n"  // unknown: the second pass rejects it, so reading fails
      "J3 80\n"
      "[PATTERNS]\n"
      "PA 1 2\n"
      "PA 3\n"
      "pa 4\n"
      "PB 1\n"
      "[CURVES]\n"
      "C1 0 1\n"
      "C1 5 6\n"
      "C2 1 1\n"
      "[RESERVOIRS]\n"
      "R1 50\n"
      "[END]\n"
      "[JUNCTIONS]\n"
      "J8 1\n");
  EXPECT_EQ(r.pr.maxJunctions, 3);  // J3 counts under [JUNCTIONS]; J8 lies after [END]
  EXPECT_EQ(r.pr.maxTanks, 2);
  EXPECT_EQ(r.pr.maxNodes, 5);
  // Both PA lines share one entry while pa gets its own, so pattern IDs are compared with regard
  // to case.
  EXPECT_EQ(r.pr.maxPatterns, 3);  // "", PA, pa, PB: indices 0..3
  EXPECT_EQ(r.pr.maxCurves, 2);
  // The counts above still hold after the rejected header, because Reading frees the tables only
  // in its destructor.
  EXPECT_EQ(r.code, 200);
}

// A code above 100 from the first pass makes Reading skip both the allocation and the second pass.
// The empty report therefore shows that countInputItems only returns its code and leaves the
// message to its caller. Junctions are checked before storage nodes: the empty file lacks both and
// yields 223, not 224.
TEST(FirstPass, FailsWithoutJunctionsOrStorageAndWritesNothing) {
  struct Case {
    const char* name;
    const char* input;
    int code;
  } cases[] = {
      {"empty file", "", 223},
      {"only blanks and comments", "  \n; x\n\n", 223},
      {"no junction", "[RESERVOIRS]\nR1 10\n", 223},
      {"no storage node", "[JUNCTIONS]\nJ1 10\n", 224},
      {"junction after END", "[RESERVOIRS]\nR1 10\n[END]\n[JUNCTIONS]\nJ1 1\n", 223},
  };
  for (const Case& c : cases) {
    Reading r(c.input);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_TRUE(r.report.empty()) << c.name << "\n" << shown(r.report);
  }
}

// T1 is read before any junction, so its number cannot come from a running count, which would
// still be zero. It comes from the first pass: two junctions were counted, so storage nodes start
// at 2 + 1 = 3, in reading order.
TEST(SecondPass, NumbersStorageNodesAfterAllJunctions) {
  Reading r(
      "[TANKS]\nT1 10 5 0 20 30\n[RESERVOIRS]\nR1 50\n"
      "[JUNCTIONS]\nJ1 100\nJ2 90\n"
      "[PIPES]\nP1 T1 J1 10 10 100\nP2 J1 J2 10 10 100\nP3 J2 R1 10 10 100\n");
  ASSERT_EQ(r.code, 0) << shown(r.report);
  EXPECT_EQ(r.node("J1"), 1);
  EXPECT_EQ(r.node("J2"), 2);
  EXPECT_EQ(r.node("T1"), 3);
  EXPECT_EQ(r.node("R1"), 4);
  EXPECT_EQ(r.pr.nodeCount, r.pr.junctionCount + r.pr.tankCount);
  EXPECT_EQ(r.pr.linkCount, r.pr.pipeCount + r.pr.pumpCount + r.pr.valveCount);
  // Storage nodes also have their own table, counted from 1. The slot is the node number less
  // junctionCount, here 3 - 2 = 1, which is the same sum that Reading::tankOf relies on.
  EXPECT_EQ(r.pr.tanks[1].node, 3);
}

// Slot 0 is the unnamed pattern with the single factor 1.0, so a demand without a pattern can be
// multiplied like any other. patternCount is 1 although the file defines nothing, so slot 1 must
// exist as well, with no name and no factors.
TEST(SecondPass, ANetworkWithoutPatternsStillHasTwoPatternSlots) {
  Reading r("[JUNCTIONS]\nJ1 100 1\n[RESERVOIRS]\nR1 50\n[PIPES]\nP1 R1 J1 10 10 100\n");
  ASSERT_EQ(r.code, 0) << shown(r.report);
  ASSERT_EQ(r.pr.patternCount, 1);
  EXPECT_STREQ(r.pr.patterns[0].id, "");
  ASSERT_EQ(r.pr.patterns[0].length, 1);
  EXPECT_EQ(r.pr.patterns[0].factors[0], 1.0);
  EXPECT_STREQ(r.pr.patterns[1].id, "");
  EXPECT_EQ(r.pr.patterns[1].length, 0);
}

// J2 names PAT1 in [JUNCTIONS], well before [PATTERNS] is reached. That resolves because the first
// pass has already registered the IDs, so the second pass can turn the name into index 1 at once.
TEST(SecondPass, FindsPatternsNamedBeforeTheirSection) {
  Reading r(baseNetwork());
  ASSERT_EQ(r.code, 0) << shown(r.report);
  const auto& demands = r.pr.nodes[r.node("J2")].demands;
  ASSERT_FALSE(demands.empty());
  EXPECT_EQ(demands.front().pattern, 1);
  EXPECT_STREQ(r.pr.patterns[1].id, "PAT1");
}

TEST(SecondPass, QuotedIdsMayHoldBlanks) {
  Reading r(
      "[JUNCTIONS]\n\"Main St\" 100\nJ2 90\n[RESERVOIRS]\nR1 50\n"
      "[PIPES]\n\"Pipe 1\" R1 \"Main St\" 10 10 100\nJ2 \"Main St\" J2x 10 10 100\n");
  EXPECT_EQ(r.code, 200);
  // Lookups take the ID without its quotes. The sound lines stay in the tables even though a later
  // line made the reading fail with 200.
  EXPECT_NE(r.node("Main St"), 0);
  EXPECT_NE(r.link("Pipe 1"), 0);
  // A link may carry a node's ID; its unknown end node is what fails.
  EXPECT_EQ(r.report, gbkLines({"输入错误 203: Pipe J2 指向未定义节点。", ""})) << shown(r.report);
}

// Each input differs from a sound network by the lines that are rejected;
// the report must show exactly the lines that those rejections earn. A line
// shown in the report keeps its line end, so a blank line follows it.
TEST(SecondPass, ReportsEachRejectedLine) {
  // Forty characters, nine more than an ID keeps. Substrings of it build IDs that agree in exactly
  // the first 31 characters.
  const std::string id40 = "J234567890123456789012345678901234567890";
  // The expected lines are written in UTF-8 and converted by gbkLines before the comparison, since
  // the report itself is in GBK. Reading has already removed the blank line at the top of the
  // report.
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> report;
  } cases[] = {
      {"data line before the first header",
       "J0 1\n[JUNCTIONS]\nJ1 100\n[RESERVOIRS]\nR1 50\n[PIPES]\nP1 R1 J1 10 10 100\n",
       {"输入错误 201: 在[]节的以下输入行中存在语法错误:", "J0 1"}},
      {"header with a blank after the bracket ends reading",
       "[RESERVOIRS]\nR1 50\n[JUNCTIONS]\nJ1 100\n[ PIPES]\nP1 R1 J1 x 10 100\n",
       {"输入错误 201: 在[Junction]节的以下输入行中存在语法错误:", "[ PIPES]"}},
      {"non-numeric length",
       "[JUNCTIONS]\nJ1 100\n[RESERVOIRS]\nR1 50\n[PIPES]\nP7 R1 J1 abc 10 100\n",
       {"输入错误 202: Pipe P7 包含了非法数值。", ""}},
      {"pipes before junctions",
       "[RESERVOIRS]\nR1 50\n[PIPES]\nP1 R1 J1 10 10 100\nP2 J1 R1 10 10 100\n[JUNCTIONS]\nJ1 100\n",
       {"输入错误 203: Pipe P1 指向未定义节点。", "", "输入错误 203: Pipe P2 指向未定义节点。", ""}},
      {"duplicate junction",
       "[JUNCTIONS]\nJ1 100\nJ1 90\n[RESERVOIRS]\nR1 50\n[PIPES]\nP1 R1 J1 10 10 100\n",
       {"输入错误 215: Junction J1 是一个重复的ID。", ""}},
      {"same start and end node",
       "[JUNCTIONS]\nJ1 100\n[RESERVOIRS]\nR1 50\n[PIPES]\nP1 R1 J1 10 10 100\nP2 J1 J1 10 10 100\n",
       {"输入错误 222: Pipe P2 具有相同的起始和结束节点。", ""}},
      {"an ID longer than 31 characters is found by its cut form only",
       "[JUNCTIONS]\n" + id40 + " 100\n[RESERVOIRS]\nR1 50\n[PIPES]\nP1 R1 " + id40 + " 10 10 100\n",
       {"输入错误 203: Pipe P1 指向未定义节点。", ""}},
      // Both would be stored as the same 31 characters, and a saved file
      // would not reopen.
      {"IDs that share their first 31 characters are duplicates",
       "[JUNCTIONS]\nJ1 100\n" + id40 + " 100\n" + id40.substr(0, 31) + "X 100\n[RESERVOIRS]\nR1 50\n"
       "[PIPES]\n" + id40 + " R1 J1 10 10 100\n" + id40.substr(0, 31) + " R1 J1 10 10 100\n",
       {"输入错误 215: Junction " + id40.substr(0, 31) + "X 是一个重复的ID。", "",
        "输入错误 215: Pipe " + id40.substr(0, 31) + " 是一个重复的ID。", ""}},
      {"an empty quoted ID names no node or link",
       "[JUNCTIONS]\nJ1 100\n\"\" 90\n[RESERVOIRS]\nR1 50\n[PIPES]\nP1 R1 J1 10 10 100\n\"\" R1 J1 10 10 100\n",
       {"输入错误 201: 在[Junction]节的以下输入行中存在语法错误:", "\"\" 90", "",
        "输入错误 201: 在[Pipe]节的以下输入行中存在语法错误:", "\"\" R1 J1 10 10 100"}},
      {"a long pattern ID cannot be found by its own lines",
       "[JUNCTIONS]\nJ1 100\n[RESERVOIRS]\nR1 50\n[PIPES]\nP1 R1 J1 10 10 100\n[PATTERNS]\n" + id40 + " 1 2\n",
       {"输入错误 205: Pattern " + id40 + " 指向未定义时间模式。", ""}},
      {"a quoted pattern ID in its own section",
       "[JUNCTIONS]\nJ1 100\n[RESERVOIRS]\nR1 50\n[PIPES]\nP1 R1 J1 10 10 100\n[PATTERNS]\n\"PA\" 1 2\n",
       {"输入错误 205: Pattern PA 指向未定义时间模式。", ""}},
      {"a quoted curve ID in its own section",
       "[JUNCTIONS]\nJ1 100\n[RESERVOIRS]\nR1 50\n[PIPES]\nP1 R1 J1 10 10 100\n[CURVES]\n\"C1\" 1 2\n",
       {"输入错误 206: Curve C1 指向未定义曲线。", ""}},
      {"pipe forms",
       "[JUNCTIONS]\nJ1 100\n[RESERVOIRS]\nR1 50\n[PIPES]\nP1 R1 J1 10 10 100\n"
       "P2 R1 J1 10 10 100 0.5 2\nP3 R1 J1 0 10 100\nP4 R1 J1 10 10 100 -1\nP5 R1 J1 10 10\n",
       {"输入错误 202: Pipe P2 包含了非法数值。", "", "输入错误 202: Pipe P3 包含了非法数值。", "",
        "输入错误 202: Pipe P4 包含了非法数值。", "", "输入错误 201: 在[Pipe]节的以下输入行中存在语法错误:",
        "P5 R1 J1 10 10"}},
      {"tank forms",
       "[JUNCTIONS]\nJ1 100\n[TANKS]\nT1 10 1 0\nT2 10 1 0 5 -3\nT3 10 1 0 5 3 0 NOCURVE\nT4 10 1 0 5 3\n"
       "[RESERVOIRS]\nR1 50 NOPAT\n[PIPES]\nP1 T4 J1 10 10 100\n",
       {"输入错误 201: 在[水池]节的以下输入行中存在语法错误:", "T1 10 1 0", "",
        "输入错误 202: 水池 T2 包含了非法数值。", "", "输入错误 202: 水池 T3 包含了非法数值。", "",
        "输入错误 205: 水库 R1 指向未定义时间模式。", ""}},
      {"pump forms",
       "[JUNCTIONS]\nJ1 100\nJ2 100\n[RESERVOIRS]\nR1 50\n[PIPES]\nP1 R1 J1 10 10 100\n"
       "[PUMPS]\nU1 J1 J2 POWER 0\nU2 J1 J2 SPEED -1\nU3 J1 J2 COLOUR red\nU4 J1 J2 10 20 30\n"
       "U5 J1 J2 HEAD NOCURVE\nU6 J1 J2 PATTERN NOPAT\nU7 J1 J2 100 0\nU8 J1 J2\n",
       {"输入错误 202: 水泵 U1 包含了非法数值。", "", "输入错误 202: 水泵 U2 包含了非法数值。", "",
        "输入错误 201: 在[水泵]节的以下输入行中存在语法错误:", "U3 J1 J2 COLOUR red", "",
        "输入错误 202: 水泵 U4 包含了非法数值。", "", "输入错误 206: 水泵 U5 指向未定义曲线。", "",
        "输入错误 205: 水泵 U6 指向未定义时间模式。", "", "输入错误 206: 水泵 U7 指向未定义曲线。", "",
        "输入错误 201: 在[水泵]节的以下输入行中存在语法错误:", "U8 J1 J2"}},
      {"valve forms",
       "[JUNCTIONS]\nJ1 100\nJ2 100\nJ3 100\n[TANKS]\nT1 10 1 0 5 3\n[PIPES]\nP1 T1 J1 10 10 100\n"
       "[VALVES]\nV1 J1 J2 10 PRV 50\nV2 J2 J3 10 PRV 40\nV3 J3 T1 10 PSV 40\nV4 J3 T1 10 TCV 5\n"
       "V5 J1 J3 0 FCV 5\nV6 J1 J3 10 XYZ 5\nV7 J1 J3 10 GPV NOCURVE\n",
       {"输入错误 220: Valve V2 非法连接到另一个阀门。", "", "输入错误 219: Valve V3 非法连接到水池。", "",
        "输入错误 202: Valve V5 包含了非法数值。", "", "输入错误 201: 在[Valve]节的以下输入行中存在语法错误:",
        "V6 J1 J3 10 XYZ 5", "", "输入错误 206: Valve V7 指向未定义曲线。", ""}},
  };
  for (const Case& c : cases) {
    Reading r(c.input);
    // The result is 200 whichever message was written. The specific numbers, such as 202 or 215,
    // appear only in the report, so a test of the code alone could not tell these cases apart.
    EXPECT_EQ(r.code, 200) << c.name;
    // Whole vectors are compared, so a missing message, an extra one or a changed order fails as
    // well. In the pump case, for instance, eight bad lines must give eight messages in the order
    // of the file.
    EXPECT_EQ(r.report, gbkLines(c.report)) << c.name << "\n" << shown(r.report);
  }
}

// Eleven junctions have a bad elevation, but only J1 to J10 may be reported. Each error leaves two
// lines, the message and a blank one, so the report ends after 20 lines and J11 is never
// mentioned.
TEST(SecondPass, TheTenthErrorEndsReading) {
  // The reservoir is needed to get past the first pass, which would otherwise stop with 224. The
  // junction lines count there in spite of their bad values, because counting does not parse
  // numbers.
  std::string input = "[RESERVOIRS]\nR1 50\n[JUNCTIONS]\n";
  for (int i = 1; i <= 11; ++i) input += "J" + std::to_string(i) + " x\n";
  Reading r(input);
  EXPECT_EQ(r.code, 200);
  std::vector<std::string> expected;
  for (int i = 1; i <= 10; ++i) {
    expected.push_back(gbk("输入错误 202: Junction J" + std::to_string(i) + " 包含了非法数值。"));
    expected.push_back("");
  }
  EXPECT_EQ(r.report, expected) << shown(r.report);
}

// Both lines after the second [JUNCTIONS] would be rejected if they were read, as neither x nor
// line is a number. Code 0 therefore proves that [END] stops the reading.
TEST(SecondPass, LinesAfterEndAreNotRead) {
  Reading r(std::string(baseNetwork()) + "[END]\n[JUNCTIONS]\nJ9 x\ngarbage line\n");
  EXPECT_EQ(r.code, 0) << shown(r.report);
}

// Every section here holds text where a number would be expected, so any attempt to parse it would
// show up as an error. The header in lower case with a comment must be recognised too, or J1 x y z
// would fall to the section before it.
TEST(SecondPass, IgnoredSectionsAcceptEveryLine) {
  Reading r(std::string(baseNetwork()) +
            "[coordinates] ; a header in lower case with a comment\nJ1 x y z\n[VERTICES]\n?? 1\n[LABELS]\n\"a\" b\n[BACKDROP]\nDIMENSIONS a\n"
            "[TAGS]\nNODE J1 t\n[ROUGHNESS]\nP1 x\n");
  EXPECT_EQ(r.code, 0) << shown(r.report);
}

// A quoted header is a header to the second pass only, so the passes count
// differently; a junction beyond the counted ones is refused rather than put
// into the slot of a storage node.
// A quoted first token is taken alike by both passes, so a quoted header is
// a header for the counting too: the lines after it count under it, and the
// storage nodes follow exactly the junctions that were read.
TEST(SecondPass, BothPassesTakeAQuotedHeaderAlike) {
  struct Case {
    const char* input;
    int junctions, pipes;
  };
  // In the first case, P1 and P2 would count as junctions if the counting missed the quoted
  // header: four junctions instead of two, with R1 at node 5 instead of 3. In the last case the
  // token is [VALV, which is still enough to name the valve section.
  const Case cases[] = {
      {"[RESERVOIRS]\nR1 10\n[JUNCTIONS]\nJ1 5\nJ2 4\n\"[PIPES]\"\nP1 J1 R1 10 10 100\nP2 J1 J2 10 10 100\n", 2, 2},
      {"[PIPES]\n\"[JUNCTIONS]\"\nJ1 5\n[JUNCTIONS]\nJ0 1\n[RESERVOIRS]\nR1 10\n"
       "[PIPES]\nP1 J1 R1 1 1 100\nP2 J0 J1 1 1 100\n",
       2, 2},
      // An unclosed quote: the token runs to the end of the line.
      {"[JUNCTIONS]\nJ1 5\n\"[VALV\n[RESERVOIRS]\nR1 10\n[PIPES]\nP1 R1 J1 1 1 100\n", 1, 1},
  };
  for (const Case& c : cases) {
    Reading r(c.input);
    ASSERT_EQ(r.code, 0) << c.input << shown(r.report);
    EXPECT_EQ(r.pr.maxJunctions, c.junctions) << c.input;
    EXPECT_EQ(r.pr.junctionCount, c.junctions) << c.input;
    EXPECT_EQ(r.pr.maxPipes, c.pipes) << c.input;
    // R1 is the only storage node in each case, so it takes the number right after the last
    // junction, and the node count equals that number.
    EXPECT_EQ(r.node("R1"), c.junctions + 1) << c.input;
    EXPECT_EQ(r.pr.nodeCount, c.junctions + 1) << c.input;
  }
}

// A line of more than 254 characters is reported once; its first 254
// characters are read as the line and the rest of it is not read at all.
TEST(SecondPass, AnOverLongLineIsReportedOnceAndCut) {
  std::string head = "J3 80";
  // The padding puts J9 at character 261, behind the cut at 254. If the remainder were taken as a
  // line of its own, J9 x would add a second error to the report.
  std::string longLine = head + std::string(260 - head.size(), ' ') + "J9 x";
  Reading r(std::string(baseNetwork()) + "[JUNCTIONS]\n" + longLine + "\n[PIPES]\nP3 J1 J3 10 10 100\n");
  EXPECT_EQ(r.code, 200);
  // This is J3 80 followed by 249 blanks. The report repeats the cut text with its trailing
  // blanks, so the expected line must keep them.
  std::string firstPart = longLine.substr(0, 254);
  EXPECT_EQ(r.report, (std::vector<std::string>{gbk("输入错误 214:  [Junction] 节的下列行包含了太多的字符:"),
                                                 firstPart}))
      << shown(r.report);
  EXPECT_NE(r.node("J3"), 0);  // the cut line was processed
  EXPECT_EQ(r.node("J9"), 0);
}

TEST(SecondPass, ALineOfExactly254CharactersFits) {
  std::string line = "J3 80";
  // The limit includes the line end: 5 characters of text and 248 blanks make 253, and the newline
  // is the 254th.
  line += std::string(253 - line.size(), ' ');  // 253 characters and the line end
  Reading r(std::string(baseNetwork()) + "[JUNCTIONS]\n" + line + "\n[PIPES]\nP3 J1 J3 10 10 100\n");
  EXPECT_EQ(r.code, 0) << shown(r.report);
}

// ------------------------------------------------------------ hostile input

TEST(HostileInput, RandomBytesAreRejectedWithoutHarm) {
  // The seeds are fixed and std::mt19937 produces the same sequence on every platform, so a
  // failing seed can be run again with the same bytes.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 gen(seed);
    std::string bytes(20000, '\0');
    for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
    // Half of the inputs carry section headers so that the parsers see the bytes.
    if (seed % 2 == 0)
      bytes = "[JUNCTIONS]\n" + bytes.substr(0, 5000) + "\n[RESERVOIRS]\nR1 1\n[PIPES]\n" + bytes.substr(5000) +
              "\n[PUMPS]\n" + bytes.substr(0, 3000);
    Reading r(bytes);
    // Only the range is checked, since the exact code depends on the bytes. Codes up to 100 would
    // let Reading carry on, so anything above means that the input was refused.
    EXPECT_GT(r.code, 100) << "seed " << seed;
  }
}

TEST(HostileInput, NulBytesEndTheTextOfTheirLineOnly) {
  // The NUL is appended as a single char because a literal containing it would be cut there by
  // operator+=. The text behind it must be dropped up to the line end and no further: if the
  // [PIPES] header were lost as well, the P3 line would be read as a junction with a bad
  // elevation.
  std::string input = baseNetwork();
  input += "[JUNCTIONS]\nJ3 80";
  input += '\0';
  input += " garbage that is never seen\n[PIPES]\nP3 J1 J3 10 10 100\n";
  Reading r(input);
  EXPECT_EQ(r.code, 0) << shown(r.report);
  EXPECT_NE(r.node("J3"), 0);
}

TEST(HostileInput, AHundredThousandCharacterLine) {
  std::string input = baseNetwork();
  input += "[JUNCTIONS]\n" + std::string(100000, 'x') + "\n";
  Reading r(input);
  EXPECT_EQ(r.code, 200);
  // Reported as too long, then read as a junction line of one field.
  const std::string cut(254, 'x');
  // There are two errors for one line: its length, then its single field. Reading it on in pieces
  // of 254 characters would give about 394 lines and reach the error limit instead.
  EXPECT_EQ(r.report, (std::vector<std::string>{gbk("输入错误 214:  [Junction] 节的下列行包含了太多的字符:"), cut,
                                                 gbk("输入错误 201: 在[Junction]节的以下输入行中存在语法错误:"), cut}))
      << shown(r.report);
}

TEST(HostileInput, APatternOfAHundredThousandMultipliersReadsInLinearTime) {
  std::string input = std::string(baseNetwork()) + "[PATTERNS]\n";
  // Each line holds 25 multipliers and stays far below the length limit, so 4000 of them are
  // needed for 100000 values. They all continue the PAT1 that baseNetwork already defines.
  std::string line = "PAT1";
  for (int i = 0; i < 25; ++i) line += " 0.5";
  for (int i = 0; i < 4000; ++i) input += line + "\n";
  auto start = std::chrono::steady_clock::now();
  // The constructor does all the work, so the measured time covers writing the temporary file,
  // both passes and reading back the report.
  Reading r(input);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.code, 0) << shown(r.report);
  // The two multipliers from baseNetwork come first, at indices 0 and 1, and the last added one is
  // at 2 + 100000 - 1 = 100001.
  ASSERT_EQ(r.pr.patterns[1].length, 2 + 100000);
  EXPECT_EQ(r.pr.patterns[1].factors[0], 1.0);
  EXPECT_EQ(r.pr.patterns[1].factors[1], 2.0);
  EXPECT_EQ(r.pr.patterns[1].factors[100001], 0.5);
  // The bound is generous for linear work, but walking or copying the whole pattern again for each
  // of the 4000 lines would cost far more.
  EXPECT_LT(seconds, 5.0);
}

TEST(HostileInput, DeeplyRepeatedSections) {
  std::string input;
  // These are 60000 headers without a data line. Entering a section again must neither count
  // anything nor reset what was read, so baseNetwork still gives its two junctions.
  for (int i = 0; i < 20000; ++i) input += "[JUNCTIONS]\n[PIPES]\n[OPTIONS]\n";
  input += baseNetwork();
  Reading r(input);
  EXPECT_EQ(r.code, 0) << shown(r.report);
  EXPECT_EQ(r.pr.junctionCount, 2);
}

TEST(HostileInput, ADirectoryIsAnInputThatCannotBeRead) {
  std::string dir = testutil::tempPath("inputdir");
  ::mkdir(dir.c_str(), 0755);
  // Reading always writes its text to a regular file, so the project is set up by hand here. The
  // pointers are reset before the first pass, as Reading does.
  auto owner = std::make_unique<Project>();
  Project& pr = *owner;
  resetNetworkPointers(pr);
  pr.inputFile = std::fopen(dir.c_str(), "r");
  if (pr.inputFile == nullptr) GTEST_SKIP() << "this platform refuses to open a directory";
  // Opening succeeds, but the first read fails. The first pass has to tell that failure from a
  // normal end of file, or the directory would pass for an empty file and give 223.
  EXPECT_EQ(countInputItems(pr), 302);
  std::fclose(pr.inputFile);
  freeParseList(pr.patternParseList);
  ::rmdir(dir.c_str());
}
