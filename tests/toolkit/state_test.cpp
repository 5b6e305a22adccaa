// The library keeps no mutable state outside a project: the only writable
// objects of its own in the shared library are the process-wide project,
// the registry of project handles, each thread's selection, the lock that
// keeps projects from ordering through METIS (whose random generator is
// process-wide) at the same time, and the worker threads of the large
// path's loops.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "queltah_projects.h"

namespace {

// Demangled names of the library's own objects in writable sections
// (.data, .bss and the thread-local ones; not the relocated read-only data).
std::set<std::string> writableLibraryObjects() {
  const std::string command = std::string("objdump -t -C ") + QUELTAH_BUILD_DIR + "/libqueltah.so";
  std::set<std::string> names;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "<address> <flags> <section>\t<size> <name>"
    const size_t tab = text.find('\t');
    if (tab == std::string::npos) continue;
    const size_t sectionStart = text.rfind(' ', tab) + 1;
    const std::string section = text.substr(sectionStart, tab - sectionStart);
    if (section != ".data" && section != ".bss" && section != ".tdata" && section != ".tbss") continue;
    const size_t nameStart = text.find_first_not_of(' ', text.find(' ', tab + 1));
    if (nameStart == std::string::npos) continue;
    const std::string name = text.substr(nameStart);
    // The address sanitizer's bookkeeping of each global is not the library's.
    if (name.find("queltah") != std::string::npos && name.rfind("__odr_asan", 0) != 0) names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(ProjectState, NoWritableObjectOutsideAProject) {
  const std::set<std::string> kProjectWide = {
      "queltah::defaultProject()::project",
      "guard variable for queltah::defaultProject()::project",
      "queltah::(anonymous namespace)::threadProject",
      "queltah::(anonymous namespace)::registry()::r",
      "guard variable for queltah::(anonymous namespace)::registry()::r",
      "queltah::(anonymous namespace)::selection",
      // The folders whose stale scratch files this process has removed.
      "queltah::(anonymous namespace)::removeStaleScratchFiles(char const*)::lock",
      "queltah::(anonymous namespace)::removeStaleScratchFiles(char const*)::swept",
      "guard variable for queltah::(anonymous namespace)::removeStaleScratchFiles(char const*)::swept",
      // The worker threads of the large path's loops, kept for the process.
      "queltah::(anonymous namespace)::Pool::get()::guard",
      "queltah::(anonymous namespace)::Pool::get()::pool",
  };
  std::set<std::string> expected = kProjectWide;
  if (QTsetordering(QT_ORDER_LARGE) == 0) {  // built with the large-network solver
    ASSERT_EQ(QTsetordering(QT_ORDER_LITERAL), 0);
    expected.insert("queltah::(anonymous namespace)::metisLock");
    // The BLAS routines, loaded once for the process.
    expected.insert("queltah::blasRoutines()::routines");
    expected.insert("guard variable for queltah::blasRoutines()::routines");
  }
  const std::set<std::string> found = writableLibraryObjects();
  ASSERT_FALSE(found.empty()) << "objdump gave no symbols";
  // Anything else is state shared by every project: keep it in Project.
  EXPECT_EQ(found, expected);
}

}  // namespace
