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

// Closes a project as TKclose would, on this thread, then returns the
// thread to the project it had selected.
void closeAside(Project& project) {
  Project& previous = theProject();
  setThreadProject(&project);
  TKclose();
  setThreadProject(&previous == &defaultProject() ? nullptr : &previous);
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
    queltah::closeAside(*doomed);
    return 0;
  });
}

int QTcopyproject(QTproject* source, const char* reportName, const char* outputName,
                  QTproject** copy) {
  if (copy == nullptr) return QT_ERR_ARGUMENT;
  *copy = nullptr;
  return guarded([&] {
    const uintptr_t serial = queltah::serialOf(source);
    Registry& r = queltah::registry();
    queltah::Project* original = nullptr;
    {
      std::lock_guard<std::mutex> lock(r.mutex);
      auto it = r.entries.find(serial);
      if (serial == 0 || it == r.entries.end()) return QT_ERR_HANDLE;
      const bool mine = queltah::selection.serial == serial;
      if (it->second.selections > (mine ? 1 : 0)) return QT_ERR_INUSE;
      // Held as selected while it is read, so that no other thread takes
      // it up or deletes it meanwhile.
      ++it->second.selections;
      original = it->second.project.get();
    }
    struct Unhold {
      Registry& r;
      uintptr_t serial;
      ~Unhold() {
        std::lock_guard<std::mutex> lock(r.mutex);
        --r.entries.at(serial).selections;
      }
    } unhold{r, serial};
    auto fresh = std::make_unique<queltah::Project>();
    const int code = guarded([&] { return queltah::copyProject(*original, *fresh, reportName, outputName); });
    if (code != 0) {
      queltah::closeAside(*fresh);  // what the copy opened
      return code;
    }
    const int registered = guarded([&] {
      std::lock_guard<std::mutex> lock(r.mutex);
      const uintptr_t made = r.lastSerial + 1;
      // The entry first: should it find no memory, the copy is still here to close.
      r.entries[made].project = std::move(fresh);
      r.lastSerial = made;
      *copy = reinterpret_cast<QTproject*>(made);
      return 0;
    });
    if (registered != 0 && fresh) queltah::closeAside(*fresh);
    return registered;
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
