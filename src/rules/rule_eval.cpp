// Placeholder: not built yet; every routine fails.
#include "rules/rules.h"

namespace queltah {

int evaluateRules(Project& pr, int dt) { return 0; }

}  // namespace queltah
