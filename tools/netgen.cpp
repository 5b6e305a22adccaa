// netgen - writes a synthetic network input file of a chosen size.
//
//   netgen --junctions N [--seed S] [--layout grid|real] --output file.inp
//
// The same N, S and layout always give the same file (see netgen.h for the layout).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netgen.h"
#include "queltah_version.h"

namespace {

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: netgen --junctions N [--seed S] [--layout grid|real] --output file.inp\n"
               "  N: number of junctions, %ld to 100000000; S: seed (default 1);\n"
               "  layout: looped grid (default) or tree-like mains with sparse loops\n"
               "  -h, --help: this help; --version: the version\n",
               netgen::kMinJunctions);
}

bool parseWhole(const char* text, unsigned long long* value) {
  if (!text || !*text || *text == '-') return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtoull(text, &end, 10);
  return *end == '\0' && errno == 0;
}

// Names what is wrong in one line and points to the help; exit status 2.
int refuse(const std::string& what) {
  std::fprintf(stderr, "netgen: %s\ntry 'netgen --help'\n", what.c_str());
  return 2;
}

// ", not 'VALUE'", or nothing when the value is missing.
std::string notThis(const char* value) { return value ? ", not '" + std::string(value) + "'" : ""; }

}  // namespace

int main(int argc, char** argv) {
  netgen::Options opt;
  std::string output;
  constexpr unsigned long long kMaxJunctions = 100000000ull;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    unsigned long long n = 0;
    if (arg == "-h" || arg == "--help") {
      usage(stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("netgen %d.%d.%d\n", TK_VERSION / 10000, TK_VERSION / 100 % 100, TK_VERSION % 100);
      return 0;
    } else if (arg == "--junctions") {
      if (!parseWhole(value, &n)) return refuse("--junctions needs a whole number" + notThis(value));
      if (n < static_cast<unsigned long long>(netgen::kMinJunctions) || n > kMaxJunctions)
        return refuse("--junctions " + std::string(value) + ": give " + std::to_string(netgen::kMinJunctions) +
                      " to " + std::to_string(kMaxJunctions));
      opt.junctions = static_cast<long>(n);
      i++;
    } else if (arg == "--seed") {
      if (!parseWhole(value, &n)) return refuse("--seed needs a whole number" + notThis(value));
      opt.seed = n;
      i++;
    } else if (arg == "--layout") {
      if (!value || (std::strcmp(value, "grid") != 0 && std::strcmp(value, "real") != 0))
        return refuse("--layout is grid or real" + notThis(value));
      opt.layout = std::strcmp(value, "real") == 0 ? netgen::Layout::Real : netgen::Layout::Grid;
      i++;
    } else if (arg == "--output") {
      if (!value || !*value) return refuse("--output needs a file name");
      output = value;
      i++;
    } else {
      return refuse("unknown option '" + arg + "'");
    }
  }
  if (output.empty()) return refuse("--output FILE is needed");
  if (!netgen::writeNetworkFile(output, opt)) {
    std::fprintf(stderr, "netgen: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
