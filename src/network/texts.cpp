// texts.cpp - the texts every layer writes with: the report's one line
// writer and its pagination, the clock-time format, and the fixed word
// tables of the report. Texts are GBK-coded (GBK execution charset).
#include "network/texts.h"

#include <cstdio>
#include <cstring>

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
const char* const quantityHeadings[] = {
    "标高", "需水量", "水头", "压力", "水质", "长度", "直径", "流量", "流速", "水头损失",
    "水质", "状态", "设置", "反应", "F因子", "",   "",   "",   "",   "",   ""};

int writeLine(Project& pr, const char* text) {
  if (pr.reportFile == nullptr) return 0;
  ReportState& rs = pr.report;
  if (pr.reportEnabled && pr.pageSize > 0 && rs.lineNumber == pr.pageSize) {
    ++rs.pageNumber;
    if (std::fprintf(pr.reportFile, "\n\f\n  第 %-d 页   %60.60s\n", rs.pageNumber,
                     pr.title[0]) < 0)
      rs.reportWriteError = true;
    rs.lineNumber = 3;
  }
  int result = std::fprintf(pr.reportFile, "\n  %s", text != nullptr ? text : "");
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
  size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(target, text, n);
  target[n] = '\0';
}

}  // namespace queltah
