// api_sequence.cpp - fuzz target: a sequence of toolkit calls with their
// arguments drawn from the input, on one of two small networks. Out-of-range
// indices and codes, any float bit pattern, calls in the wrong state and
// file names (kept inside the sandbox) are all fair.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "snapshot.h"

namespace {

// An index around the valid range: 0, negative and one past the end too.
int index(fuzzing::Bytes& b, int count) { return b.small(count + 3) - 1; }

void callOne(fuzzing::Bytes& b) {
  int ia = 0, ib = 0, ic = 0;
  float fa = 0, fb = 0;
  char id[TK_MAXID + 1];
  char message[128];
  int nodes = 0, links = 0, patterns = 0, controls = 0;
  TKgetcount(TK_NODECOUNT, &nodes);
  TKgetcount(TK_LINKCOUNT, &links);
  TKgetcount(TK_PATCOUNT, &patterns);
  TKgetcount(TK_CONTROLCOUNT, &controls);
  const int call = b.small(46);
  // QUELTAH_FUZZ_TRACE=1 lists the calls of an input, for reading a finding.
  static const bool tracing = std::getenv("QUELTAH_FUZZ_TRACE") != nullptr;
  if (tracing) std::fprintf(stderr, "call %d\n", call);
  switch (call) {
    case 0: TKsolveH(); break;
    case 1: TKsaveH(); break;
    case 2: TKopenH(); break;
    case 3: TKinitH(b.small(13)); break;
    case 4: TKrunH(&ia); break;
    case 5: TKnextH(&ia); break;
    case 6: TKcloseH(); break;
    case 7: TKsavehydfile(b.text(12).c_str()); break;
    case 8: TKusehydfile(b.text(12).c_str()); break;
    case 9: TKsolveQ(); break;
    case 10: TKopenQ(); break;
    case 11: TKinitQ(b.small(3)); break;
    case 12: TKrunQ(&ia); break;
    case 13: TKnextQ(&ia); break;
    case 14: TKstepQ(&ia); break;
    case 15: TKcloseQ(); break;
    case 16: TKwriteline(b.text(40).c_str()); break;
    case 17: TKreport(); break;
    case 18: TKresetreport(); break;
    case 19: TKsetreport(b.text(40).c_str()); break;
    case 20: TKsetstatusreport(b.small(4) - 1); break;
    case 21: TKsaveinpfile(b.text(12).c_str()); break;
    case 22: TKgeterror(b.int32() % 400, message, b.small(sizeof message)); break;
    case 23: TKgetoption(b.small(7) - 1, &fa); break;
    case 24: TKgettimeparam(b.small(12) - 1, &ia); break;
    case 25: TKgetcontrol(index(b, controls), &ia, &ib, &fa, &ic, &fb); break;
    case 26: TKgetpatternindex(b.text(8).c_str(), &ia); break;
    case 27: TKgetpatternid(index(b, patterns), id); break;
    case 28: TKgetpatternlen(index(b, patterns), &ia); break;
    case 29: TKgetpatternvalue(index(b, patterns), b.small(30) - 1, &fa); break;
    case 30: TKgetnodeindex(b.text(8).c_str(), &ia); break;
    case 31: TKgetnodeid(index(b, nodes), id); break;
    case 32: TKgetnodevalue(index(b, nodes), b.small(26) - 1, &fa); break;
    case 33: TKgetlinkindex(b.text(8).c_str(), &ia); break;
    case 34: TKgetlinkid(index(b, links), id); break;
    case 35: TKgetlinkvalue(index(b, links), b.small(16) - 1, &fa); break;
    case 36: TKgetlinknodes(index(b, links), &ia, &ib); break;
    case 37: {
      int c = index(b, controls), type = b.small(5) - 1, link = index(b, links);
      float setting = b.real();
      int node = index(b, nodes);
      TKsetcontrol(c, type, link, setting, node, b.real());
      break;
    }
    case 38: {
      int i = index(b, nodes), code = b.small(26) - 1;
      const float value = b.real();
      const int result = TKsetnodevalue(i, code, value);
      if (tracing) std::fprintf(stderr, "  node %d code %d value %.9g: %d\n", i, code, value, result);
      break;
    }
    case 39: {
      int k = index(b, links), code = b.small(16) - 1;
      const float value = b.real();
      const int result = TKsetlinkvalue(k, code, value);
      if (tracing) std::fprintf(stderr, "  link %d code %d value %.9g: %d\n", k, code, value, result);
      break;
    }
    case 40: TKaddpattern(b.text(10).c_str()); break;
    case 41: {
      int p = index(b, patterns), n = b.small(9);
      std::vector<float> factors(static_cast<size_t>(n) + 1);
      for (int j = 0; j < n; ++j) factors[static_cast<size_t>(j)] = b.real();
      TKsetpattern(p, n > 0 ? factors.data() : nullptr, n);
      break;
    }
    case 42: {
      int p = index(b, patterns), period = b.small(30) - 1;
      TKsetpatternvalue(p, period, b.real());
      break;
    }
    case 43: {
      // Times stay small enough for a run to end quickly.
      int code = b.small(12) - 1;
      int value = b.small(2) ? b.small(8) * 900 : b.int32();
      const int result = TKsettimeparam(code, value);
      if (tracing) std::fprintf(stderr, "  time %d value %d: %d\n", code, value, result);
      break;
    }
    case 44: {
      int code = b.small(7) - 1;
      TKsetoption(code, b.real());
      break;
    }
    case 45: {
      int q = b.small(5) - 1;
      std::string chem = b.text(8), units = b.text(8), trace = b.text(6);
      TKsetqualtype(q, chem.c_str(), units.c_str(), trace.c_str());
      break;
    }
  }
}

}  // namespace

QUELTAH_FUZZ_TARGET(api_sequence) {
  fuzzing::enterSandbox();
  fuzzing::Bytes b(data, size);
  const bool pumped = b.byte() % 2 == 0;
  fuzzing::writeSandboxFile("api.inp", pumped ? fuzzing::kPumpedNetwork : fuzzing::kTwoLoopNetwork);
  if (TKopen("api.inp", "api.rpt", b.byte() % 2 ? "api.out" : "") > 100) std::abort();
  // Long simulated runs are capped by a bounded number of calls and a short
  // duration: tanks and controls can cut every period of a run to a second,
  // and up to 64 calls may each run it.
  for (int call = 0; call < 64 && !b.empty(); ++call) {
    callOne(b);
    fuzzing::capDuration(3600);
  }
  // What the setters took saves, and may have to reopen to the same network.
  const fuzzing::Snapshot changed = fuzzing::takeSnapshot();
  const int saved = TKsaveinpfile("api_saved.inp");
  TKclose();
  if (!fuzzing::setterProperty()) return 0;
  fuzzing::require(saved == 0, "a changed network could not be saved");
  const int reopened = TKopen("api_saved.inp", "api_saved.rpt", "");
  const std::string difference = reopened > 100 ? "" : fuzzing::compareSnapshots(changed, fuzzing::takeSnapshot());
  TKclose();
  fuzzing::require(reopened <= 100, "a saved network did not reopen");
  fuzzing::require(difference.empty(), difference.c_str());
  return 0;
}
