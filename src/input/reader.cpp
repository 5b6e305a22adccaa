// reader.cpp - the two passes over the input file, section dispatch and the
// report lines of input errors.
//
// The first pass counts the items of each section and registers pattern and
// curve IDs, so that the tables can be allocated at their final size. The
// second pass reads every line again, tokenizes it, hands it to the parser
// of its section and reports the lines it rejects; when the file is free of
// errors it builds the pattern and curve tables and checks the network.
#include "input/input.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "network/encoding.h"
#include "network/network.h"
#include "network/texts.h"

namespace queltah {

// Section headers, matched by prefix in this order.
static const char* const sectionKeywords[] = {
    "[TITL", "[JUNC", "[RESE", "[TANK", "[PIPE", "[PUMP", "[VALV", "[CONT",
    "[RULE", "[DEMA", "[SOUR", "[EMIT", "[PATT", "[CURV", "[QUAL", "[STAT",
    "[ROUG", "[ENER", "[REAC", "[MIXI", "[REPO", "[TIME", "[OPTI", "[COOR",
    "[VERT", "[LABE", "[BACK", "[TAGS", "[END", nullptr};

// Names printed by input-error messages, by section. Sections 1 to 22 carry
// the system's names; the title, ignored and end sections get their own
// header words so that a message never prints a null name.
const char* const sectionNames[] = {
    "Title",     "Junction",  "水库",        "水池",     "Pipe",     "水泵",
    "Valve",     "Control",   "Rule",        "Demand for Node",      "Source",
    "Emitter",   "Pattern",   "Curve",       "水质",     "Status",   "Roughness",
    "Energy",    "Reaction",  "Mixing",      "Report",   "Times",    "Options",
    "Coordinates", "Vertices", "Labels",     "Backdrop", "Tags",     "End"};

static const char* sectionName(int section) {
  return (section >= S_TITLE && section <= S_END) ? sectionNames[section] : "";
}

// The header word of each section, as a host is told where an error is.
const char* const sectionHeaders[] = {
    "TITLE",     "JUNCTIONS", "RESERVOIRS", "TANKS",    "PIPES",    "PUMPS",   "VALVES",
    "CONTROLS",  "RULES",     "DEMANDS",    "SOURCES",  "EMITTERS", "PATTERNS", "CURVES",
    "QUALITY",   "STATUS",    "ROUGHNESS",  "ENERGY",   "REACTIONS", "MIXING", "REPORT",
    "TIMES",     "OPTIONS",   "COORDINATES", "VERTICES", "LABELS",  "BACKDROP", "TAGS", "END"};

static const char* sectionHeader(int section) {
  return (section >= S_TITLE && section <= S_END) ? sectionHeaders[section] : "";
}

namespace {

enum LineKind { END_OF_FILE = 0, LINE_READ, LINE_TOO_LONG };

// Reads one physical line into `buffer` (kLineSize bytes) with fgets. A line
// of more than 254 characters, its end-of-line included, keeps its first
// 254 characters and the rest of it is consumed here, so that it is not read
// as further lines. NUL bytes cannot mislead the length test: the buffer is
// cleared first and the last byte shows whether fgets filled it.
LineKind readLine(std::FILE* file, char* buffer) {
  std::memset(buffer, 0, kLineSize);
  buffer[kLineSize - 1] = 1;
  if (std::fgets(buffer, kLineSize, file) == nullptr) return END_OF_FILE;
  if (buffer[kLineSize - 1] != '\0') return LINE_READ;  // the line ended early
  if (buffer[kLineSize - 2] == '\n') return LINE_READ;  // exactly 254 with EOL
  int c = std::getc(file);
  if (c == EOF) return LINE_READ;  // 254 characters, last line of the file
  while (c != '\n' && c != EOF) c = std::getc(file);
  return LINE_TOO_LONG;
}

// A line of a UTF-8 input as the library holds it, GBK, in place (never
// longer); false when it is not UTF-8 or holds a character GBK has not.
bool lineToLibrary(Project& pr, char* line) {
  if (!hostUsesUtf8(pr)) return true;
  std::string gbk;
  const bool ok = utf8ToGbk(line, gbk);
  std::memcpy(line, gbk.c_str(), gbk.size() + 1);
  return ok;
}

bool isWordSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// First word of a line (separated by blanks, tabs and line ends), cut out of
// `text` in place; null when the line has none.
char* firstWord(char* text) {
  while (isWordSeparator(*text)) ++text;
  if (*text == '\0') return nullptr;
  char* end = text;
  while (*end != '\0' && !isWordSeparator(*end)) ++end;
  *end = '\0';
  return text;
}

// Registers a pattern or curve ID in its parse list unless an entry of that
// ID (compared whole, case-sensitively) is there already. The list is
// found through the list's index, so a network with one pattern for each
// of a million meters opens in linear time.
bool registerId(ParseList& list, int32_t& counter, const char* id) {
  if (list.find(id) != nullptr) return true;
  ParseListEntry entry;
  entry.index = ++counter;
  copyCut(entry.id, sizeof entry.id, id);
  list.push_front(std::move(entry));
  return true;
}

// Frees the second pass's numeric work array on every way out.
struct WorkArrayGuard {
  std::vector<double>& array;
  ~WorkArrayGuard() { std::vector<double>().swap(array); }
};

}  // namespace

int readInputLine(std::FILE* file, char* buffer) { return readLine(file, buffer); }

void rewindInput(Project& pr, std::FILE* file) {
  std::rewind(file);
  if (!hostUsesUtf8(pr)) return;
  unsigned char mark[3] = {0, 0, 0};
  if (std::fread(mark, 1, 3, file) == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) return;
  std::rewind(file);
}

int headerSection(Project& pr, const char* line) {
  ReaderState& rd = pr.reader;
  const size_t n = strnlen(line, kLineSize - 1);
  std::memcpy(rd.tokenLine, line, n);
  rd.tokenLine[n] = '\0';
  if (tokenize(pr, rd.tokenLine) == 0 || rd.tokens[0][0] != '[') return -1;
  const int s = findKeyword(rd.tokens[0], sectionKeywords);
  return s >= 0 ? s : -2;
}

// ------------------------------------------------------------ first pass

int countInputItems(Project& pr) {
  pr.maxJunctions = pr.maxTanks = pr.maxPipes = pr.maxPumps = pr.maxValves = 0;
  pr.maxControls = pr.maxRules = pr.maxCurves = 0;
  pr.maxPatterns = -1;
  if (pr.inputFile == nullptr) return TK_ERR_OPEN_INPUT;

  try {
    registerId(pr.patternParseList, pr.maxPatterns, "");  // pattern 0: constant

    rewindInput(pr, pr.inputFile);
    ReaderState& rd = pr.reader;
    int section = -1;
    while (readLine(pr.inputFile, rd.line) != END_OF_FILE) {
      lineToLibrary(pr, rd.line);  // the second pass reports a line it cannot convert
      std::memcpy(rd.lineCopy, rd.line, kLineSize);
      char* word = firstWord(rd.lineCopy);
      if (word == nullptr || word[0] == ';') continue;
      // Whether the line is a header is decided by its first token as the
      // second pass takes it, quotes honoured, so that both passes switch
      // sections at the same lines: a quoted "[VALVES]" counted as a
      // junction would leave the storage nodes past the last node read.
      const char* head = word;
      if (word[0] == '"') {
        std::memcpy(rd.tokenLine, rd.line, kLineSize);
        tokenize(pr, rd.tokenLine);
        head = rd.tokens[0];
      }
      if (head[0] == '[') {
        int s = findKeyword(head, sectionKeywords);
        if (s == S_END) break;
        if (s >= 0) section = s;  // an unknown header is rejected by the second pass
        continue;
      }
      switch (section) {
        case S_JUNCTIONS: ++pr.maxJunctions; break;
        case S_RESERVOIRS:
        case S_TANKS: ++pr.maxTanks; break;
        case S_PIPES: ++pr.maxPipes; break;
        case S_PUMPS: ++pr.maxPumps; break;
        case S_VALVES: ++pr.maxValves; break;
        case S_CONTROLS: ++pr.maxControls; break;
        case S_RULES: countRuleLine(pr, word); break;
        case S_PATTERNS: registerId(pr.patternParseList, pr.maxPatterns, word); break;
        case S_CURVES: registerId(pr.curveParseList, pr.maxCurves, word); break;
        default: break;
      }
    }
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
  // A stream that cannot be read (a directory, an I/O failure) is not an
  // empty network: say that the input could not be read.
  if (std::ferror(pr.inputFile)) return TK_ERR_OPEN_INPUT;

  pr.maxNodes = pr.maxJunctions + pr.maxTanks;
  pr.maxLinks = pr.maxPipes + pr.maxPumps + pr.maxValves;
  if (pr.maxPatterns <= 0) pr.maxPatterns = 1;
  if (pr.maxJunctions <= 0) return TK_ERR_TOO_FEW_NODES;
  if (pr.maxTanks == 0) return TK_ERR_NO_TANKS;
  return 0;
}

// ------------------------------------------------------------ second pass

int readInputData(Project& pr) {
  ReaderState& rd = pr.reader;
  WorkArrayGuard guard{rd.workArray};
  try {
    rd.workArray.assign(kMaxTokens, 0.0);
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
  if (pr.inputFile == nullptr) return TK_ERR_OPEN_INPUT;

  pr.nodeCount = pr.junctionCount = pr.tankCount = 0;
  pr.linkCount = pr.pipeCount = pr.pumpCount = pr.valveCount = 0;
  pr.controlCount = pr.ruleCount = 0;
  pr.patternCount = pr.maxPatterns;
  pr.curveCount = pr.maxCurves;
  rd.titleLineCount = 0;
  rd.lastPatternEntry = nullptr;
  rd.lastCurveEntry = nullptr;
  rd.section = -1;
  rd.errorCount = 0;
  rd.pressureLine[0] = '\0';
  rd.lineNumber = 0;

  rewindInput(pr, pr.inputFile);
  LineKind kind;
  while ((kind = readLine(pr.inputFile, rd.line)) != END_OF_FILE) {
    ++rd.lineNumber;
    // A line a UTF-8 input cannot give in GBK is a syntax error (one cut at
    // 254 bytes may end inside a character: it is reported as too long).
    if (!lineToLibrary(pr, rd.line) && kind != LINE_TOO_LONG) {
      reportInputError(pr, TK_ERR_SYNTAX, rd.section, rd.line);
      if (++rd.errorCount >= 10) break;
      continue;
    }
    std::memcpy(rd.lineCopy, rd.line, kLineSize);
    if (tokenize(pr, rd.lineCopy) == 0 || rd.tokens[0][0] == ';') continue;

    if (kind == LINE_TOO_LONG) {  // reported once; its first 254 characters go on
      reportInputError(pr, TK_ERR_LINE_TOO_LONG, rd.section, rd.line);
      ++rd.errorCount;
    }

    if (rd.tokens[0][0] == '[') {
      int s = findKeyword(rd.tokens[0], sectionKeywords);
      if (s < 0) {  // an unknown header ends reading
        reportInputError(pr, TK_ERR_SYNTAX, rd.section, rd.line);
        ++rd.errorCount;
        break;
      }
      if (s == S_END) break;
      rd.section = s;
    } else {
      int code = parseSectionLine(pr, rd.section, rd.line);
      if (code > 0) {
        reportInputError(pr, code, rd.section, rd.line);
        ++rd.errorCount;
      }
    }
    if (rd.errorCount >= 10) break;
  }
  // The pressures of pressure-driven demand rise from the minimum to the
  // required one; the last line that set either is the one refused.
  if (rd.pressureLine[0] != '\0' && !(pr.requiredPressure > pr.minPressure) && rd.errorCount < 10) {
    rd.lineNumber = rd.pressureLineNumber;
    reportInputError(pr, TK_ERR_OPTION_VALUE, S_OPTIONS, rd.pressureLine);
    ++rd.errorCount;
  }
  if (rd.errorCount > 0) return TK_ERR_INPUT;

  int code = checkUnconnectedNodes(pr);
  if (code == 0) code = buildPatternTables(pr);
  if (code == 0) code = buildCurveTables(pr);
  if (code == 0) code = setupPumpCurves(pr);
  return code;
}

// ------------------------------------------------------------ dispatch

int parseSectionLine(Project& pr, int section, const char* line) {
  // A node or link must be named: an empty quoted ID ("") could be neither
  // referred to nor saved.
  const ReaderState& rd = pr.reader;
  if (section >= S_JUNCTIONS && section <= S_VALVES && rd.tokenCount > 0 && rd.tokens[0][0] == '\0') return TK_ERR_SYNTAX;
  switch (section) {
    case S_TITLE: return parseTitleLine(pr, line);
    case S_JUNCTIONS: return parseJunctionLine(pr);
    case S_RESERVOIRS:
    case S_TANKS: return parseTankLine(pr);
    case S_PIPES: return parsePipeLine(pr);
    case S_PUMPS: return parsePumpLine(pr);
    case S_VALVES: return parseValveLine(pr);
    case S_CONTROLS: return parseControlLine(pr);
    case S_RULES: return parseRuleLine(pr);
    case S_DEMANDS: return parseDemandLine(pr);
    case S_SOURCES: return parseSourceLine(pr);
    case S_EMITTERS: return parseEmitterLine(pr);
    case S_PATTERNS: return parsePatternLine(pr);
    case S_CURVES: return parseCurveLine(pr);
    case S_QUALITY: return parseQualityLine(pr);
    case S_STATUS: return parseStatusLine(pr);
    case S_ENERGY: return parseEnergyLine(pr);
    case S_REACTIONS: return parseReactionLine(pr);
    case S_MIXING: return parseMixingLine(pr);
    case S_REPORT: return parseReportTokens(pr);
    case S_TIMES: return parseTimesLine(pr);
    case S_OPTIONS: return parseOptionsLine(pr);
    case S_COORDINATES: return parseCoordinateLine(pr);
    case S_VERTICES: return parseVertexLine(pr);
    case S_ROUGHNESS:
    case S_LABELS:
    case S_BACKDROP:
    case S_TAGS: return 0;  // read and ignored
    default: return TK_ERR_SYNTAX;    // a data line before the first header
  }
}

// ------------------------------------------------------------ error lines

const char* inputErrorFormat(int code) {
  switch (code) {
    case TK_ERR_SYNTAX: return "输入错误 201: 在[%s]节的以下输入行中存在语法错误:";
    case TK_ERR_ILLEGAL_VALUE: return "输入错误 202: %s %s 包含了非法数值。";
    case TK_ERR_UNDEF_NODE: return "输入错误 203: %s %s 指向未定义节点。";
    case TK_ERR_UNDEF_LINK: return "输入错误 204: %s %s 指向未定义管段。";
    case TK_ERR_UNDEF_PATTERN: return "输入错误 205: %s %s 指向未定义时间模式。";
    case TK_ERR_UNDEF_CURVE: return "输入错误 206: %s %s 指向未定义曲线。";
    case TK_ERR_CONTROL_CV: return "输入错误 207: %s %s 试图控制止回阀。";
    case TK_ERR_DATA_UNDEF_NODE: return "输入错误 208: %s 参考到未定义节点 %s。";
    case TK_ERR_NODE_VALUE: return "输入错误 209: 非法 %s 数值对应于节点 %s。";
    case TK_ERR_DATA_UNDEF_LINK: return "输入错误 210: %s 参考到未定义管段 %s。";
    case TK_ERR_LINK_VALUE: return "输入错误 211: 非法 %s 数值对应于管段 %s。";
    case TK_ERR_UNDEF_TRACE_NODE: return "输入错误 212: 跟踪节点 %.0s %s 未被定义。";
    case TK_ERR_OPTION_VALUE: return "输入错误 213: 非法选项数值存在于 [%s] 节中:";
    case TK_ERR_LINE_TOO_LONG: return "输入错误 214:  [%s] 节的下列行包含了太多的字符:";
    case TK_ERR_DUPLICATE_ID: return "输入错误 215: %s %s 是一个重复的ID。";
    case TK_ERR_UNDEF_PUMP: return "输入错误 216: %s 数据指定了未定义的水泵 %s。";
    case TK_ERR_PUMP_DATA: return "输入错误 217: 不合理 %s 数据对应于水泵 %s。";
    case TK_ERR_TANK_LINK: return "输入错误 219: %s %s 非法连接到水池。";
    case TK_ERR_VALVE_LINK: return "输入错误 220: %s %s 非法连接到另一个阀门。";
    case TK_ERR_SAME_END_NODES: return "输入错误 222: %s %s 具有相同的起始和结束节点。";
    default: return nullptr;  // 101, 200 and others are counted silently
  }
}

void reportInputError(Project& pr, int code, int section, const char* line) {
  const char* format = inputErrorFormat(code);
  if (format == nullptr) return;
  const ReaderState& rd = pr.reader;
  const char* id = "";
  if (section == S_ENERGY) {
    if (rd.tokenCount > 1 && rd.tokens[1] != nullptr) id = rd.tokens[1];
  } else if (section != S_CONTROLS && section != S_REPORT) {
    if (rd.tokenCount > 0 && rd.tokens[0] != nullptr) id = rd.tokens[0];
  }
  std::snprintf(pr.messageBuffer, sizeof pr.messageBuffer, format, sectionName(section), id);
  writeLine(pr, pr.messageBuffer);
  noteInputError(pr, code, sectionHeader(section), rd.lineNumber, line, pr.messageBuffer);
  // The over-long line is shown too, like the syntax and option errors. The
  // line is shown as read, its line end included.
  // A pattern line of an empty quoted ID names no pattern: its line shows it.
  bool showLine = section == S_CONTROLS || code == TK_ERR_SYNTAX || code == TK_ERR_OPTION_VALUE || code == TK_ERR_LINE_TOO_LONG ||
                  (section == S_PATTERNS && id[0] == '\0');
  writeLine(pr, showLine && line != nullptr ? line : "");
}

// ------------------------------------------------------------ IDs

// An ID is stored as its first 31 characters, and a longer one is a
// duplicate when that cut form is taken already: two items of one ID could
// not be told apart, nor saved to a file that reopens.
int addNodeId(Project& pr, int index, const char* id) {
  char cut[kIdSize] = {};  // zeros after the ID, as in a new record
  copyCut(cut, sizeof cut, id);
  if (findNode(pr, cut) != 0) return 0;
  NodeRecord& node = pr.nodes[index];
  std::memcpy(node.id, cut, sizeof cut);
  idIndexInsert(pr.nodeIndex, node.id, index);
  return 1;
}

int addLinkId(Project& pr, int index, const char* id) {
  char cut[kIdSize] = {};  // zeros after the ID, as in a new record
  copyCut(cut, sizeof cut, id);
  if (findLink(pr, cut) != 0) return 0;
  LinkRecord& link = pr.links[index];
  std::memcpy(link.id, cut, sizeof cut);
  idIndexInsert(pr.linkIndex, link.id, index);
  return 1;
}

}  // namespace queltah
