// results.cpp - the result report: the pump energy table and the node and
// link result tables of every reporting period, read back from the output
// file and filtered by the report options; optionally a whole second report
// in its own file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "files/file_names.h"
#include "files/hydfile.h"
#include "network/network.h"
#include "report/report.h"

namespace queltah {

namespace {

// The period's arrays: node demand, head, pressure, quality in the first 4;
// link flow, velocity, head loss, quality, status, setting, reaction rate
// and friction factor in all 8.
using PeriodArrays = std::vector<std::vector<float>>;

// Reads n reals into values[1..n] with one call; a short read leaves 0s.
void readArray(std::FILE* f, std::vector<unsigned char>& bytes, std::vector<float>& values,
               int n) {
  if (n <= 0) return;
  std::fill(bytes.begin(), bytes.end(), 0);
  std::fread(bytes.data(), 4, static_cast<size_t>(n), f);
  for (int i = 1; i <= n; ++i) {
    const unsigned char* b = &bytes[4 * (i - 1)];
    uint32_t bits = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                    (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    std::memcpy(&values[i], &bits, sizeof bits);
  }
}

bool pageFull(const Project& pr) {
  return pr.pageSize > 0 && pr.report.lineNumber == pr.pageSize;
}

// A row fails when a value lies above its BELOW limit or under its ABOVE
// limit; every quantity of the range is tested, printed or not.
bool limitsPass(const Project& pr, const double* y, int first, int last) {
  for (int q = first; q <= last; ++q) {
    if (y[q] > pr.reportFields[q].belowLimit) return false;
    if (y[q] < pr.reportFields[q].aboveLimit) return false;
  }
  return true;
}

// Appends one value column: exponent form beyond a million, else the
// quantity's precision.
void appendValue(char* row, size_t size, double value, int precision) {
  size_t used = std::strlen(row);
  if (used + 1 >= size) return;
  if (std::fabs(value) > 1.0e6)
    std::snprintf(row + used, size - used, "%10.2e", value);
  else
    std::snprintf(row + used, size - used, "%10.*f", precision, value);
}

void appendText(char* row, size_t size, const char* format, const char* text) {
  size_t used = std::strlen(row);
  if (used + 1 < size) std::snprintf(row + used, size - used, format, text);
}

void writeEnergyTable(Project& pr) {
  if (pr.pumpCount == 0) return;
  writeLine(pr, " ");
  writeTableHeading(pr, 1, false);
  char line[160];
  double total = 0.0;
  for (int p = 1; p <= pr.pumpCount; ++p) {
    const PumpRecord& pump = pr.pumps[p];
    const std::array<double, 6>& e = pump.energyStats;
    total += e[5];
    if (pageFull(pr)) writeTableHeading(pr, 1, true);
    std::snprintf(line, sizeof line, "%-8s  %6.2f %6.2f %9.2f %9.2f %9.2f %9.2f",
                  pr.links[pump.link].id, e[0], e[1], e[2], e[3], e[4], e[5]);
    writeLine(pr, line);
  }
  char rule[80];
  writeLine(pr, fillString(rule, '-', 63));
  std::snprintf(line, sizeof line, "%38s 需求支付: %9.2f", "", pr.peakEnergyDemand);
  writeLine(pr, line);
  std::snprintf(line, sizeof line, "%38s   总成本: %9.2f", "", total + pr.peakEnergyDemand);
  writeLine(pr, line);
  writeLine(pr, " ");
}

void writeNodeTable(Project& pr, const PeriodArrays& x) {
  writeTableHeading(pr, 2, false);
  char row[256];
  for (int i = 1; i <= pr.nodeCount; ++i) {
    const NodeRecord& node = pr.nodes[i];
    double y[QUALITY + 1];
    y[ELEVATION] = node.elevation * pr.unitFactors[ELEVATION];
    for (int q = DEMAND; q <= QUALITY; ++q) y[q] = x[q - 1][i];
    if (pr.nodeReportMode != REPORT_ALL && !node.reportFlag) continue;
    if (!limitsPass(pr, y, ELEVATION, QUALITY)) continue;

    if (pageFull(pr)) writeTableHeading(pr, 2, true);
    std::snprintf(row, sizeof row, "%-15s", node.id);
    for (int q = ELEVATION; q <= QUALITY; ++q)
      if (pr.reportFields[q].enabled == 1) appendValue(row, sizeof row, y[q], pr.reportFields[q].precision);
    if (i > pr.junctionCount) {
      const bool reservoir = pr.tanks[i - pr.junctionCount].area == 0.0;
      appendText(row, sizeof row, "  %s", nodeKindNames[reservoir ? 1 : 2]);
    }
    writeLine(pr, row);
  }
  writeLine(pr, " ");
}

void writeLinkTable(Project& pr, const PeriodArrays& x) {
  writeTableHeading(pr, 3, false);
  char row[256];
  for (int k = 1; k <= pr.linkCount; ++k) {
    const LinkRecord& link = pr.links[k];
    double y[FRICTION + 1] = {};
    y[LENGTH] = link.length * pr.unitFactors[LENGTH];
    // A pump's diameter field holds its pump index; it is scaled and
    // tested like any diameter.
    y[DIAMETER] = link.diameter * pr.unitFactors[DIAMETER];
    for (int q = FLOW; q <= FRICTION; ++q) y[q] = x[q - FLOW][k];
    if (pr.linkReportMode != REPORT_ALL && !link.reportFlag) continue;
    // The length is not tested.
    if (!limitsPass(pr, y, DIAMETER, FRICTION)) continue;

    if (pageFull(pr)) writeTableHeading(pr, 3, true);
    std::snprintf(row, sizeof row, "%-15s", link.id);
    for (int q = LENGTH; q <= FRICTION; ++q) {
      if (pr.reportFields[q].enabled != 1) continue;
      if (q == STATUS) {
        const char* text = y[q] <= CLOSED ? "closed" : y[q] == ACTIVE ? "active" : "open";
        appendText(row, sizeof row, "%10s", text);
      } else {
        appendValue(row, sizeof row, y[q], pr.reportFields[q].precision);
      }
    }
    if (link.type > PIPE) appendText(row, sizeof row, "  %s", linkTypeNames[link.type]);
    writeLine(pr, row);
  }
  writeLine(pr, " ");
}

int writeResultTables(Project& pr) {
  if (pr.outputFile == nullptr) return TK_ERR_NO_RESULTS;
  if (pr.nodeReportMode == REPORT_NONE && pr.linkReportMode == REPORT_NONE) return 0;
  int nodeQuantities = 0, linkQuantities = 0;
  for (int q = ELEVATION; q <= QUALITY; ++q)
    if (pr.reportFields[q].enabled) ++nodeQuantities;
  for (int q = LENGTH; q <= FRICTION; ++q)
    if (pr.reportFields[q].enabled) ++linkQuantities;
  if (nodeQuantities == 0 && linkQuantities == 0) return 0;

  const int n = pr.nodeCount, l = pr.linkCount;
  const size_t size = static_cast<size_t>(std::max(n, l)) + 1;
  PeriodArrays x;
  std::vector<unsigned char> bytes;
  try {
    x.assign(8, std::vector<float>(size, 0.0f));
    bytes.assign(4 * size, 0);
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }

  // The tables' titles take the clock of each period; a host's hydraulic
  // session, open between two steps, goes on from its own time.
  const int32_t sessionTime = pr.hydTime;
  std::fseek(pr.outputFile, pr.resultsSectionOffset, SEEK_SET);
  pr.hydTime = pr.reportStart;
  for (int period = 1; period <= pr.reportPeriodCount; ++period) {
    for (int a = 0; a < 4; ++a) readArray(pr.outputFile, bytes, x[a], n);
    if (nodeQuantities > 0 && pr.nodeReportMode > REPORT_NONE) writeNodeTable(pr, x);
    for (int a = 0; a < 8; ++a) readArray(pr.outputFile, bytes, x[a], l);
    if (linkQuantities > 0 && pr.linkReportMode > REPORT_NONE) writeLinkTable(pr, x);
    pr.hydTime = laterTime(pr.hydTime, pr.reportStep);
  }
  pr.hydTime = sessionTime;
  return 0;
}

// Energy table and result tables into the current report stream.
int writeTables(Project& pr) {
  if (pr.energyReportFlag) writeEnergyTable(pr);
  return writeResultTables(pr);
}

// A buffered write can fail only when the stream is flushed: flush the
// report so that the failure is seen now.
void flushReport(Project& pr) {
  if (pr.reportFile != nullptr && (std::fflush(pr.reportFile) != 0 || std::ferror(pr.reportFile)))
    pr.report.reportWriteError = true;
}

}  // namespace

int writeReport(Project& pr) {
  pr.report.reportWriteError = false;
  int result = 0;
  if (pr.reportEnabled && pr.reportFileName2[0] == '\0' && pr.reportFile != nullptr) {
    result = writeTables(pr);
    flushReport(pr);
  } else if (pr.reportFileName2[0] == '\0') {
    return 0;
  } else if (checkSecondReportName(pr) != 0) {
    // A second report over another file of the project (a name a host set
    // after the open) would destroy it: nothing is written.
    return TK_ERR_SAME_FILES;
  } else {
    std::FILE* const savedFile = pr.reportFile;
    const uint8_t savedEnabled = pr.reportEnabled;
    std::FILE* second = std::fopen(pr.reportFileName2, "w");
    if (second == nullptr) return TK_ERR_OPEN_REPORT;
    pr.reportFile = second;
    pr.reportEnabled = 1;
    writeReportHeading(pr);
    if (pr.summaryFlag) writeSummary(pr);
    result = writeTables(pr);
    if (std::fclose(second) != 0) pr.report.reportWriteError = true;
    pr.reportFile = savedFile;
    pr.reportEnabled = savedEnabled;
  }
  if (pr.report.reportWriteError) {
    // A report that could not be written is not a success; its error is not
    // itself written to the report.
    if (result == 0) result = TK_ERR_WRITE_REPORT;
  }
  return result;
}

}  // namespace queltah
