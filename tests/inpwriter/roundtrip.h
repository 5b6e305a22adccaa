// roundtrip.h - save, reopen and compare: the check every writer test uses.
#pragma once

#include <string>

namespace inpwriter_test {

// Opens `input`, saves it, reopens the saved file and expects every value a
// host can read and a hydraulic run of at most `maxInstants` instants to
// agree; then saves the reopened network and expects the same bytes.
// Returns the text of the first saved file.
std::string roundTrip(const std::string& input, const std::string& name, int maxInstants);

}  // namespace inpwriter_test
