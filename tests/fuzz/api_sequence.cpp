// api_sequence.cpp - fuzz target: a sequence of toolkit calls with their
// arguments drawn from the input, on one of two small networks. Out-of-range
// indices and codes, any float bit pattern, calls in the wrong state and
// file names (kept inside the sandbox) are all fair. The network itself is
// edited too: elements added, deleted and renamed, curves and rules changed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "queltah_projects.h"
#include "snapshot.h"

namespace {

// An index around the valid range: 0, negative and one past the end too.
int index(fuzzing::Bytes& b, int count) { return b.small(count + 3) - 1; }

// A new ID: mostly fresh, sometimes an existing one or a text the file
// cannot hold.
std::string newId(fuzzing::Bytes& b) {
  switch (b.small(8)) {
    case 0: return b.text(6);
    case 1: {
      char id[TK_MAXID + 1] = "";
      TKgetnodeid(1, id);
      return id;
    }
    default: return "E" + std::to_string(b.small(250));
  }
}

std::string nodeName(fuzzing::Bytes& b, int nodes) {
  char id[TK_MAXID + 1] = "";
  if (TKgetnodeid(index(b, nodes), id) != 0) return "NOPE";
  return id;
}

std::string linkName(fuzzing::Bytes& b, int links) {
  char id[TK_MAXID + 1] = "";
  if (TKgetlinkid(index(b, links), id) != 0) return "NOPE";
  return id;
}

// A rule of one or two premises and one or two actions on the network's
// elements, with any clause occasionally out of place.
std::string ruleText(fuzzing::Bytes& b, int nodes, int links) {
  static const char* const nodeAttributes[] = {"DEMAND", "HEAD", "PRESSURE", "LEVEL", "FILLTIME", "DRAINTIME"};
  static const char* const relations[] = {"=", "<>", "<", ">", "<=", ">=", "BELOW", "ABOVE"};
  static const char* const values[] = {"OPEN", "CLOSED", "ACTIVE", "0", "1.5", "0.85", "12"};
  std::string text = "RULE " + newId(b) + "\n";
  text += "IF NODE " + nodeName(b, nodes) + " " + nodeAttributes[b.small(6)] + " " + relations[b.small(8)] + " " +
          std::to_string(b.small(200)) + "\n";
  if (b.small(2)) text += "AND SYSTEM CLOCKTIME >= " + std::to_string(b.small(24)) + ":" + std::to_string(b.small(60)) + "\n";
  if (b.small(3)) text += "OR LINK " + linkName(b, links) + " STATUS IS " + (b.small(2) ? "OPEN" : "CLOSED") + "\n";
  text += "THEN LINK " + linkName(b, links) + " STATUS = " + values[b.small(7)] + "\n";
  if (b.small(2)) text += "ELSE LINK " + linkName(b, links) + " SETTING = " + values[b.small(7)] + "\n";
  if (b.small(2)) text += "PRIORITY " + std::to_string(b.small(10)) + "\n";
  if (b.small(16) == 0) text += "THEN LINK " + linkName(b, links) + " STATUS = OPEN\n";
  return text;
}

// A junction that no link reaches: the input file's reader refuses it
// (233), so a network the edits left with one does not reopen.
bool hasUnconnectedJunction() {
  int nodes = 0, links = 0;
  TKgetcount(TK_NODECOUNT, &nodes);
  TKgetcount(TK_LINKCOUNT, &links);
  std::vector<int> ends(static_cast<size_t>(nodes) + 1, 0);
  for (int k = 1; k <= links; ++k) {
    int from = 0, to = 0;
    TKgetlinknodes(k, &from, &to);
    ++ends[from];
    ++ends[to];
  }
  for (int i = 1; i <= nodes; ++i) {
    int type = 0;
    TKgetnodetype(i, &type);
    if (type == TK_JUNCTION && ends[i] == 0) return true;
  }
  return false;
}

// Whether a TK setter was called: some keep states the reader would
// normalise, so only QUELTAH_FUZZ_SETTER_PROPERTY=1 holds such a sequence
// to the save-and-reopen property. The edits of the network are always held
// to it.
bool setterCalled = false;
// Whole runs an input has made: each may cost a thousand trials, so a few
// per input keep the rate of sequences up.
int wholeRuns = 0;
constexpr int kWholeRuns = 3;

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
  int curves = 0, rules = 0;
  TKgetcount(TK_CURVECOUNT, &curves);
  QTgetrulecount(&rules);
  const int call = b.small(58);
  // QUELTAH_FUZZ_TRACE=1 lists the calls of an input, for reading a finding.
  static const bool tracing = std::getenv("QUELTAH_FUZZ_TRACE") != nullptr;
  if (tracing) std::fprintf(stderr, "call %d\n", call);
  if (call == 19 || call == 20 || (call >= 37 && call <= 45)) setterCalled = true;
  switch (call) {
    case 0: if (++wholeRuns <= kWholeRuns) TKsolveH(); break;
    case 1: TKsaveH(); break;
    case 2: TKopenH(); break;
    case 3: TKinitH(b.small(13)); break;
    case 4: TKrunH(&ia); break;
    case 5: TKnextH(&ia); break;
    case 6: TKcloseH(); break;
    case 7: TKsavehydfile(b.text(12).c_str()); break;
    case 8: TKusehydfile(b.text(12).c_str()); break;
    case 9: if (++wholeRuns <= kWholeRuns) TKsolveQ(); break;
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
    // ---- edits of the network
    case 46: {
      const std::string name = newId(b);
      const int type = b.small(4) - 1;
      const int result = QTaddnode(name.c_str(), type, &ia);
      if (tracing) std::fprintf(stderr, "  add node %s type %d: %d\n", name.c_str(), type, result);
      break;
    }
    case 47: {
      const std::string name = newId(b);
      const int type = b.small(10) - 1;
      const std::string from = nodeName(b, nodes), to = nodeName(b, nodes);
      const int result = QTaddlink(name.c_str(), type, from.c_str(), to.c_str(), &ia);
      if (tracing)
        std::fprintf(stderr, "  add link %s type %d %s %s: %d\n", name.c_str(), type, from.c_str(), to.c_str(), result);
      break;
    }
    case 48: {
      const int i = index(b, nodes), mode = b.small(3);
      const int result = QTdeletenode(i, mode);
      if (tracing) std::fprintf(stderr, "  delete node %d mode %d: %d\n", i, mode, result);
      break;
    }
    case 49: {
      const int k = index(b, links), mode = b.small(3);
      const int result = QTdeletelink(k, mode);
      if (tracing) std::fprintf(stderr, "  delete link %d mode %d: %d\n", k, mode, result);
      break;
    }
    case 50: QTsetnodeid(index(b, nodes), newId(b).c_str()); break;
    case 51: QTsetlinkid(index(b, links), newId(b).c_str()); break;
    case 52: QTaddcurve(newId(b).c_str()); break;
    case 53: {
      // Points as an input file would hold them: x rising by whole steps
      // (four decimals are all the file keeps), heads mostly falling.
      const int c = index(b, curves), n = b.small(5);
      std::vector<float> x(static_cast<size_t>(n) + 1), y(static_cast<size_t>(n) + 1);
      float xv = static_cast<float>(b.small(3)) * 10.0f, yv = 100.0f;
      for (int j = 0; j < n; ++j) {
        x[j] = xv;
        y[j] = yv;
        xv += 1.0f + b.small(50);
        yv += static_cast<float>(b.small(20)) - 15.0f;
      }
      const int result = QTsetcurve(c, x.data(), y.data(), n);
      if (tracing) std::fprintf(stderr, "  set curve %d n %d: %d\n", c, n, result);
      break;
    }
    case 54: QTsetlinkcurve(index(b, links), index(b, curves)); break;
    case 55: QTsetpumppower(index(b, links), b.small(2) ? static_cast<float>(b.small(100)) : b.real()); break;
    case 56: {
      const std::string text = ruleText(b, nodes, links);
      const int result = QTaddrule(text.c_str());
      if (tracing) std::fprintf(stderr, "  add rule: %d\n%s", result, text.c_str());
      break;
    }
    case 57: QTdeleterule(index(b, rules)); break;
  }
}

}  // namespace

