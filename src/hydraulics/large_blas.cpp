// large_blas.cpp - loads the BLAS and LAPACK library of the large path when a
// project first takes that path.
//
// The large path runs its own threads over subtrees and calls the library on
// each of them with one thread: the bits of the factor must not depend on how
// the library would split a call. That needs OpenBLAS's threaded build (its
// single-threaded build shares its work buffers between callers without a
// lock). Linked, that build starts a thread per core when the library is
// loaded, default path included; under a memory limit those threads cannot
// be had and OpenBLAS ends the process. So it is loaded here, by the thread
// that first takes the large path, while that thread is bound to one core:
// OpenBLAS sizes its pool by the cores the loading thread may use, and
// starts no thread at all.
#include "hydraulics/large_factor.h"

#ifdef QUELTAH_HAVE_LARGE_PATH

#include <dlfcn.h>
#include <sched.h>

#include <algorithm>
#include <optional>
#include <thread>

namespace queltah {

namespace {

template <typename Routine>
bool find(void* library, const char* name, Routine& routine) {
  routine = reinterpret_cast<Routine>(dlsym(library, name));
  return routine != nullptr;
}

// Opens the file the build found, else whichever OpenBLAS the system
// names, with the calling thread bound to the first of its cores meanwhile.
void* openLibrary() {
  cpu_set_t cores, one;
  const bool bound = sched_getaffinity(0, sizeof cores, &cores) == 0;
  if (bound) {
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; c++) {
      if (CPU_ISSET(c, &cores)) {
        CPU_SET(c, &one);
        break;
      }
    }
    sched_setaffinity(0, sizeof one, &one);
  }
  void* library = dlopen(QUELTAH_BLAS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) library = dlopen("libopenblas.so.0", RTLD_NOW | RTLD_LOCAL);
  if (bound) sched_setaffinity(0, sizeof cores, &cores);
  return library;
}

std::optional<BlasRoutines> load() {
  void* library = openLibrary();
  if (library == nullptr) return std::nullopt;
  BlasRoutines r{};
  if (!find(library, "dpotrf_", r.dpotrf) || !find(library, "dtrsm_", r.dtrsm) ||
      !find(library, "dsyrk_", r.dsyrk) || !find(library, "dgemm_", r.dgemm) ||
      !find(library, "dgemv_", r.dgemv) ||
      !find(library, "dtrsv_", r.dtrsv)) {
    dlclose(library);
    return std::nullopt;
  }
  // A host that loaded the library before has its pool already: its calls
  // go on one thread too from now on.
  void (*setThreads)(int) = nullptr;
  if (find(library, "openblas_set_num_threads", setThreads)) setThreads(1);
  int (*getParallel)() = nullptr;
  if (find(library, "openblas_get_parallel", getParallel)) r.parallel = getParallel();
  return r;  // the library stays loaded until the process ends
}

}  // namespace

int factorThreads(int asked, const BlasRoutines& blas) {
  if (blas.parallel != 1) return 1;
  return asked > 0 ? asked : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

const BlasRoutines* blasRoutines() {
  // Once for the process, by the first thread that asks.
  static const std::optional<BlasRoutines> routines = load();
  return routines ? &*routines : nullptr;
}

}  // namespace queltah

#else

namespace queltah {
const BlasRoutines* blasRoutines() { return nullptr; }
int factorThreads(int, const BlasRoutines&) { return 1; }
}  // namespace queltah

#endif  // QUELTAH_HAVE_LARGE_PATH
