// fuzz_common.h - what the fuzz targets share: the entry-point macro, the
// sandbox their files live in, and readers of the fuzzer's bytes.
//
// Built with QUELTAH_LIBFUZZER (the clang fuzz build), each target is the
// libFuzzer entry point of its own program. In the normal build the targets
// register under their names and the replay test feeds them the regression
// corpus, so every input that ever failed is re-run under gcc and the
// sanitizers too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "queltah.h"

namespace fuzzing {

using TargetFunction = int (*)(const uint8_t* data, size_t size);
struct Target {
  const char* name;
  TargetFunction run;
};
std::vector<Target>& targets();
struct Registration {
  Registration(const char* name, TargetFunction run) { targets().push_back({name, run}); }
};

// Enters the process's sandbox folder (made once, under the system's
// temporary folder) and empties it: every relative name a target or the
// library opens lands there. The folder is queltah-fuzz-<pid>-<unique>; a
// worker ended by a finding leaves its folder for inspection, and the first
// sandbox a later process makes removes the folders of processes that no
// longer run.
void enterSandbox();
// The removal of stale sandboxes from `directory`, and the pid a folder
// name carries (0 for another name).
void removeStaleSandboxes(const std::string& directory);
long sandboxOwner(const std::string& name);

// The input as text the library may read. Path separators become '_', so no
// file name inside it (report FILE, HYDRAULICS SAVE/USE) can leave the
// sandbox folder.
std::string sandboxedText(const uint8_t* data, size_t size);

// Writes bytes to a file in the sandbox; its name is returned.
std::string writeSandboxFile(const char* name, const std::string& bytes);

// Stops the fuzzer with a finding when a property does not hold.
void require(bool condition, const char* what);
// Whether the save-and-reopen property is checked: QUELTAH_FUZZ_SAVE_PROPERTY=0
// leaves it out, for runs that look for crashes only.
bool saveProperty();
// Whether a network changed by toolkit calls must save and reopen to the
// same network too: QUELTAH_FUZZ_SETTER_PROPERTY=1. Off by default, for the
// setters keep states the reader would normalise (a quality step above a
// hydraulic step lowered by the report step, a quality type with a duration
// of 0, a minimum level moved over its volume, a refused trace node) and
// the reader makes states no file holds (the unnamed pattern of a network
// without patterns).
bool setterProperty();

// Draws values from the fuzzer's bytes; zeros once they are used up.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int small(int limit) { return limit > 0 ? byte() % limit : 0; }
  int32_t int32();
  float real();  // any float bit pattern, NaN and infinities included
  // A short text for an ID, a report line or a file name (separators cut).
  std::string text(size_t maxLength);
  std::string rest();

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Small networks the targets open before the fuzzed part begins.
extern const char* const kPumpedNetwork;
extern const char* const kTwoLoopNetwork;

// Caps an opened project's simulated time so that one input runs in
// milliseconds: at most `periods` hydraulic and 400 quality steps, no more
// than `longest` seconds, and at most `trials` trials and as many extra
// trials a period.
void capDuration(long longest = 7L * 86400, int periods = 48, int trials = 100);

// Texts of the library as bytes: every message and the report of a short
// run, without the lines that carry the date.
std::string libraryTexts();

}  // namespace fuzzing

#ifdef QUELTAH_LIBFUZZER
#define QUELTAH_FUZZ_TARGET(name) \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#else
#define QUELTAH_FUZZ_TARGET(name)                                              \
  static int fuzz_##name(const uint8_t* data, size_t size);                  \
  static fuzzing::Registration registration_##name(#name, fuzz_##name);      \
  static int fuzz_##name(const uint8_t* data, size_t size)
#endif
