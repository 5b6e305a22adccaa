// project.cpp - the process-wide project and each thread's current project.
#include "network/project.h"

#include <new>

#include "network/network.h"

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

void noteInputError(Project& pr, int code, const char* section, int line, const char* text,
                    const char* message) {
  try {
    InputErrorRecord e;
    e.code = code;
    e.line = line;
    e.section = section != nullptr ? section : "";
    e.text = text != nullptr ? text : "";
    while (!e.text.empty() && (e.text.back() == '\n' || e.text.back() == '\r')) e.text.pop_back();
    e.message = message != nullptr ? message : "";
    pr.inputErrors.push_back(std::move(e));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace queltah
