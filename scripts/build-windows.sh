#!/usr/bin/env bash
# Cross-builds the desktop program zumelto.exe, the command-line tool zumelto-cli.exe and
# the test programs for 64-bit Windows with Debian's MinGW-w64 and a Qt built for it
# (scripts/build-qt-windows.sh), in build-win/ (Release). Then lays out the program
# folder as windeployqt would, build-win/dist/zumelto-<version>-win64/, and packs it:
#   dist/zumelto-<version>-win64.zip  the folder, runnable where it is unpacked
#   dist/zumelto-<version>-win64.msi  a per-user installer (scripts/make-msi.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh g++-mingw-w64-x86-64-posix googletest wine wine64 zip wixl qt6-translations-l10n
qt=$(scripts/build-qt-windows.sh | tail -n 1)
jobs=$(nproc)

# A build folder configured otherwise (without Qt, or with another Qt) is made anew.
toolchain="$qt/lib/cmake/Qt6/qt.toolchain.cmake"
if [ -f build-win/CMakeCache.txt ] &&
  ! grep -qxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" build-win/CMakeCache.txt; then
  rm -rf build-win
fi
"$qt/bin/qt-cmake" -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DZUMELTO_SHARED_RUNTIME=ON >/dev/null
cmake --build build-win -j "$jobs"

version=$(sed -n 's/^project(Zumelto VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="zumelto-$version-win64"
stage="build-win/dist/$name"
rm -rf "$stage"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations" "$stage/licenses" dist

strip=x86_64-w64-mingw32-strip
$strip -o "$stage/zumelto.exe" build-win/src/app/zumelto.exe
$strip -o "$stage/zumelto-cli.exe" build-win/src/zumelto-cli.exe
# The platform plugin and the native look. The window loads no image format plugin
# (PNG, its only format, is built into Qt).
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
# Plugins and translations beside the program, wherever its folder is.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$stage/qt.conf"
cp /usr/share/qt6/translations/qtbase_ja.qm "$stage/translations/"

# The DLLs the programs and plugins import, found in Qt's folder and the MinGW runtime's
# (one C++ runtime, shared by Qt and the programs); the rest are Windows' own.
gcc_lib=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
dll_dirs=("$qt/bin" "$gcc_lib" /usr/x86_64-w64-mingw32/lib)
runtime=(libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
deploy() {
  local dll dir found
  while IFS= read -r dll; do
    [ -e "$stage/$dll" ] && continue
    found=""
    for dir in "${dll_dirs[@]}"; do
      if [ -f "$dir/$dll" ]; then found="$dir/$dll"; break; fi
    done
    [ -n "$found" ] || continue
    cp "$found" "$stage/$dll"
    deploy "$stage/$dll"
  done < <(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p')
}
for f in "$stage"/*.exe "$stage"/platforms/*.dll "$stage"/styles/*.dll; do deploy "$f"; done
for dll in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll "${runtime[@]}"; do
  [ -f "$stage/$dll" ] || { echo "the program folder lacks $dll" >&2; exit 1; }
done
for dll in "$stage"/*.dll "$stage"/*/*.dll; do $strip --strip-unneeded "$dll"; done

cp README.md "$stage/"
# The licences of what the folder ships: this program, Qt and its bundled libraries, the
# MinGW-w64 C++ runtime and threads library.
cp packaging/copyright "$stage/licenses/zumelto.txt"
cp -r "$qt/licenses" "$stage/licenses/qt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licenses/gcc-runtime.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licenses/mingw-w64.txt"

rm -f "dist/$name.zip"
(cd build-win/dist && zip -qr -X "../../dist/$name.zip" "$name")
echo "dist/$name.zip"
if [ -x scripts/make-msi.sh ]; then
  scripts/make-msi.sh "$stage" "$version" "dist/$name.msi"
  echo "dist/$name.msi"
fi
