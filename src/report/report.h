// report.h - the paginated text report: heading, summary, table headings,
// the result tables and the energy table (the line writer, the clock-time
// format and the word tables are network/texts.h).
#pragma once

#include "network/project.h"
#include "network/texts.h"

namespace queltah {

// ---- pages (report/pages.cpp)
// Flushes the report: true when anything written since the last question was
// lost (a full disk, /dev/full). Each exported call that writes asks once,
// so that the loss is reported as 309 by the call that lost it.
bool reportLost(Project& pr);
char* fillString(char* buffer, char c, int n);  // n + 1 characters
void writeDateTimeLine(Project& pr, const char* format);
void writeReportHeading(Project& pr);
void writeSummary(Project& pr);
void writeTableHeading(Project& pr, int kind, bool continued);

// ---- result report (report/results.cpp): energy table and result tables,
// read back from the output file; 0 or 309
int writeReport(Project& pr);

}  // namespace queltah
