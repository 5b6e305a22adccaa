// toolkit.h - helpers of the exported interface: error texts, the error
// message hook, progress texts and scratch file names.
#pragma once

#include "network/project.h"

namespace queltah {

// The code of a call given a null pointer for a value it writes: that of a
// malformed call (TKsetreport without a line). Nothing is written or done.
constexpr int kNullArgument = 250;

const char* errorText(Project& pr, int code);  // composed in messageBuffer
const char* warningText(int code);              // 1..6, else ""
void writeErrorMessage(Project& pr, int code);
void reportProgress(Project& pr, const char* text);
void makeScratchPath(Project& pr, char* buffer);  // buffer of 260 bytes

// Unit helpers shared by the query and modification functions
// (toolkit/queries.cpp).
// A valve or pump setting in the user's units: PRV, PSV, PBV x PRESSURE,
// FCV x FLOW; pump speeds, TCV coefficients and GPV curves as they are.
double settingToUser(const Project& pr, int linkType, double setting);
// A junction's emitter coefficient in the user's form (0 without emitter).
double userEmitterCoefficient(const Project& pr, int node);

}  // namespace queltah
