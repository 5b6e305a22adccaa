// Placeholder: not built yet; every routine fails.
#include "input/input.h"

namespace queltah {

int parseTitleLine(Project& pr, const char* line) { return 201; }
int parsePatternLine(Project& pr) { return 201; }
int parseCurveLine(Project& pr) { return 201; }
int parseDemandLine(Project& pr) { return 201; }
int parseSourceLine(Project& pr) { return 201; }
int parseEmitterLine(Project& pr) { return 201; }
int parseQualityLine(Project& pr) { return 201; }
int parseStatusLine(Project& pr) { return 201; }
int parseEnergyLine(Project& pr) { return 201; }
int parseReactionLine(Project& pr) { return 201; }
int parseMixingLine(Project& pr) { return 201; }
int buildPatternTables(Project& pr) { return 101; }
int buildCurveTables(Project& pr) { return 101; }
void applyLinkStatus(Project& pr, int link, int status, double value) {}
int findPatternEntry(const Project& pr, const char* id) { return -1; }
int findCurveEntry(const Project& pr, const char* id) { return -1; }

}  // namespace queltah
