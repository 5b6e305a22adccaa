// inpwriter.h - writes the project's network back as an input file.
#pragma once

#include "network/project.h"

namespace queltah {

int saveInputFile(Project& pr, const char* name);  // 0 or the error code

}  // namespace queltah
