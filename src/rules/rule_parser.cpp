// Placeholder: not built yet; every routine fails.
#include "rules/rules.h"

namespace queltah {

int countRuleLine(Project& pr, const char* firstToken) { return 0; }
int allocRules(Project& pr) { return 101; }
int parseRuleLine(Project& pr) { return 200; }
void freeRules(Project& pr) { pr.rules.clear(); }

}  // namespace queltah
