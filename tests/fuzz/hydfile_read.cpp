// hydfile_read.cpp - fuzz target: the input is the body of a hydraulics file
// for a small network, read back by a quality run and a report. The first
// byte chooses whether the file starts with the network's own header (so the
// records are reached) or the input supplies the header too.
#include <string>

#include "fuzz_common.h"

namespace {

void putInt(std::string& out, int v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<unsigned>(v) >> (8 * i)) & 0xFF);
}

}  // namespace

QUELTAH_FUZZ_TARGET(hydfile_read) {
  fuzzing::enterSandbox();
  fuzzing::writeSandboxFile("net.inp", fuzzing::kPumpedNetwork);
  if (TKopen("net.inp", "net.rpt", "") > 100) std::abort();
  fuzzing::Bytes bytes(data, size);
  const int choice = bytes.byte();
  std::string file;
  if (choice % 4 != 0) {
    int counts[6] = {0, 0, 0, 0, 0, 0};
    TKgetcount(TK_NODECOUNT, &counts[0]);
    TKgetcount(TK_LINKCOUNT, &counts[1]);
    TKgetcount(TK_TANKCOUNT, &counts[2]);
    counts[3] = 1;  // one pump
    counts[4] = 1;  // one valve
    TKgettimeparam(TK_DURATION, &counts[5]);
    putInt(file, 516114521);
    putInt(file, 200);
    for (int c : counts) putInt(file, c);
  }
  file += bytes.rest();
  fuzzing::writeSandboxFile("net.hyd", file);
  if (TKusehydfile("net.hyd") == 0 && TKsolveQ() <= 100) TKreport();
  TKclose();
  return 0;
}
