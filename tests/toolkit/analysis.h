// analysis.h - a whole analysis taken one step at a time, on the calling
// thread's current project, keeping everything a host sees: the result
// codes, the values queried after each step, the report, the output file
// and the saved network.
#pragma once

#include <cstdint>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "queltah.h"
#include "queltah_projects.h"
#include "test_util.h"

namespace projects_test {

struct Outcome {
  std::vector<int> codes;
  std::vector<int> times;        // of each step and its length
  std::vector<uint32_t> values;  // bit patterns of the queried floats
  std::string report;            // without the lines that carry the date
  std::string output;
  std::string saved;
};

inline bool operator==(const Outcome& a, const Outcome& b) {
  return a.codes == b.codes && a.times == b.times && a.values == b.values && a.report == b.report && a.output == b.output &&
         a.saved == b.saved;
}

// The report without its date lines: the start and end lines carry the
// clock. The date is matched by its layout, so the test does not depend on
// how the build codes the Chinese words around it.
inline std::string withoutDateLines(const std::string& text) {
  static const std::regex date("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
  std::string kept;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!std::regex_search(line, date)) kept += line + '\n';
  return kept;
}

// One analysis of `network`, files named after `tag`: open; water age
// where the file asks for no quality, 12 hours where it asks for a single
// period; hydraulics step by step saved to the hydraulics file; quality
// step by step saved to the output file; the report; the network saved.
// The head equations are solved by `ordering` (QTsetordering) on two
// threads; the project gets the literal solver back at the end.
class Analysis {
 public:
  Analysis(std::string network, const std::string& tag, int ordering = QT_ORDER_LITERAL)
      : network_(std::move(network)),
        reportPath_(testutil::tempPath(tag + ".rpt")),
        outputPath_(testutil::tempPath(tag + ".out")),
        savedPath_(testutil::tempPath(tag + ".inp")),
        ordering_(ordering) {}

  bool done() const { return stage_ == kDone; }
  const Outcome& outcome() const { return outcome_; }

  // Takes the next step; returns false once the analysis is over.
  bool step() {
    switch (stage_) {
      case kOpen: {
        if (ordering_ != QT_ORDER_LITERAL) {
          record(QTsetordering(ordering_));
          record(QTsetthreads(2));
        }
        const int code = record(TKopen(testutil::dataPath(network_).c_str(), reportPath_.c_str(), outputPath_.c_str()));
        if (code > 100) return finish();
        int type = 0, trace = 0, duration = 0;
        TKgetqualtype(&type, &trace);
        if (type == TK_NONE) record(TKsetqualtype(TK_AGE, "", "", ""));
        TKgettimeparam(TK_DURATION, &duration);
        if (duration == 0) record(TKsettimeparam(TK_DURATION, 12 * 3600));
        TKgetcount(TK_NODECOUNT, &nodes_);
        TKgetcount(TK_LINKCOUNT, &links_);
        record(TKopenH());
        record(TKinitH(TK_SAVE));
        stage_ = kHydraulics;
        return true;
      }
      case kHydraulics: {
        const int step = period(TKrunH, TKnextH, [this] {
          for (int code : {TK_DEMAND, TK_HEAD, TK_PRESSURE}) recordNodes(code);
          for (int code : {TK_FLOW, TK_VELOCITY, TK_HEADLOSS, TK_STATUS, TK_SETTING, TK_ENERGY}) recordLinks(code);
        });
        if (step < 0) return finish();
        if (step > 0) return true;
        record(TKcloseH());
        record(TKopenQ());
        record(TKinitQ(1));
        stage_ = kQuality;
        return true;
      }
      case kQuality: {
        const int step = period(TKrunQ, TKnextQ, [this] { recordNodes(TK_QUALITY); });
        if (step < 0) return finish();
        if (step > 0) return true;
        record(TKcloseQ());
        record(TKreport());
        record(TKsaveinpfile(savedPath_.c_str()));
        return finish();
      }
      default:
        return false;
    }
  }

  void runToEnd() {
    while (step()) {
    }
  }

 private:
  enum Stage { kOpen, kHydraulics, kQuality, kDone };

  // One period: run, query, next; the times kept. Returns the step to the
  // next period (0 at the end), or -1 after an error.
  template <class Query>
  int period(int (*run)(int*), int (*next)(int*), Query query) {
    int t = 0, tstep = 0;
    if (record(run(&t)) > 100) return -1;
    outcome_.times.push_back(t);
    query();
    if (record(next(&tstep)) > 100) return -1;
    outcome_.times.push_back(tstep);
    return tstep;
  }

  int record(int value) {
    outcome_.codes.push_back(value);
    return value;
  }
  void recordValue(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    outcome_.values.push_back(bits);
  }
  void recordNodes(int code) {
    for (int i = 1; i <= nodes_; ++i) {
      float v = 0.0f;
      record(TKgetnodevalue(i, code, &v));
      recordValue(v);
    }
  }
  void recordLinks(int code) {
    for (int i = 1; i <= links_; ++i) {
      float v = 0.0f;
      record(TKgetlinkvalue(i, code, &v));
      recordValue(v);
    }
  }
  bool finish() {
    record(TKclose());
    if (ordering_ != QT_ORDER_LITERAL) record(QTsetordering(QT_ORDER_LITERAL));
    outcome_.report = withoutDateLines(testutil::readFile(reportPath_));
    outcome_.output = testutil::readFile(outputPath_);
    outcome_.saved = testutil::readFile(savedPath_);
    stage_ = kDone;
    return false;
  }

  std::string network_;
  std::string reportPath_, outputPath_, savedPath_;
  int ordering_;
  Stage stage_ = kOpen;
  int nodes_ = 0, links_ = 0;
  Outcome outcome_;
};

}  // namespace projects_test
