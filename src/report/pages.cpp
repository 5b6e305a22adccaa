// pages.cpp - the report's pages: the date and time lines, the report
// heading, the summary of the network and its options, and the headings of
// the report tables.
//
// Every text reaches the report through writeLine (network/texts.cpp),
// except the first two writes of the heading. Texts are GBK-coded (GBK execution charset).
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "report/report.h"

namespace queltah {

namespace {

// Table headings start on a new page when fewer lines than this remain.
constexpr int kTableRoom = 11;

// Formats into a caller's buffer; the text is cut to fit.
void format(char* buffer, size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // vsnprintf ends the text with a null within size, and its return value is dropped, so a caller
  // is not told when text was cut.
  std::vsnprintf(buffer, size, fmt, args);
  va_end(args);
}

// Composes one report line with a printf-style format and writes it.
void writeFormattedLine(Project& pr, const char* fmt, ...) {
  // The arguments go straight to vsnprintf because a variable argument list cannot be handed on to
  // format(), which takes its own "...". The line has its own buffer, so a caller may pass text
  // held in pr.messageBuffer.
  char line[4 * kMessageSize];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  writeLine(pr, line);
}

// The local date and time as "Www Mmm dd hh:mm:ss yyyy\n" (24 characters and
// the line break), built by hand so that no locale changes the words.
void localDateTime(char* buffer, size_t size) {
  static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time(nullptr);
  // The reentrant form: localtime's shared result would race between threads.
  std::tm parts{};
#if defined(_WIN32)
  // The Windows call takes the result first and returns 0 on success, while the POSIX call takes
  // the time first and returns a pointer or null. Both are reduced to one pointer that is null on
  // failure.
  const std::tm* t = localtime_s(&parts, &now) == 0 ? &parts : nullptr;
#else
  const std::tm* t = localtime_r(&now, &parts);
#endif
  if (t == nullptr) {
    // The placeholder has the same 24 characters and line break as a real stamp, so text around it
    // keeps its layout.
    format(buffer, size, "%s", "??? ??? ?? ??:??:?? ????\n");
    return;
  }
  // "%3d" supplies the blank between month and day: day 5 gives "Mar  5", day 15 gives "Mar 15".
  // The double remainder brings any index into the table's range, for example -1 to 6 for a
  // weekday.
  format(buffer, size, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", weekdays[(t->tm_wday % 7 + 7) % 7],
         months[(t->tm_mon % 12 + 12) % 12], t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec,
         1900 + t->tm_year);
}

// Writes the limit lines of quantities first..last.
void writeLimitLines(Project& pr, int first, int last) {
  char line[160];
  for (int q = first; q <= last; ++q) {
    const ReportFieldRecord& field = pr.reportFields[q];
    // A lower limit of 1.0e10 or more counts as not set, and so does an upper one of -1.0e10 or
    // less. The two tests are independent, so a quantity may get two lines, one or none.
    if (field.belowLimit < 1.0e10) {
      format(line, sizeof line, "        其中%s低于%-.2f %s", field.name, field.belowLimit,
             field.units);
      writeLine(pr, line);
    }
    if (field.aboveLimit > -1.0e10) {
      format(line, sizeof line, "        其中%s高于%-.2f %s", field.name, field.aboveLimit,
             field.units);
      writeLine(pr, line);
    }
  }
}

// Appends "%10s" of text to a line being built.
void appendColumn(char* line, size_t size, const char* text) {
  // The column goes in at the terminator. Once the line is full it is left as it is, which also
  // keeps size - used from reaching zero. Text longer than 10 bytes is not cut to the column and
  // shifts those after it.
  size_t used = std::strlen(line);
  if (used + 1 < size) format(line + used, size - used, "%10s", text);
}

// Heading of the node (kind 2) or link (kind 3) result table.
void writeResultHeading(Project& pr, bool links, bool continued) {
  char line[512];
  // These strings serve as printf formats although they hold Chinese text: the second byte of a
  // GBK character starts at 0x40, so none can be taken for a '%'.
  const char* statisticTitle = links ? "%s 管段结果:" : "%s 节点结果:";
  if (pr.statisticType == STAT_RANGE) {
    // The range statistic is caught first because its title is a fixed word, not an entry of
    // statisticNames.
    format(line, sizeof line, statisticTitle, "DIFFERENTIAL");
  } else if (pr.statisticType != STAT_NONE && pr.statisticType <= STAT_RANGE) {
    format(line, sizeof line, statisticTitle, statisticNames[pr.statisticType]);
  } else if (pr.duration > 0) {
    // Without a statistic, a run with a duration has results for many times, so the title names
    // the current one. A single-period run gets the plain title below.
    char clock[32];
    format(line, sizeof line, links ? "管段结果在时刻 %s :" : "节点结果在时刻 %s :",
           clockTime(clock, pr.hydTime));
  } else {
    format(line, sizeof line, "%s", links ? "管段结果:" : "节点结果:");
  }
  if (continued) {
    size_t used = std::strlen(line);
    format(line + used, sizeof line - used, "%s", " (continued)");
  }
  writeLine(pr, line);

  char names[512];
  char units[512];
  // Both lines start with a 15-byte column for the ID. A GBK character takes two bytes and two
  // print columns, so padding by bytes still lines up.
  format(names, sizeof names, "%15s", "");
  format(units, sizeof units, "%-15s", links ? "管段" : "节点");
  // n follows the width of the heading: 15 for the ID and 10 for each column. With three
  // quantities enabled it is 45, and the rule gets 46 dashes.
  int n = 15;
  // The loop walks a range of field numbers, so the order of these constants decides which columns
  // appear and in what sequence. Rows printed under this heading must follow the same order and
  // the same enabled flags.
  const int first = links ? LENGTH : ELEVATION;
  const int last = links ? FRICTION : PRESSURE;
  for (int q = first; q <= last; ++q) {
    if (!pr.reportFields[q].enabled) continue;
    appendColumn(names, sizeof names, pr.reportFields[q].name);
    appendColumn(units, sizeof units, pr.reportFields[q].units);
    n += 10;
  }
  // The node loop stops at PRESSURE; quality gets its own column here, headed by the project's
  // chemical name and units instead of those in the field record.
  if (!links && pr.reportFields[QUALITY].enabled) {
    appendColumn(names, sizeof names, pr.chemName);
    appendColumn(units, sizeof units, pr.chemUnits);
    n += 10;
  }
  char rule[512];
  fillString(rule, '-', n);  // n + 1 dashes
  writeLine(pr, rule);
  writeLine(pr, names);
  writeLine(pr, units);
  writeLine(pr, rule);
}

}  // namespace


// Tells whether report output failed since the last call, and resets that state. The flush brings
// out errors still hidden in buffered text, and ferror catches earlier ones. With no file open,
// just the flag set by other writers counts.
bool reportLost(Project& pr) {
  ReportState& rs = pr.report;
  if (pr.reportFile != nullptr && (std::fflush(pr.reportFile) != 0 || std::ferror(pr.reportFile))) {
    rs.reportWriteError = true;
    std::clearerr(pr.reportFile);  // the next call's lines are judged on their own
  }
  const bool lost = rs.reportWriteError;
  rs.reportWriteError = false;
  return lost;
}

// Writes n + 1 characters and a terminator, so the buffer needs n + 2 bytes: n = 70 gives 71
// dashes in 72 bytes. A negative n gives an empty string. The buffer is returned so that the call
// can stand as an argument of writeLine.
char* fillString(char* buffer, char c, int n) {
  int count = n + 1 > 0 ? n + 1 : 0;
  for (int i = 0; i < count; ++i) buffer[i] = c;
  buffer[count] = '\0';
  return buffer;
}


// fmt must hold one %s for the stamp, which brings its own line break. The stamp is built in a
// local buffer, leaving the heading's dateStamp alone, and the call overwrites pr.messageBuffer.
void writeDateTimeLine(Project& pr, const char* fmt) {
  char stamp[64];
  localDateTime(stamp, sizeof stamp);
  format(pr.messageBuffer, sizeof pr.messageBuffer, fmt, stamp);
  writeLine(pr, pr.messageBuffer);
}

// Takes the report's date stamp and sets the page and line counters before the banner goes through
// writeLine. The stamp's own line break ends the first line. A failed direct write is kept in
// reportWriteError, where reportLost finds it.
void writeReportHeading(Project& pr) {
  ReportState& rs = pr.report;
  localDateTime(rs.dateStamp, sizeof rs.dateStamp);
  rs.pageNumber = 1;
  rs.lineNumber = 2;
  if (pr.reportFile != nullptr) {
    // The page label and date go out directly: page 1 has no page header.
    if (writeReportText(pr, "  第1页                                     ") < 0 ||
        std::fprintf(pr.reportFile, "%s", rs.dateStamp) < 0)
      rs.reportWriteError = true;
  }
  writeLine(pr, "******************************************************************");
  writeLine(pr, "*                          Q U E L T A H                         *");
  writeLine(pr, "*                           水力和水质                           *");
  writeLine(pr, "*                            管网分析                            *");
  // The version text has seven characters, which keep the banner centred.
  writeLine(pr, "*                           " TK_VERSION_TEXT "版                            *");
  writeLine(pr, "******************************************************************");
  writeLine(pr, "");
}

void writeSummary(Project& pr) {
  char* line = pr.messageBuffer;
  // The size is taken from the member, since sizeof line would give the size of a pointer.
  const size_t size = sizeof pr.messageBuffer;

  for (const char* title : pr.title) {
    if (title[0] == '\0') continue;
    writeFormattedLine(pr, "%-.70s", title);
  }
  writeLine(pr, " ");

  int reservoirs = 0;
  // Storage nodes are numbered from 1, and an area of 0 marks a reservoir. With three of them, one
  // of area 0, the summary shows 1 reservoir and 2 tanks. The second bound keeps the index inside
  // the vector.
  for (int i = 1; i <= pr.tankCount && i < static_cast<int>(pr.tanks.size()); ++i)
    if (pr.tanks[i].area == 0.0) ++reservoirs;

  writeFormattedLine(pr, "    输入数据文件 ...................... %s", pr.inputFileName);
  writeFormattedLine(pr, "    节点数............................. %-d", pr.junctionCount);
  writeFormattedLine(pr, "    水库数............................. %-d", reservoirs);
  // The stray blank in the dots of this label is the report's own.
  writeFormattedLine(pr, "    水池数......... ................... %-d", pr.tankCount - reservoirs);
  writeFormattedLine(pr, "    管道数 ............................ %-d", pr.pipeCount);
  writeFormattedLine(pr, "    水泵数 ............................ %-d", pr.pumpCount);
  writeFormattedLine(pr, "    阀门数 ............................ %-d", pr.valveCount);
  writeFormattedLine(pr, "    水头损失公式 ...................... %s",
         pr.headlossFormula <= CM ? headlossNames[pr.headlossFormula] : "");
  writeFormattedLine(pr, "    水力时间步长 ...................... %-.2f %s",
         pr.hydStep * pr.unitFactors[TIME], pr.reportFields[TIME].units);
  writeFormattedLine(pr, "    水力精度 .......................... %-.6f", pr.accuracy);
  writeFormattedLine(pr, "    状态检查频率 ...................... %-d", pr.checkFrequency);
  writeFormattedLine(pr, "    最大迭代次数检查 .................. %-d", pr.maxCheck);
  writeFormattedLine(pr, "    阻尼限制临界 ...................... %-.6f", pr.dampLimit);
  writeFormattedLine(pr, "    最大试算数 ........................ %-d", pr.trials);

  // A run of duration 0 is reported as having no quality analysis even when a quality type is set.
  const bool quality = pr.qualityType != QUAL_NONE && pr.duration != 0;
  if (!quality) {
    format(line, size, "%s", "    水质分析 .......................... 无");
  } else if (pr.qualityType == QUAL_CHEM) {
    format(line, size, "    水质分析 .......................... %s", pr.chemName);
  } else if (pr.qualityType == QUAL_TRACE) {
    // A trace node number outside the node table leaves the name blank instead of indexing past
    // its end.
    const bool known = pr.traceNode > 0 && pr.traceNode < static_cast<int>(pr.nodes.size());
    format(line, size, "    水质分析 .......................... 从节点%s跟踪",
           known ? pr.nodes[pr.traceNode].id : "");
  } else {
    format(line, size, "%s", "    水质分析 .......................... 龄");
  }
  writeLine(pr, line);
  if (pr.qualityType != QUAL_NONE && pr.duration > 0) {
    // The step is held in seconds: 300 prints as 5.00 min.
    writeFormattedLine(pr, "    水质时间步长 ...................... %-.2f min", pr.qualStep * (1.0 / 60.0));
    writeFormattedLine(pr, "    水质置信度 ........................ %-.2f %s",
           pr.qualityTolerance * pr.unitFactors[QUALITY], pr.reportFields[QUALITY].units);
  }

  writeFormattedLine(pr, "    比重 .............................. %-.2f", pr.specificGravity);
  // The factor is the inverse of 1.1e-5, so a viscosity of 1.1e-5 prints as 1.00 and 2.2e-5 as
  // 2.00. The diffusivity factor below is likewise the inverse of 1.3e-8.
  writeFormattedLine(pr, "    相对运动粘度 ...................... %-.2f", pr.viscosity * 90909.09090909091);
  writeFormattedLine(pr, "    相对化学扩散 ...................... %-.2f", pr.diffusivity * 76923076.92307691);
  writeFormattedLine(pr, "    需水量乘子 ........................ %-.2f", pr.demandMultiplier);
  writeFormattedLine(pr, "    总历时 ............................ %-.2f %s",
         pr.duration * pr.unitFactors[TIME], pr.reportFields[TIME].units);

  if (pr.reportEnabled) {
    // The entries stand in the order of the report mode values, which index them directly; a mode
    // beyond REPORT_SOME falls back to the first text.
    static const char* const nodeModes[] = {"        无节点", "        所有节点", "        选择节点"};
    static const char* const linkModes[] = {"        无管段", "        所有管段", "        选择管段"};
    writeLine(pr, "    报告准则:");
    writeLine(pr, nodeModes[pr.nodeReportMode <= REPORT_SOME ? pr.nodeReportMode : 0]);
    writeLimitLines(pr, DEMAND, QUALITY);
    writeLine(pr, linkModes[pr.linkReportMode <= REPORT_SOME ? pr.linkReportMode : 0]);
    writeLimitLines(pr, DIAMETER, HEADLOSS);
  }
  writeLine(pr, " ");
}

void writeTableHeading(Project& pr, int kind, bool continued) {
  if (pr.reportEnabled && pr.report.lineNumber + kTableRoom > pr.pageSize &&
      pr.report.lineNumber < pr.pageSize) {
    while (pr.report.lineNumber < pr.pageSize) writeLine(pr, " ");
  }
  writeLine(pr, " ");

  char line[160];
  char rule[160];
  switch (kind) {
    case 0:
      format(line, sizeof line, "水力状态:%s", continued ? " (continued)" : "");
      writeLine(pr, line);
      writeLine(pr, fillString(rule, '-', 70));
      break;
    case 1:
      format(line, sizeof line, "能量使用:%s", continued ? " (continued)" : "");
      writeLine(pr, line);
      writeLine(pr, fillString(rule, '-', 63));
      writeLine(pr, "           使用    平均     Kw-hr      平均      高峰      成本");
      // Both unit texts are five characters wide, so the columns after them stay in place in
      // either unit system.
      format(line, sizeof line, "水泵       因子    效率      %s        Kw        Kw      /日",
             pr.unitSystem == SI ? "  /m3" : "/Mgal");
      writeLine(pr, line);
      writeLine(pr, fillString(rule, '-', 63));
      break;
    case 2:
      writeResultHeading(pr, false, continued);
      break;
    case 3:
      writeResultHeading(pr, true, continued);
      break;
    default:
      // An unknown kind leaves just the blank line written above.
      break;
  }
}

}  // namespace queltah
