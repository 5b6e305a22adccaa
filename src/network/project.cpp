// project.cpp - the process-wide project and each thread's current project.
#include "network/project.h"

namespace queltah {

namespace {

// The project this thread has selected; null selects the process-wide one.
thread_local Project* threadProject = nullptr;

}  // namespace

Project& defaultProject() {
  static Project project;
  return project;
}

Project& theProject() { return threadProject != nullptr ? *threadProject : defaultProject(); }

void setThreadProject(Project* project) { threadProject = project; }

}  // namespace queltah
