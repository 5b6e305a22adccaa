// Placeholder: not built yet; every routine fails.
#include "files/outfile.h"

namespace queltah {

int openOutputFile(Project& pr) { return 304; }
int saveOutputPeriod(Project& pr) { return 308; }
int writeFinalOutput(Project& pr) { return 308; }

}  // namespace queltah
