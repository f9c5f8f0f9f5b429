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
  for home in "$work/keys/gnupg" "$work/keys/other-gnupg" "$work/verify-gnupg" "$work/dated-gnupg" "$work/mixed-gnupg" \
              "$work/extended-gnupg"; do
    [ ! -d "$home" ] || GNUPGHOME=$home gpgconf --kill gpg-agent
  done
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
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
cp "$top/packaging/sign.sh" "$top/packaging/resign.sh" "$top/packaging/authenticode.sh" "$top/packaging/msi.sh" \
  "$top/packaging/fixrec.wxs" "$top/packaging/gnupg.sh" "$top/packaging/copyright" "$repo/packaging/"
cp "$top/scripts/need-packages.sh" "$repo/scripts/"
cp "$top/KEYS" "$top/LICENSE" "$repo/"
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
signing=(FIXREC_SIGN_PKCS12="$keys/sign.p12" FIXREC_SIGN_PKCS12_PASSWORD_FILE="$keys/sign.pass"
         FIXREC_GNUPGHOME="$keys/gnupg" FIXREC_GPG_KEY="$(cat "$keys/gnupg.fpr")" FIXREC_RELEASE_KEYS="$keys/release-keys")
env "${signing[@]}" "$repo/packaging/sign.sh" "$unsigned" "$signed" > "$work/sign.log" 2>&1 < /dev/null ||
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
# The keyring holds the listed keys alone: another public key in the
# release's home is not shipped, and what it signs is refused by gpgv
# with the shipped keyring, as by apt.
[ "$(gpg --batch --with-colons --show-keys "$signed/fixrec-archive-keyring.asc" 2>/dev/null | grep -c '^pub:')" -eq 1 ] ||
  fail "the shipped keyring holds more keys than the release key"
for f in fixrec.sources fixrec.repo SIGNERS.asc fixrec-archive-keyring_${version}_all.deb fixrec-release-$version-1.noarch.rpm; do
  grep -q "  $f\$" "$signed/SHA256SUMS" || fail "SHA256SUMS does not list $f"
done
gpgv --keyring "$signed/fixrec-archive-keyring.gpg" "$signed/repo/apt/dists/stable/InRelease" > "$work/log" 2>&1 ||
  { cat "$work/log" >&2; fail "gpgv: InRelease is not signed by the shipped key"; }
grep -q '^Valid-Until: ' "$signed/repo/apt/dists/stable/Release" || fail "the Release has no Valid-Until"
# Every agent that signing started is stopped.
! GNUPGHOME=$keys/gnupg gpg-connect-agent --no-autostart 'getinfo pid' /bye 2> /dev/null | grep -q '^D ' || fail "sign.sh leaves the release key's gpg-agent running"

# Keys that sign.sh refuses, each before anything is signed: the other
# key, unlisted; lists that hold a foreign key; a key out of its days,
# expired or not yet valid, in its home or as the list holds it; a GnuPG
# home open to others (the PKCS#12 file's are above); and a
# FIXREC_VALID_DAYS that is no number of days. Made with ed25519, in a
# moment.
mkdir -m 700 "$work/dated-gnupg" "$work/mixed-gnupg"
for when in 'expired:20200101T000000 1y' 'future:'"$(date -u -d '+2 days' +%Y%m%dT%H%M%S)"' 1y'; do
  GNUPGHOME=$work/dated-gnupg gpg --batch --quiet --pinentry-mode loopback --passphrase '' \
    --faked-system-time "${when#*:}" --quick-gen-key "fixrec ${when%%:*} (throwaway)" ed25519 sign "${when##* }" 2>/dev/null
  when=${when%%:*}
  GNUPGHOME=$work/dated-gnupg gpg --batch --with-colons --list-keys "fixrec $when" 2>/dev/null |
    awk -F: '$1 == "fpr" { print $10; exit }' > "$work/$when.fpr"
