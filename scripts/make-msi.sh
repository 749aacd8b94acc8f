#!/usr/bin/env bash
# Packs a Windows program folder into an .msi that installs it for the user alone, without
# administrator rights (packaging/zumelto.wxs, built with wixl):
#   scripts/make-msi.sh <program folder> <version> <output .msi>
# The program folder is laid out as the program runs from it (zumelto.exe, zumelto-cli.exe,
# the DLLs beside them, qt.conf, the Qt plug-in folders, README.md, licenses/...); all its
# files and folders go in, whatever they are. Each file is a component of its own and each
# folder one more, their GUIDs made from their paths in the folder, so they are the same in
# every build; the product code is made from the version, one per version.
set -euo pipefail
export LC_ALL=C  # the same order, and the same lower case, on every machine

fail() {
  echo "make-msi.sh: $*" >&2
  exit 1
}
(($# == 3)) || {
  echo "usage: $0 <program folder> <version> <output .msi>" >&2
  exit 2
}
root=$(cd "$(dirname "$0")/.." && pwd)
src=$1 version=$2 out=$3
[ -d "$src" ] || fail "$src: no such folder"
[ -f "$src/zumelto.exe" ] || fail "$src: no zumelto.exe in it"
src=$(cd "$src" && pwd)
# Windows Installer tells versions apart by major.minor.build, at most 255.255.65535.
[[ $version =~ ^([0-9]{1,3})\.([0-9]{1,3})(\.([0-9]{1,5}))?$ ]] &&
  ((10#${BASH_REMATCH[1]} <= 255 && 10#${BASH_REMATCH[2]} <= 255)) &&
  ((10#${BASH_REMATCH[4]:-0} <= 65535)) || fail "version $version is not major.minor[.build]"
# The version as Windows Installer compares it: 1.10 and 1.10.0 are one version.
same_version=$((10#${BASH_REMATCH[1]})).$((10#${BASH_REMATCH[2]})).$((10#${BASH_REMATCH[4]:-0}))
command -v wixl >/dev/null || "$root/scripts/setup.sh" wixl

# The name-based (SHA-1, version 5) UUID of $1 in the installer's own namespace, in capitals.
namespace=1CBACF21475E43CB8A3B3DE1FFD6344D
namespace_bytes=$(sed 's/../\\x&/g' <<<"$namespace")
uuid5() {
  local h
  h=$({
    printf '%b' "$namespace_bytes"
    printf '%s' "$1"
  } | sha1sum)
  h="${h:0:12}5${h:13:3}$(printf '%x' $(((0x${h:16:1} & 3) | 8)))${h:17:15}"
  h=${h^^}
  printf '%s-%s-%s-%s-%s' "${h:0:8}" "${h:8:4}" "${h:12:4}" "${h:16:4}" "${h:20:12}"
}

xml() {
  local s=${1//&/&amp;}
  s=${s//</&lt;}
  s=${s//>/&gt;}
  printf '%s' "${s//\"/&quot;}"
}

# The component of the file or folder at relative path $1 (kind $2: "file" or "folder"):
# its GUID, from the path as Windows sees it (backslashes, any case), and its id.
guid='' id=''
name_component() {
  local windows=${1//\//\\}
  guid=$(uuid5 "$2:${windows,,}")
  id=${guid//-/}
}

# The registry value that is a component's key path: per-user components may not have a file.
key_path() {
  printf '%s<RegistryValue Root="HKCU" Key="Software\\Zumelto\\Installer\\%s" Name="%s" Type="integer" Value="1" KeyPath="yes" />\n' \
    "$1" "$2" "$(xml "${3//\//\\}")"
}

# The files and folders in the folder at relative path $1 ("" for the program folder),
# indented by $2.
emit_folder() {
  local rel=$1 indent=$2 entry name path
  local -a entries=()
  shopt -s dotglob nullglob
  entries=("$src${rel:+/$rel}"/*)
  shopt -u dotglob nullglob
  for entry in "${entries[@]}"; do
    name=${entry##*/}
    path=${rel:+$rel/}$name
    # wixl takes ASCII names only (others crash it), and none Windows could not hold.
    [[ $name != *[![:print:]]* && $name != *[\\:*?\"\<\>\|]* && $name != *'$('* ]] ||
      fail "$path: only ASCII names Windows allows can go into the package"
    if [ -L "$entry" ] || { [ ! -f "$entry" ] && [ ! -d "$entry" ]; }; then
      fail "$path: neither a file nor a folder"
    elif [ -f "$entry" ]; then
      name_component "$path" file
      printf '%s<Component Id="c%s" Guid="%s" Win64="yes">\n' "$indent" "$id" "$guid"
      printf '%s  <File Id="f%s" Name="%s" Source="$(var.SourceDir)/%s" />\n' \
        "$indent" "$id" "$(xml "$name")" "$(xml "$path")"
      key_path "$indent  " Files "$path"
      printf '%s</Component>\n' "$indent"
    fi
  done
  for entry in "${entries[@]}"; do
    [ -d "$entry" ] && [ ! -L "$entry" ] || continue
    name=${entry##*/}
    path=${rel:+$rel/}$name
    name_component "$path" folder
    printf '%s<Directory Id="d%s" Name="%s">\n' "$indent" "$id" "$(xml "$name")"
    printf '%s  <Component Id="c%s" Guid="%s" Win64="yes">\n' "$indent" "$id" "$guid"
    # An empty folder is made too; every folder goes again when it is uninstalled.
    [ -n "$(ls -A "$entry")" ] || printf '%s    <CreateFolder />\n' "$indent"
    printf '%s    <RemoveFolder Id="r%s" On="uninstall" />\n' "$indent" "$id"
    key_path "$indent    " Folders "$path"
    printf '%s  </Component>\n' "$indent"
    emit_folder "$path" "$indent  "
    printf '%s</Directory>\n' "$indent"
  done
}

# Windows takes names that differ in letter case only as one.
twins=$(cd "$src" && find . -mindepth 1 | cut -c3- | tr '[:upper:]' '[:lower:]' | sort | uniq -d)
[ -z "$twins" ] || fail "names Windows takes as one, differing in letter case only: ${twins//$'\n'/, }"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
body=$(emit_folder "" "      ")
# The subshell above cannot hand its list back: the ids are read from what it wrote.
mapfile -t components < <(sed -n 's/.*<Component Id="\([^"]*\)".*/\1/p' <<<"$body")
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<!-- The files and folders of the program folder, made by scripts/make-msi.sh. -->'
  echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">'
  echo '  <Fragment>'
  echo '    <DirectoryRef Id="INSTALLDIR">'
  echo "$body"
  echo '    </DirectoryRef>'
  echo '    <ComponentGroup Id="ProgramFiles">'
  printf '      <ComponentRef Id="%s" />\n' "${components[@]}"
  echo '    </ComponentGroup>'
  echo '  </Fragment>'
  echo '</Wix>'
} >"$work/files.wxs"

# wixl finds sources by relative paths only: it runs where they are linked in, and writes
# there too, so that a failed run leaves nothing at $out.
ln -s "$src" "$work/program"
ln -s "$root/packaging/zumelto.ico" "$work/zumelto.ico"
(cd "$work" && wixl -a x64 -o zumelto.msi \
  -D Version="$version" -D ProductCode="$(uuid5 "product:$same_version")" \
  -D SourceDir=program -D IconFile=zumelto.ico \
  "$root/packaging/zumelto.wxs" files.wxs) || fail "wixl failed"
mkdir -p "$(dirname "$out")"
mv "$work/zumelto.msi" "$out"
echo "$out"
