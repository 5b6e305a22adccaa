// save_resave.cpp - fuzz target: an input file that opens is saved, the
// saved file is reopened and saved again. The two saved files must be the
// same bytes: a value the writer writes must read back as itself.
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_common.h"

namespace {

std::string fileBytes(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

QUELTAH_FUZZ_TARGET(save_resave) {
  fuzzing::enterSandbox();
  fuzzing::writeSandboxFile("in.inp", fuzzing::sandboxedText(data, size));
  const int opened = TKopen("in.inp", "in.rpt", "");
  const int saved = opened > 100 ? -1 : TKsaveinpfile("first.inp");
  TKclose();
  if (opened > 100) return 0;
  fuzzing::require(saved == 0, "a network that opened could not be saved");

  const int reopened = TKopen("first.inp", "first.rpt", "");
  const int resaved = reopened > 100 ? -1 : TKsaveinpfile("second.inp");
  TKclose();
  fuzzing::require(reopened <= 100, "a saved network did not reopen");
  fuzzing::require(resaved == 0, "a reopened network could not be saved");
  fuzzing::require(fileBytes("first.inp") == fileBytes("second.inp"),
                   "a saved network saved again gave other bytes");
  return 0;
}
