// Placeholder: not built yet; every routine fails.
#include "input/input.h"

namespace queltah {

const char* const sectionNames[] = {nullptr};
int countInputItems(Project& pr) { return 200; }
int readInputData(Project& pr) { return 200; }
int parseSectionLine(Project& pr, int section, const char* line) { return 201; }
void reportInputError(Project& pr, int code, int section, const char* line) {}
int addNodeId(Project& pr, int index, const char* id) { return 0; }
int addLinkId(Project& pr, int index, const char* id) { return 0; }

}  // namespace queltah
