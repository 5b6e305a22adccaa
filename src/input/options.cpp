// options.cpp - the [OPTIONS], [TIMES] and [REPORT] sections. The [REPORT]
// grammar also applies the report lines a host hands to TKsetreport.
#include "input/input.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "network/network.h"
#include "network/texts.h"

namespace queltah {

namespace {

char* token(Project& pr, int i) { return pr.reader.tokens[static_cast<size_t>(i)]; }

bool isNumber(const char* text, double* value) { return text != nullptr && parseNumber(text, value) == 1; }

// Integer part, truncated toward zero; values beyond the int range are held
// at its ends instead of overflowing.
int integerPart(double x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

// ---------------------------------------------------------------- options

// Word-valued options; -1 when the keyword is none of them.
int parseOptionWord(Project& pr) {
  enum { UNITS, PRESSURE, HEADLOSS, HYDRAULICS, QUALITY, MAP, VERIFY, UNBALANCED, PATTERN };
  static const char* const keywords[] = {"UNIT", "PRES", "HEADL", "HYDR", "QUAL", "MAP", "VERI", "UNBA", "PATT", nullptr};
  static const char* const pressureWords[] = {"PSI", "KPA", "METERS", nullptr};
  static const char* const headlossWords[] = {"H-W", "D-W", "C-M", nullptr};
  static const char* const hydWords[] = {"USE", "SAVE", nullptr};

  int m = pr.reader.tokenCount - 1;
  int key = findKeyword(token(pr, 0), keywords);
  if (key < 0) return -1;
  int w;
  switch (key) {
    case UNITS:
      if (m < 1) return 0;
      // No word is the beginning of another, so at most one matches.
      w = -1;
      for (int u = 0; u < kFlowUnitsCount && w < 0; ++u)
        if (matchKeyword(token(pr, 1), flowUnitTable[u].word)) w = u;
      if (w < 0 && matchKeyword(token(pr, 1), "SI")) w = LPS;
      if (w < 0) return TK_ERR_SYNTAX;
      pr.flowUnits = static_cast<uint8_t>(w);
      return 0;
    case PRESSURE:
      if (m < 1) return 0;
      w = findKeyword(token(pr, 1), pressureWords);
      if (w < 0) return TK_ERR_SYNTAX;
      pr.pressureUnits = static_cast<uint8_t>(w);
      return 0;
    case HEADLOSS:
      if (m < 1) return 0;
      w = findKeyword(token(pr, 1), headlossWords);
      if (w < 0) return TK_ERR_SYNTAX;
      pr.headlossFormula = static_cast<uint8_t>(w);
      return 0;
    case HYDRAULICS:
      if (m < 2) return 0;
      w = findKeyword(token(pr, 1), hydWords);
      if (w < 0) return TK_ERR_SYNTAX;
      pr.hydFileMode = static_cast<uint8_t>(w);
      copyCut(pr.hydFileName, sizeof pr.hydFileName, token(pr, 2));
      return 0;
    case QUALITY: {
      if (m < 1) return 0;
      const char* f1 = token(pr, 1);
      if (matchKeyword(f1, "NONE")) {
        pr.qualityType = QUAL_NONE;
      } else if (matchKeyword(f1, "CHEM")) {
        pr.qualityType = QUAL_CHEM;
      } else if (matchKeyword(f1, "AGE")) {
        pr.qualityType = QUAL_AGE;
        copyCut(pr.chemName, sizeof pr.chemName, "AGE");
        copyCut(pr.chemUnits, sizeof pr.chemUnits, "hrs");
      } else if (matchKeyword(f1, "TRACE")) {
        // The message names the trace node as written, or nothing.
        if (m < 2) {
          pr.reader.tokens[0] = pr.reader.emptyToken;
          return TK_ERR_UNDEF_TRACE_NODE;
        }
        int j = findNode(pr, token(pr, 2));
        if (j == 0) {
          pr.reader.tokens[0] = pr.reader.tokens[2];
          return TK_ERR_UNDEF_TRACE_NODE;
        }
        pr.qualityType = QUAL_TRACE;
        pr.traceNode = j;
        copyCut(pr.chemName, sizeof pr.chemName, "% from");
        copyCut(pr.chemUnits, sizeof pr.chemUnits, token(pr, 2));
      } else {
        // A chemical named by the user, with its units when given.
        pr.qualityType = QUAL_CHEM;
        copyCut(pr.chemName, sizeof pr.chemName, f1);
        if (m >= 2) copyCut(pr.chemUnits, sizeof pr.chemUnits, token(pr, 2));
      }
      return 0;
    }
    case MAP:
      if (m < 1) return 0;
      copyCut(pr.mapFileName, sizeof pr.mapFileName, token(pr, 1));
      return 0;
    case VERIFY:
      return 0;
    case UNBALANCED:
      if (m < 1) return 0;
      if (matchKeyword(token(pr, 1), "STOP")) {
        pr.extraTrials = -1;
      } else if (matchKeyword(token(pr, 1), "CONT")) {
        pr.extraTrials = m >= 2 ? leadingInteger(token(pr, 2)) : 0;
      } else {
        return TK_ERR_SYNTAX;
      }
      return 0;
    case PATTERN:
      if (m < 1) return 0;
      copyCut(pr.defaultPatternId, sizeof pr.defaultPatternId, token(pr, 1));
      return 0;
  }
  return -1;
}

// Number-valued options.
int parseOptionNumber(Project& pr) {
  int n = pr.reader.tokenCount;
  const char* key = token(pr, 0);
  if (matchKeyword(key, "SEGM")) return 0;
  // Two-word options carry their value in the third field.
  int field = (matchKeyword(key, "SPEC") || matchKeyword(key, "EMIT") || matchKeyword(key, "DEMA")) ? 2 : 1;
  if (field >= n) return 0;
  double y;
  if (!isNumber(token(pr, field), &y)) return TK_ERR_OPTION_VALUE;

  if (matchKeyword(key, "TOLER")) {
    if (y < 0.0) return TK_ERR_OPTION_VALUE;
    pr.qualityTolerance = y;
    return 0;
  }
  if (matchKeyword(key, "DIFF")) {
    if (y < 0.0) return TK_ERR_OPTION_VALUE;
    pr.diffusivity = y;
    return 0;
  }
  if (matchKeyword(key, "DAMPLIMIT")) {
    pr.dampLimit = y;
    return 0;
  }
  // Every keyword from here on needs a positive value, an unknown one too.
  if (!(y > 0.0)) return TK_ERR_OPTION_VALUE;
  if (matchKeyword(key, "VISC")) pr.viscosity = y;
  else if (matchKeyword(key, "SPEC")) pr.specificGravity = y;
  else if (matchKeyword(key, "TRIAL")) pr.trials = integerPart(y);
  else if (matchKeyword(key, "ACCU")) pr.accuracy = y < 1.0e-5 ? 1.0e-5 : (y > 0.1 ? 0.1 : y);
  else if (matchKeyword(key, "HTOL")) pr.headTolerance = y;
  else if (matchKeyword(key, "QTOL")) pr.flowTolerance = y;
  else if (matchKeyword(key, "RQTOL")) {
    if (y >= 1.0) return TK_ERR_OPTION_VALUE;
    pr.relFlowTolerance = y;
  } else if (matchKeyword(key, "CHECKFREQ")) pr.checkFrequency = integerPart(y);
  else if (matchKeyword(key, "MAXCHECK")) pr.maxCheck = integerPart(y);
  else if (matchKeyword(key, "EMIT")) pr.emitterExpInverse = 1.0 / y;
  else if (matchKeyword(key, "DEMA")) pr.demandMultiplier = y;
  else return TK_ERR_SYNTAX;
  return 0;
}

// The options of newer files: the demand model and its pressures, and the
// extra convergence limits; -1 when the line is none of them. They are
// tried first: PRESSURE EXPONENT would read as the pressure units and
// DEMAND MODEL as the demand multiplier.
int parseNewerOption(Project& pr) {
  enum { MODEL, MINIMUM, REQUIRED, EXPONENT, HEADERROR, FLOWCHANGE, NONE };
  const int n = pr.reader.tokenCount;
  const char* key = token(pr, 0);
  const char* second = n > 1 ? token(pr, 1) : "";
  int option = NONE;
  if (matchKeyword(key, "DEMA") && matchKeyword(second, "MODEL")) option = MODEL;
  else if (matchKeyword(key, "MINI") && matchKeyword(second, "PRES")) option = MINIMUM;
  else if (matchKeyword(key, "REQU") && matchKeyword(second, "PRES")) option = REQUIRED;
  else if (matchKeyword(key, "PRES") && matchKeyword(second, "EXPO")) option = EXPONENT;
  else if (matchKeyword(key, "HEADERR")) option = HEADERROR;
  else if (matchKeyword(key, "FLOWCH")) option = FLOWCHANGE;
  if (option == NONE) return -1;

  // Two-word options carry their value in the third field; a line without
  // its value is ignored, as the other options are.
  const int field = option == HEADERROR || option == FLOWCHANGE ? 1 : 2;
  if (field >= n) return 0;
  if (option == MODEL) {
    if (matchKeyword(token(pr, field), "DDA")) pr.demandModel = DEMAND_DDA;
    else if (matchKeyword(token(pr, field), "PDA")) pr.demandModel = DEMAND_PDA;
    else return TK_ERR_SYNTAX;
    return 0;
  }
  double y;
  if (!isNumber(token(pr, field), &y) || !std::isfinite(y)) return TK_ERR_OPTION_VALUE;
  switch (option) {
    case MINIMUM:
    case REQUIRED:
      // Whether the two rise from the minimum to the required pressure is
      // known only once both are read: the reader checks it after the file.
      (option == MINIMUM ? pr.minPressure : pr.requiredPressure) = y;
      std::memcpy(pr.reader.pressureLine, pr.reader.line, sizeof pr.reader.pressureLine);
      pr.reader.pressureLineNumber = pr.reader.lineNumber;
      return 0;
    case EXPONENT:
      if (!(y > 0.0)) return TK_ERR_OPTION_VALUE;
      pr.pressureExponent = y;
      return 0;
    default:  // HEADERROR, FLOWCHANGE: 0 turns the criterion off
      if (y < 0.0) return TK_ERR_OPTION_VALUE;
      (option == HEADERROR ? pr.headErrorLimit : pr.flowChangeLimit) = y;
      return 0;
  }
}

}  // namespace

int parseOptionsLine(Project& pr) {
  if (pr.reader.tokenCount < 1) return 0;
  int code = parseNewerOption(pr);
  if (code >= 0) return code;
  code = parseOptionWord(pr);
  if (code >= 0) return code;
  return parseOptionNumber(pr);
}

// ---------------------------------------------------------------- [TIMES]

int parseTimesLine(Project& pr) {
  static const char* const statWords[] = {"NONE", "NO", "AVERAGE", "MINIMUM", "MAXIMUM", "RANGE", nullptr};
  static const uint8_t statCodes[] = {STAT_NONE, STAT_NONE, STAT_AVERAGE, STAT_MINIMUM, STAT_MAXIMUM, STAT_RANGE};
  int n = pr.reader.tokenCount;
  if (n < 2) return TK_ERR_SYNTAX;
  const char* key = token(pr, 0);
  const char* last = token(pr, n - 1);
  if (matchKeyword(key, "STAT")) {
    int w = findKeyword(last, statWords);
    if (w < 0) return TK_ERR_SYNTAX;
    pr.statisticType = statCodes[w];
    return 0;
  }

  // The time is read before the keyword is looked at: a plain number of
  // hours, a clock text, or a number followed by its unit or AM/PM.
  double hours;
  if (!isNumber(last, &hours)) {
    hours = parseHours(last, "");
    if (hours < 0.0) {
      hours = parseHours(token(pr, n - 2), last);
      if (hours < 0.0) return TK_ERR_OPTION_VALUE;
    }
  }
  // A time beyond the int range, or a duration or hydraulic step the int
  // clock could not carry to the end of the run, is an illegal value.
  // The nearest second is what is kept: every int a host may set reads back.
  const double nearest = std::round(hours * 3600.0);
  if (!(nearest >= static_cast<double>(INT_MIN) && nearest <= static_cast<double>(INT_MAX))) return TK_ERR_OPTION_VALUE;
  int seconds = secondsOfHours(hours);
  if ((matchKeyword(key, "DURA") || matchKeyword(key, "HYDR")) && seconds > kMaxClockTime) return TK_ERR_OPTION_VALUE;

  const char* f1 = token(pr, 1);
  if (matchKeyword(key, "DURA")) pr.duration = seconds;
  else if (matchKeyword(key, "HYDR")) pr.hydStep = seconds;
  else if (matchKeyword(key, "QUAL")) pr.qualStep = seconds;
  else if (matchKeyword(key, "RULE")) pr.ruleStep = seconds;
  else if (matchKeyword(key, "MINI")) return 0;
  else if (matchKeyword(key, "PATT")) {
    if (matchKeyword(f1, "TIME")) pr.patternStep = seconds;
    else if (matchKeyword(f1, "STAR")) pr.patternStart = seconds;
    else return TK_ERR_SYNTAX;
  } else if (matchKeyword(key, "REPO")) {
    if (matchKeyword(f1, "TIME")) pr.reportStep = seconds;
    else if (matchKeyword(f1, "STAR")) pr.reportStart = seconds;
    else return TK_ERR_SYNTAX;
  } else if (matchKeyword(key, "STAR")) {
    // A time of day: the remainder taken into 0 .. 86399.
    pr.startClockTime = (seconds % 86400 + 86400) % 86400;
  } else {
    return TK_ERR_SYNTAX;
  }
  return 0;
}

// ---------------------------------------------------------------- [REPORT]

namespace {

// NO / YES (/ FULL) switches; any other word leaves the switch unchanged.
void setSwitch(uint8_t& flag, const char* word, bool full) {
  if (matchKeyword(word, "NO")) flag = 0;
  else if (matchKeyword(word, "YES")) flag = 1;
  else if (full && matchKeyword(word, "FULL")) flag = 2;
}

// The English name of a report quantity, as newer files write them: the
// whole word, in any case, or -1. The link status is "State": a line that
// begins with STATUS sets the status report. QUALITY names the node
// quality, as its heading does.
int englishQuantity(const char* word) {
  static const struct {
    const char* name;
    int quantity;
  } names[] = {{"Elevation", ELEVATION}, {"Demand", DEMAND},     {"Head", HEAD},
               {"Pressure", PRESSURE},   {"Quality", QUALITY},   {"Length", LENGTH},
               {"Diameter", DIAMETER},   {"Flow", FLOW},         {"Velocity", VELOCITY},
               {"Headloss", HEADLOSS},   {"State", STATUS},      {"Setting", SETTING},
               {"Reaction", REACTRATE},  {"F-Factor", FRICTION}};
  for (const auto& n : names)
    if (sameTextIgnoringCase(word, n.name)) return n.quantity;
  return -1;
}

}  // namespace

int parseReportTokens(Project& pr) {
  int n = pr.reader.tokenCount;
  if (n < 2) return TK_ERR_SYNTAX;
  const char* key = token(pr, 0);
  const char* last = token(pr, n - 1);
  double y;

  if (matchKeyword(key, "PAGE")) {
    if (!isNumber(last, &y) || y < 0.0 || y > 255.0) return TK_ERR_OPTION_VALUE;
    pr.pageSize = integerPart(y);
    return 0;
  }
  if (matchKeyword(key, "STATUS")) {
    setSwitch(pr.statusReportLevel, last, true);
    return 0;
  }
  if (matchKeyword(key, "SUMM")) {
    setSwitch(pr.summaryFlag, last, false);
    return 0;
  }
  if (matchKeyword(key, "MESS")) {
    setSwitch(pr.messagesToReport, last, false);
    return 0;
  }
  if (matchKeyword(key, "ENER")) {
    setSwitch(pr.energyReportFlag, last, false);
    return 0;
  }
  bool nodes = matchKeyword(key, "NODE") != 0;
  if (nodes || matchKeyword(key, "LINK")) {
    uint8_t& mode = nodes ? pr.nodeReportMode : pr.linkReportMode;
    if (matchKeyword(last, "NONE")) {
      mode = REPORT_NONE;
    } else if (matchKeyword(last, "ALL")) {
      mode = REPORT_ALL;
    } else {
      int notFound = nodes ? TK_ERR_DATA_UNDEF_NODE : TK_ERR_DATA_UNDEF_LINK;
      if ((nodes ? pr.nodeCount : pr.linkCount) <= 0) return notFound;
      // Flags set before a failing ID stay set.
      for (int i = 1; i < n; i++) {
        int j = nodes ? findNode(pr, token(pr, i)) : findLink(pr, token(pr, i));
        if (j == 0) return notFound;
        if (nodes) pr.nodes[j].reportFlag = 1;
        else pr.links[j].reportFlag = 1;
      }
      mode = REPORT_SOME;
    }
    return 0;
  }

  // A report quantity: the one ASCII word HEADL as a whole word, otherwise
  // the headings (a heading followed by more characters still matches).
  int q = -1;
  if (sameTextIgnoringCase(key, "HEADL")) {
    q = HEADLOSS;
  } else {
    for (int i = 0; i < kQuantityCount; i++) {
      if (matchKeyword(key, pr.reportFields[static_cast<size_t>(i)].name)) {
        q = i;
        break;
      }
    }
  }
  if (q < 0) q = englishQuantity(key);
  if (q < 0) {
    if (matchKeyword(key, "FILE")) {
      copyCut(pr.reportFileName2, sizeof pr.reportFileName2, token(pr, 1));
      return 0;
    }
    return TK_ERR_SYNTAX;
  }

  ReportFieldRecord& field = pr.reportFields[static_cast<size_t>(q)];
  const char* f1 = token(pr, 1);
  if (matchKeyword(f1, "YES")) {
    field.enabled = 1;
    return 0;
  }
  if (matchKeyword(f1, "NO")) {
    field.enabled = 0;
    return 0;
  }
  if (n < 3) return TK_ERR_SYNTAX;
  enum { BELOW, ABOVE, PRECISION };
  int kind;
  if (matchKeyword(f1, "BELOW")) kind = BELOW;
  else if (matchKeyword(f1, "ABOVE")) kind = ABOVE;
  else if (matchKeyword(f1, "PREC")) kind = PRECISION;
  else return TK_ERR_SYNTAX;
  if (!isNumber(token(pr, 2), &y)) return TK_ERR_SYNTAX;
  if (kind == PRECISION) {
    field.enabled = 1;
    // Nearest integer, halves away from zero.
    field.precision = integerPart(y >= 0.0 ? y + 0.5 : y - 0.5);
  } else if (kind == BELOW) {
    field.belowLimit = y;
  } else {
    field.aboveLimit = y;
  }
  return 0;
}

int parseReportLine(Project& pr, const char* text) {
  if (text == nullptr) return TK_ERR_SYNTAX;
  ReaderState& rd = pr.reader;
  // Tokenize a private copy, and give the reader its tokens back after.
  std::string copy(text);
  std::array<char*, kMaxTokens> savedTokens = rd.tokens;
  int savedCount = rd.tokenCount;
  tokenize(pr, copy.data());
  int code = parseReportTokens(pr);
  rd.tokens = savedTokens;
  rd.tokenCount = savedCount;
  return code;
}

}  // namespace queltah
