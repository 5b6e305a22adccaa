# The large-network solver's libraries, for the builds that compile the
# library's sources (the main build, the fuzz and ThreadSanitizer builds).
#
# METIS is linked. BLAS and LAPACK (OpenBLAS) are not: the library loads
# them when a project first takes the large path, so that loading the
# library starts no BLAS threads and the default path never touches BLAS.
# The single-threaded OpenBLAS is preferred (the large path runs its own
# threads over subtrees); the threaded one is set to one thread when loaded.
#
# queltah_large_path(target libs) compiles target's sources with
# QUELTAH_HAVE_LARGE_PATH and QUELTAH_BLAS_LIBRARY (the file to load) and
# sets libs to what a program linking them needs, when METIS and OpenBLAS
# are found; otherwise target builds without that path and libs is empty.
find_package(Threads REQUIRED)
find_path(METIS_INCLUDE_DIR metis.h)
find_library(METIS_LIBRARY metis)
find_library(QUELTAH_BLAS_LIBRARY openblas
  HINTS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/openblas-pthread)

function(queltah_large_path target libs)
  set(${libs} "" PARENT_SCOPE)
  if(NOT (METIS_INCLUDE_DIR AND METIS_LIBRARY AND QUELTAH_BLAS_LIBRARY))
    message(STATUS "${target}: large-network solver left out: METIS or OpenBLAS not found")
    return()
  endif()
  # The run-time name (libopenblas.so.0) when there is one beside the
  # development link.
  get_filename_component(blas_dir ${QUELTAH_BLAS_LIBRARY} DIRECTORY)
  set(blas_file ${QUELTAH_BLAS_LIBRARY})
  if(EXISTS ${blas_dir}/libopenblas.so.0)
    set(blas_file ${blas_dir}/libopenblas.so.0)
  endif()
  target_include_directories(${target} PRIVATE ${METIS_INCLUDE_DIR})
  target_compile_definitions(${target} PUBLIC QUELTAH_HAVE_LARGE_PATH)
  target_compile_definitions(${target} PRIVATE QUELTAH_BLAS_LIBRARY="${blas_file}")
  set(${libs} ${METIS_LIBRARY} Threads::Threads ${CMAKE_DL_LIBS} PARENT_SCOPE)
  message(STATUS "${target}: large-network solver: METIS ${METIS_LIBRARY}, BLAS loaded from ${blas_file}")
endfunction()
