// Placeholder: not built yet; every routine fails.
#include "input/input.h"

namespace queltah {

int tokenize(Project& pr, char* text) { return 0; }
int matchKeyword(const char* text, const char* keyword) { return 0; }
int findKeyword(const char* text, const char* const* table) { return -1; }
int parseNumber(const char* token, double* value) { return 0; }
double parseHours(const char* text, const char* units) { return -1.0; }
int leadingInteger(const char* text) { return 0; }

}  // namespace queltah
