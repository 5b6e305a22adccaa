// open_analyse.cpp - fuzz target: an input file is opened and, when it
// opens, analysed with its duration capped, reported, saved as an input
// file and reopened. The saved file must reopen to the same network.
#include <string>

#include "fuzz_common.h"
#include "snapshot.h"

QUELTAH_FUZZ_TARGET(open_analyse) {
  fuzzing::enterSandbox();
  fuzzing::writeSandboxFile("in.inp", fuzzing::sandboxedText(data, size));
  if (TKopen("in.inp", "in.rpt", "") > 100) {
    TKclose();
    return 0;
  }
  const fuzzing::Snapshot opened = fuzzing::takeSnapshot();
  const int saved = TKsaveinpfile("saved.inp");
  fuzzing::capDuration();
  if (TKsolveH() <= 100 && TKsolveQ() <= 100) TKreport();
  TKclose();
  fuzzing::require(saved == 0, "a network that opened could not be saved");

  const int reopened = TKopen("saved.inp", "saved.rpt", "");
  const std::string difference = reopened > 100 ? "" : fuzzing::compareSnapshots(opened, fuzzing::takeSnapshot());
  TKclose();
  if (!fuzzing::saveProperty()) return 0;
  fuzzing::require(reopened <= 100, "a saved network did not reopen");
  fuzzing::require(difference.empty(), difference.c_str());
  return 0;
}
