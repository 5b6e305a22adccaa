// Placeholder: not built yet; every routine fails.
#include "report/report.h"

namespace queltah {

const char* const linkTypeNames[] = {nullptr};
const char* const statusTexts[] = {nullptr};
const char* const nodeKindNames[] = {nullptr};
const char* const headlossNames[] = {nullptr};
const char* const statisticNames[] = {nullptr};
const char* const quantityHeadings[] = {nullptr};
int writeLine(Project& pr, const char* text) { return -1; }
char* fillString(char* buffer, char c, int n) { buffer[0] = 0; return buffer; }
char* clockTime(char* buffer, long seconds) { buffer[0] = 0; return buffer; }
void writeDateTimeLine(Project& pr, const char* format) {}
void writeReportHeading(Project& pr) {}
void writeSummary(Project& pr) {}
void writeTableHeading(Project& pr, int kind, bool continued) {}

}  // namespace queltah
