// hydfile.cpp - the binary hydraulics file: a header, then for every
// hydraulic instant a state record and a step record. All items are 32-bit
// little-endian, written and read byte by byte whatever the host's order.
#include "files/hydfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "files/file_names.h"
#include "network/network.h"

namespace queltah {

namespace {

constexpr int kHeaderItems = 8;
constexpr unsigned char kEndOfFile = 26;

inline void putU32(unsigned char* p, uint32_t u) {
  p[0] = static_cast<unsigned char>(u & 0xFF);
  p[1] = static_cast<unsigned char>((u >> 8) & 0xFF);
  p[2] = static_cast<unsigned char>((u >> 16) & 0xFF);
  p[3] = static_cast<unsigned char>((u >> 24) & 0xFF);
}

inline uint32_t getU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint32_t floatBits(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

inline float bitsFloat(uint32_t u) {
  float v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// Writes values[1..n] as floats; true when the whole block was written.
template <class Get>
bool writeFloatBlock(std::FILE* f, std::vector<unsigned char>& bytes, int n, Get get) {
  for (int i = 1; i <= n; ++i) putU32(&bytes[4 * (i - 1)], floatBits(static_cast<float>(get(i))));
  size_t size = 4 * static_cast<size_t>(n);
  return std::fwrite(bytes.data(), 1, size, f) == size;
}

// Reads n floats and hands each to store(i, value), i = 1..n, once the
// whole block is read; false, storing nothing, when it is short.
template <class Store>
bool readFloatBlock(std::FILE* f, std::vector<unsigned char>& bytes, int n, Store store) {
  size_t size = 4 * static_cast<size_t>(n);
  if (std::fread(bytes.data(), 1, size, f) != size) return false;
  for (int i = 1; i <= n; ++i) store(i, bitsFloat(getU32(&bytes[4 * (i - 1)])));
  return true;
}

// A status read back as a float, truncated to its code. A value that is no
// status code at all (a damaged file) reads as closed.
uint8_t statusFromFloat(float v) {
  if (!(v >= 0.0f && v < 10.0f)) return CLOSED;
  return static_cast<uint8_t>(static_cast<int>(v));
}

}  // namespace

int checkHydFileName(const Project& pr) {
  if (pr.hydFileMode != HYD_USE && pr.hydFileMode != HYD_SAVE) return 0;
  const unsigned others = kInputFile | kReportFile | kSecondReportFile |
                          (pr.outputFileMode == 1 ? kOutputFile : 0u);
  return projectFileNamed(pr, pr.hydFileName, others) ? TK_ERR_SAME_FILES : 0;
}

bool writeInt32(std::FILE* f, int32_t v) {
  unsigned char b[4];
  putU32(b, static_cast<uint32_t>(v));
  return std::fwrite(b, 1, 4, f) == 4;
}

bool writeFloat32(std::FILE* f, float v) {
  unsigned char b[4];
  putU32(b, floatBits(v));
  return std::fwrite(b, 1, 4, f) == 4;
}

bool readInt32(std::FILE* f, int32_t* v) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  *v = static_cast<int32_t>(getU32(b));
  return true;
}

bool readFloat32(std::FILE* f, float* v) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  *v = bitsFloat(getU32(b));
  return true;
}

int openHydFile(Project& pr) {
  // The engines save to and read from the file through these.
  pr.engineFiles.saveHydState = saveHydState;
  pr.engineFiles.saveHydStep = saveHydStep;
  pr.engineFiles.readHydState = readHydState;
  pr.engineFiles.readHydStep = readHydStep;
  if (pr.hydFile) {
    // A scratch file stays in use as it is: its header still fits.
    if (pr.hydFileMode == HYD_SCRATCH) return 0;
    std::fclose(pr.hydFile);
    pr.hydFile = nullptr;
  }
  if (int code = checkHydFileName(pr)) return code;
  switch (pr.hydFileMode) {
    case HYD_USE:
      pr.hydFile = std::fopen(pr.hydFileName, "rb");
      break;
    case HYD_SAVE:
      pr.hydFile = std::fopen(pr.hydFileName, "w+b");
      break;
    case HYD_SCRATCH:
      pr.hydFile = openScratchFile(pr, pr.hydFileName);
      break;
    default:
      return TK_ERR_OPEN_HYDFILE;
  }
  if (!pr.hydFile) return TK_ERR_OPEN_HYDFILE;

  const int32_t counts[6] = {pr.nodeCount, pr.linkCount, pr.tankCount,
                             pr.pumpCount, pr.valveCount, pr.duration};
  if (pr.hydFileMode != HYD_USE) {
    // Flushed at once, so that a file nothing can be written to (a full
    // disk, /dev/full) is refused before a run is saved into it.
    bool ok = writeInt32(pr.hydFile, kHydFileMagic) && writeInt32(pr.hydFile, kHydFileVersion);
    for (int32_t c : counts) ok = ok && writeInt32(pr.hydFile, c);
    ok = ok && std::fflush(pr.hydFile) == 0;
    pr.hydFileDataStart = std::ftell(pr.hydFile);
    return ok ? 0 : TK_ERR_SAVE_RESULTS;
  }

  int32_t magic = 0, version = 0;
  if (!readInt32(pr.hydFile, &magic) || magic != kHydFileMagic) return TK_ERR_HYDFILE_MISMATCH;
  if (!readInt32(pr.hydFile, &version) || version != kHydFileVersion) return TK_ERR_HYDFILE_MISMATCH;
  for (int32_t c : counts) {
    int32_t v = 0;
    if (!readInt32(pr.hydFile, &v) || v != c) return TK_ERR_HYDFILE_MISMATCH;
  }
  pr.hydraulicsSaved = 1;
  pr.hydFileDataStart = std::ftell(pr.hydFile);
  return 0;
}

int saveHydState(Project& pr, int time) {
  std::FILE* f = pr.hydFile;
  if (!f) return TK_ERR_SAVE_RESULTS;
  int n = pr.nodeCount;
  int l = pr.linkCount;
  std::vector<unsigned char> bytes;
  try {
    bytes.resize(4 * (static_cast<size_t>(std::max(n, l)) + 1));
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
  // Every block is checked: a record short of any of them is lost.
  bool ok = writeInt32(f, time);
  ok = writeFloatBlock(f, bytes, n, [&](int i) { return pr.nodeDemand[i]; }) && ok;
  ok = writeFloatBlock(f, bytes, n, [&](int i) { return pr.nodeHead[i]; }) && ok;
  // A closed link's internal flow of 1e-6 is stored as no flow.
  ok = writeFloatBlock(f, bytes, l, [&](int k) { return pr.linkStatus[k] <= CLOSED ? 0.0 : pr.linkFlow[k]; }) && ok;
  ok = writeFloatBlock(f, bytes, l, [&](int k) { return static_cast<double>(pr.linkStatus[k]); }) && ok;
  ok = writeFloatBlock(f, bytes, l, [&](int k) { return pr.linkSetting[k]; }) && ok;
  return ok ? 0 : TK_ERR_SAVE_RESULTS;
}

int saveHydStep(Project& pr, int tstep) {
  std::FILE* f = pr.hydFile;
  if (!f) return TK_ERR_SAVE_RESULTS;
  bool ok = writeInt32(f, tstep);
  // The last step closes the file: what is still buffered must reach it.
  if (tstep == 0) ok = std::fputc(kEndOfFile, f) != EOF && std::fflush(f) == 0 && ok;
  return ok ? 0 : TK_ERR_SAVE_RESULTS;
}

int readHydState(Project& pr, int* time) {
  std::FILE* f = pr.hydFile;
  if (!f) return 0;
  int n = pr.nodeCount;
  int l = pr.linkCount;
  // One block's bytes, kept from record to record of a replay.
  std::vector<unsigned char>& bytes = pr.qual.recordBytes;
  try {
    const size_t size = 4 * (static_cast<size_t>(std::max(n, l)) + 1);
    if (bytes.size() < size) bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  int32_t t = 0;
  bool complete = readInt32(f, &t);
  if (complete) *time = t;

  complete = readFloatBlock(f, bytes, n, [&](int i, float v) { pr.nodeDemand[i] = v; }) && complete;
  complete = readFloatBlock(f, bytes, n, [&](int i, float v) { pr.nodeHead[i] = v; }) && complete;
  complete = readFloatBlock(f, bytes, l, [&](int k, float v) { pr.linkFlow[k] = v; }) && complete;
  complete = readFloatBlock(f, bytes, l, [&](int k, float v) { pr.linkStatus[k] = statusFromFloat(v); }) && complete;
  if (!readFloatBlock(f, bytes, l, [&](int k, float v) { pr.linkSetting[k] = v; })) return 0;
  return complete ? 1 : 0;
}

int readHydStep(Project& pr, int* tstep) {
  if (!pr.hydFile) return 0;
  int32_t v = 0;
  if (!readInt32(pr.hydFile, &v)) return 0;
  *tstep = v;
  return 1;
}

}  // namespace queltah
