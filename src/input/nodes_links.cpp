// Placeholder: not built yet; every routine fails.
#include "input/input.h"

namespace queltah {

int parseJunctionLine(Project& pr) { return 201; }
int parseTankLine(Project& pr) { return 201; }
int parsePipeLine(Project& pr) { return 201; }
int parsePumpLine(Project& pr) { return 201; }
int parseValveLine(Project& pr) { return 201; }
int checkValveConnection(const Project& pr, int type, int from, int to) { return 0; }

}  // namespace queltah
