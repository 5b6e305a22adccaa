// queltah - command-line runner: analyses one network input file and writes
// its report, or checks its hydraulic solution.
//
//   queltah [OPTIONS] INPUT REPORT [OUTPUT]
//   queltah --check [OPTIONS] INPUT [REPORT]
//
// The analysis is driven through the step-by-step calls in the order of the
// one-call analysis, so that its files are the same, while the runner shows
// its progress and stops cleanly on SIGINT or SIGTERM between time steps.
// The library's texts are GBK, or UTF-8 with --encoding utf-8; texts for the
// terminal are converted to UTF-8.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "queltah_projects.h"
#include "runner.h"

using namespace runner;

int main(int argc, char** argv) {
  Options opt;
  switch (parseArguments(argc, argv, &opt)) {
    case Parse::Exit0:
      return 0;
    case Parse::Usage:  // the fault was named in one line
      std::fputs("try 'queltah --help'\n", stderr);
      return kExitUsage;
    case Parse::Run:
      break;
  }
  Files files;
  files.input = opt.operands[0];
  files.report = opt.operands.size() > 1 ? opt.operands[1] : "";
  if (files.report == "-") files.report = "";  // standard output
  files.output = !opt.check && opt.operands.size() > 2 ? opt.operands[2] : "";
  files.libraryReport = files.report;
  files.utf8Library = opt.encoding == QT_ENCODING_UTF8;
  QTsetencoding(opt.encoding);
  // --utf8 converts a GBK report; a UTF-8 project writes UTF-8 itself.
  const bool convertReport = opt.utf8 && !files.utf8Library;
  // A GBK report for standard output in UTF-8, or one that --check keeps to
  // itself, goes through a scratch file.
  const bool reportToStdout = files.report.empty() && !opt.check;
  if ((files.report.empty() && (convertReport || opt.check)) && !makeScratchReport(&files)) return kExitFailed;

  if (QTsetordering(opt.solver) != 0) {
    say("the large solver is not available: the library was built without METIS and OpenBLAS, or cannot load OpenBLAS");
    return kExitFailed;
  }
  QTsetthreads(opt.threads);

  catchStopSignals();
  noteScratchFiles({files.scratchReport ? files.libraryReport : std::string()});
  // A report written to the terminal as it goes would mix with the progress line.
  const bool reportOnTerminal = reportToStdout && !convertReport && isatty(STDOUT_FILENO) == 1;
  Progress progress(!opt.quiet && !reportOnTerminal);
  const Outcome out = opt.check ? check(files, progress) : analyse(files, progress);

  if (out.error > 0) explainFailure(out.error, files, out.failedFile, out.statisticsFile);
  const bool convertNow = convertReport && !(out.error == TK_ERR_OPEN_REPORT || out.error == TK_ERR_SAME_FILES ||
                                             out.error == TK_ERR_OPEN_INPUT);
  const auto rewrite = [](const std::string& report) {
    const std::string why = rewriteAsUtf8(report);
    if (!why.empty()) say("cannot rewrite the report '" + report + "' in UTF-8: " + why);
  };
  if (convertNow && reportToStdout) {
    std::FILE* f = std::fopen(files.libraryReport.c_str(), "rb");
    if (f != nullptr) {
      convertToUtf8(f, stdout);
      std::fclose(f);
    }
  } else if (convertNow && !files.scratchReport) {
    rewrite(files.report);
  }
  if (files.scratchReport) std::remove(files.libraryReport.c_str());
  noteScratchFiles({});
  if (convertNow && !out.secondReport.empty()) rewrite(out.secondReport);

  if (out.stopped) {
    say(std::string("stopped by ") + signalName(stopSignal()) +
        (files.report.empty() ? "" : "; the report '" + files.report + "' says where"));
    return 128 + stopSignal();
  }
  if (out.error > 0 || out.refused) return kExitFailed;
  if (out.warning > 0) {
    say("note: " + errorText(out.warning) + (files.report.empty() ? "" : " (see the report)"));
  }
  return out.checkFailed ? kExitCheckFailed : 0;
}
