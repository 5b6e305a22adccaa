// signals.cpp - stopping cleanly on SIGINT or SIGTERM between time steps,
// and at once on a second signal, with the scratch files deleted and named.
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "runner.h"

namespace runner {

namespace {

volatile std::sig_atomic_t gStopSignal = 0;

// The scratch files of the run, as the handler may use them: fixed
// buffers, each a name or empty, replaced with the signal blocked.
constexpr int kScratchFiles = 4;
char gScratch[kScratchFiles][4096];

void writeText(const char* text) {
  size_t n = std::strlen(text);
  while (n > 0) {
    const ssize_t w = write(STDERR_FILENO, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

extern "C" void onStopSignal(int signal) {
  if (gStopSignal == 0) {
    gStopSignal = signal;
    return;
  }
  // A second signal: the run is not waited for. Only calls safe in a
  // handler: unlink and write.
  writeText("queltah: stopped at once");
  for (const char* name : gScratch) {
    if (name[0] == '\0') continue;
    writeText(unlink(name) == 0 ? "; deleted the scratch file '" : "; could not delete the scratch file '");
    writeText(name);
    writeText("'");
  }
  writeText("\n");
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

}  // namespace

void catchStopSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void noteScratchFiles(const std::vector<std::string>& names) {
  sigset_t stops, previous;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigprocmask(SIG_BLOCK, &stops, &previous);
  for (int i = 0; i < kScratchFiles; ++i) {
    const std::string name = i < static_cast<int>(names.size()) ? names[static_cast<size_t>(i)] : "";
    const size_t n = name.size() < sizeof gScratch[i] ? name.size() : 0;
    std::memcpy(gScratch[i], name.data(), n);
    gScratch[i][n] = '\0';
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

bool stopRequested() { return gStopSignal != 0; }

int stopSignal() { return gStopSignal; }

const char* signalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

}  // namespace runner
