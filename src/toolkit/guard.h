// guard.h - keeps C++ exceptions from crossing the C interface.
#pragma once

#include <new>

namespace queltah {

// Runs an exported function's body; an allocation failure becomes 101, and
// nothing else may escape into the host.
template <class Body>
int guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return TK_ERR_MEMORY;
  } catch (...) {
    return TK_ERR_MEMORY;
  }
}

}  // namespace queltah
