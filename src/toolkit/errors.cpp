// Placeholder: not built yet; every routine fails.
#include "toolkit/toolkit.h"

namespace queltah {

const char* errorText(Project& pr, int code) { return ""; }
const char* warningText(int code) { return ""; }
void writeErrorMessage(Project& pr, int code) {}
void reportProgress(Project& pr, const char* text) {}
void makeScratchPath(Project& pr, char* buffer) { buffer[0] = 0; }

}  // namespace queltah
