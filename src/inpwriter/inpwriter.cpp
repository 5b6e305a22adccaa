// Placeholder: not built yet; every routine fails.
#include "inpwriter/inpwriter.h"

namespace queltah {

int saveInputFile(Project& pr, const char* name) { return 308; }

}  // namespace queltah
