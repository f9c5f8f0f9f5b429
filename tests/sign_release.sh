#!/usr/bin/env bash
# packaging/sign.sh on a tiny release, signed with packaging/ci-keys.sh's
# throwaway keys, and every program inside each package verified as a
# Windows or an RPM host verifies it: osslsigncode on each .exe in the zip
# and in the MSI, and on the MSI; rpmkeys on the RPM; gpg on SHA256SUMS.
# The release is what sign.sh takes from packaging/release.sh, made small:
# a zip and an MSI of two programs of a few kilobytes (mingw-w64), an RPM
# and a .deb of two files, and the source, of a git repository that holds
# this tree's sign.sh and what it sources. The Windows files are signed
# again with a timestamp from a server on 127.0.0.1 (timestamp_server.py):
# once the certificate has expired (osslsigncode's -time standing in for
# that day), those still verify and the others fail. sign.sh --keys
# refuses each key that cannot sign, before anything is built. Status 77,
# skipped, where a tool is missing.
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
            gpg gpgconf openssl apt-ftparchive createrepo_c dpkg-deb x86_64-w64-mingw32-gcc-posix python3; do
  command -v "$tool" > /dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "skipped: needs ${missing[*]} (.ci/run installs them)"
  exit 77
fi

work=$(mktemp -d)
keys_job=
tsa_job=
# The timestamp server stopped, the keys' making ended, each GnuPG home's agent, started by whatever
# signed or verified with it, stopped, and $work removed.
clean_up() {
  local home
  [ -z "$tsa_job" ] || { kill "$tsa_job"; wait "$tsa_job"; } 2> /dev/null || true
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
# Each Authenticode signature is made at this time or later, long after
# the tiny release's commit.
started=$(date -u +%s)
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

# The Windows files again, signed by the same certificate with a timestamp
# from a server on 127.0.0.1 (tests/timestamp_server.py, openssl ts)
# under an authority of this test's own, which also issues the
# certificates that sign.sh --keys must refuse.
tsa=$work/tsa
mkdir -m 700 "$tsa"
now=$(date -u +%s)
openssl pkcs12 -in "$keys/sign.p12" -passin file:"$keys/sign.pass" -nokeys -clcerts -out "$tsa/sign.pem"
# The day after the certificate expires, which osslsigncode's -time
# stands in for; the test's own certificates outlive it.
expired=$(( $(date -u -d "$(openssl x509 -in "$tsa/sign.pem" -noout -enddate | sed 's/^notAfter=//')" +%s) + 86400 ))
days=$(( (expired - now) / 86400 + 2 ))
openssl req -x509 -newkey rsa:2048 -nodes -days "$days" -subj "/CN=fixrec sign_release authority (throwaway)" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
  -keyout "$tsa/ca.key" -out "$tsa/ca.pem" 2> /dev/null
serial=1
# issue NAME USAGE SHIFT DAYS: $tsa/NAME.pem and its key $tsa/NAME.key,
# issued by the authority SHIFT from now (faketime's -f) for DAYS days,
# for USAGE (timeStamping or codeSigning).
issue() {
  openssl req -newkey rsa:2048 -nodes -subj "/CN=fixrec $1 (throwaway)" -keyout "$tsa/$1.key" -out "$tsa/$1.csr" 2> /dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,%s\n' "$2" > "$tsa/$1.ext"
  serial=$((serial + 1))
  faketime -f "$3" openssl x509 -req -in "$tsa/$1.csr" -CA "$tsa/ca.pem" -CAkey "$tsa/ca.key" -set_serial "$serial" \
    -days "$4" -extfile "$tsa/$1.ext" -out "$tsa/$1.pem" 2> /dev/null
}
issue server timeStamping -1d "$days"
(umask 077 && printf 'throwaway\n' > "$tsa/code.pass")
for name in expired:-3d:1 future:+1d:1 alone:-1d:2; do
  IFS=: read -r name shift valid <<< "$name"
  issue "$name" codeSigning "$shift" "$valid"
  chain=(-certfile "$tsa/ca.pem")
  # (alone's file lacks its authority, which nothing else holds.)
  [ "$name" != alone ] || chain=()
  openssl pkcs12 -export -in "$tsa/$name.pem" -inkey "$tsa/$name.key" "${chain[@]}" -passout file:"$tsa/code.pass" \
    -out "$tsa/$name.p12"
  chmod 600 "$tsa/$name.p12"
done
cp "$keys/sign.p12" "$tsa/open.p12"
chmod 644 "$tsa/open.p12"
cp "$keys/sign.pass" "$tsa/open.pass"
chmod 640 "$tsa/open.pass"
printf '%s\n' '[tsa]' 'default_tsa = server' '[server]' "serial = $tsa/serial" "signer_cert = $tsa/server.pem" \
  "signer_key = $tsa/server.key" 'signer_digest = sha256' 'default_policy = 1.3.6.1.4.1.99999.1' \
  'digests = sha256, sha384, sha512' 'ess_cert_id_alg = sha256' > "$tsa/ts.cnf"
echo 01 > "$tsa/serial"
python3 "$top/tests/timestamp_server.py" "$tsa/ts.cnf" "$tsa/port" 2> "$tsa/server.log" &
tsa_job=$!
while [ ! -f "$tsa/port" ]; do
  kill -0 "$tsa_job" 2> /dev/null || { cat "$tsa/server.log" >&2; fail "the timestamp server does not start"; }
  sleep 0.05
done
url=http://127.0.0.1:$(cat "$tsa/port")/
stamped=$work/stamped
FIXREC_SIGN_PKCS12=$keys/sign.p12 FIXREC_SIGN_PKCS12_PASSWORD_FILE=$keys/sign.pass FIXREC_SIGN_TIMESTAMP_URL=$url \
  FIXREC_SIGN_TIMESTAMP_CA=$tsa/ca.pem FIXREC_REPO_URL=https://fixrec.invalid/somewhere \
  "$repo/packaging/sign.sh" "$unsigned" "$stamped" > "$work/stamped.log" 2>&1 < /dev/null ||
  { cat "$work/stamped.log" >&2; fail "packaging/sign.sh fails on the tiny release with a timestamp server"; }

# What sign.sh says of the certificate and of how long its signatures hold.
thumbprint=$(openssl x509 -in "$tsa/sign.pem" -noout -fingerprint -sha256 | sed 's/.*=//')
for log in sign stamped; do
  grep -qxF "sign: Authenticode SHA-256 thumbprint: $thumbprint" "$work/$log.log" ||
    { cat "$work/$log.log" >&2; fail "sign.sh does not give the certificate's thumbprint, $thumbprint"; }
done
grep -q '^sign: Authenticode signatures without a timestamp .*: they die with the certificate' "$work/sign.log" ||
  { cat "$work/sign.log" >&2; fail "sign.sh does not say that signatures without a timestamp die with the certificate"; }
grep -qF "sign: Authenticode signatures timestamped by $url" "$work/stamped.log" ||
  { cat "$work/stamped.log" >&2; fail "sign.sh does not say that its signatures are timestamped"; }
grep -h -E '^sign: Authenticode (certificate|signatures)' "$work/sign.log" "$work/stamped.log" | sed 's/^/sign_release: /'

# windows_files RELEASE: the signed Windows files of the tiny RELEASE
# (a folder under $work), the zip's and the MSI's programs unpacked.
windows_files() {
  mkdir "$1-zip" "$1-msi"
  (cd "$1-zip" && cmake -E tar xf "$1/$zip.zip")
  msiextract -C "$1-msi" "$1/$msi" > /dev/null
  { echo "$1/$msi"; find "$1-zip" "$1-msi" -name '*.exe'; } | LC_ALL=C sort
}
# osslsigncode_at FILE [TIME]: osslsigncode verify on FILE, at TIME, into
# $work/log, with both authorities; its status.
osslsigncode_at() {
  local at=()
  [ -z "${2:-}" ] || at=(-time "$2")
  osslsigncode verify -CAfile "$keys/ca.pem" -TSA-CAfile "$tsa/ca.pem" "${at[@]}" -in "$1" > "$work/log" 2>&1
}
# Each of the unstamped ones fails once the certificate has expired; each
# stamped one verifies now, its timestamp too, and still then. Each names
# FIXREC_REPO_URL, or fixrec.invalid.
while read -r file; do
  { osslsigncode_at "$file" && grep -q '^	URL description: https://fixrec.invalid/$' "$work/log"; } ||
    { cat "$work/log" >&2; fail "osslsigncode: ${file#"$work/"} does not verify, or does not name https://fixrec.invalid/"; }
  signing_time=$(sed -n 's/^	Signing time: //p' "$work/log")
  [ -n "$signing_time" ] && [ "$(date -u -d "$signing_time" +%s)" -ge "$started" ] ||
    { cat "$work/log" >&2; fail "osslsigncode: ${file#"$work/"} is signed at $signing_time, before the signing ran"; }
  status=0
  osslsigncode_at "$file" "$expired" || status=$?
  { [ "$status" -ne 0 ] && grep -q 'certificate has expired' "$work/log" && grep -q '^Signature verification: failed' "$work/log"; } ||
    { cat "$work/log" >&2; fail "osslsigncode: ${file#"$work/"}, without a timestamp, verifies after its certificate has expired"; }
done < <(windows_files "$signed")
say "osslsigncode, after the certificate has expired, on each file without a timestamp: $(grep -E '^[[:space:]]*Error: certificate has expired$|^Signature verification' "$work/log" | sed 's/^[[:space:]]*//' | paste -sd ';' | sed 's/;/; /g')"
while read -r file; do
  for at in "" "$expired"; do
    { osslsigncode_at "$file" "$at" && grep -q '^Timestamp Server Signature verification: ok' "$work/log" &&
      grep -q '^Signature verification: ok' "$work/log" &&
      grep -q '^	URL description: https://fixrec.invalid/somewhere/$' "$work/log"; } ||
      { cat "$work/log" >&2; fail "osslsigncode: ${file#"$work/"}, timestamped, does not verify ${at:+after its certificate has expired}"; }
  done
done < <(windows_files "$stamped")
say "osslsigncode, after the certificate has expired, on each timestamped file: $(grep -E '^	Timestamp time|^Timestamp Server Signature verification|^Signature verification' "$work/log" | sed 's/^[[:space:]]*//' | paste -sd ';' | sed 's/;/; /g')"

# sign.sh --keys refuses, before anything is built, each of these:
# WHAT|PKCS12|PASSWORD FILE|TIMESTAMP URL|ITS AUTHORITY|WORDS.
cases=(
  "an expired certificate|$tsa/expired.p12|$tsa/code.pass|||has expired"
  "a certificate not valid yet|$tsa/future.p12|$tsa/code.pass|||is not valid yet"
  "a wrong password|$keys/sign.p12|$keys/other.pass|||does not open with the password"
  "a certificate whose authority nothing holds|$tsa/alone.p12|$tsa/code.pass|||unable to get local issuer certificate"
  "a PKCS#12 file that others read|$tsa/open.p12|$keys/sign.pass|||open.p12 is readable by others"
  "a password file that its group reads|$keys/sign.p12|$tsa/open.pass|||open.pass is readable by others"
  "a timestamp server that fails|$keys/sign.p12|$keys/sign.pass|${url}fails|$tsa/ca.pem|^RFC 3161 timestamping failed"
  "a timestamp server of an authority not given|$keys/sign.p12|$keys/sign.pass|$url||^Timestamp Server Signature verification: failed"
)
for case in "${cases[@]}"; do
  IFS='|' read -r what p12 pass stamp stamp_ca words <<< "$case"
  status=0
  FIXREC_SIGN_PKCS12=$p12 FIXREC_SIGN_PKCS12_PASSWORD_FILE=$pass FIXREC_SIGN_TIMESTAMP_URL=$stamp \
    FIXREC_SIGN_TIMESTAMP_CA=$stamp_ca "$repo/packaging/sign.sh" --keys > "$work/log" 2>&1 < /dev/null || status=$?
  { [ "$status" -eq 1 ] && grep -q -- "$words" "$work/log"; } ||
    { cat "$work/log" >&2; fail "sign.sh --keys on $what: status $status, and no line says $words"; }
  say "sign.sh --keys refuses $what: $(grep -- "$words" "$work/log" | head -n 1 | sed 's/^[[:space:]]*//')"
done
