// rule_parser.cpp - fuzz target: the input is the [RULES] section of a small
// pumped network with a tank; when the network opens, a few hours of
// hydraulics evaluate the rules.
#include <string>

#include "fuzz_common.h"

QUELTAH_FUZZ_TARGET(rule_parser) {
  fuzzing::enterSandbox();
  std::string text = fuzzing::kPumpedNetwork;
  text += "[RULES]\n";
  text += fuzzing::sandboxedText(data, size);
  fuzzing::writeSandboxFile("rules.inp", text);
  if (TKopen("rules.inp", "rules.rpt", "") <= 100) {
    TKsettimeparam(TK_DURATION, 4 * 3600);
    TKsettimeparam(TK_RULESTEP, 600);
    // The [RULES] text may run on into an [OPTIONS] section that allows a
    // hundred million trials a period: a run that never balances would take
    // every one.
    fuzzing::capDuration(4L * 3600);
    TKsolveH();
  }
  TKclose();
  return 0;
}
