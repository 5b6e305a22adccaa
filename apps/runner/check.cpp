// check.cpp - --check: the hydraulics of the input, each reporting instant
// judged by the library's solution check (QTchecksolution), one line each.
#include <algorithm>
#include <cstdio>
#include <string>

#include "queltah.h"
#include "queltah_projects.h"
#include "runner.h"

namespace runner {

namespace {

// Tests the start before the modulo, so the difference is never negative, and a step of zero or
// less before dividing, so every instant from the start on then counts. With start 3600 and step
// 7200, t = 10800 passes (7200 % 7200 is 0) and t = 7200 does not (3600 is left over).
bool isReportingInstant(int t, int reportStart, int reportStep) {
  if (t < reportStart) return false;
  return reportStep <= 0 || (t - reportStart) % reportStep == 0;
}

}  // namespace

Outcome check(const Files& files, Progress& progress) {
  Outcome out;
  progress.stage("reading the input", false);
  int code = TKopen(files.input.c_str(), files.libraryReport.c_str(), "");
  int hydFileMode = QT_HYD_SCRATCH;
  QTgethydfilemode(&hydFileMode);
  // Leaves through `refused` rather than `error`, and closes the project here because the common
  // ending below is skipped.
  if (code <= 100 && hydFileMode == QT_HYD_USE) {
    progress.done();
    say("'" + files.input + "' uses a saved hydraulics file: there is no hydraulic run to check");
    TKclose();
    out.refused = true;
    return out;
  }
  int duration = 0, reportStart = 0, reportStep = 0;
  TKgettimeparam(TK_DURATION, &duration);
  TKgettimeparam(TK_REPORTSTART, &reportStart);
  TKgettimeparam(TK_REPORTSTEP, &reportStep);
  int checked = 0, failed = 0, unbalanced = 0;
  if (code <= 100 && !stopRequested()) {
    progress.stage("checking the hydraulics", true);
    code = TKopenH();
    if (code == 0) code = TKinitH(TK_NOSAVE);
    int units = 0;
    TKgetflowunits(&units);
    char unitName[QT_MAXUNITSWORD + 1] = "";
    QTgetflowunitsinfo(units, unitName, nullptr, nullptr);
    if (code == 0) {
      // Called before the first time step only for the accuracy shown in the heading; its other
      // results are not used.
      QTsolutioncheck initial;
      QTchecksolution(&initial);
      std::printf("queltah: hydraulics of '%s' against the accuracy %g\n", files.input.c_str(),
                  initial.accuracy);
      std::printf("%10s  %-22s %-15s %-12s %s\n", "time", "worst imbalance", "at junction",
                  "flow error *", "result");
      // stepThrough calls this between TKrunH and TKnextH, so the solution judged is the one just
      // solved for time t. Codes above 100 never get here; warnings do.
      const auto judge = [&](int t, int runCode) {
        if (!isReportingInstant(t, reportStart, reportStep)) return;
        // Clears the progress line so that the result does not land on it when both streams share
        // a terminal; the progress.at that follows in stepThrough can draw it again.
        progress.done();
        if (runCode == TK_WARN_UNBALANCED) {
          ++unbalanced;
          std::printf("%10s  unbalanced: not checked\n", hms(t).c_str());
        } else {
          QTsolutioncheck rep;
          QTchecksolution(&rep);
          char imbalance[40];
          std::snprintf(imbalance, sizeof imbalance, "%.3e %s", rep.imbalance, unitName);
          // The dash stays when no junction is named, that is when imbalanceNode is 0.
          char node[QT_MAXIDTEXT + 1] = "-";  // a UTF-8 ID may be longer than TK_MAXID
          if (rep.imbalanceNode > 0) TKgetnodeid(rep.imbalanceNode, node);
          const std::string nodeShown = shown(files, node);
          const std::string failures = rep.failed;
          std::printf("%10s  %-22s %-15s %-12.3e %s\n", hms(t).c_str(), imbalance, nodeShown.c_str(),
                      rep.flowError, failures.empty() ? "ok" : ("FAILED: " + failures).c_str());
          ++checked;
          if (!failures.empty()) ++failed;
        }
        std::fflush(stdout);
      };
      StopPoint stop;
      code = stepThrough(TKrunH, TKnextH, "水力计算", duration, progress, &out, &stop, judge);
      // A stage is set only when a signal ended the stepping early. The line has to be written
      // before TKclose, while the report is still open.
      if (stop.stage != nullptr) {
        out.stopped = true;
        writeStoppedLine(files, stop.stage, stop.time);
      }
    }
    TKcloseH();
  }
  // Must come before TKclose, since it asks the open project for its file names.
  if (code > 100) noteFailure(code, &out);
  TKclose();
  progress.done();
  if (out.error == 0 && !out.stopped) {
    std::printf("imbalance: inflow - outflow - demand beyond the rounding the solved heads\n"
                "carry into the flows; * the flow error implied by the head losses, as a\n"
                "share of the flow sum\n"
                "queltah: %d reporting instants checked, %d failed; %d unbalanced, not checked\n",
                checked, failed, unbalanced);
  }
  // Counts instants judged before a stop or an error too; unbalanced ones do not make the check
  // fail.
  out.checkFailed = failed > 0;
  return out;
}

}  // namespace runner
