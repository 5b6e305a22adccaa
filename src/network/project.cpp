// project.cpp - the one process-wide project.
#include "network/project.h"

namespace queltah {

Project& theProject() {
  static Project project;
  return project;
}

}  // namespace queltah
