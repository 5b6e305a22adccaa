// options.cpp - the runner's command line: usage text and argument parsing.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "queltah.h"
#include "queltah_projects.h"
#include "runner.h"

namespace runner {

// Turns the argument vector into an Options and a verdict: run, exit with 0, or usage fault. A
// single left-to-right pass sets fields as options are met and gathers the other arguments as
// operands; their count is judged after the pass, because --check changes it and may stand
// anywhere. Each fault is named through say() before Parse::Usage is returned. The option names
// and defaults in the usage text are repeated by hand in the parser and in Options, so they have
// to change together.
const char* const kUsage =
    "usage: queltah [OPTIONS] INPUT REPORT [OUTPUT]\n"
    "       queltah --check [OPTIONS] INPUT [REPORT]\n"
    "\n"
    "Analyses the network in INPUT and writes the report to REPORT (- or an\n"
    "empty name: standard output). OUTPUT names the binary output\n"
    "file. The analysis runs the hydraulic simulation (its status log and\n"
    "warnings go to the report), then the water-quality simulation, which fills\n"
    "the output file (a scratch file unless OUTPUT is given), and then adds the\n"
    "energy table and the result tables that the input asks for to the report.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the library's version and exit\n"
    "  -q, --quiet    show no progress\n"
    "      --encoding E the text encoding of INPUT (its IDs and titles):\n"
    "                 gbk (the default) or utf-8; the report (and a [REPORT]\n"
    "                 FILE) is written in the same encoding\n"
    "      --utf8     write the report (and a [REPORT] FILE) of a GBK INPUT in\n"
    "                 UTF-8: the GBK report converted; with --encoding utf-8\n"
    "                 the report is UTF-8 already and --utf8 changes nothing\n"
    "      --check    run the hydraulics of INPUT and check, at each reporting\n"
    "                 instant, junction continuity and the head losses of the\n"
    "                 links against the accuracy (the report goes to REPORT, or\n"
    "                 to a scratch file)\n"
    "      --solver S the solver of the head equations: auto (the default)\n"
    "                 keeps, for this network and run, the one of the two\n"
    "                 below predicted faster, and gives that one's results\n"
    "                 (literal on small networks and short runs, large on\n"
    "                 meshed networks, the largest ones and long runs);\n"
    "                 literal reproduces the one-call analysis (TKquelta)\n"
    "                 byte for byte; large, the path for large networks\n"
    "                 (nested dissection, a supernodal factorisation on\n"
    "                 several threads), gives heads that differ from\n"
    "                 literal's by rounding, and on some networks statuses\n"
    "                 where a pump or valve sits at its switching point\n"
    "      --threads N threads of the large solver (0, the default: one per\n"
    "                 core); the same N gives the same results on every run\n"
    "  --             end of the options\n"
    "\n"
    "Progress goes to standard error: one self-updating line on a terminal,\n"
    "else a line per percent of the simulated time; none when the report goes\n"
    "to the terminal.\n"
    "\n"
    "Exit status:\n"
    "  0    success, also when the hydraulics end with a warning (a note is\n"
    "       printed; the report has the details)\n"
      "  1    the analysis failed (the error is printed; input errors as\n"
    "       INPUT:LINE: message)\n"
    "  2    wrong options or arguments\n"
    "  3    --check: a balanced reporting instant failed the check\n"
    "  130  stopped by SIGINT (143: by SIGTERM); the report says so\n";

// Writes into *opt as it goes, so only Parse::Run means it is complete. Options and operands may
// be mixed, and the last of a repeated option wins: "a -q b" gives the operands a and b with quiet
// set.
Parse parseArguments(int argc, char** argv, Options* opt) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The size test makes a lone "-" an operand, which main reads as standard output for REPORT,
    // and lets an empty argument through. After "--" even "-q" is an operand.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      opt->operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      // Acts at once: later arguments are not looked at, so "--help --bogus" still exits with 0.
      std::fputs(kUsage, stdout);
      return Parse::Exit0;
    } else if (arg == "--version") {
      int v = 0;
      TKgetversion(&v);
      // The version is packed in decimal pairs: 20304 prints as 2.3.4.
      std::printf("queltah %d.%d.%d\n", v / 10000, v / 100 % 100, v % 100);
      return Parse::Exit0;
    } else if (arg == "-q" || arg == "--quiet") {
      opt->quiet = true;
    } else if (arg == "--utf8") {
      opt->utf8 = true;
    } else if (arg == "--check") {
      opt->check = true;
    } else if (arg == "--solver" || arg == "--threads" || arg == "--encoding") {
      // The value is the next argument whatever it looks like: "--solver --check" fails on the
      // solver name "--check". The form "--solver=large" does not get here and is an unknown
      // option.
      if (i + 1 >= argc) {
        say(arg + " needs a value");
        return Parse::Usage;
      }
      const std::string value = argv[++i];
      if (arg == "--encoding") {
        // Case is ignored here, unlike for the solver names.
        if (strcasecmp(value.c_str(), "gbk") == 0) {
          opt->encoding = QT_ENCODING_GBK;
        } else if (strcasecmp(value.c_str(), "utf-8") == 0 || strcasecmp(value.c_str(), "utf8") == 0) {
          opt->encoding = QT_ENCODING_UTF8;
        } else {
          say("--encoding takes gbk or utf-8, not '" + value + "'");
          return Parse::Usage;
        }
      } else if (arg == "--solver") {
        if (value == "literal") {
          opt->solver = QT_ORDER_LITERAL;
        } else if (value == "large") {
          opt->solver = QT_ORDER_LARGE;
        } else if (value == "auto") {
          opt->solver = QT_ORDER_AUTO;
        } else {
          say("--solver takes literal, large or auto, not '" + value + "'");
          return Parse::Usage;
        }
      } else {
        // Only --threads is left here; another option that takes a value needs its own branch
        // above.
        char* end = nullptr;
        // strtol leaves errno alone on success, so an old value would look like an overflow.
        errno = 0;
        const long n = std::strtol(value.c_str(), &end, 10);
        // An empty value leaves *end at the terminator and needs its own test; "4x" stops at the
        // x. The INT_MAX bound keeps the cast below from changing the number where long is wider
        // than int.
        if (value.empty() || *end != '\0' || errno != 0 || n < 0 || n > INT_MAX) {
          say("--threads takes a count of 0 or more, not '" + value + "'");
          return Parse::Usage;
        }
        opt->threads = static_cast<int>(n);
      }
    } else {
      // Short options cannot be joined, so "-qh" ends here.
      say("unknown option '" + arg + "'");
      return Parse::Usage;
    }
  }
  const size_t n = opt->operands.size();
  // main takes operands[0] without a test and relies on this lower bound.
  const bool countOk = opt->check ? n >= 1 && n <= 2 : n >= 2 && n <= 3;
  if (!countOk) {
    say(opt->check ? "--check takes INPUT and an optional REPORT"
                   : "INPUT and REPORT are needed, and at most an OUTPUT besides");
    return Parse::Usage;
  }
  return Parse::Run;
}

}  // namespace runner