done
# list FILE FINGERPRINT FIRST LAST HOME...: a list naming FINGERPRINT for
# those days, with the public keys of the HOMEs.
list() {
  local file=$1 fpr=$2 first=$3 last=$4 home
  shift 4
  { printf 'Key: %s\nSigns: %s to %s\n' "$fpr" "$first" "$last"
    for home; do GNUPGHOME=$home gpg --batch --export --armor 2>/dev/null; done; } > "$file"
}
release_key=$(cat "$keys/gnupg.fpr") other_key=$(cat "$keys/other-gnupg.fpr")
today=$(date -u +%F) year=$(date -u -d '+1 year' +%F) yesterday=$(date -u -d '-1 day' +%F)
list "$work/foreign-list" "$release_key" "$today" "$year" "$keys/other-gnupg"
list "$work/extra-list" "$release_key" "$today" "$year" "$keys/gnupg" "$keys/other-gnupg"
list "$work/ended-list" "$release_key" 2020-01-01 "$yesterday" "$keys/gnupg"
list "$work/expired-list" "$(cat "$work/expired.fpr")" 2020-01-01 "$year" "$work/dated-gnupg"
list "$work/future-list" "$(cat "$work/future.fpr")" "$today" "$year" "$work/dated-gnupg"
# A key that expired yesterday as the list holds it, extended since in
# its home alone: its home says valid, but hosts have the list's copy.
mkdir -m 700 "$work/extended-gnupg"
GNUPGHOME=$work/extended-gnupg gpg --batch --quiet --pinentry-mode loopback --passphrase '' \
  --faked-system-time "$(date -u -d '-3 days' +%Y%m%dT%H%M%S)" --quick-gen-key "fixrec extended (throwaway)" ed25519 sign 2d 2>/dev/null
