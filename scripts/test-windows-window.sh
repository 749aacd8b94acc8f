#!/usr/bin/env bash
# The desktop program as a Windows user meets it, under wine in a virtual display:
#   scripts/test-windows-window.sh <msi> <linux zumelto-cli> [scale]
# In a wine prefix of its own (Japanese locale, removed afterwards) the .msi is installed
# and the installed zumelto.exe started. Through the keyboard alone, as a user would, it
# opens the folder of drawings on the desktop, chooses the destination folder, adds a font
# pair and both switches in the settings dialog, selects every file and converts. Every
# file written must be byte for byte what the Linux zumelto-cli writes from the same
# sources with the settings file the window saved, and that file must be in the user's
# %APPDATA%\Zumelto, not in the program folder. Then the program is uninstalled and the
# program folder must be gone; the settings stay. A screenshot of the window after the
# conversion is kept as build-win/window-wine.png (build-win/window-wine-<scale>.png when
# a Qt scale factor is given, e.g. 1.5 for a high-DPI screen).
set -euo pipefail
(($# == 2 || $# == 3)) || {
  echo "usage: $0 <msi> <linux zumelto-cli> [scale]" >&2
  exit 2
}
root=$(cd "$(dirname "$0")/.." && pwd)
msi=$(realpath "$1")
linux_cli=$(realpath "$2")
scale=${3:-}
corpus=$root/../shared/corpus/files
[ -d "$corpus" ] || {
  echo "no corpus in $corpus" >&2
  exit 1
}
start=$SECONDS
step() { echo "test-windows-window.sh: $* ($((SECONDS - start)) s)"; }

tmp=$(mktemp -d /tmp/zumelto-window-XXXXXX)
export WINEPREFIX=$tmp/prefix HOME=$tmp/home WINEDEBUG=-all
export XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
# A Japanese Windows, as the users have: code page 932, Japanese dialogs.
if locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  export LC_ALL=ja_JP.UTF-8
else
  export LC_ALL=C.UTF-8
fi
# Wine hands a program the WINEQT_* variables as QT_*.
[ -n "$scale" ] && export WINEQT_SCALE_FACTOR=$scale
xvfb_pid="" wm_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true # this prefix's own server, and nothing else
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "test-windows-window.sh: FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && import -display "$DISPLAY" -window root "$root/build-win/window-wine-failed.png" 2>/dev/null &&
    echo "the screen at the failure: build-win/window-wine-failed.png" >&2
  exit 1
}
windows() { echo "Z:${1//\//\\}"; }
mkdir -p "$HOME"

# A display of its own: Xvfb picks a free number and reports it.
exec 3> >(cat >"$tmp/display")
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
DISPLAY=":$(head -n 1 "$tmp/display")"
export DISPLAY
openbox >/dev/null 2>&1 &
wm_pid=$!

wineboot -i >/dev/null 2>&1 || fail "wine could not make its prefix"
profile=$(dirname "$(find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 2 -name AppData -not -path '*/Public/*' | head -n 1)")
# The Japanese font for wine's own dialogs too.
for f in /usr/share/fonts/opentype/noto/Noto*CJK*.tt[cf]; do
  [ -f "$f" ] && ln -sf "$f" "$WINEPREFIX/drive_c/windows/Fonts/"
done
step "wine prefix on display $DISPLAY"

wine msiexec /i "$(windows "$msi")" /qn >/dev/null 2>&1 || fail "the install failed"
folder=$profile/AppData/Local/Programs/Zumelto
[ -f "$folder/zumelto.exe" ] || fail "no installed zumelto.exe in ${folder#"$WINEPREFIX/"}"
installed=$(cd "$folder" && find . | sort)
step "installed"

# The drawings: a folder on the desktop (the program's first folder), and one to write to.
desktop=$(realpath "$profile/Desktop")
mkdir -p "$desktop/図面" "$tmp/out"
mapfile -t sources < <(cd "$corpus" && find . -maxdepth 1 -type f \( -iname '*.jww' -o -iname '*.jws' \) | sort | awk 'NR % 12 == 1')
for f in "${sources[@]}"; do cp "$corpus/$f" "$desktop/図面/"; done

# Waits for a visible window whose name matches $1, other than the window $2 if given;
# prints its id.
wait_window() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "${2:-}" | tail -n 1) || true
    [ -n "$id" ] && {
      echo "$id"
      return 0
    }
    sleep 0.1
  done
  return 1
}
keys() {
  xdotool key --delay 120 "$@"
  sleep 0.3
}

