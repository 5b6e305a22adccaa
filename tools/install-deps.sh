#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
#   install-deps.sh build   what `make` and `make run` need
#   install-deps.sh test    that and what every test of `make test` needs
#   install-deps.sh bench   that and what `make bench` needs
# As root the missing packages are installed with apt-get; otherwise the
# script prints the apt-get line to run and fails. This file is the one list
# of the project's packages: add a package here and nowhere else.
set -u

# The compiler, CMake, and METIS with OpenBLAS for the large-network solver
# (without them the library builds without that path).
BUILD_PACKAGES="g++ cmake make libmetis-dev libopenblas-dev"
# GoogleTest; clang with its sanitizer runtime (ThreadSanitizer, fuzzing);
# pkg-config for the install test; Debian's Python with the modules of the
# Python package and its tests (Dask for the scenario ensemble, networkx for
# the network as a graph); Chromium for the viewer page's browser tests.
TEST_PACKAGES="libgtest-dev clang-14 libclang-rt-14-dev pkgconf
  python3 python3-numpy python3-pandas python3-matplotlib python3-pytest python3-distributed
  python3-networkx chromium"

# Google Benchmark for the benchmarks.
BENCH_PACKAGES="libbenchmark-dev"

case "${1:-}" in
  build) packages="$BUILD_PACKAGES" ;;
  test) packages="$BUILD_PACKAGES $TEST_PACKAGES" ;;
  bench) packages="$BUILD_PACKAGES $BENCH_PACKAGES" ;;
  *) echo "usage: $0 build|test|bench" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps: not a Debian system; the build needs the equivalents of:" $packages >&2
  exit 0
fi

missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$' ||
    missing="$missing $package"
done
[ -z "$missing" ] && exit 0

line="apt-get install -y --no-install-recommends$missing"
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing Debian packages; as root, run:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
echo "install-deps: installing$missing" >&2
export DEBIAN_FRONTEND=noninteractive
# apt-get waits for the package database when another install holds it.
apt-get -o DPkg::Lock::Timeout=600 update >/dev/null &&
  apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends$missing || {
  echo "install-deps: the install failed; as root, run:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
}
