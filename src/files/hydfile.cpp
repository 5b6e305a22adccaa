// Placeholder: not built yet; every routine fails.
#include "files/hydfile.h"

namespace queltah {

int openHydFile(Project& pr) { return 305; }
int saveHydState(Project& pr, int time) { return 308; }
int saveHydStep(Project& pr, int tstep) { return 308; }
int readHydState(Project& pr, int* time) { return 0; }
int readHydStep(Project& pr, int* tstep) { return 0; }
bool writeInt32(std::FILE* f, int32_t v) { return false; }
bool writeFloat32(std::FILE* f, float v) { return false; }
bool readInt32(std::FILE* f, int32_t* v) { return false; }
bool readFloat32(std::FILE* f, float* v) { return false; }

}  // namespace queltah