QUELTAH_FUZZ_TARGET(api_sequence) {
  fuzzing::enterSandbox();
  fuzzing::Bytes b(data, size);
  setterCalled = false;
  wholeRuns = 0;
  const bool pumped = b.byte() % 2 == 0;
  fuzzing::writeSandboxFile("api.inp", pumped ? fuzzing::kPumpedNetwork : fuzzing::kTwoLoopNetwork);
  if (TKopen("api.inp", "api.rpt", b.byte() % 2 ? "api.out" : "") > 100) std::abort();
  // Long simulated runs are capped by a bounded number of calls and a short
  // run: tanks and controls can cut every period of a run to a second, and
  // up to 64 calls may each run it. The sequences, not the trial loop, are
  // what this target explores: a dozen periods of 25 trials reach every
  // state a longer run does.
  for (int call = 0; call < 64 && !b.empty(); ++call) {
    callOne(b);
    fuzzing::capDuration(3600, 12, 25);
  }
  // What the setters took saves, and may have to reopen to the same network.
  const fuzzing::Snapshot changed = fuzzing::takeSnapshot();
  const int saved = TKsaveinpfile("api_saved.inp");
  const bool unconnected = hasUnconnectedJunction();
  TKclose();
  if (setterCalled && !fuzzing::setterProperty()) return 0;
  // Tank levels the setters left out of order are rightly not saved.
  if (saved == TK_ERR_TANK_LEVELS) return 0;
  fuzzing::require(saved == 0, "a changed network could not be saved");
  const int reopened = TKopen("api_saved.inp", "api_saved.rpt", "");
  if (unconnected) {
    // The one edited network that rightly does not reopen.
    TKclose();
    fuzzing::require(reopened == 200, "a network with an unconnected junction reopened");
    return 0;
  }
  const std::string difference = reopened > 100 ? "" : fuzzing::compareSnapshots(changed, fuzzing::takeSnapshot());
  TKclose();
  fuzzing::require(reopened <= 100, "a saved network did not reopen");
  fuzzing::require(difference.empty(), difference.c_str());
  return 0;
}
