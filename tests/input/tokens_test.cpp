// The lexical conventions every section parser relies on: tokens, keyword
// abbreviations, decimal numbers, times and leading integers.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "input/input.h"
#include "test_util.h"

using namespace queltah;

namespace {

// Returns copies, because the token slots hold pointers and both the text buffer and the project
// are gone once the function returns. It also checks for each line that the slots past the last
// token are null.
std::vector<std::string> tokensOf(const std::string& line) {
  auto pr = std::make_unique<Project>();
  // tokenize takes a writable, NUL-terminated buffer, which a const string cannot offer. The added
  // NUL also gives the empty line a valid address.
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  int n = tokenize(*pr, text.data());
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.emplace_back(pr->reader.tokens[i]);
  for (int i = n; i < kMaxTokens; ++i) EXPECT_EQ(pr->reader.tokens[i], nullptr) << "slot " << i;
  EXPECT_EQ(pr->reader.tokenCount, n);
  return out;
}

}  // namespace

// The comment is cut off before quotes are considered, so a "b;c" d shrinks to a "b, and the open
// quote then yields b. A quote is special only at the start of a token, and a closing quote ends
// its token even without a blank after it.
TEST(Tokenize, SplitsQuotesAndComments) {
  struct Case {
    const char* line;
    std::vector<std::string> tokens;
  } cases[] = {
      {"  J1   10\t20\r\n", {"J1", "10", "20"}},
      {"\"Main St\" 5", {"Main St", "5"}},
      {"a \"b;c\" d", {"a", "b"}},  // a ";" between quotes still starts the comment
      {"\"\" 5", {"", "5"}},
      {"x;comment", {"x"}},
      {"; only a comment", {}},
      {" \t \r\n", {}},
      {"", {}},
      {"\"open to the end", {"open to the end"}},
      {"\"two\nlines\"", {"two", "lines\""}},  // a quoted token stops at a line end
      {"a\"b c", {"a\"b", "c"}},
      {"\"x\"y z", {"x", "y", "z"}},
      {"\xC1\xF7\xC1\xBF 7", {"\xC1\xF7\xC1\xBF", "7"}},  // GBK bytes are ordinary characters
  };
  for (const Case& c : cases) EXPECT_EQ(tokensOf(c.line), c.tokens) << c.line;
}

// The tokens t40 to t44 are dropped silently, and the returned count is 40, not 45. A parser
// cannot tell from the count that a line had more.
TEST(Tokenize, KeepsTheFirstFortyTokens) {
  std::string line;
  for (int i = 0; i < 45; ++i) line += "t" + std::to_string(i) + " ";
  std::vector<std::string> tokens = tokensOf(line);
  ASSERT_EQ(tokens.size(), 40u);
  EXPECT_EQ(tokens.front(), "t0");
  EXPECT_EQ(tokens.back(), "t39");
}

// Both lines go through the same project, which tokensOf never does. A pointer left in slot 1
// would make b look like a second field of the new line.
TEST(Tokenize, ClearsTheTokensOfTheLineBefore) {
  auto pr = std::make_unique<Project>();
  char first[] = "a b c d";
  char second[] = "e";
  tokenize(*pr, first);
  ASSERT_EQ(tokenize(*pr, second), 1);
  EXPECT_STREQ(pr->reader.tokens[0], "e");
  EXPECT_EQ(pr->reader.tokens[1], nullptr);
}

