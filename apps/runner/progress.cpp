// progress.cpp - progress on standard error: one self-updating line on a
// terminal, else a line per stage and per percent of the simulated time.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "runner.h"

namespace runner {

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

Progress::Progress(bool enabled) : enabled_(enabled), terminal_(isatty(STDERR_FILENO) == 1) {
  start_ = Clock::now();
}

void Progress::stage(const char* name, bool timed) {
  name_ = name;
  timed_ = timed;
  stageStart_ = Clock::now();
  percent_ = -1;
  fraction_ = 0.0;
  draw(true);
}

void Progress::at(double fraction) {
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  draw(false);
}

void Progress::done() {
  if (enabled_ && terminal_ && drawn_) std::fputs("\r\033[K", stderr);
  drawn_ = false;
}

void Progress::draw(bool force) {
  if (!enabled_) return;
  const int percent = static_cast<int>(std::floor(fraction_ * 100.0));
  if (!terminal_) {
    // One plain line per stage and per percent reached.
    if (!force && (!timed_ || percent <= percent_)) return;
    percent_ = percent;
    if (timed_)
      std::fprintf(stderr, "queltah: %s %d%%\n", name_, percent);
    else
      std::fprintf(stderr, "queltah: %s\n", name_);
    return;
  }
  // Redrawn at most five times a second.
  const Clock::time_point now = Clock::now();
  if (!force && drawn_ && std::chrono::duration<double>(now - lastDraw_).count() < 0.2) return;
  lastDraw_ = now;
  drawn_ = true;
  const long elapsed = std::lround(since(start_));
  std::string line = std::string("queltah: ") + name_;
  char part[96];
  if (timed_) {
    std::snprintf(part, sizeof part, " %3d%%", percent);
    line += part;
  }
  std::snprintf(part, sizeof part, "  elapsed %s", hms(elapsed).c_str());
  line += part;
  const double inStage = since(stageStart_);
  if (timed_ && fraction_ > 0.0 && fraction_ < 1.0 && inStage > 1.0) {
    const long left = std::lround(inStage * (1.0 - fraction_) / fraction_);
    std::snprintf(part, sizeof part, "  left ~%s", hms(left).c_str());
    line += part;
  }
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
}

}  // namespace runner
