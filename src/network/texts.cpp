// texts.cpp - the texts every layer writes with: the report's one line
// writer and its pagination, the clock-time format, and the fixed word
// tables of the report. Texts are GBK-coded (GBK execution charset); a
// project whose host uses UTF-8 gets them converted as they are written.
#include "network/texts.h"

#include <cstdio>
#include <cstring>

#include "network/encoding.h"

namespace queltah {

const char* const linkTypeNames[] = {"CV",  "Pipe", "Pump", "PRV", "PSV",
                                     "PBV", "FCV",  "TCV",  "GPV"};
const char* const statusTexts[] = {"closed because cannot deliver head",
                                   "temporarily closed",
                                   "closed",
                                   "open",
                                   "active",
                                   "open but exceeds maximum flow",
                                   "open but cannot deliver flow",
                                   "open but cannot deliver pressure",
                                   "filling",
                                   "emptying"};
const char* const nodeKindNames[] = {"Junction", "水库", "水池"};
const char* const headlossNames[] = {"Hazen-Williams", "Darcy-Weisbach", "Chezy-Manning"};
const char* const statisticNames[] = {"NONE", "AVERAGE", "MINIMUM", "MAXIMUM", "RANGE"};
const FlowUnitRecord flowUnitTable[kFlowUnitsCount] = {
    {"CFS", "cfs", 1.0},     {"GPM", "gpm", 448.831}, {"MGD", "mgd", 0.64632}, {"IMGD", "Imgd", 0.5382},
    {"AFD", "a-f/d", 1.9837}, {"LPS", "L/s", 28.317},  {"LPM", "Lpm", 1699.0},  {"MLD", "ML/d", 2.4466},
    {"CMH", "m3/h", 101.94}, {"CMD", "m3/d", 2446.6}};
const char* const quantityHeadings[] = {
    "标高", "需水量", "水头", "压力", "水质", "长度", "直径", "流量", "流速", "水头损失",
    "水质", "状态", "设置", "反应", "F因子", "",   "",   "",   "",   "",   ""};

int writeReportText(Project& pr, const char* text) {
  if (!hostUsesUtf8(pr)) return std::fputs(text, pr.reportFile) < 0 ? -1 : 1;
  return std::fputs(gbkToUtf8(text).c_str(), pr.reportFile) < 0 ? -1 : 1;
}

int writeLine(Project& pr, const char* text) {
  if (pr.reportFile == nullptr) return 0;
  ReportState& rs = pr.report;
  if (pr.reportEnabled && pr.pageSize > 0 && rs.lineNumber == pr.pageSize) {
    ++rs.pageNumber;
    char header[160];
    std::snprintf(header, sizeof header, "\n\f\n  第 %-d 页   %60.60s\n", rs.pageNumber,
                  pr.title[0]);
    if (writeReportText(pr, header) < 0) rs.reportWriteError = true;
    rs.lineNumber = 3;
  }
  int result = std::fprintf(pr.reportFile, "\n  ");
  if (result >= 0 && writeReportText(pr, text != nullptr ? text : "") < 0) result = -1;
  if (result < 0) rs.reportWriteError = true;
  ++rs.lineNumber;
  return result;
}

char* clockTime(char* buffer, long seconds) {
  // Hours are not wrapped at 24 and take as many digits as they need.
  long h = seconds / 3600;
  long m = (seconds % 3600) / 60;
  long s = (seconds % 3600) % 60;
  std::snprintf(buffer, 32, "%01ld:%02ld:%02ld", h, m, s);
  return buffer;
}

void copyCut(char* target, size_t size, const char* text) {
  if (size == 0) return;
  if (text == nullptr) text = "";
  size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(target, text, n);
  target[n] = '\0';
}

}  // namespace queltah