extended_key=$(GNUPGHOME=$work/extended-gnupg gpg --batch --with-colons --list-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
list "$work/extended-list" "$extended_key" "$today" "$year" "$work/extended-gnupg"
GNUPGHOME=$work/extended-gnupg gpg --batch --quiet --pinentry-mode loopback --passphrase '' --quick-set-expire "$extended_key" 1y 2>/dev/null
cp -a "$keys/gnupg" "$work/open-gnupg"
chmod 755 "$work/open-gnupg"
# Each case: what, the words sign.sh must say, and the variables it runs
# with beside the good ones.
cases=(
  "the other key, which the list does not name|is not a release key that|FIXREC_GNUPGHOME=$keys/other-gnupg FIXREC_GPG_KEY=$other_key"
  "KEYS, which names no key yet|names no release key|FIXREC_RELEASE_KEYS=$repo/KEYS"
  "a list whose public key is another's|are not the keys it names|FIXREC_RELEASE_KEYS=$work/foreign-list"
  "a list with a foreign key beside the release key|are not the keys it names|FIXREC_RELEASE_KEYS=$work/extra-list"
  "a key past its listed days|signed until $yesterday|FIXREC_RELEASE_KEYS=$work/ended-list"
  "an expired key|expired 2020-12-31|FIXREC_GNUPGHOME=$work/dated-gnupg FIXREC_GPG_KEY=$(cat "$work/expired.fpr") FIXREC_RELEASE_KEYS=$work/expired-list"
  "a key not valid yet|is not valid yet|FIXREC_GNUPGHOME=$work/dated-gnupg FIXREC_GPG_KEY=$(cat "$work/future.fpr") FIXREC_RELEASE_KEYS=$work/future-list"
  "a key extended in its home but expired in the list|EXPKEYSIG|FIXREC_GNUPGHOME=$work/extended-gnupg FIXREC_GPG_KEY=$extended_key FIXREC_RELEASE_KEYS=$work/extended-list"
  "a GnuPG home open to others|is open to others|FIXREC_GNUPGHOME=$work/open-gnupg"
  "a Valid-Until that is not a number of days|is a number of days, not 30d|FIXREC_VALID_DAYS=30d"
)
for c in "${cases[@]}"; do
  IFS='|' read -r what words vars <<< "$c"
  read -r -a vars <<< "$vars"
  for mode in --keys sign; do
    rm -rf "$work/refused"
    status=0
    if [ "$mode" = --keys ]; then
      env "${signing[@]}" "${vars[@]}" "$repo/packaging/sign.sh" --keys > "$work/log" 2>&1 < /dev/null || status=$?
    else
      env "${signing[@]}" "${vars[@]}" "$repo/packaging/sign.sh" "$unsigned" "$work/refused" > "$work/log" 2>&1 < /dev/null || status=$?
    fi
    [ "$status" -ne 0 ] && grep -qF -- "$words" "$work/log" && [ ! -e "$work/refused" ] ||
      { cat "$work/log" >&2; fail "sign.sh $mode takes $what, or does not say \"$words\""; }
  done
  say "sign.sh refuses $what: $(grep -F -- "$words" "$work/log")"
done
! GNUPGHOME=$keys/gnupg gpg-connect-agent --no-autostart 'getinfo pid' /bye 2> /dev/null | grep -q '^D ' || fail "a refused sign.sh leaves the release key's gpg-agent running"
# A home reached by a symbolic link is judged by the folder it names,
# which is its owner's alone.
ln -s "$keys/gnupg" "$work/linked-gnupg"
env "${signing[@]}" FIXREC_GNUPGHOME="$work/linked-gnupg" "$repo/packaging/sign.sh" --keys > "$work/log" 2>&1 < /dev/null ||
  { cat "$work/log" >&2; fail "sign.sh --keys refuses a GnuPG home reached by a symbolic link"; }

# The release's home with the other key's public key in it: the shipped
# keyring is still the release key alone, and gpgv with it refuses what
# the other key signs. Signed with the repository published before, which
# held an earlier version, 0.0.0, its .deb listed and its RPM signed with
# the release key: the pools keep it, and the lists of before are served
# by their hashes too.
cp -a "$keys/gnupg/." "$work/mixed-gnupg/"
GNUPGHOME=$keys/other-gnupg gpg --batch --export "$other_key" | GNUPGHOME=$work/mixed-gnupg gpg --batch --quiet --import 2>/dev/null
cp -a "$signed/repo" "$work/previous"
sed 's/^Version: .*/Version: 0.0.0/' "$work/deb/DEBIAN/control" > "$work/control" && mv "$work/control" "$work/deb/DEBIAN/control"
dpkg-deb --root-owner-group -Zgzip --build "$work/deb" "$work/previous/apt/pool/main/f/fixrec/fixrec_0.0.0_amd64.deb" > /dev/null
sed -i 's/^Version: .*/Version: 0.0.0/' "$work/rpm/fixrec.spec"
rpmbuild -bb --quiet --define "_topdir $work/rpm/top" --define "__os_install_post %{nil}" \
  --define "debug_package %{nil}" --define "_build_id_links none" "$work/rpm/fixrec.spec" > "$work/rpm/log" 2>&1 ||
  { cat "$work/rpm/log" >&2; fail "rpmbuild fails on 0.0.0"; }
cp "$work/rpm/top/RPMS/noarch/fixrec-0.0.0-1.noarch.rpm" "$work/previous/rpm/"
cp -a "$work/previous" "$work/previous-unsigned"
GNUPGHOME=$keys/gnupg rpmsign --addsign --define '__gpg /usr/bin/gpg' --define "_gpg_name $release_key" \
  "$work/previous/rpm/fixrec-0.0.0-1.noarch.rpm" > "$work/log" 2>&1 || { cat "$work/log" >&2; fail "rpmsign fails on 0.0.0"; }
previous_dists=$work/previous/apt/dists/stable
(cd "$work/previous/apt" && apt-ftparchive --arch amd64 packages pool) > "$previous_dists/main/binary-amd64/Packages"
gzip -9n -f -k "$previous_dists/main/binary-amd64/Packages"
rm "$previous_dists/Release" "$previous_dists/InRelease" "$previous_dists/Release.gpg"
apt-ftparchive -o APT::FTPArchive::Release::Architectures=amd64 release "$previous_dists" > "$work/Release"
mv "$work/Release" "$previous_dists/Release"
GNUPGHOME=$keys/gnupg gpg --batch --quiet --local-user "$release_key" --clearsign -o "$previous_dists/InRelease" "$previous_dists/Release"
# What sign.sh must refuse of a repository before: a .deb that its signed
# lists do not vouch for, and an RPM that is not signed.
cp -a "$work/previous" "$work/previous-deb"
cp "$work/previous-unsigned/apt/pool/main/f/fixrec/fixrec_0.0.0_amd64.deb" "$work/previous-deb/apt/pool/main/f/fixrec/fixrec_0.0.0+1_amd64.deb"
cp -a "$work/previous" "$work/previous-rpm"
cp "$work/previous-unsigned/rpm/fixrec-0.0.0-1.noarch.rpm" "$work/previous-rpm/rpm/"
for c in "previous-deb|a .deb that its signed lists do not vouch for|fixrec_0.0.0+1_amd64.deb is not a package that its signed lists vouch for" \
         "previous-rpm|an RPM not signed|rpmkeys does not take every RPM's signature"; do
  IFS='|' read -r previous what words <<< "$c"
  rm -rf "$work/refused"
  status=0
  env "${signing[@]}" FIXREC_PREVIOUS_REPO="$work/$previous" "$repo/packaging/sign.sh" "$unsigned" "$work/refused" > "$work/log" 2>&1 < /dev/null || status=$?
  [ "$status" -ne 0 ] && grep -qF -- "$words" "$work/log" && [ ! -e "$work/refused" ] ||
    { cat "$work/log" >&2; fail "sign.sh keeps, of FIXREC_PREVIOUS_REPO, $what, or does not say \"$words\""; }
  say "sign.sh does not keep, of FIXREC_PREVIOUS_REPO, $what: $(grep -F -- "$words" "$work/log")"
done
env "${signing[@]}" FIXREC_GNUPGHOME="$work/mixed-gnupg" FIXREC_PREVIOUS_REPO="$work/previous" \
  "$repo/packaging/sign.sh" "$unsigned" "$work/mixed" > "$work/log" 2>&1 < /dev/null ||
  { cat "$work/log" >&2; fail "sign.sh fails with another public key in the release's home"; }
[ "$(grep -c '^Package: fixrec$' "$work/mixed/repo/apt/dists/stable/main/binary-amd64/Packages")" -eq 2 ] &&
  grep -qx 'Version: 0.0.0' "$work/mixed/repo/apt/dists/stable/main/binary-amd64/Packages" ||
  fail "the apt pool does not keep 0.0.0 of the repository before"
[ "$(zcat "$work/mixed/repo/rpm/repodata/"*-primary.xml.gz | grep -c '<name>fixrec</name>')" -eq 2 ] ||
  fail "the dnf repository does not keep 0.0.0 of the repository before"
for sum in sha256 sha512; do
  for list in Packages Packages.gz; do
    cmp -s "$previous_dists/main/binary-amd64/$list" \
      "$work/mixed/repo/apt/dists/stable/main/binary-amd64/by-hash/${sum^^}/$(${sum}sum < "$previous_dists/main/binary-amd64/$list" | cut -d' ' -f1)" ||
      fail "the apt repository does not serve the $list of before by its ${sum^^}"
  done
done
say "with FIXREC_PREVIOUS_REPO, both pools keep 0.0.0 beside 0.0.1, and by-hash/ the lists of before"
cmp -s "$work/mixed/fixrec-archive-keyring.gpg" "$signed/fixrec-archive-keyring.gpg" ||
  fail "with another public key in the release's home, the shipped keyring is not the listed keys alone"
GNUPGHOME=$keys/other-gnupg gpg --batch --quiet --clearsign -o "$work/other-InRelease" "$work/mixed/repo/apt/dists/stable/Release" 2>/dev/null
status=0
gpgv --keyring "$work/mixed/fixrec-archive-keyring.gpg" "$work/other-InRelease" > "$work/log" 2>&1 || status=$?
[ "$status" -ne 0 ] && grep -q 'No public key' "$work/log" || { cat "$work/log" >&2; fail "gpgv takes an InRelease of the other key"; }
say "gpgv, with the keyring shipped from a home that holds another public key, refuses that key's InRelease: $(grep 'No public key' "$work/log")"

# resign.sh renews the apt Release and the signatures of a staged copy,
# which gpgv takes with its keyring, and refuses one whose Packages was
# changed since it was signed.
cp -a "$signed/repo" "$work/staged"
env "${signing[@]}" FIXREC_VALID_DAYS=7 "$repo/packaging/resign.sh" "$work/staged" > "$work/log" 2>&1 < /dev/null ||
  { cat "$work/log" >&2; fail "resign.sh fails"; }
grep -qx "Valid-Until: $(LC_ALL=C date -u -R -d '+7 days' | cut -c1-16).*" "$work/staged/apt/dists/stable/Release" ||
  { grep Valid-Until "$work/staged/apt/dists/stable/Release" >&2; fail "resign.sh does not make the Release valid for 7 days"; }
diff <(sed -n '/^MD5Sum:/,$p' "$signed/repo/apt/dists/stable/Release") <(sed -n '/^MD5Sum:/,$p' "$work/staged/apt/dists/stable/Release") ||
  fail "resign.sh changes what the Release lists"
for sig in apt/dists/stable/InRelease "rpm/repodata/repomd.xml.asc rpm/repodata/repomd.xml"; do
  # shellcheck disable=SC2086 # (the signature, and the file it signs)
  (cd "$work/staged" && gpgv --keyring ./fixrec-archive-keyring.gpg $sig) > "$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "gpgv: resign.sh's ${sig%% *} is not signed by the release key"; }
done
say "resign.sh: $(tail -n 1 "$work/log"), $(grep '^Valid-Until' "$work/staged/apt/dists/stable/Release")"
# Nor a list that the current signatures do not vouch for: each case is
# what is done to a copy of the staged repository, and what resign.sh
# must say.
cases=(
  "a changed Packages|does not hold what its current Release lists"
  "a changed Packages, with a Release made again to match beside the InRelease of before|signature of the current Release"
  "a changed Packages, with a Release made again and signed by another key, which the copy's keyring holds beside the release key|signature of the current InRelease"
  "the Packages of another architecture, added|does not list: main/binary-i386/Packages"
)
for c in "${cases[@]}"; do
  IFS='|' read -r what words <<< "$c"
  rm -rf "$work/tampered" "$work/dists"
  cp -a "$work/staged" "$work/tampered"
  dists=$work/tampered/apt/dists/stable
  case $what in
    "a changed Packages"*)
      echo changed >> "$dists/main/binary-amd64/Packages" ;;&
    *"Release made again"*)
      cp -a "$dists" "$work/dists"
      rm "$work/dists/Release" "$work/dists/InRelease" "$work/dists/Release.gpg"
      apt-ftparchive -o APT::FTPArchive::Release::Architectures="amd64" release "$work/dists" > "$dists/Release" ;;&
    *"signed by another key"*)
      for sign in --clearsign:InRelease --detach-sign:Release.gpg; do
        GNUPGHOME=$keys/other-gnupg gpg --batch --yes --quiet --armor --local-user "$other_key" "${sign%%:*}" \
          -o "$dists/${sign#*:}" "$dists/Release" 2>/dev/null
      done
      GNUPGHOME=$keys/other-gnupg gpg --batch --export "$other_key" >> "$work/tampered/fixrec-archive-keyring.gpg" ;;
    *"another architecture"*)
      mkdir "$dists/main/binary-i386"
      cp "$dists/main/binary-amd64/Packages" "$dists/main/binary-i386/" ;;
  esac
  status=0
  env "${signing[@]}" "$repo/packaging/resign.sh" "$work/tampered" > "$work/log" 2>&1 < /dev/null || status=$?
  [ "$status" -ne 0 ] && grep -qF -- "$words" "$work/log" ||
    { cat "$work/log" >&2; fail "resign.sh signs $what, or does not say \"$words\""; }
  say "resign.sh refuses $what: $(grep 'resign:' "$work/log")"
done
