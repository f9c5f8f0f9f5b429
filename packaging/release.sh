#!/usr/bin/env bash
# Builds every release artifact of this checkout, checks each, and writes
# them into DIR, which must not exist or be empty:
#   fixrec_VERSION_amd64.deb            the Debian package
#   fixrec-VERSION-win64.zip            fixrec.exe for 64-bit Windows
#   fixrec-VERSION-win32.zip            fixrec.exe for 32-bit Windows
#   fixrec-VERSION.tar.gz               the source, as git archive makes it
#   SHA256SUMS                          over the four
# Times come from the last commit (SOURCE_DATE_EPOCH), so two checkouts of
# the same commit give the same bytes, wherever they are.
#
#   packaging/release.sh DIR
set -euo pipefail
say() { echo "release: $*"; }
fail() { echo "release: $*" >&2; exit 1; }
trap 'echo "release: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

[ $# -eq 1 ] || fail "usage: packaging/release.sh DIR"
dir=$1
if [ -e "$dir" ] && { [ ! -d "$dir" ] || [ -n "$(ls -A "$dir")" ]; }; then
  fail "$dir exists and is not an empty directory; give a new one"
fi
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
git rev-parse --git-dir >/dev/null 2>&1 || fail "$top is not a git checkout"
[ -z "$(git status --porcelain)" ] || fail "the checkout has changes that are not committed; commit or stash them"

"$top/scripts/need-packages.sh" cmake g++ make gzip libgtest-dev lintian binutils-mingw-w64-x86-64 \
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 wine32:i386

SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC
umask 022
work=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
out=$work/out
mkdir "$out"

say "building for Debian"
# The package from a build of the program alone (CPack builds all there
# is first); the case table's runner from one with the tests.
cmake -S . -B "$work/linux" -DCMAKE_BUILD_TYPE=Release -DFIXREC_TESTS=OFF >/dev/null
cmake --build "$work/linux" -j"$(nproc)" >/dev/null
cmake -S . -B "$work/tests" -DCMAKE_BUILD_TYPE=Release -DFIXREC_TESTS=ON >/dev/null
cmake --build "$work/tests" -j"$(nproc)" --target e2e_test >/dev/null
e2e=$work/tests/tests/e2e_test
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$work/linux/CPackConfig.cmake")
[ -n "$version" ] || fail "no version in the build's CPack configuration"
say "version $version, from the commit of $(date -u -d "@$SOURCE_DATE_EPOCH" +%F\ %T) UTC"
(cd "$work/linux" && cpack -G DEB >/dev/null)
deb=fixrec_${version}_amd64.deb
cp "$work/linux/$deb" "$out/"

say "checking $deb"
if ! lintian --fail-on error,warning "$out/$deb" > "$work/lintian" 2>&1 || grep -q '^[EW]: ' "$work/lintian"; then
  cat "$work/lintian" >&2
  fail "lintian finds errors or warnings in $deb"
fi
dpkg-deb -c "$out/$deb" | awk '{ print $6 }' > "$work/deb-files"
for f in ./usr/bin/fixrec ./usr/share/man/man1/fixrec.1.gz ./usr/share/doc/fixrec/copyright \
         ./usr/share/doc/fixrec/changelog.gz; do
  grep -qx "$f" "$work/deb-files" || fail "$deb lacks $f"
done
dpkg-deb -x "$out/$deb" "$work/deb-root"
"$e2e" "$work/deb-root/usr/bin/fixrec" tests/cases.txt >/dev/null || fail "the case table fails on $deb's fixrec"

# Wine's prefix of this run's own, for the case table against each exe.
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all
mkdir "$WINEPREFIX"
wineserver -p >/dev/null 2>&1 </dev/null
wine wineboot -i >/dev/null 2>&1 </dev/null
# Each Windows target: its mingw-w64 toolchain's processor, the zip's
# name for it, and the architecture objdump reports for its exe.
windows_zip() {
  local triplet=$1 name=$2 machine=$3 zip files unzipped exe imports txt
  zip=fixrec-$version-$name.zip
  say "building $zip"
  cmake -S . -B "$work/$name" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-$triplet.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DFIXREC_TESTS=OFF >/dev/null
  cmake --build "$work/$name" -j"$(nproc)" >/dev/null
  (cd "$work/$name" && cpack -G ZIP >/dev/null)
  cp "$work/$name/$zip" "$out/"

  say "checking $zip"
  mkdir "$work/$name-unzipped"
  (cd "$work/$name-unzipped" && cmake -E tar xf "$out/$zip")
  files=$(cd "$work/$name-unzipped" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
  [ "$files" = "./fixrec-$version-$name/LICENSE.txt ./fixrec-$version-$name/README.txt ./fixrec-$version-$name/fixrec.exe " ] ||
    fail "$zip holds $files"
  unzipped=$work/$name-unzipped/fixrec-$version-$name
  exe=$unzipped/fixrec.exe
  for txt in README.txt LICENSE.txt; do
    # Every line ends in CR LF.
    [ "$(grep -c $'\r$' "$unzipped/$txt")" -eq "$(wc -l < "$unzipped/$txt")" ] || fail "$zip: $txt has lines without CR LF"
  done
  x86_64-w64-mingw32-objdump -f "$exe" | grep -q "architecture: $machine," || fail "$zip: fixrec.exe is not for $machine"
  imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | LC_ALL=C sort | tr '\n' ' ')
  [ "$imports" = "KERNEL32.dll msvcrt.dll " ] || fail "$zip: fixrec.exe imports $imports"
  strings -el "$exe" > "$work/$name-strings"
  for s in FileDescription FileVersion ProductName ProductVersion LegalCopyright OriginalFilename fixrec.exe "$version"; do
    grep -qxF "$s" "$work/$name-strings" || fail "$zip: fixrec.exe's version resource lacks $s"
  done
  "$e2e" --launcher wine "$exe" tests/cases.txt > "$work/$name-e2e" 2>&1 || { tail -n 30 "$work/$name-e2e" >&2; false; } ||
    fail "the case table fails on $zip's fixrec.exe under Wine"
}
windows_zip x86_64 win64 i386:x86-64
windows_zip i686 win32 i386

say "the source"
git archive --format=tar.gz --prefix="fixrec-$version/" -o "$out/fixrec-$version.tar.gz" HEAD
(cd "$out" && sha256sum "$deb" "fixrec-$version-win64.zip" "fixrec-$version-win32.zip" "fixrec-$version.tar.gz" > SHA256SUMS)

mkdir -p "$dir"
mv "$out"/* "$dir/"
say "wrote $dir:"
(cd "$dir" && cat SHA256SUMS)
