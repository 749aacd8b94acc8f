#!/usr/bin/env bash
# Checks an .msi made by scripts/make-msi.sh: what it declares, then, under wine in a prefix
# of its own (removed afterwards), an install, the installed programs, a major upgrade to a
# newer version made from the same files, a refused downgrade and the uninstalls:
#   scripts/test-msi.sh <msi> [<program folder>]
# The installed files must be those of the program folder the package was made from, when
# it is given, else those the package holds.
# Exits non-zero naming the first thing that is wrong. Nothing outside its temporary
# folder is touched: wine's home is in there too, and wine makes no desktop menu entries.
set -euo pipefail
(($# == 1 || $# == 2)) || {
  echo "usage: $0 <msi> [<program folder>]" >&2
  exit 2
}
root=$(cd "$(dirname "$0")/.." && pwd)
msi=$(cd "$(dirname "$1")" && pwd)/${1##*/}
[ -f "$msi" ] || {
  echo "test-msi.sh: $1: no such file" >&2
  exit 2
}
source_folder=${2:+$(cd "$2" && pwd)}
for tool in wine msiinfo msiextract wixl; do
  command -v "$tool" >/dev/null || "$root/scripts/setup.sh" wine wine64 msitools wixl
done

start=$SECONDS
export LC_ALL=C.UTF-8  # wine hands the programs their UTF-8 arguments as such
tmp=$(mktemp -d /tmp/zumelto-test-msi-XXXXXX)
export WINEPREFIX=$tmp/prefix HOME=$tmp/home WINEDEBUG=-all
export XDG_CONFIG_HOME=$tmp/home/.config XDG_DATA_HOME=$tmp/home/.local/share
# No desktop menu entries, and neither Mono nor Gecko to offer: a quicker start. No
# desktop process either: without a display, starting it again for a program that asks for
# a window (msiexec does) waits 10 s for wine's RPC service.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d;explorer.exe=d"
cleanup() {
  wineserver -k 2>/dev/null || true  # this prefix's own server, and nothing else
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$HOME"

fail() {
  echo "test-msi.sh: FAIL: $*" >&2
  exit 1
}
step() { echo "test-msi.sh: $* ($((SECONDS - start)) s)"; }
# The value of property $2 in the package $1.
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v k="$2" '$1 == k { print $2 }'; }

# What the package declares, read without running it.
version=$(property "$msi" ProductVersion)
product=$(property "$msi" ProductCode)
[[ $version =~ ^[0-9]+\.[0-9]+(\.[0-9]+)?$ ]] || fail "ProductVersion '$version'"
[ -n "$product" ] || fail "no ProductCode"
[ -n "$(property "$msi" UpgradeCode)" ] || fail "no UpgradeCode: no upgrade can find it"
[ -z "$(property "$msi" ALLUSERS)" ] || fail "ALLUSERS is set: it would install for all users"
[ "$(property "$msi" MSIINSTALLPERUSER)" = 1 ] || fail "MSIINSTALLPERUSER is not 1"
[ -n "$(property "$msi" ARPPRODUCTICON)" ] || fail "no ARPPRODUCTICON"
suminfo=$(msiinfo suminfo "$msi")
grep -q '^Template: x64;' <<<"$suminfo" || fail "not an x64 package: $(grep Template <<<"$suminfo")"
# Word count bit 8: no elevation is asked for, the install runs with the user's own rights.
words=$(sed -n 's/^Source: \([0-9]*\).*/\1/p' <<<"$suminfo")
((words & 8)) || fail "the package asks for administrator rights (word count $words)"
# Per-user components keep their key path in the registry (bit 4), never in a file.
msiinfo export "$msi" Component | tr -d '\r' | awk -F'\t' 'NR > 3 && !(int($4 / 4) % 2) { print $1 }' |
  grep . && fail "components without a registry key path (above)"
msiextract -C "$tmp/packed" "$msi" >/dev/null
packed=$tmp/packed/Programs/Zumelto
[ -f "$packed/zumelto.exe" ] && [ -f "$packed/zumelto-cli.exe" ] ||
  fail "the package installs no Programs\\Zumelto\\zumelto.exe and zumelto-cli.exe"
expected=${source_folder:-$packed}
# Whether the folders $1 and $2 hold the same files (folders without any file aside).
same_files() {
  local line only=0
  while IFS= read -r line; do
    if [[ $line =~ ^Only\ in\ (.*):\ (.*)$ ]] &&
      [ -d "${BASH_REMATCH[1]}/${BASH_REMATCH[2]}" ] &&
      [ -z "$(find "${BASH_REMATCH[1]}/${BASH_REMATCH[2]}" -type f)" ]; then
      continue
    fi
    echo "$line" >&2
    only=1
  done < <(diff -rq "$1" "$2" 2>&1)
  return $only
}
[ -z "$source_folder" ] || same_files "$source_folder" "$packed" ||
  fail "the package does not hold the files of $source_folder"
step "package: version $version, product $product, $(find "$expected" -type f | wc -l) files"

# The Windows name of a file in the prefix's Z: drive, which is /.
windows() { echo "Z:${1//\//\\}"; }
# msiexec without a window, its log in $log; the failures show the log's end.
log=$tmp/msiexec.log
msiexec() {
  rm -f "$log"
  wine msiexec "$@" /qn /l*v "$(windows "$log")" >/dev/null 2>&1
}
fail_msiexec() {
  echo "--- the end of msiexec's log:" >&2
  [ -f "$log" ] && tail -n 25 "$log" | tr -d '\r' >&2
  fail "$@"
}

wineboot -i >/dev/null 2>&1 || fail "wine could not make its prefix"
shopt -s nullglob
profiles=("$WINEPREFIX"/drive_c/users/*/AppData)
shopt -u nullglob
for p in "${profiles[@]}"; do [[ $p == */Public/* ]] || profile=${p%/AppData}; done
[ -n "${profile:-}" ] || fail "wine made no user profile"
folder=$profile/AppData/Local/Programs/Zumelto
link=$profile/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Zumelto.lnk
step "wine prefix"

# "<product code> <version>" for every entry of Programs and Features named Zumelto; per
# user or for all (wine keeps the per-user ones with the others).
entries() {
  local hive
  for hive in HKCU HKLM; do
    wine reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null |
      tr -d '\r' | awk '
        /^HKEY_/ { if (name == "Zumelto") print key, version; key = $0; sub(/.*\\/, "", key); name = version = "" }
        $1 == "DisplayName" && $2 == "REG_SZ" { name = substr($0, index($0, "REG_SZ") + 10) }
        $1 == "DisplayVersion" && $2 == "REG_SZ" { version = $3 }
        END { if (name == "Zumelto") print key, version }' || true
  done
}
# A product code as Windows Installer keeps it in its keys: each part reversed, the last
# two in pairs.
packed_code() {
  local g=${1//[\{\}-]/} out="" i
  for i in 7 6 5 4 3 2 1 0 11 10 9 8 15 14 13 12; do out+=${g:i:1}; done
  for ((i = 16; i < 32; i += 2)); do out+=${g:i+1:1}${g:i:1}; done
  echo "$out"
}
# The installed files are the packaged ones, and the Start-menu entry starts zumelto.exe.
check_installed() {
  [ -d "$folder" ] || fail "no program folder ${folder#"$WINEPREFIX/"}"
  same_files "$expected" "$folder" || fail "the installed files differ from ${source_folder:-the packaged ones}"
  [ -f "$link" ] || fail "no Start-menu entry Zumelto.lnk"
  tr -d '\0' <"$link" | grep -aqi 'Programs\\Zumelto\\zumelto\.exe' ||
    fail "the Start-menu entry does not start Programs\\Zumelto\\zumelto.exe"
  wine reg query 'HKCU\Software\Zumelto\Installer' >/dev/null 2>&1 ||
    fail "no HKCU\\Software\\Zumelto\\Installer: the components' key paths are missing"
}
# Exactly one entry, of version $1, with product code $2, registered for the user alone.
check_entry() {
  local found
  found=$(entries)
  [ "$found" = "$2 $1" ] || fail "Programs and Features: expected '$2 $1', found '${found//$'\n'/; }'"
  wine reg query "HKCU\\Software\\Microsoft\\Installer\\Products\\$(packed_code "$2")" >/dev/null 2>&1 ||
    fail "$2 is not registered for the user alone"
}

# 1. A fresh install, and the installed programs at work.
msiexec /i "$msi" || fail_msiexec "the install failed"
check_installed
check_entry "$version" "$product"
cli=$folder/zumelto-cli.exe
shown=$(wine "$cli" --version 2>&1 | tr -d '\r') || fail "zumelto-cli --version failed: $shown"
[ "$shown" = "zumelto-cli $version" ] || fail "zumelto-cli --version shows '$shown', not $version"
mkdir -p "$tmp/drawings" "$tmp/out"
shown=$(wine "$cli" convert --dry-run --pair Tahoma "ＭＳ ゴシック" \
  --output-dir "$(windows "$tmp/out")" "$(windows "$tmp/drawings")" 2>&1 | tr -d '\r') ||
  fail "zumelto-cli convert --dry-run on an empty folder failed: $shown"
same_files "$expected" "$folder" || fail "running the programs changed the program folder"
step "installed $version"

# 2. A newer version of the same files replaces it: one entry, the new version's.
if [[ $version == *.*.* ]]; then newer=${version%.*}.$((${version##*.} + 1)); else newer=$version.1; fi
"$root/scripts/make-msi.sh" "$expected" "$newer" "$tmp/newer.msi" >/dev/null
newer_product=$(property "$tmp/newer.msi" ProductCode)
[ "$newer_product" != "$product" ] || fail "version $newer has the product code of $version"
msiexec /i "$tmp/newer.msi" || fail_msiexec "the upgrade to $newer failed"
check_installed
check_entry "$newer" "$newer_product"
step "upgraded to $newer"

# 3. The older one does not go back over it.
msiexec /i "$msi" && fail "$version installed over the newer $newer"
grep -q "WIX_DOWNGRADE_DETECTED = $newer_product" "$log" ||
  fail_msiexec "$version was refused, but not as older than $newer"
check_entry "$newer" "$newer_product"
step "no downgrade"

# 4. Uninstalled as Programs and Features does it (from the cached package), nothing is
# left: no program folder, no entry, no Start-menu entry or icon, no registry key of its own.
check_removed() {
  [ ! -e "$folder" ] || fail "left behind in the program folder: $(cd "$folder" && find . -mindepth 1)"
  [ -z "$(entries)" ] || fail "still in Programs and Features: $(entries)"
  [ ! -e "$link" ] || fail "the Start-menu entry is still there"
  [ -z "$(ls -A "$profile/AppData/Roaming/Microsoft/Installer" 2>/dev/null)" ] ||
    fail "the icon of Programs and Features is still there"
  ! wine reg query 'HKCU\Software\Zumelto' >/dev/null 2>&1 ||
    fail "HKCU\\Software\\Zumelto is still there"
}
msiexec /x "$newer_product" || fail_msiexec "uninstalling $newer failed"
check_removed
step "uninstalled $newer"

# 5. The package itself installs again and uninstalls.
msiexec /i "$msi" || fail_msiexec "installing $version again failed"
check_entry "$version" "$product"
msiexec /x "$msi" || fail_msiexec "uninstalling $version with its package failed"
check_removed
step "installed and uninstalled $version again"
echo "test-msi.sh: $msi: all checks passed in $((SECONDS - start)) s"
