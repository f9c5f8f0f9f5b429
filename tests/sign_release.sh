#!/usr/bin/env bash
# packaging/sign.sh on a tiny release, signed with packaging/ci-keys.sh's
# throwaway keys, and every program inside each package verified as a
# Windows or an RPM host verifies it: osslsigncode on each .exe in the zip
# and in the MSI, and on the MSI; rpmkeys on the RPM; gpg on SHA256SUMS.
# The release is what sign.sh takes from packaging/release.sh, made small:
# a zip and an MSI of two programs of a few kilobytes (mingw-w64), an RPM
# and a .deb of two files, and the source, of a git repository that holds
# this tree's sign.sh and what it sources. Status 77, skipped, where a
# tool is missing.
#
#   sign_release.sh SOURCE_DIR
set -euo pipefail
say() { echo "sign_release: $*"; }
fail() { echo "sign_release: $*" >&2; exit 1; }
[ $# -eq 1 ] || fail "usage: sign_release.sh SOURCE_DIR"
top=$(cd "$1" && pwd)

# The tools of sign.sh (what packaging/sign.sh installs, by their
# commands) and of this test.
missing=()
for tool in git cmake osslsigncode msiextract msiinfo msibuild wixl faketime rpmbuild rpmsign rpmkeys \
            gpg gpgconf openssl apt-ftparchive createrepo_c dpkg-deb x86_64-w64-mingw32-gcc-posix; do
  command -v "$tool" > /dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "skipped: needs ${missing[*]} (.ci/run installs them)"
  exit 77
fi

work=$(mktemp -d)
keys_job=
# The keys' making ended, each GnuPG home's agent, started by whatever
# signed or verified with it, stopped, and $work removed.
clean_up() {
  local home
  [ -z "$keys_job" ] || wait "$keys_job" || true
  for home in "$work/keys/gnupg" "$work/keys/other-gnupg" "$work/verify-gnupg"; do
    [ ! -d "$home" ] || GNUPGHOME=$home gpgconf --kill gpg-agent
  done
  rm -rf "$work"
}
trap clean_up EXIT
# The keys are made while the packages are.
"$top/packaging/ci-keys.sh" "$work/keys" > "$work/keys.log" 2>&1 &
keys_job=$!

version=0.0.1
export TZ=UTC
unset GIT_DIR GIT_WORK_TREE
repo=$work/repo
mkdir -p "$repo/packaging" "$repo/scripts"
cp "$top/packaging/sign.sh" "$top/packaging/authenticode.sh" "$top/packaging/msi.sh" "$top/packaging/fixrec.wxs" "$repo/packaging/"
cp "$top/scripts/need-packages.sh" "$repo/scripts/"
(cd "$repo" && git init -q && git add . &&
  GIT_AUTHOR_DATE='2024-01-01T00:00:00Z' GIT_COMMITTER_DATE='2024-01-01T00:00:00Z' \
  git -c user.name=fixrec -c user.email=maintainers@fixrec.invalid -c commit.gpgsign=false commit -q -m tiny)
SOURCE_DATE_EPOCH=$(git -C "$repo" log -1 --format=%ct)
export SOURCE_DATE_EPOCH
unsigned=$work/unsigned
mkdir "$unsigned"
git -C "$repo" archive --format=tar.gz --prefix="fixrec-$version/" -o "$unsigned/fixrec-$version.tar.gz" HEAD

# The programs, each of its own bytes, and the text files beside them.
files=$work/files
mkdir "$files"
for program in fixrec fixrec-check; do
  printf 'int main(void) { return sizeof "%s"; }\n' "$program" > "$work/$program.c"
  x86_64-w64-mingw32-gcc-posix -s -O2 -o "$files/$program.exe" "$work/$program.c"
done
printf 'fixrec\r\n' > "$files/README.txt"
printf 'MIT\r\n' > "$files/LICENSE.txt"
touch -d "@$SOURCE_DATE_EPOCH" "$files"/*

zip=fixrec-$version-win64
mkdir "$work/$zip"
cp -p "$files"/* "$work/$zip/"
(cd "$work" && cmake -E tar cf "$unsigned/$zip.zip" --format=zip "$zip")

# The MSI as release.sh makes it, of the files in $files, under $work.
(
  msi_platform=x64
  cd "$repo"
  # shellcheck source=SCRIPTDIR/../packaging/msi.sh
  . "$top/packaging/msi.sh"
  msi_settings
  msi_build "fixrec-$version-x64.msi" "$version"
  mv "$work/fixrec-$version-x64.msi" "$unsigned/"
)

mkdir -p "$work/rpm/top"
printf '%s\n' 'Name: fixrec' "Version: $version" 'Release: 1' 'License: MIT' 'BuildArch: noarch' 'AutoReqProv: no' \
  'Summary: two files for signing' '%description' 'Two files for signing.' '%install' \
  'mkdir -p %{buildroot}/usr/bin' 'printf "fixrec\n" > %{buildroot}/usr/bin/fixrec' \
  'printf "fixrec-check\n" > %{buildroot}/usr/bin/fixrec-check' \
  '%files' '/usr/bin/fixrec' '/usr/bin/fixrec-check' > "$work/rpm/fixrec.spec"
rpmbuild -bb --quiet --define "_topdir $work/rpm/top" --define "__os_install_post %{nil}" \
  --define "debug_package %{nil}" --define "_build_id_links none" "$work/rpm/fixrec.spec" > "$work/rpm/log" 2>&1 ||
  { cat "$work/rpm/log" >&2; fail "rpmbuild fails"; }
cp "$work/rpm/top/RPMS/noarch/fixrec-$version-1.noarch.rpm" "$unsigned/"

mkdir -p "$work/deb/DEBIAN" "$work/deb/usr/bin"
printf '%s\n' 'Package: fixrec' "Version: $version" 'Architecture: amd64' 'Maintainer: fixrec <maintainers@fixrec.invalid>' \
  'Description: two files for signing' > "$work/deb/DEBIAN/control"
printf 'fixrec\n' > "$work/deb/usr/bin/fixrec"
dpkg-deb --root-owner-group -Zgzip --build "$work/deb" "$unsigned/fixrec_${version}_amd64.deb" > /dev/null

(cd "$unsigned" && LC_ALL=C && sha256sum -- * > "$work/SHA256SUMS")
mv "$work/SHA256SUMS" "$unsigned/"

status=0
wait "$keys_job" || status=$?
keys_job=
[ "$status" -eq 0 ] || { cat "$work/keys.log" >&2; fail "packaging/ci-keys.sh fails"; }
keys=$work/keys
signed=$work/signed
FIXREC_SIGN_PKCS12=$keys/sign.p12 FIXREC_SIGN_PKCS12_PASSWORD_FILE=$keys/sign.pass \
  FIXREC_GNUPGHOME=$keys/gnupg FIXREC_GPG_KEY=$(cat "$keys/gnupg.fpr") \
  "$repo/packaging/sign.sh" "$unsigned" "$signed" > "$work/sign.log" 2>&1 < /dev/null ||
  { cat "$work/sign.log" >&2; fail "packaging/sign.sh fails on the tiny release"; }
say "$(tail -n 1 "$work/sign.log")"

# Every package of the release is in the signed one.
while read -r _ f; do
  [ -f "$signed/$f" ] || fail "the signed release has no $f"
done < "$unsigned/SHA256SUMS"

# verify WHAT FILE: FILE's Authenticode signature, under ca.pem.
verify() {
  osslsigncode verify -CAfile "$keys/ca.pem" -in "$2" > "$work/log" 2>&1 && grep -q '^Signature verification: ok' "$work/log" ||
    { cat "$work/log" >&2; fail "osslsigncode: $1 is not signed as it should be"; }
  say "osslsigncode: $1: ok"
}
# programs WHAT UNSIGNED SIGNED: each .exe in the folder SIGNED verified,
# and SIGNED holds the files that UNSIGNED does, the same names.
programs() {
  local program
  diff <(cd "$2" && find . -type f | LC_ALL=C sort) <(cd "$3" && find . -type f | LC_ALL=C sort) ||
    fail "$1: its files are not the unsigned one's"
  while read -r program; do
    verify "$1's ${program#./}" "$3/$program"
  done < <(cd "$3" && find . -name '*.exe' | LC_ALL=C sort)
}

mkdir "$work/zip-unsigned" "$work/zip-signed"
(cd "$work/zip-unsigned" && cmake -E tar xf "$unsigned/$zip.zip")
(cd "$work/zip-signed" && cmake -E tar xf "$signed/$zip.zip")
programs "$zip.zip" "$work/zip-unsigned" "$work/zip-signed"

msi=fixrec-$version-x64.msi
verify "$msi" "$signed/$msi"
mkdir "$work/msi-unsigned" "$work/msi-signed"
msiextract -C "$work/msi-unsigned" "$unsigned/$msi" > /dev/null
msiextract -C "$work/msi-signed" "$signed/$msi" > /dev/null
programs "$msi" "$work/msi-unsigned" "$work/msi-signed"

rpm=fixrec-$version-1.noarch.rpm
rpmkeys --dbpath "$work/rpmdb" --import "$signed/fixrec-archive-keyring.asc"
rpmkeys --dbpath "$work/rpmdb" --checksig "$signed/$rpm" > "$work/log" 2>&1 && grep -q ': digests signatures OK$' "$work/log" ||
  { cat "$work/log" >&2; fail "rpmkeys: $rpm is not signed as it should be"; }
say "rpmkeys: $(cat "$work/log")"

mkdir -m 700 "$work/verify-gnupg"
gpg --homedir "$work/verify-gnupg" --batch --quiet --import "$signed/fixrec-archive-keyring.asc" 2> /dev/null
gpg --homedir "$work/verify-gnupg" --batch --verify "$signed/SHA256SUMS.asc" "$signed/SHA256SUMS" > "$work/log" 2>&1 ||
  { cat "$work/log" >&2; fail "gpg: SHA256SUMS.asc is not SHA256SUMS's signature"; }
(cd "$signed" && sha256sum --quiet -c SHA256SUMS) || fail "the signed release does not match its SHA256SUMS"
say "gpg: SHA256SUMS.asc, $(grep -o 'Good signature from "[^"]*"' "$work/log"), and every file matches SHA256SUMS"