wine "$folder/zumelto.exe" >"$tmp/app.log" 2>&1 &
app_pid=$!
main=$(wait_window '^Zumelto Ver\.') || fail "no main window \"Zumelto Ver.…\""
step "main window \"$(xdotool getwindowname "$main")\""
sleep 1
xdotool windowactivate --sync "$main"
# The folder tree has the focus on the desktop: open it and go to its folder.
keys Right Down
sleep 1
# The destination: "保存先フォルダ" opens the folder dialog, the path is typed into it.
keys Tab Tab space
wait_window . "$main" >/dev/null || fail "no folder dialog"
sleep 1
xdotool type --delay 40 "$(windows "$tmp/out")"
sleep 0.3
keys Return
sleep 1
xdotool windowactivate --sync "$main"
# The rules: the drawing's most used font to the second font offered, dimensions and
# blocks too.
keys alt+s
wait_window '^変換設定$' >/dev/null || fail "no settings dialog"
keys Tab Tab Tab Down Tab ctrl+a BackSpace Down Down Tab space
# On to the two switches: the grids and "登録" take no input in the pair mode.
keys Tab Tab Tab Tab space Tab space alt+y  # past the profile buttons, then the two switches
sleep 1
xdotool windowactivate --sync "$main"
# Every file (past the destination box, the commands, the subfolder box, "履歴を開く" and
# "元に戻す"), then "変換 (T)" and the confirmation.
keys Tab Tab Tab Tab Tab Tab Tab Tab Tab ctrl+a alt+t
wait_window '^Zumelto$' >/dev/null || fail "no confirmation"
import -window root "$root/build-win/window-wine-confirm${scale:+-$scale}.png"
keys Return
step "converting"
out=$tmp/out
for _ in $(seq 600); do
  written=$(find "$out" -maxdepth 1 -type f ! -name '.zumelto-*' ! -name 'zumelto-*.log.jsonl' | wc -l)
  [ "$written" -ge "${#sources[@]}" ] && break
  sleep 0.1
done
sleep 1
import -window root "$root/build-win/window-wine${scale:+-$scale}.png"
# The preview beside the list (F3) and the list as thumbnails (Ctrl+1), drawn in the
# background; the program must still end at once when closed.
xdotool windowactivate --sync "$main"
keys F3 ctrl+1
sleep 4
import -window root "$root/build-win/window-wine-preview${scale:+-$scale}.png"
keys ctrl+2 F3
xdotool windowactivate --sync "$main"
keys alt+x
for _ in $(seq 300); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not close on 終了 (X)"
app_pid=""
step "converted and closed"
[ "$(find "$out" -maxdepth 1 -name 'zumelto-*.log.jsonl' | wc -l)" -eq 1 ] ||
  fail "the window's run left no log, or more than one: $(ls "$out")"
[ "$(find "$out" -type f ! -name 'zumelto-*.log.jsonl' | wc -l)" -eq "${#sources[@]}" ] ||
  fail "the window wrote $(find "$out" -type f | wc -l) files of ${#sources[@]}: $(ls "$out")"

# The settings are the user's, not the program folder's.
dat=$profile/AppData/Roaming/Zumelto/zumelto.dat
[ -f "$dat" ] || fail "no settings file in %APPDATA%\\Zumelto"
[ "$(cd "$folder" && find . | sort)" = "$installed" ] || fail "the program wrote into its folder"
# The same sources, converted by the Linux command line with the window's rules.
mkdir "$tmp/linux"
"$linux_cli" convert --settings "$dat" --output-dir "$tmp/linux" "$desktop/図面" >"$tmp/linux.txt" ||
  fail "the Linux zumelto-cli failed: $(tail -n 3 "$tmp/linux.txt")"
diff -r -x 'zumelto-*.log.jsonl' "$tmp/linux" "$out" >&2 ||
  fail "the window wrote other files than the Linux zumelto-cli"
changed=0
for f in "${sources[@]}"; do cmp -s "$corpus/$f" "$out/$f" || changed=$((changed + 1)); done
((changed > 0)) || fail "the rules changed no file: the keyboard did not reach the settings"
step "${#sources[@]} files as the Linux zumelto-cli writes them ($changed changed)"

wine msiexec /x "$(windows "$msi")" /qn >/dev/null 2>&1 || fail "the uninstall failed"
[ ! -e "$folder" ] || fail "left in the program folder: $(cd "$folder" && find . -mindepth 1)"
[ -f "$dat" ] || fail "the uninstall removed the user's settings"
step "uninstalled; the program folder is gone, the settings stay"
