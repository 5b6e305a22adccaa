// Placeholder: not built yet; every routine fails.
#include "input/input.h"

namespace queltah {

int parseControlLine(Project& pr) { return 201; }

}  // namespace queltah
