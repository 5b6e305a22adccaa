// Placeholder: not built yet; every routine fails.
#include "network/network.h"

namespace queltah {

void resetNetworkPointers(Project& pr) {}
int allocNetworkData(Project& pr) { return 101; }
void freeNetworkData(Project& pr) {}
void freeParseList(ParseList& head) { head.clear(); }

}  // namespace queltah
