// outfile.cpp - the binary output file: the prolog that describes the
// network, the pumps' energy use, one results period per reporting time
// (or one period of time statistics), and the epilog.
//
// Every number is a little-endian 32-bit item: integers signed, reals IEEE
// single precision. Each array goes out (or comes in) with one call from one
// reusable byte buffer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "files/hydfile.h"
#include "files/outfile.h"
#include "files/file_names.h"

namespace queltah {

namespace {

// ---------------------------------------------------------------- encoding

void putBytes(unsigned char* out, uint32_t v) {
  out[0] = static_cast<unsigned char>(v & 0xFFu);
  out[1] = static_cast<unsigned char>((v >> 8) & 0xFFu);
  out[2] = static_cast<unsigned char>((v >> 16) & 0xFFu);
  out[3] = static_cast<unsigned char>((v >> 24) & 0xFFu);
}

uint32_t getBytes(const unsigned char* in) {
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
         (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

uint32_t floatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

float bitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Work storage of one array: the values and their encoded bytes.
struct ArrayBuffer {
  std::vector<float> values;
  std::vector<unsigned char> bytes;
  explicit ArrayBuffer(size_t n) : values(n + 1, 0.0f), bytes(4 * (n + 1), 0) {}
};

// Writes values[1..n] with one call; false if short.
bool writeArray(std::FILE* f, ArrayBuffer& buf, int n) {
  if (n <= 0) return true;
  for (int i = 1; i <= n; ++i) putBytes(&buf.bytes[4 * (i - 1)], floatBits(buf.values[i]));
  return std::fwrite(buf.bytes.data(), 4, static_cast<size_t>(n), f) == static_cast<size_t>(n);
}

// Reads n reals into values[1..n] with one call; what a short read misses
// stays 0.
void readArray(std::FILE* f, ArrayBuffer& buf, int n) {
  if (n <= 0) return;
  std::fill(buf.bytes.begin(), buf.bytes.end(), 0);
  std::fread(buf.bytes.data(), 4, static_cast<size_t>(n), f);
  for (int i = 1; i <= n; ++i) buf.values[i] = bitsFloat(getBytes(&buf.bytes[4 * (i - 1)]));
}

bool writeIntegers(std::FILE* f, const std::vector<int32_t>& v) {
  if (v.empty()) return true;
  std::vector<unsigned char> bytes(4 * v.size());
  for (size_t i = 0; i < v.size(); ++i) putBytes(&bytes[4 * i], static_cast<uint32_t>(v[i]));
  return std::fwrite(bytes.data(), 4, v.size(), f) == v.size();
}

// A text field of `size` bytes (at most a file name's): the text up to its
// terminator, then zeros, so that no byte left in the buffer by an earlier,
// longer text of the project reaches the file.
bool writeText(std::FILE* f, const char* text, size_t size) {
  char field[kFileNameSize] = {};
  size = std::min(size, sizeof field);
  const void* end = std::memchr(text, '\0', size);
  const size_t n = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : size;
  std::memcpy(field, text, n);
  return std::fwrite(field, 1, size, f) == size;
}

// ---------------------------------------------------------------- prolog

int writeProlog(Project& pr) {
  std::FILE* f = pr.outputFile;
  const int n = pr.nodeCount, l = pr.linkCount, t = pr.tankCount;
  bool ok = true;

  std::vector<int32_t> header = {kOutFileMagic,      kOutFileVersion, n,
                                 t,                  l,               pr.pumpCount,
                                 pr.valveCount,      pr.qualityType,  pr.traceNode,
                                 pr.flowUnits,       pr.pressureUnits, pr.statisticType,
                                 pr.reportStart,     pr.reportStep,   pr.duration};
  ok &= writeIntegers(f, header);

  // The title buffers go out whole, bytes after the text included.
  for (int i = 0; i < 3; ++i) ok &= writeText(f, pr.title[i], kTitleSize);
  ok &= writeText(f, pr.inputFileName, kFileNameSize);
  ok &= writeText(f, pr.reportFileName2, kFileNameSize);
  ok &= writeText(f, pr.chemName, kIdSize);
  ok &= writeText(f, pr.reportFields[QUALITY].units, kIdSize);
  for (int i = 1; i <= n; ++i) ok &= writeText(f, pr.nodes[i].id, kIdSize);
  for (int k = 1; k <= l; ++k) ok &= writeText(f, pr.links[k].id, kIdSize);

  std::vector<int32_t> ints(l);
  for (int k = 1; k <= l; ++k) ints[k - 1] = pr.links[k].fromNode;
  ok &= writeIntegers(f, ints);
  for (int k = 1; k <= l; ++k) ints[k - 1] = pr.links[k].toNode;
  ok &= writeIntegers(f, ints);
  for (int k = 1; k <= l; ++k) ints[k - 1] = pr.links[k].type;
  ok &= writeIntegers(f, ints);
  ints.assign(t, 0);
  for (int j = 1; j <= t; ++j) ints[j - 1] = pr.tanks[j].node;
  ok &= writeIntegers(f, ints);

  ArrayBuffer buf(static_cast<size_t>(std::max(std::max(n, l), t)));
  // Tank areas are stored in ft2: no unit factor.
  for (int j = 1; j <= t; ++j) buf.values[j] = static_cast<float>(pr.tanks[j].area);
  ok &= writeArray(f, buf, t);
  for (int i = 1; i <= n; ++i)
    buf.values[i] = static_cast<float>(pr.nodes[i].elevation * pr.unitFactors[ELEVATION]);
  ok &= writeArray(f, buf, n);
  // Lengths take the elevation factor.
  for (int k = 1; k <= l; ++k)
    buf.values[k] = static_cast<float>(pr.links[k].length * pr.unitFactors[ELEVATION]);
  ok &= writeArray(f, buf, l);
  // A pump's diameter field holds its pump index: written as 0.
  for (int k = 1; k <= l; ++k)
    buf.values[k] = pr.links[k].type == PUMP
                        ? 0.0f
                        : static_cast<float>(pr.links[k].diameter * pr.unitFactors[DIAMETER]);
  ok &= writeArray(f, buf, l);
  return ok ? 0 : TK_ERR_SAVE_RESULTS;
}

// ---------------------------------------------------------------- energy

int writeEnergySection(Project& pr) {
  std::FILE* f = pr.outputFile;
  const double hours = pr.duration * (1.0 / 3600.0);
  for (int p = 1; p <= pr.pumpCount; ++p) {
    PumpRecord& pump = pr.pumps[p];
    const std::array<double, 6>& e = pump.energyStats;
    float x[6];
    if (hours == 0.0) {
      for (int k = 0; k < 5; ++k) x[k] = static_cast<float>(e[k]);
      x[5] = static_cast<float>(e[5] * 24.0);
    } else {
      const double t = e[0];
      x[0] = static_cast<float>(t / hours);
      x[1] = t > 0.0 ? static_cast<float>(e[1] / t) : 0.0f;
      x[2] = t > 0.0 ? static_cast<float>(e[2] / t) : 0.0f;
      x[3] = t > 0.0 ? static_cast<float>(e[3] / t) : 0.0f;
      x[4] = static_cast<float>(e[4]);
      x[5] = static_cast<float>(e[5] * 24.0 / hours);
    }
    // Single-precision constants and arithmetic.
    x[0] *= 100.0f;
    x[1] *= 100.0f;
    if (pr.unitSystem == SI)
      x[2] *= 0.009809577f;  // kWh per m3
    else
      x[2] *= 37.133503f;  // kWh per million gallons
    for (int k = 0; k < 6; ++k) pump.energyStats[k] = x[k];

    bool ok = writeInt32(f, pump.link);
    for (int k = 0; k < 6 && ok; ++k) ok = writeFloat32(f, x[k]);
    if (!ok) return TK_ERR_SAVE_RESULTS;
  }
  pr.peakEnergyDemand = pr.peakEnergyDemand * pr.demandCharge;
  if (!writeFloat32(f, static_cast<float>(pr.peakEnergyDemand))) return TK_ERR_SAVE_RESULTS;
  return 0;
}

// ---------------------------------------------------------------- periods

int writePeriod(Project& pr, ArrayBuffer& buf, LinkQuality linkQuality) {
  std::FILE* f = pr.statsScratchFile;
  const int n = pr.nodeCount, l = pr.linkCount;
  const auto& uf = pr.unitFactors;

  for (int i = 1; i <= n; ++i) buf.values[i] = static_cast<float>(pr.nodeDemand[i] * uf[DEMAND]);
  if (!writeArray(f, buf, n)) return TK_ERR_SAVE_RESULTS;
  for (int i = 1; i <= n; ++i) buf.values[i] = static_cast<float>(pr.nodeHead[i] * uf[HEAD]);
  if (!writeArray(f, buf, n)) return TK_ERR_SAVE_RESULTS;
  for (int i = 1; i <= n; ++i)
    buf.values[i] = static_cast<float>((pr.nodeHead[i] - pr.nodes[i].elevation) * uf[PRESSURE]);
  if (!writeArray(f, buf, n)) return TK_ERR_SAVE_RESULTS;
  for (int i = 1; i <= n; ++i)
    buf.values[i] = static_cast<float>(pr.nodeQuality[i] * uf[QUALITY]);
  if (!writeArray(f, buf, n)) return TK_ERR_SAVE_RESULTS;

  for (int k = 1; k <= l; ++k) buf.values[k] = static_cast<float>(pr.linkFlow[k] * uf[FLOW]);
  if (!writeArray(f, buf, l)) return TK_ERR_SAVE_RESULTS;

  for (int k = 1; k <= l; ++k) {
    const LinkRecord& link = pr.links[k];
    if (link.type == PUMP) {
      buf.values[k] = 0.0f;
    } else {
      const double d = link.diameter;
      buf.values[k] =
          static_cast<float>(std::fabs(pr.linkFlow[k]) / (0.7853981635 * d * d) * uf[VELOCITY]);
    }
  }
  if (!writeArray(f, buf, l)) return TK_ERR_SAVE_RESULTS;

  for (int k = 1; k <= l; ++k) {
    const LinkRecord& link = pr.links[k];
    if (pr.linkStatus[k] <= CLOSED) {
      buf.values[k] = 0.0f;
      continue;
    }
    double h = pr.nodeHead[link.fromNode] - pr.nodeHead[link.toNode];
    if (link.type != PUMP) h = std::fabs(h);
    if (link.type <= PIPE)
      buf.values[k] = static_cast<float>(1000.0 * h / link.length);  // per 1000 length units
    else
      buf.values[k] = static_cast<float>(h * uf[HEADLOSS]);
  }
  if (!writeArray(f, buf, l)) return TK_ERR_SAVE_RESULTS;

  for (int k = 1; k <= l; ++k)
    buf.values[k] = static_cast<float>(linkQuality(pr, k) * uf[LINKQUALITY]);
  if (!writeArray(f, buf, l)) return TK_ERR_SAVE_RESULTS;

  for (int k = 1; k <= l; ++k) buf.values[k] = static_cast<float>(pr.linkStatus[k]);
  if (!writeArray(f, buf, l)) return TK_ERR_SAVE_RESULTS;

  for (int k = 1; k <= l; ++k) {
    const uint8_t type = pr.links[k].type;
    const double s = pr.linkSetting[k];
    double v;
    if (s == kMissing || type > TCV)
      v = 0.0;
    else if (type >= PRV && type <= PBV)
      v = s * uf[PRESSURE];
    else if (type == FCV)
      v = s * uf[FLOW];
    else
      v = s;
    buf.values[k] = static_cast<float>(v);
  }
  if (!writeArray(f, buf, l)) return TK_ERR_SAVE_RESULTS;

  const std::vector<double>& rate = pr.qual.linkReactionRate;
  for (int k = 1; k <= l; ++k)
    buf.values[k] = pr.qualityType == QUAL_NONE || static_cast<size_t>(k) >= rate.size()
                        ? 0.0f
                        : static_cast<float>(rate[k] * uf[REACTRATE]);
  if (!writeArray(f, buf, l)) return TK_ERR_SAVE_RESULTS;

  for (int k = 1; k <= l; ++k) {
    const LinkRecord& link = pr.links[k];
    const double q = pr.linkFlow[k];
    if (link.type <= PIPE && std::fabs(q) > 1.0e-6) {
      const double h = std::fabs(pr.nodeHead[link.fromNode] - pr.nodeHead[link.toNode]);
      buf.values[k] =
          static_cast<float>(39.725 * h * std::pow(link.diameter, 5.0) / link.length / (q * q));
    } else {
      buf.values[k] = 0.0f;
    }
  }
  if (!writeArray(f, buf, l)) return TK_ERR_SAVE_RESULTS;
  return 0;
}

// ---------------------------------------------------------------- statistics

// Reduces one group of arrays (the 4 node arrays or the 8 link arrays) of
// every period in the scratch file to one statistic per element, writes it
// to the output file and puts demand, head, quality and flow back.
int writeStatistics(Project& pr, bool links, ArrayBuffer& buf, std::vector<float>& low,
                    std::vector<float>& high) {
  std::FILE* in = pr.statsScratchFile;
  const int n = links ? pr.linkCount : pr.nodeCount;
  const int arrays = links ? 8 : 4;
  const long periodBytes = 4L * (4L * pr.nodeCount + 8L * pr.linkCount);
  const long groupStart = links ? 16L * pr.nodeCount : 0L;
  const int periods = pr.reportPeriodCount;
  const uint8_t stat = pr.statisticType;

  for (int m = 0; m < arrays; ++m) {
    for (int i = 1; i <= n; ++i) {
      if (stat == STAT_AVERAGE) {
        low[i] = 0.0f;  // the sum
      } else {
        low[i] = 1.0e10f;
        high[i] = -1.0e10f;
      }
    }
    std::fseek(in, groupStart + 4L * m * n, SEEK_SET);
    for (int p = 1; p <= periods; ++p) {
      readArray(in, buf, n);
      for (int i = 1; i <= n; ++i) {
        float f = buf.values[i];
        if (links && m == 0) f = std::fabs(f);
        if (links && m == 4) f = f >= 3.0f ? 1.0f : 0.0f;  // open or active
        if (stat == STAT_AVERAGE) {
          low[i] += f;
        } else {
          if (f < low[i]) low[i] = f;
          if (f > high[i]) high[i] = f;
        }
      }
      if (p < periods) std::fseek(in, periodBytes - 4L * n, SEEK_CUR);
    }

    for (int i = 1; i <= n; ++i) {
      float s;
      switch (stat) {
        case STAT_AVERAGE: s = low[i] / static_cast<float>(periods); break;
        case STAT_MINIMUM: s = low[i]; break;
        case STAT_MAXIMUM: s = high[i]; break;
        default: s = high[i] - low[i]; break;
      }
      // Link status: the share of periods open, as open or closed.
      if (links && m == 4) s = s >= 0.5f ? 3.0f : 2.0f;
      buf.values[i] = s;
    }
    if (!writeArray(pr.outputFile, buf, n)) return TK_ERR_SAVE_RESULTS;

    const auto& uf = pr.unitFactors;
    if (!links) {
      for (int i = 1; i <= n; ++i) {
        if (m == 0) pr.nodeDemand[i] = buf.values[i] / uf[DEMAND];
        if (m == 1) pr.nodeHead[i] = buf.values[i] / uf[HEAD];
        if (m == 3) pr.nodeQuality[i] = buf.values[i] / uf[QUALITY];
      }
    } else if (m == 0) {
      for (int i = 1; i <= n; ++i) pr.linkFlow[i] = buf.values[i] / uf[FLOW];
    }
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- interface

int openOutputFile(Project& pr) {
  // The quality engine hands its reporting periods and its end to these.
  pr.engineFiles.saveOutputPeriod = saveOutputPeriod;
  pr.engineFiles.writeFinalOutput = writeFinalOutput;
  if (pr.statsScratchFile != nullptr && pr.statsScratchFile != pr.outputFile)
    std::fclose(pr.statsScratchFile);
  if (pr.outputFile != nullptr) std::fclose(pr.outputFile);
  pr.outputFile = nullptr;
  pr.statsScratchFile = nullptr;

  if (pr.outputFileMode == 2 && pr.outputFileName[0] != '\0') std::remove(pr.outputFileName);
  if (pr.statsScratchName[0] != '\0') std::remove(pr.statsScratchName);
  pr.statsScratchName[0] = '\0';

  pr.outputFile = pr.outputFileMode != 1 ? openScratchFile(pr, pr.outputFileName)
                                         : std::fopen(pr.outputFileName, "w+b");
  if (pr.outputFile == nullptr) return TK_ERR_OPEN_OUTPUT;

  int result;
  try {
    result = writeProlog(pr);
  } catch (const std::bad_alloc&) {
    result = TK_ERR_MEMORY;
  }
  if (result <= 100) result = writeEnergySection(pr);
  pr.resultsSectionOffset = std::ftell(pr.outputFile);
  if (result != 0) return result;

  if (pr.statisticType != STAT_NONE) {
    pr.statsScratchFile = openScratchFile(pr, pr.statsScratchName);
    if (pr.statsScratchFile == nullptr) return TK_ERR_OPEN_OUTPUT;
  } else {
    pr.statsScratchFile = pr.outputFile;
  }
  return 0;
}

int saveOutputPeriod(Project& pr, LinkQuality linkQuality) {
  if (pr.statsScratchFile == nullptr) return TK_ERR_SAVE_RESULTS;
  try {
    ArrayBuffer buf(static_cast<size_t>(std::max(pr.nodeCount, pr.linkCount)));
    return writePeriod(pr, buf, linkQuality);
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  }
}

int writeFinalOutput(Project& pr) {
  int result = 0;
  if (pr.statisticType != STAT_NONE && pr.statsScratchFile != nullptr &&
      pr.statsScratchFile != pr.outputFile) {
    try {
      const size_t size = static_cast<size_t>(std::max(pr.nodeCount, pr.linkCount)) + 1;
      ArrayBuffer buf(size - 1);
      std::vector<float> low(size), high(size);
      if (pr.outputFile == nullptr) {
        result = TK_ERR_SAVE_RESULTS;
      } else if (pr.reportPeriodCount > 0) {
        // A run that ended before its first reporting time (one halted as
        // unbalanced) saved no period: there is nothing to reduce, and an
        // average over no periods would write NaN.
        result = writeStatistics(pr, false, buf, low, high);
        if (result <= 100) result = writeStatistics(pr, true, buf, low, high);
        if (result <= 100) pr.reportPeriodCount = 1;
      }
    } catch (const std::bad_alloc&) {
      return TK_ERR_MEMORY;
    }
    std::fclose(pr.statsScratchFile);
    pr.statsScratchFile = nullptr;
  }

  if (pr.outputFile != nullptr && result <= 100) {
    const double hours = pr.duration > 0 ? pr.duration * (1.0 / 3600.0) : 1.0;
    const QualityEngine& q = pr.qual;
    bool ok = writeFloat32(pr.outputFile, static_cast<float>(q.massReactedBulk / hours)) &&
              writeFloat32(pr.outputFile, static_cast<float>(q.massReactedWall / hours)) &&
              writeFloat32(pr.outputFile, static_cast<float>(q.massReactedTank / hours)) &&
              writeFloat32(pr.outputFile, static_cast<float>(q.massFromSources / hours));
    if (!ok) return TK_ERR_SAVE_RESULTS;
    ok = writeInt32(pr.outputFile, pr.reportPeriodCount) &&
         writeInt32(pr.outputFile, pr.warningCode) && writeInt32(pr.outputFile, kOutFileMagic);
    // The file stays open until the project closes; flushing lets a host read
    // the complete file meanwhile, and surfaces a failed final write.
    if (!ok || std::fflush(pr.outputFile) != 0) return TK_ERR_SAVE_RESULTS;
  }
  return result;
}

}  // namespace queltah
