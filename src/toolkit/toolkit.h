// toolkit.h - helpers of the exported interface: error texts, the error
// message hook, progress texts and scratch file names.
#pragma once

#include "network/project.h"

namespace queltah {

const char* errorText(Project& pr, int code);  // composed in messageBuffer
const char* warningText(int code);              // 1..6, else ""
void writeErrorMessage(Project& pr, int code);
void reportProgress(Project& pr, const char* text);
void makeScratchPath(Project& pr, char* buffer);  // buffer of 260 bytes

}  // namespace queltah
