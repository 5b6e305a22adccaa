// Placeholder: not built yet; every routine fails.
#include "report/report.h"

namespace queltah {

int writeReport(Project& pr) { return 309; }

}  // namespace queltah
