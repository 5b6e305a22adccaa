// Placeholder: not built yet; every routine fails.
#include "input/input.h"

namespace queltah {

int parseOptionsLine(Project& pr) { return 201; }
int parseTimesLine(Project& pr) { return 201; }
int parseReportTokens(Project& pr) { return 201; }
int parseReportLine(Project& pr, const char* text) { return 201; }

}  // namespace queltah
