// projects.cpp - projects by handle and each thread's current project.
//
// A handle is a serial number, never an address: the registry maps live
// serials to their projects, so a deleted or made-up handle is looked up,
// never dereferenced, and a serial is never given out twice. The registry
// also counts the threads that have each project selected, so that a
// project another thread works on is never freed under it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "queltah.h"
#include "queltah_projects.h"
#include "toolkit/guard.h"
#include "toolkit/toolkit.h"

namespace queltah {

namespace {

struct ProjectEntry {
  std::unique_ptr<Project> project;
  int selections = 0;  // threads whose current project this is
};

struct Registry {
  std::mutex mutex;
  std::unordered_map<uintptr_t, ProjectEntry> entries;
  uintptr_t lastSerial = 0;
};

Registry& registry() {
  static Registry r;
  return r;
}

uintptr_t serialOf(const QTproject* handle) { return reinterpret_cast<uintptr_t>(handle); }

// The calling thread's selected handle (0: the process-wide project). Its
// destructor gives the selection up when the thread ends.
struct ThreadSelection {
  uintptr_t serial = 0;
  ~ThreadSelection() {
    if (serial == 0) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.entries.find(serial);
    if (it != r.entries.end()) --it->second.selections;
    setThreadProject(nullptr);
  }
};

thread_local ThreadSelection selection;

// Points the thread at `serial`'s project (0: the process-wide one), moving
// the selection counts; the registry lock is held.
void selectLocked(Registry& r, uintptr_t serial, Project* project) {
  if (selection.serial != 0) {
    auto previous = r.entries.find(selection.serial);
    if (previous != r.entries.end()) --previous->second.selections;
  }
  selection.serial = serial;
  setThreadProject(project);
  if (serial != 0) ++r.entries.at(serial).selections;
}

}  // namespace

}  // namespace queltah

using queltah::guarded;
using queltah::ProjectEntry;
using queltah::Registry;

extern "C" {

int QTcreateproject(QTproject** project) {
  if (project == nullptr) return QT_ERR_ARGUMENT;
  *project = nullptr;
  return guarded([&] {
    auto fresh = std::make_unique<queltah::Project>();
    Registry& r = queltah::registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const uintptr_t serial = ++r.lastSerial;
    r.entries.emplace(serial, ProjectEntry{std::move(fresh), 0});
    *project = reinterpret_cast<QTproject*>(serial);
    return 0;
  });
}

int QTdeleteproject(QTproject* project) {
  return guarded([&] {
    const uintptr_t serial = queltah::serialOf(project);
    Registry& r = queltah::registry();
    std::unique_ptr<queltah::Project> doomed;
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      auto it = r.entries.find(serial);
      if (serial == 0 || it == r.entries.end()) return QT_ERR_HANDLE;
      const bool mine = queltah::selection.serial == serial;
      if (it->second.selections > (mine ? 1 : 0)) return QT_ERR_INUSE;
      if (mine) queltah::selectLocked(r, 0, nullptr);
      // Out of the registry, no other thread can reach the project any more.
      doomed = std::move(it->second.project);
      r.entries.erase(it);
    }
    // Close it as TKclose would, on this thread, then return the thread to
    // the project it had selected.
    queltah::Project& previous = queltah::theProject();
    queltah::setThreadProject(doomed.get());
    TKclose();
    queltah::setThreadProject(&previous == &queltah::defaultProject() ? nullptr : &previous);
    return 0;
  });
}

int QTuseproject(QTproject* project) {
  return guarded([&] {
    const uintptr_t serial = queltah::serialOf(project);
    Registry& r = queltah::registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (serial == 0) {
      queltah::selectLocked(r, 0, nullptr);
      return 0;
    }
    auto it = r.entries.find(serial);
    if (it == r.entries.end()) return QT_ERR_HANDLE;
    // One project is one thread's at a time: two threads calling into it
    // would share its tables and files.
    if (queltah::selection.serial != serial && it->second.selections > 0) return QT_ERR_INUSE;
    queltah::selectLocked(r, serial, it->second.project.get());
    return 0;
  });
}

int QTsetprogress(TKprogressCallback callback) {
  return guarded([&] {
    queltah::theProject().progressCallback = callback;
    return 0;
  });
}

}  // extern "C"
