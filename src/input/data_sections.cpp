// Placeholder: not built yet; every routine fails.
#include "input/input.h"

#include <cstring>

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

// Index of the parse-list entry whose ID equals `id` exactly, -1 when none.
// The whole token is compared, so an ID longer than the stored 31 characters
// finds nothing.
static int findEntry(const ParseList& list, const char* id) {
  if (id == nullptr) return -1;
  for (const ParseListEntry& entry : list)
    if (std::strcmp(entry.id, id) == 0) return entry.index;
  return -1;
}

int findPatternEntry(const Project& pr, const char* id) { return findEntry(pr.patternParseList, id); }
int findCurveEntry(const Project& pr, const char* id) { return findEntry(pr.curveParseList, id); }

}  // namespace queltah
