#!/usr/bin/env bash
# Cross-builds Qt (qtbase) for 64-bit Windows with Debian's MinGW-w64, from Debian's own
# source package of exactly the host Qt's version (the host Qt's tools are used for the
# build and must match), and installs it into a cache outside the checkout. Prints the
# installed Qt's folder on the last line of its output.
#
# The cache is ${XDG_CACHE_HOME:-~/.cache}/zumelto/qt-<version>-<key>, the key made from
# the configure options and the MinGW compiler's version. A cache entry is complete only
# once its stamp file exists: an entry without one (a killed build) is built anew. The
# source and the build tree are removed once Qt is installed.
#
# The source package is fetched with apt through a private source list of the deb-src
# kind, made in a temporary folder from the archives the system's apt sources name; the
# system's apt configuration is not changed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix dpkg-dev
jobs=$(nproc)

version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
compiler=$(x86_64-w64-mingw32-g++-posix -dumpfullversion 2>/dev/null || x86_64-w64-mingw32-g++-posix -dumpversion)

# Only what the window and its tests need. In Qt 6.4 the windows platform plugin needs
# OpenGL and DirectWrite (direct2d) to link, so both stay; the Direct2D plugin does not
# (direct2d1_1). Debian's source has no wintab, hence no tablet events. The third-party
# libraries are the bundled ones: Debian has none of them for MinGW.
options=(
  -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d1_1=OFF -DFEATURE_icu=OFF
  -DFEATURE_system_pcre2=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF
)
# The layout of the cache entry (what is kept beside the installed Qt) is part of the key.
layout="licenses-1"
key=$(printf '%s\n' "$compiler" "$layout" "${options[@]}" | sha256sum | cut -c1-12)
cache="${XDG_CACHE_HOME:-$HOME/.cache}/zumelto"
prefix="$cache/qt-${version//[^A-Za-z0-9.+-]/_}-$key"
stamp="$prefix/.complete"
if [ -f "$stamp" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
work=$(mktemp -d "$cache/qt-build.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "Fetching the source of qt6-base $version"
mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
found=0
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # The same archives, suites and keys, for sources instead of binaries.
  sed 's/^Types:.*/Types: deb-src/' "$f" >"$work/apt/sources.list.d/$(basename "$f")"
  found=1
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list \
    >"$work/apt/sources.list.d/system.list"
  [ -s "$work/apt/sources.list.d/system.list" ] && found=1
fi
if [ "$found" = 0 ]; then
  echo "no apt sources found in /etc/apt to fetch Qt's source from" >&2
  exit 1
fi
apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
  -o "Debug::NoLocking=1" -o "APT::Sandbox::User=$(id -un)")
apt-get "${apt_options[@]}" update -qq
(cd "$work" && apt-get "${apt_options[@]}" source --download-only -qq "qt6-base=$version")
(cd "$work" && dpkg-source -x qt6-base_*.dsc src >/dev/null)

# The toolchain Qt is built with: the shared C++ runtime, which the program then shares.
# (Qt refuses a toolchain file whose name reads as its own qt.toolchain.cmake.)
cat >"$work/mingw64.cmake" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

echo "Building Qt $version for Windows into $prefix"
rm -rf "$prefix"
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/mingw64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" >"$work/configure.log" ||
  { tail -n 40 "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j "$jobs" >"$work/build.log" || { grep -B2 -A8 'FAILED' "$work/build.log" | head -n 60; exit 1; }
cmake --install "$work/build" >/dev/null
# The licence texts and third-party notices of what a program folder ships from here.
licenses="$prefix/licenses"
mkdir -p "$licenses/3rdparty"
cp -r "$work/src/LICENSES" "$licenses/"
cp "$work/src/debian/copyright" "$licenses/debian-copyright"
(cd "$work/src/src/3rdparty" && find . \( -name qt_attribution.json -o -iname 'LICENSE*' -o -iname 'COPYING*' \) -type f -print0 |
  while IFS= read -r -d '' f; do mkdir -p "$licenses/3rdparty/$(dirname "$f")" && cp "$f" "$licenses/3rdparty/$f"; done)
printf '%s\n' "$version" "$compiler" "${options[@]}" >"$stamp"
echo "$prefix"
