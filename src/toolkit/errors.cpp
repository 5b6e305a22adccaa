// Placeholder: not built yet; every routine fails.
#include "toolkit/toolkit.h"
#include "queltah.h"

namespace queltah {

const char* errorText(Project& pr, int code) { return ""; }
const char* warningText(int code) { return ""; }
void writeErrorMessage(Project& pr, int code) {}
void reportProgress(Project& pr, const char* text) {}
void makeScratchPath(Project& pr, char* buffer) { buffer[0] = 0; }

}  // namespace queltah
extern "C" int TKgeterror(int code, char* buffer, int maxlen) { if (buffer && maxlen > 0) buffer[0] = 0; return 251; }
