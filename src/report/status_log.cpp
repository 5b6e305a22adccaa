// Placeholder: not built yet; every routine fails.
#include "report/report.h"

namespace queltah {

// The void routines leave the project and the report untouched, and checkWarnings returns 0 for
// every trials and relativeChange, so its caller never gets a warning code from it.
void writeStatusReport(Project& pr) {}
void writeTrialLogHeader(Project& pr) {}
void writeTrialLogLine(Project& pr, int trial, double relativeChange) {}
void writeStatusChange(Project& pr, int link, int oldStatus, int newStatus) {}
void writeControlAction(Project& pr, int link, int control) {}
void writeRuleAction(Project& pr, int link, int rule) {}
int checkWarnings(Project& pr, int trials, double relativeChange) { return 0; }
void writeIllConditioning(Project& pr, int node) {}

}  // namespace queltah
