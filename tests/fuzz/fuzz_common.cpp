// fuzz_common.cpp - sandbox, byte readers and fixtures of the fuzz targets.
#include "fuzz_common.h"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "network/project.h"

namespace fuzzing {

// The list is a local static, so it is built on the first call. Registration objects in other
// source files can therefore add to it during static initialisation, whatever order those files
// start in.
std::vector<Target>& targets() {
  static std::vector<Target> all;
  return all;
}

long sandboxOwner(const std::string& name) {
  const std::string prefix = "queltah-fuzz-";
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  char* end = nullptr;
  const char* digits = name.c_str() + prefix.size();
  const long pid = std::strtol(digits, &end, 10);
  // The number must have digits, be positive and be followed by a dash: "queltah-fuzz-812-aB3xYz"
  // gives 812, while "queltah-fuzz-812" and "queltah-fuzz--x" give 0.
  return end != digits && *end == '-' && pid > 0 ? pid : 0;
}

void removeStaleSandboxes(const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const long pid = sandboxOwner(it->path().filename().string());
    if (pid == 0 || pid == static_cast<long>(getpid())) continue;
    std::error_code typeError;
    // symlink_status does not follow links, so a link that carries a matching name is passed over,
    // not treated as a folder.
    if (!fs::is_directory(it->symlink_status(typeError)) || typeError) continue;
    // Only a process that certainly does not exist gives up its folder.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    // Removal has its own error code because the loop stops once ec is set; one folder that cannot
    // be removed must not end the scan.
    std::error_code removeError;
    fs::remove_all(it->path(), removeError);
  }
}