// The order of the arguments matters: the keyword must be a prefix of the text, not the reverse.
// So DEM fails against DEMAN, while any longer word starting with DEMAN passes. Leading blanks of
// the text are skipped, and an empty keyword matches nothing.
TEST(MatchKeyword, IsACaseBlindPrefixTest) {
  using testutil::gbk;
  struct Case {
    std::string text, keyword;
    int expected;
  } cases[] = {
      {"DEMAND", "DEMAN", 1},  {"demands", "DEMAN", 1}, {"DEM", "DEMAN", 0},
      {"  PIPE", "PIPE", 1},   {"TANKS", "Tank", 1},    {"x", "", 0},
      {"", "A", 0},            {"", "", 0},             {"CVX", "CV", 1},
      {"C", "CV", 0},          {"[tanksxyz]", "[TANK", 1},
      {gbk("水头损失"), gbk("水头"), 1},                  {gbk("水质"), gbk("水头"), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchKeyword(c.text.c_str(), c.keyword.c_str()), c.expected) << c.text << " / " << c.keyword;
}

// The null entry ends the table, and the result is an index or -1. An entry hides any later one
// that begins with it: CVS already stops at CV, so longer keywords must stand before their own
// prefixes.
TEST(FindKeyword, TakesTheFirstEntryThatMatches) {
  static const char* const table[] = {"CV", "CLOSED", "OPEN", nullptr};
  EXPECT_EQ(findKeyword("closed", table), 1);
  EXPECT_EQ(findKeyword("CVS", table), 0);
  EXPECT_EQ(findKeyword("Op", table), -1);
  EXPECT_EQ(findKeyword("XYZ", table), -1);
}

TEST(ParseNumber, AcceptsDecimalNumbersOnly) {
  // An empty token is valid and gives 0. Blanks are accepted before the number but not after it.
  // The literal with \xB0 is split because C is a hex digit and would otherwise join the escape.
  struct Case {
    const char* token;
    int valid;
    double value;
  } cases[] = {
      {"1.5e2", 1, 150.0}, {"-3", 1, -3.0},     {"+.5", 1, 0.5},   {"", 1, 0.0},
      {"  7", 1, 7.0},     {"12\xB0" "C", 1, 12.0},  // stops at a byte of 128 or above
      {"12abc", 0, 0},     {"1,5", 0, 0},       {"7 ", 0, 0},      {"abc", 0, 0},
      {"-", 0, 0},         {"0x10", 0, 0},      {"inf", 0, 0},     {"nan", 0, 0},
  };
  for (const Case& c : cases) {
    // The start value lies outside the table, so any write by a failed parse is noticed.
    double v = -999.0;
    EXPECT_EQ(parseNumber(c.token, &v), c.valid) << c.token;
    if (c.valid) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.token;
    } else {
      EXPECT_EQ(v, -999.0) << "an invalid token must leave the value alone: " << c.token;
    }
  }
}

// AM and PM work on the 12-hour clock: 1:15 PM is 1.25 + 12 = 13.25, and 12:30 AM is 12.5 - 12 =
// 0.5. Other units need a plain number, so 1:30 MIN is refused. Failure is -1, yet -5 without
// units comes back as -5, so a negative result is not always the failure code.
TEST(ParseHours, WorkedExamples) {
  struct Case {
    const char* text;
    const char* units;
    double hours;
  } cases[] = {
      {"2:30", "", 2.5},       {"90", "MINUTES", 1.5},  {"1", "DAYS", 24.0},     {"12", "AM", 0.0},
      {"12:30", "PM", 12.5},   {"1:15", "PM", 13.25},   {"13", "PM", -1.0},      {"2", "WEEKS", -1.0},
      {"1:30", "MIN", -1.0},   {"3600", "SEC", 1.0},    {"5", "hours", 5.0},     {"6", "PM", 18.0},
      {"12:30", "AM", 0.5},    {"11", "am", 11.0},      {"13", "AM", -1.0},      {"1:2:3", "", 1.0 + 2 / 60.0 + 3 / 3600.0},
      {"", "", 0.0},           {"", "PM", 12.0},        {"a:30", "", -1.0},      {"1:2:3:4", "", -1.0},
      {"2:", "", 2.0},         {"-5", "", -5.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(parseHours(c.text, c.units), c.hours) << c.text << " " << c.units;
}

// Values out of range stop at the limits of int instead of wrapping. Text without leading digits
// gives 0, the same as a real zero, so a caller that must tell them apart has to look at the text
// itself.
TEST(LeadingInteger, ReadsOptionalSignAndDigits) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"12abc", 12}, {"J12", 0}, {" -7x", -7}, {"+3", 3}, {"", 0}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}};
  for (const Case& c : cases) EXPECT_EQ(leadingInteger(c.text), c.value) << c.text;
}
