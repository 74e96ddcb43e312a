#!/usr/bin/env bash
# run.sh BUILD_DIR CONSUMER_SOURCE WORK_DIR GENERATOR CXX
set -euo pipefail
build=$1
src=$2
work=$3
generator=$4
cxx=$5
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# 1. CMake package: find_package(zelkutil) gives zelkutil::zelkutil.
cmake -S "$src" -B "$work/cmake-build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log"
cmake --build "$work/cmake-build" >"$work/build.log"
LD_LIBRARY_PATH="$prefix/lib" "$work/cmake-build/consumer"

# 2. pkg-config.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
"$cxx" -std=c++17 -o "$work/consumer-pc" "$src/main.cpp" $(pkg-config --cflags --libs zelkutil)
LD_LIBRARY_PATH="$prefix/lib" "$work/consumer-pc"

# The versioned library and its SONAME are installed.
soname=$(readelf -d "$prefix/lib/libzelkutil.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = "libzelkutil.so.10" ] || { echo "unexpected SONAME: $soname"; exit 1; }
echo "consumer built and ran against the installed package"
