#!/usr/bin/env bash
# Makes a wine prefix for running the Windows test programs built with Qt:
#   scripts/wine-prefix.sh <prefix folder> <qt folder>
# The prefix gets
#   - TEMP and TMP in <prefix>/tmp, on drive Z: like the build folders, so that relative
#     paths between the tests' folders and the build exist;
#   - in the user's environment: QT_QPA_PLATFORM=offscreen, QT_FORCE_STDERR_LOGGING=1 (Qt
#     Test and qDebug write to the console, not to the debugger), QT_QPA_FONTDIR (the
#     offscreen platform reads its fonts from a folder, not from Windows), and PATH with
#     the Qt DLLs and the MinGW-w64 runtime DLLs;
#   - the Noto CJK fonts (Debian's fonts-noto-cjk) in its windows/Fonts, for Japanese texts;
#   - its own empty Desktop, Documents and other user folders instead of links into the
#     Unix home, so the programs under test never look at the home of whoever runs them.
# Wine hands no QT_* variable of the Unix environment to a program (only WINEQT_*, under
# the name without WINE), hence the registry. Once made, the prefix is left as it is; a run
# with the same folders returns at once.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <prefix folder> <qt folder>" >&2
  exit 2
fi
prefix=$(realpath -m "$1")
qt=$(realpath -m "$2")
fonts_from=${ZUMELTO_CJK_FONTS:-/usr/share/fonts/opentype/noto}
runtime_dirs=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

if [ ! -f "$qt/bin/Qt6Core.dll" ]; then
  echo "$qt/bin/Qt6Core.dll not found: not a Qt for Windows (scripts/build-qt-windows.sh)" >&2
  exit 1
fi
for dir in "${runtime_dirs[@]}"; do
  if [ ! -d "$dir" ]; then
    echo "$dir not found: the MinGW-w64 runtime (g++-mingw-w64-x86-64-posix)" >&2
    exit 1
  fi
done
shopt -s nullglob
fonts=("$fonts_from"/Noto*CJK*.tt[cf] "$fonts_from"/Noto*CJK*.otf)
shopt -u nullglob
if [ ${#fonts[@]} -eq 0 ]; then
  echo "no Noto CJK font in $fonts_from (fonts-noto-cjk)" >&2
  exit 1
fi

winpath() {
  local path
  path=$(realpath -m "$1")
  printf 'Z:%s' "${path//\//\\}"
}
path_add="$(winpath "$qt/bin")"
for dir in "${runtime_dirs[@]}"; do path_add+=";$(winpath "$dir")"; done
font_dir='C:\windows\Fonts'
settings=(
  "TEMP=$(winpath "$prefix/tmp")"
  "TMP=$(winpath "$prefix/tmp")"
  "QT_QPA_PLATFORM=offscreen"
  "QT_FORCE_STDERR_LOGGING=1"
  "QT_QPA_FONTDIR=$font_dir"
  "PATH=$path_add"
)
# What this prefix was made with; the same again means nothing to do.
stamp="$prefix/zumelto-prefix.txt"
wanted=$(printf '%s\n' "${settings[@]}" "${fonts[@]}")
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  exit 0
fi

# No menu entries in the Unix home, no downloads of Mono and Gecko.
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
mkdir -p "$prefix/tmp"
if [ ! -f "$prefix/system.reg" ]; then
  echo "Setting up the wine prefix $prefix (once)" >&2
  wine wineboot --init >/dev/null 2>&1
fi

# The user folders wine linked to the Unix home become folders of the prefix.
users="$prefix/drive_c/users"
for link in "$users"/*/*; do
  if [ -L "$link" ]; then
    rm "$link"
    mkdir "$link"
  fi
done

# The user's environment, in one import: a user PATH is appended to the system one.
reg="$prefix/tmp/zumelto-environment.reg"
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Environment]\r\n'
  for setting in "${settings[@]}"; do
    name=${setting%%=*}
    value=${setting#*=}
    value=${value//\\/\\\\}
    printf '"%s"="%s"\r\n' "$name" "${value//\"/\\\"}"
  done
} | iconv -f UTF-8 -t UTF-16 >"$reg"
wine regedit /S "$(winpath "$reg")" >/dev/null 2>&1
rm -f "$reg"

fonts_to="$prefix/drive_c/windows/Fonts"
mkdir -p "$fonts_to"
for font in "${fonts[@]}"; do ln -sfn "$font" "$fonts_to/$(basename "$font")"; done

# The registry reaches its files when the wine server ends.
wineserver -w
printf '%s\n' "$wanted" >"$stamp"
echo "wine prefix $prefix ready" >&2