void enterSandbox() {
  static std::string folder;
  if (folder.empty()) {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    removeStaleSandboxes(temporary.string());
    std::string pattern =
        (temporary / ("queltah-fuzz-" + std::to_string(static_cast<long>(getpid())) + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real folder name only after this
    // call.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    if (chdir(folder.c_str()) != 0) std::abort();
    // The folder goes when the process ends normally; a crash leaves it for
    // inspection.
    std::atexit([] {
      // No capture is needed since folder is static. It was constructed before this handler was
      // registered, so it is destroyed only after the handler has run.
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
  }
  // Every call empties the folder, the first included, so files from one input never reach the
  // next. Anything still needed must be read before calling again.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    std::filesystem::remove_all(entry.path(), ec);
}

std::string sandboxedText(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (char& c : text)
    if (c == '/' || c == '\\') c = '_';
  return text;
}

std::string writeSandboxFile(const char* name, const std::string& bytes) {
  // The name is relative to the working directory, so enterSandbox must have run first. An
  // existing file is overwritten.
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return name;
}

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  // abort skips the atexit handler, which is why the sandbox outlives a finding.
  std::abort();
}

bool saveProperty() {
  const char* setting = std::getenv("QUELTAH_FUZZ_SAVE_PROPERTY");
  // On unless the variable is exactly "0"; setterProperty is the reverse, off unless it is exactly
  // "1".
  return setting == nullptr || std::strcmp(setting, "0") != 0;
}

bool setterProperty() {
  const char* setting = std::getenv("QUELTAH_FUZZ_SETTER_PROPERTY");
  return setting != nullptr && std::strcmp(setting, "1") == 0;
}

int32_t Bytes::int32() {
  uint32_t u = 0;
  // Lowest byte first: 01 02 00 00 gives 513. Bytes past the end of the input count as zero.
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(byte()) << (8 * i);
  return static_cast<int32_t>(u);
}

float Bytes::real() {
  // One byte in four picks a raw bit pattern; the others small values that
  // the setters take, so that the run goes on past the checks.
  uint8_t kind = byte();
  if (kind % 4 == 0) {
    uint32_t u = static_cast<uint32_t>(int32());
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }
  // A signed 16-bit count of sixteenths, from -2048 to 2047.9375; a count of 24 gives 1.5.
  return static_cast<float>(static_cast<int16_t>(byte() | (byte() << 8))) / 16.0f;
}

std::string Bytes::text(size_t maxLength) {
  size_t n = small(static_cast<int>(maxLength) + 1);
  std::string s;
  for (size_t i = 0; i < n && !empty(); ++i) {
    char c = static_cast<char>(byte());
    // A NUL is replaced too, so c_str() passes on the whole text.
    s += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
  }
  return s;
}

std::string Bytes::rest() {
  std::string s(reinterpret_cast<const char*>(data_ + pos_), pos_ < size_ ? size_ - pos_ : 0);
  pos_ = size_;
  return s;
}

void capDuration(long longest, int periods, int trials) {
  int duration = 0, hydStep = 0, qualStep = 0;
  TKgettimeparam(TK_DURATION, &duration);
  TKgettimeparam(TK_HYDSTEP, &hydStep);
  TKgettimeparam(TK_QUALSTEP, &qualStep);
  // With a 3600 s hydraulic step and a 300 s quality step, the defaults give 48 * 3600 = 172800,
  // lowered to 400 * 300 = 120000. A duration already below the cap is left alone.
  long cap = static_cast<long>(periods) * (hydStep > 0 ? hydStep : 1);
  if (qualStep > 0 && 400L * qualStep < cap) cap = 400L * qualStep;
  if (cap > longest) cap = longest;
  if (duration > cap) TKsettimeparam(TK_DURATION, static_cast<int>(cap));
  // A network that does not balance takes every trial allowed at each
  // period, and a host may allow two billion.
  float allowed = 0;
  if (TKgetoption(TK_TRIALS, &allowed) == 0 && allowed > trials) TKsetoption(TK_TRIALS, static_cast<float>(trials));
  // So may UNBALANCED CONTINUE n, which no toolkit call sets.
  queltah::Project& pr = queltah::theProject();
  if (pr.extraTrials > trials) pr.extraTrials = trials;
}

std::string libraryTexts() {
  enterSandbox();
  std::string texts;
  char message[256];
  for (int code = 1; code <= 400; ++code)
    if (TKgeterror(code, message, sizeof message) == 0) texts += std::to_string(code) + " " + message + "\n";
  writeSandboxFile("texts.inp", kPumpedNetwork);
  TKquelta("texts.inp", "texts.rpt", "", nullptr);
  std::FILE* f = std::fopen("texts.rpt", "rb");
  if (f == nullptr) return texts;
  char line[512];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    // A line ending in a year carries the date of the run.
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // Tests the shape of the ending only: a space, then four characters of which the first and
    // last are digits.
    const size_t n = s.size();
    if (n >= 5 && s[n - 5] == ' ' && std::isdigit(static_cast<unsigned char>(s[n - 1])) &&
        std::isdigit(static_cast<unsigned char>(s[n - 4])))
      continue;
    texts += s + "\n";
  }
  std::fclose(f);
  return texts;
}

// hydfile_read writes one pump and one valve into its header by hand, so adding either here means
// changing those counts too.
const char* const kPumpedNetwork = R"([JUNCTIONS]
J1 710 0
J2 700 150 DAY
J3 695 200 DAY
J4 690 150
J6 650 100
[RESERVOIRS]
LAKE 700
[TANKS]
T1 830 10 2 20 50
[PIPES]
P1 J1 J2 3000 12 100
P2 J2 J3 2500 10 100
P3 J3 J4 2000 8 100
P4 J4 J1 2500 10 100 0 CV
P6 J2 T1 1000 12 120
[PUMPS]
PU1 LAKE J1 HEAD PUMPCURVE
[VALVES]
V1 J4 J6 8 PRV 60
[PATTERNS]
DAY 0.5 0.9 1.3 1.5 1.2 0.7
[CURVES]
PUMPCURVE 1000 200
[CONTROLS]
LINK PU1 CLOSED IF NODE T1 ABOVE 19
LINK PU1 OPEN IF NODE T1 BELOW 6
[TIMES]
DURATION 6:00
HYDRAULIC TIMESTEP 1:00
QUALITY TIMESTEP 0:05
PATTERN TIMESTEP 1:00
[REPORT]
STATUS YES
NODES ALL
LINKS ALL
[OPTIONS]
QUALITY AGE
)";

// Has no tanks, pumps, valves, patterns or controls, so calls that index those lists also meet
// empty ones.
const char* const kTwoLoopNetwork = R"([JUNCTIONS]
2 150 100
3 160 100
4 155 120
5 150 270
[RESERVOIRS]
1 210
[PIPES]
1 1 2 1000 18 130
2 2 3 1000 10 130
3 2 4 1000 16 130
4 4 5 1000 4 130
5 3 5 1000 10 130
[TIMES]
DURATION 2:00
[OPTIONS]
UNITS CMH
QUALITY CHEMICAL
)";

}  // namespace fuzzing
