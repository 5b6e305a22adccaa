// hydfile.h - the binary hydraulics file that carries a hydraulic run to
// the water-quality engine, or to a later run.
#pragma once

#include "network/project.h"

namespace queltah {

constexpr int32_t kHydFileMagic = 516114521;
constexpr int32_t kHydFileVersion = 200;

// 301 when the file to use or save is the input, a report or the named
// output file: writing it would destroy that file, and opening the output
// file would empty it. Nothing is opened or written.
int checkHydFileName(const Project& pr);
int openHydFile(Project& pr);            // 0, 301, 305, 306
int saveHydState(Project& pr, int time);  // 0, 101, 308
int saveHydStep(Project& pr, int tstep);  // 0, 308
int readHydState(Project& pr, int* time);  // 1 read in full / 0
int readHydStep(Project& pr, int* tstep);  // 1 / 0

// Little-endian 32-bit items on any host.
bool writeInt32(std::FILE* f, int32_t v);
bool writeFloat32(std::FILE* f, float v);
bool readInt32(std::FILE* f, int32_t* v);
bool readFloat32(std::FILE* f, float* v);

}  // namespace queltah
