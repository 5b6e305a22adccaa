// netgen - writes a synthetic network input file of a chosen size.
//
//   netgen --junctions N [--seed S] [--layout grid|real] --output file.inp
//
// The same N, S and layout always give the same file (see netgen.h for the layout).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netgen.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: netgen --junctions N [--seed S] [--layout grid|real] --output file.inp\n"
               "  N: number of junctions, %ld or more; S: seed (default 1);\n"
               "  layout: looped grid (default) or tree-like mains with sparse loops\n",
               netgen::kMinJunctions);
}

bool parseWhole(const char* text, unsigned long long* value) {
  if (!text || !*text || *text == '-') return false;
  char* end = nullptr;
  *value = std::strtoull(text, &end, 10);
  return *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  netgen::Options opt;
  std::string output;
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long long n = 0;
    if (std::strcmp(arg, "--junctions") == 0 && parseWhole(value, &n) && n <= 100000000ull) {
      opt.junctions = static_cast<long>(n);
      i++;
    } else if (std::strcmp(arg, "--seed") == 0 && parseWhole(value, &n)) {
      opt.seed = n;
      i++;
    } else if (std::strcmp(arg, "--layout") == 0 && value &&
               (std::strcmp(value, "grid") == 0 || std::strcmp(value, "real") == 0)) {
      opt.layout = std::strcmp(value, "real") == 0 ? netgen::Layout::Real : netgen::Layout::Grid;
      i++;
    } else if (std::strcmp(arg, "--output") == 0 && value) {
      output = value;
      i++;
    } else {
      usage();
      return 2;
    }
  }
  if (output.empty() || opt.junctions < netgen::kMinJunctions) {
    usage();
    return 2;
  }
  if (!netgen::writeNetworkFile(output, opt)) {
    std::fprintf(stderr, "netgen: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
