// input.h - the input reader: the input driver, two passes over the input
// file, the tokenizer and keyword conventions, and the parser of every
// section, [RULES] included.
#pragma once

#include <cstdio>
#include <string>

#include "network/project.h"

namespace queltah {

// Section indices of the header table.
enum Section : int {
  S_TITLE = 0, S_JUNCTIONS, S_RESERVOIRS, S_TANKS, S_PIPES, S_PUMPS, S_VALVES,
  S_CONTROLS, S_RULES, S_DEMANDS, S_SOURCES, S_EMITTERS, S_PATTERNS, S_CURVES,
  S_QUALITY, S_STATUS, S_ROUGHNESS, S_ENERGY, S_REACTIONS, S_MIXING, S_REPORT,
  S_TIMES, S_OPTIONS, S_COORDINATES, S_VERTICES, S_LABELS, S_BACKDROP, S_TAGS,
  S_END
};

// ---- input driver (input/driver.cpp)
int getNetworkData(Project& pr);
// 211 for every link whose held values are not usable: 0 or 200.
int checkLinkValues(Project& pr);
// 209 for every tank whose values as read give no usable area or volume: 0 or 200.
int checkTankValues(Project& pr);

// ---- rule parser (input/rule_parser.cpp)
int countRuleLine(Project& pr, const char* firstToken);  // non-zero: a RULE
int parseRuleLine(Project& pr);  // 0 or 200, on pr.reader.tokens
// The same without the report lines: 0 or the error code of the line
// (101, 201, 202, 203, 204, 207, 221); the state becomes Failed on an error.
int parseRuleClause(Project& pr);
// One rule as the [RULES] section holds it, each line ending in "\n"
// (input/rule_text.cpp).
std::string ruleText(const Project& pr, int rule);

// ---- passes and dispatch (input/reader.cpp)
int countInputItems(Project& pr);  // 0, 101, 223, 224
int readInputData(Project& pr);    // 0, 101, 200
int parseSectionLine(Project& pr, int section, const char* line);
void reportInputError(Project& pr, int code, int section, const char* line);
// The report line's format of an input error (a section, then an ID), or
// null for a code counted silently.
const char* inputErrorFormat(int code);
int addNodeId(Project& pr, int index, const char* id);  // 1 / 0 (duplicate)
int addLinkId(Project& pr, int index, const char* id);
extern const char* const sectionNames[];  // by section, 1..22 named
// One line of the input file as both passes read it into a buffer of
// kLineSize bytes: 0 at the end of the file, 1 a line, 2 a line cut at 254
// characters (the rest of it is skipped).
int readInputLine(std::FILE* file, char* buffer);
// Puts the input file back at its first line; in a UTF-8 project past a
// byte order mark, which editors may write before it.
void rewindInput(Project& pr, std::FILE* file);
// The section a line of the input file opens: its index (S_END too), -2
// for a header that names no section, -1 for a line that is not a header.
// Its first token decides, quotes honoured, as the passes decide it.
int headerSection(Project& pr, const char* line);

// ---- tokens, keywords, numbers (input/tokens.cpp)
int tokenize(Project& pr, char* text);  // splits in place into pr.reader.tokens
int matchKeyword(const char* text, const char* keyword);  // 1 / 0, prefix
int findKeyword(const char* text, const char* const* table);  // -1 none
int parseNumber(const char* token, double* value);  // 1 / 0
double parseHours(const char* text, const char* units);  // -1.0 invalid
// Hours read from the input as whole seconds: rounded to the nearest second,
// so that whole minutes and seconds stay exact; held at the int limits.
int secondsOfHours(double hours);
int leadingInteger(const char* text);  // optional blanks and sign, digits

// ---- node and link sections (input/nodes_links.cpp)
int parseJunctionLine(Project& pr);
int parseTankLine(Project& pr);
int parsePipeLine(Project& pr);
int parsePumpLine(Project& pr);
int parseValveLine(Project& pr);
int checkValveConnection(const Project& pr, int type, int from, int to);

// ---- patterns, curves, per-element data (input/data_sections.cpp)
int parseTitleLine(Project& pr, const char* line);
int parsePatternLine(Project& pr);
int parseCurveLine(Project& pr);
int parseDemandLine(Project& pr);
int parseSourceLine(Project& pr);
int parseEmitterLine(Project& pr);
int parseQualityLine(Project& pr);
int parseStatusLine(Project& pr);
int parseEnergyLine(Project& pr);
int parseReactionLine(Project& pr);
int parseMixingLine(Project& pr);
int buildPatternTables(Project& pr);  // 0 or 101
int buildCurveTables(Project& pr);    // 0, 101, 200
void applyLinkStatus(Project& pr, int link, int status, double value);
int findPatternEntry(const Project& pr, const char* id);  // index, -1 none
int findCurveEntry(const Project& pr, const char* id);    // index, -1 none

// ---- options, times, report (input/options.cpp)
int parseOptionsLine(Project& pr);
int parseTimesLine(Project& pr);
int parseReportTokens(Project& pr);          // on pr.reader.tokens
int parseReportLine(Project& pr, const char* text);  // tokenizes, applies

// ---- map sections (input/map_sections.cpp): always 0
int parseCoordinateLine(Project& pr);
int parseVertexLine(Project& pr);

// ---- simple controls (input/controls.cpp)
int parseControlLine(Project& pr);

// ---- checks after reading (input/checks.cpp)
int checkUnconnectedNodes(Project& pr);  // 0, 101, 200
int setupPumpCurves(Project& pr);        // 0 or 200
// One pump's curve fields, in user units, without a report line: 0, 226, 227.
int setupPumpCurve(const Project& pr, PumpRecord& pump);
int fitPowerCurve(double h0, double h1, double h2, double q1, double q2,
                  double* a, double* b, double* k);  // 1 fitted / 0
// Fits and stores a power-function head curve in the pump record; 1 / 0.
int fitPumpCurve(PumpRecord& pump, double h0, double h1, double h2, double q1, double q2);

}  // namespace queltah
