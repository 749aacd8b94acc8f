#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh, in build/), checks it with lintian, unpacks
# it into a temporary root and runs the command-line tool from there on a real drawing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh lintian
scripts/package.sh >/dev/null

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
deb=build/package/zumelto_${version}_amd64.deb
[ -f "$deb" ] || { echo "FAIL: $deb was not built"; exit 1; }
fail() {
  echo "FAIL: $*"
  exit 1
}

echo "-- lintian $deb"
# Warnings fail too: each one is fixed or overridden with its reason.
lintian --fail-on error,warning --info "$deb" || fail "lintian"

echo "-- control fields"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depends_names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6; do
  grep -Fqx "$lib" <<<"$depends_names" || fail "Depends lacks $lib"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
echo "-- files in $deb"
for f in usr/bin/zumelto usr/bin/zumelto-cli usr/share/applications/zumelto.desktop \
  usr/share/icons/hicolor/scalable/apps/zumelto.svg usr/share/man/man1/zumelto.1.gz \
  usr/share/man/man1/zumelto-cli.1.gz usr/share/doc/zumelto/copyright; do
  [ -s "$root/$f" ] || fail "/$f missing"
done

echo "-- the unpacked zumelto-cli"
cli=$root/usr/bin/zumelto-cli
[ "$("$cli" --version)" = "zumelto-cli $version" ] || fail "zumelto-cli --version is not $version"
# The first drawing of the corpus, its format version as the manifest records it.
corpus=../shared/corpus
IFS=$'\t' read -r name format fileversion _ < <(awk -F'\t' 'NR > 1 && $2 == "JWW"' "$corpus/MANIFEST.tsv")
[ -n "${name:-}" ] || fail "no drawing listed in $corpus/MANIFEST.tsv"
info=$("$cli" info "$corpus/files/$name") || fail "zumelto-cli info $name"
echo "$info"
grep -Eiq "^format: +$format$" <<<"$info" || fail "info does not show the format $format"
grep -Eq "^version: +$fileversion$" <<<"$info" || fail "info does not show version $fileversion"
echo "package check passed: $deb"
