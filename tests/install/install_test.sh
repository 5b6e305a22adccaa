#!/bin/sh
# Installs the build into a temporary prefix (and, through DESTDIR, into a
# staging folder), then builds and runs a C host against the installed
# library twice: through pkg-config and through find_package(Queltah).
#   install_test.sh BUILD_DIR SOURCE_DIR WORK_DIR VERSION
set -eu
build=$1 source=$2 work=$3 version=$4
major=${version%%.*}
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install_test: $*" >&2; exit 1; }
libdir=$(cd "$prefix" && find . -name "libqueltah.so.$version" -type f | head -n 1)
[ -n "$libdir" ] || fail "no libqueltah.so.$version under $prefix"
libdir="$prefix/$(dirname "$libdir")"
[ "$(readlink "$libdir/libqueltah.so.$major")" = "libqueltah.so.$version" ] || fail "libqueltah.so.$major is not a link to the full version"
[ "$(readlink "$libdir/libqueltah.so")" = "libqueltah.so.$major" ] || fail "libqueltah.so is not a link to the soname"
soname=$(objdump -p "$libdir/libqueltah.so.$version" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = "libqueltah.so.$major" ] || fail "soname is '$soname'"
for f in include/queltah.h bin/queltah bin/netgen share/man/man1/queltah.1; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
# The user's programs and nothing else.
[ "$(ls "$prefix/bin" | tr '\n' ' ')" = "netgen queltah " ] || fail "bin holds $(ls "$prefix/bin" | tr '\n' ' ')"
for h in "$source"/include/*.h; do
  [ -f "$prefix/include/$(basename "$h")" ] || fail "header $(basename "$h") is not installed"
done
"$prefix/bin/queltah" --version | grep -qx "queltah $version" || fail "the installed runner does not run"

cp "$source/examples/net1.inp" "$work/net.inp"

# pkg-config, with the run path the README gives.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion queltah)" = "$version" ] || fail "pkg-config gives version $(pkg-config --modversion queltah)"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror -o "$work/host_pc" "$source/tests/install/host.c" \
  $(pkg-config --cflags --libs queltah) -Wl,-rpath,"$(pkg-config --variable=libdir queltah)"
(cd "$work" && ./host_pc net.inp pc.rpt) || fail "the pkg-config host failed"
[ -s "$work/pc.rpt" ] || fail "the pkg-config host wrote no report"

# find_package(Queltah) through CMAKE_PREFIX_PATH.
cmake -S "$source/tests/install/host" -B "$work/host_build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/host_build" >/dev/null
(cd "$work" && ./host_build/host net.inp cmake.rpt) || fail "the CMake host failed"
[ -s "$work/cmake.rpt" ] || fail "the CMake host wrote no report"

# DESTDIR puts the same tree under a staging folder.
DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/queltah >/dev/null
[ -f "$work/stage/opt/queltah/include/queltah.h" ] || fail "DESTDIR is not honoured"
find "$work/stage/opt/queltah" -name "libqueltah.so.$version" | grep -q . || fail "DESTDIR: no library"

rm -rf "$work"
echo "install_test: passed"
