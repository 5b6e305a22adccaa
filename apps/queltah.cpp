// queltah - command-line runner: analyses one network input file and writes
// its report.
//
//   queltah INPUT REPORT [OUTPUT]
//
// The library's texts are GBK; progress and error texts are converted to
// UTF-8 for the terminal.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "queltah.h"

namespace {

const char* const kUsage =
    "usage: queltah INPUT REPORT [OUTPUT]\n"
    "\n"
    "Analyses the network in INPUT and writes the report to REPORT (an empty\n"
    "REPORT name writes it to standard output). OUTPUT names the binary output\n"
    "file.\n"
    "\n"
    "The analysis runs the hydraulic simulation (its status log and warnings go\n"
    "to the report), then the water-quality simulation, which fills the output\n"
    "file (a scratch file unless OUTPUT is given), and then adds the energy\n"
    "table and the result tables that the input asks for to the report.\n"
    "\n"
    "Exit status: 0 on success, also when the hydraulics end with a warning\n"
    "(a note is printed); 1 when a call fails; 2 on wrong arguments.\n";

std::string gbkToUtf8(const char* text) {
  std::string out;
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;  // no converter: raw bytes
  size_t inLeft = std::strlen(text);
  char* in = const_cast<char*>(text);
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // An invalid or cut sequence: pass the byte through and go on.
      out.push_back('?');
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

extern "C" void showProgress(char* message) {
  std::fprintf(stderr, "%s\n", gbkToUtf8(message).c_str());
}

std::string errorMessage(int code) {
  char text[256] = {};
  if (TKgeterror(code, text, sizeof text) != 0) {
    return "error " + std::to_string(code);
  }
  return gbkToUtf8(text);
}

// Runs one stage; remembers the first failure and the latest warning.
struct Run {
  int error = 0;
  int warning = 0;
  bool step(int code) {
    if (code > 100) {
      error = code;
      return false;
    }
    if (code > 0) warning = code;
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 3 || argc > 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* input = argv[1];
  const char* report = argv[2];
  const char* output = argc > 3 ? argv[3] : "";

  // The library keeps the callback that TKquelta hands it; registering it
  // without an input file is a failed open that sets only the callback.
  TKquelta("", "", "", showProgress);

  Run run;
  if (run.step(TKopen(input, report, output))) {
    int code = TKsolveH();
    // 107: the input names a hydraulics file to use, so nothing is solved.
    if (code != 107) run.step(code);
    if (run.error == 0) run.step(TKsolveQ());
    if (run.error == 0) run.step(TKreport());
  }
  TKclose();

  if (run.error > 0) {
    std::fprintf(stderr, "queltah: %s\n", errorMessage(run.error).c_str());
    return 1;
  }
  if (run.warning > 0) {
    std::fprintf(stderr, "queltah: note: %s (see the report)\n", errorMessage(run.warning).c_str());
  }
  return 0;
}
