// report.h - the paginated text report: the line writer, heading, summary,
// table headings, time formats, word tables and the hydraulic status log.
#pragma once

#include "network/project.h"

namespace queltah {

extern const char* const linkTypeNames[];    // by LinkType
extern const char* const statusTexts[];      // by StatusCode
extern const char* const nodeKindNames[];    // junction, reservoir, tank
extern const char* const headlossNames[];    // by HeadlossFormula
extern const char* const statisticNames[];   // by StatisticType
extern const char* const quantityHeadings[]; // by Quantity, 21 entries

// ---- pages (report/pages.cpp)
int writeLine(Project& pr, const char* text);  // negative on a failed write
// Flushes the report: true when anything written since the last question was
// lost (a full disk, /dev/full). Each exported call that writes asks once,
// so that the loss is reported as 309 by the call that lost it.
bool reportLost(Project& pr);
char* fillString(char* buffer, char c, int n);  // n + 1 characters
char* clockTime(char* buffer, long seconds);    // "%01d:%02d:%02d"
void writeDateTimeLine(Project& pr, const char* format);
void writeReportHeading(Project& pr);
void writeSummary(Project& pr);
void writeTableHeading(Project& pr, int kind, bool continued);

// ---- result report (report/results.cpp): energy table and result tables,
// read back from the output file; 0 or 309
int writeReport(Project& pr);

// ---- hydraulic status log (report/status_log.cpp)
void writeStatusReport(Project& pr, int trials, double relativeChange);  // the instant's status lines
void writeTrialLogHeader(Project& pr);
void writeTrialLogLine(Project& pr, int trial, double relativeChange);
void writeStatusChange(Project& pr, int link, int oldStatus, int newStatus);
void writeControlAction(Project& pr, int link, int control);
void writeRuleAction(Project& pr, int link, int rule);
int checkWarnings(Project& pr, int trials, double relativeChange);  // 0..6
int writeIllConditioning(Project& pr, int node);  // disconnected junctions found
int checkDisconnected(Project& pr);  // number of disconnected junctions

}  // namespace queltah
