// toolkit.h - helpers of the exported interface: error texts, the error
// message hook and progress texts.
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

// Unit helpers shared by the query and modification functions
// (toolkit/queries.cpp).
// A valve or pump setting in the user's units: PRV, PSV, PBV x PRESSURE,
// FCV x FLOW; pump speeds, TCV coefficients and GPV curves as they are.
double settingToUser(const Project& pr, int linkType, double setting);
// A junction's emitter coefficient in the user's form (0 without emitter).
double userEmitterCoefficient(const Project& pr, int node);

// An ID the input file can hold: the reader would split it at a blank, a
// tab or a line end, quote it at a quote, end the line at a semicolon, and
// take a line that begins with a bracket as a section header
// (toolkit/modify.cpp).
bool writableId(const char* id);

// The gate of the network edits (toolkit/edit.cpp): 102 without a project,
// 109 while a solver is open, else 0.
int editGate(const Project& pr);

// Makes `to`, a project with nothing open, a copy of the open network of
// `from` with files of its own: the input file opened again, the report
// and output named here, no scratch file of `from` (toolkit/lifecycle.cpp).
// Its engines are closed, as after an open. 0, or the code an open with
// those names would give (102 when `from` has no network open).
int copyProject(const Project& from, Project& to, const char* reportName, const char* outputName);

}  // namespace queltah
