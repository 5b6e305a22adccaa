// Placeholder: not built yet; every routine fails.
#include "hydraulics/hydraulics.h"

namespace queltah {

int createSparse(Project& pr) { return 101; }
void freeSparse(Project& pr) {}

}  // namespace queltah
