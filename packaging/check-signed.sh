#!/usr/bin/env bash
# Checks SIGNED, a release that packaging/release.sh signed with the
# throwaway keys of packaging/ci-keys.sh in KEYS, as the systems that
# install it check it, each client in a place of its own, and each also
# on a changed copy, which it must refuse; then that SIGNED with its
# signatures removed is UNSIGNED, the same commit's release made without
# keys. It prints each client's own words. SIGNED's repositories are
# read where FIXREC_REPO_URL put them: a file: address.
#
#   packaging/check-signed.sh SIGNED UNSIGNED KEYS
set -euo pipefail
say() { echo "check-signed: $*"; }
fail() { echo "check-signed: $*" >&2; exit 1; }
trap 'echo "check-signed: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

[ $# -eq 3 ] || fail "usage: packaging/check-signed.sh SIGNED UNSIGNED KEYS"
signed=$(cd "$1" && pwd)
unsigned=$(cd "$2" && pwd)
keys=$(cd "$3" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/need-packages.sh" osslsigncode msitools gnupg rpm apt dnf createrepo-c man-db wine faketime
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
work=$(mktemp -d)
export WINEPREFIX=$work/wine WINEDEBUG=-all
# clean_up: at the end, Wine and every GnuPG agent stopped, $work removed.
clean_up() {
  local home
  WINEPREFIX=$WINEPREFIX wineserver -k >/dev/null 2>&1 || true
  # (dnf checks the repository with a GnuPG home in its cache.)
  { echo "$work/gnupg"; find "$work" -type d -name pubring 2>/dev/null || true; } | while read -r home; do
    [ ! -d "$home" ] || GNUPGHOME=$home gpgconf --kill gpg-agent
  done
  GNUPGHOME=$keys/gnupg gpgconf --kill gpg-agent; GNUPGHOME=$keys/other-gnupg gpgconf --kill gpg-agent
  rm -rf "$work"
}
trap clean_up EXIT
key=$(cat "$keys/gnupg.fpr")

# words CLIENT LOG PATTERN: the lines of LOG that match PATTERN, which
# must be there, as CLIENT's words.
words() {
  grep -E -- "$3" "$2" > "$work/words" || { cat "$2" >&2; fail "$1: no line says $3"; }
  sed "s|^|$1: |" "$work/words"
}
# refused CLIENT WHAT LOG PATTERN STATUS: CLIENT ended with STATUS, not 0,
# on WHAT and said PATTERN.
refused() {
  [ "$5" -ne 0 ] || { cat "$3" >&2; fail "$1 takes $2"; }
  words "$1 refuses $2 (status $5)" "$3" "$4"
}
# changed FILE: one byte of FILE, at the middle, changed.
changed() {
  local at=$(($(stat -c %s "$1") / 2)) byte
  byte=$(od -An -tu1 -j "$at" -N 1 "$1" | tr -d ' ')
  printf "\\$(printf %03o $(((byte + 1) % 256)))" | dd of="$1" bs=1 seek="$at" conv=notrunc status=none
}

say "gpg: SHA256SUMS.asc"
mkdir -m 700 "$work/gnupg"
gpg --homedir "$work/gnupg" --batch --quiet --import "$signed/fixrec-archive-keyring.asc" 2>/dev/null
gpg --homedir "$work/gnupg" --verify "$signed/SHA256SUMS.asc" "$signed/SHA256SUMS" > "$work/log" 2>&1
words "gpg --verify" "$work/log" 'Good signature'
(cd "$signed" && sha256sum -c SHA256SUMS) > "$work/log"
[ "$(grep -c ': OK$' "$work/log")" -eq "$(wc -l < "$signed/SHA256SUMS")" ] || { cat "$work/log"; fail "sha256sum -c fails"; }
say "sha256sum -c: $(grep -c ': OK$' "$work/log") files OK"
sed '1s/^./0/' "$signed/SHA256SUMS" > "$work/SHA256SUMS"
cmp -s "$work/SHA256SUMS" "$signed/SHA256SUMS" && sed -i '1s/^./1/' "$work/SHA256SUMS"
status=0
gpg --homedir "$work/gnupg" --verify "$signed/SHA256SUMS.asc" "$work/SHA256SUMS" > "$work/log" 2>&1 || status=$?
refused gpg "a changed SHA256SUMS" "$work/log" 'BAD signature' "$status"

say "rpmkeys: each RPM, in an empty database with the key"
rpmkeys --dbpath "$work/rpmdb" --import "$signed/fixrec-archive-keyring.asc"
rpmkeys --dbpath "$work/rpmdb" --checksig "$signed"/*.rpm > "$work/log"
[ "$(grep -c ': digests signatures OK$' "$work/log")" -eq "$(ls "$signed"/*.rpm | wc -l)" ] ||
  { cat "$work/log"; fail "rpmkeys: not every RPM has its digests and signature OK"; }
words rpmkeys "$work/log" .
# The x86_64 RPM changed, and signed by another key.
rpm=$(basename "$signed"/fixrec-*.x86_64.rpm)
cp "$signed/$rpm" "$work/changed.rpm"
changed "$work/changed.rpm"
status=0
rpmkeys --dbpath "$work/rpmdb" --checksig "$work/changed.rpm" > "$work/log" 2>&1 || status=$?
refused rpmkeys "a changed RPM" "$work/log" 'NOT OK' "$status"
mkdir "$work/other"
cp "$signed/$rpm" "$work/other/"
rpmsign --delsign "$work/other/$rpm" > /dev/null
GNUPGHOME=$keys/other-gnupg rpmsign --addsign --define '__gpg /usr/bin/gpg' --define "_gpg_name $(cat "$keys/other-gnupg.fpr")" \
  "$work/other/$rpm" > "$work/log" 2>&1 || { cat "$work/log"; fail "rpmsign cannot sign with the other key"; }
status=0
rpmkeys --dbpath "$work/rpmdb" --checksig "$work/other/$rpm" > "$work/log" 2>&1 || status=$?
refused rpmkeys "an RPM signed by another key" "$work/log" 'NOT OK' "$status"

say "osslsigncode: every program in the zips, and the MSIs, against the throwaway authority"
# verify WHAT FILE: FILE's signature verified by osslsigncode.
verify() {
  osslsigncode verify -CAfile "$keys/ca.pem" -in "$2" > "$work/log" 2>&1 || { cat "$work/log"; fail "osslsigncode: $1 is not signed as it should be"; }
  words "osslsigncode, $1" "$work/log" '^Signature verification: ok'
}
for zip in "$signed"/*.zip; do
  name=$(basename "$zip" .zip)
  mkdir "$work/$name"
  (cd "$work/$name" && cmake -E tar xf "$zip")
  for program in fixrec fixrec-check; do
    verify "$name.zip's $program.exe" "$work/$name/$name/$program.exe"
  done
done
for msi in "$signed"/*.msi; do
  verify "$(basename "$msi")" "$msi"
done
first=$(ls "$signed"/*.zip | head -n 1)
first=$(basename "$first" .zip)
cp "$work/$first/$first/fixrec.exe" "$work/changed.exe"
changed "$work/changed.exe"
status=0
osslsigncode verify -CAfile "$keys/ca.pem" -in "$work/changed.exe" > "$work/log" 2>&1 || status=$?
refused osslsigncode "a changed byte in $first.zip's fixrec.exe" "$work/log" '^Signature verification: failed|MISMATCH' "$status"
msi=$(ls "$signed"/*.msi | head -n 1)
cp "$msi" "$work/changed.msi"
changed "$work/changed.msi"
status=0
osslsigncode verify -CAfile "$keys/ca.pem" -in "$work/changed.msi" > "$work/log" 2>&1 || status=$?
refused osslsigncode "a changed byte in $(basename "$msi")" "$work/log" '^Signature verification: failed|MISMATCH' "$status"
osslsigncode sign -pkcs12 "$keys/other.p12" -readpass "$keys/other.pass" -h sha256 -time "$SOURCE_DATE_EPOCH" \
  -in "$unsigned/$(basename "$msi")" -out "$work/other.msi" > /dev/null
status=0
osslsigncode verify -CAfile "$keys/ca.pem" -in "$work/other.msi" > "$work/log" 2>&1 || status=$?
refused osslsigncode "$(basename "$msi") signed under another authority" "$work/log" '^Signature verification: failed' "$status"

say "osslsigncode: the programs as the MSIs install them under Wine"
# shellcheck source=SCRIPTDIR/msi.sh
. "$top/packaging/msi.sh"
# msi_installed MSI: each file that MSI holds, the same bytes in its
# Program Files folder under Wine; else, on standard output, which are
# not, status 1.
msi_installed() {
  local name f bad=() msi_platform bits program_files win64 folder
  name=$(basename "$1" .msi)
  msi_platform=${name##*-}
  msi_settings
  rm -rf "$work/$name-held"
  mkdir "$work/$name-held"
  msiextract -C "$work/$name-held" "$1" > "$work/$name-held.list" || { echo "msiextract cannot read it"; return 1; }
  while read -r f; do
    cmp -s "$work/$name-held/$f" "$WINEPREFIX/drive_c/$folder/fixrec/${f##*/}" || bad+=("${f##*/}")
  done < "$work/$name-held.list"
  [ ${#bad[@]} -gt 0 ] || return 0
  if [ ${#bad[@]} -eq "$(wc -l < "$work/$name-held.list")" ]; then
    echo "none of its ${#bad[@]} files in $folder\\fixrec"
  else
    echo "not as it holds them in $folder\\fixrec: ${bad[*]}"
  fi
  return 1
}
# wine_installs: a prefix made afresh, and waited for, with every MSI
# installed into it (msiexec /qn), each checked by its files; else the
# reason in $work/wine-failed, status 1. On a loaded machine, wineboot -i
# returns while the prefix's making still runs, and an msiexec started
# then may return 0 having installed nothing.
wine_installs() {
  local msi status
  wineserver -k > /dev/null 2>&1 || true
  wineserver -w
  rm -rf "$WINEPREFIX"
  mkdir "$WINEPREFIX"
  wineboot -i > /dev/null 2>&1 < /dev/null || { echo "wineboot -i gave status $?" > "$work/wine-failed"; return 1; }
  wineserver -w
  for msi in "$signed"/*.msi; do
    status=0
    wine msiexec /i "$msi" /qn < /dev/null > "$work/msiexec.log" 2>&1 || status=$?
    if ! msi_installed "$msi" > "$work/missing"; then
      { echo "msiexec /i $(basename "$msi") /qn gave status $status, and $(cat "$work/missing")"
        echo "fixrec.exe under C:\\ is at: $(cd "$WINEPREFIX/drive_c" && find . -name fixrec.exe | paste -sd ' ' | grep . || echo nowhere)"
        cat "$work/msiexec.log"; } > "$work/wine-failed"
      return 1
    fi
  done
}
# A failure, of Wine's start-up as much as of an install, is tried once
# more, in a prefix of its own; a second one fails with its reason.
if ! wine_installs; then
  say "wine: $(head -n 1 "$work/wine-failed"); trying again in a new prefix"
  sed 's/^/wine: /' "$work/wine-failed" | tail -n +2
  if ! wine_installs; then
    cat "$work/wine-failed" >&2
    fail "the MSIs do not install under Wine, twice: $(head -n 1 "$work/wine-failed")"
  fi
  say "wine: every MSI installed at the second try"
fi
for program in "$WINEPREFIX/drive_c/Program Files"*/fixrec/*.exe; do
  verify "${program#"$WINEPREFIX/drive_c/"}, installed" "$program"
done
for folder in "$WINEPREFIX/drive_c/Program Files"*/fixrec; do
  say "wine: $(sh "$top/tests/wine-launch.sh" wine "$folder/fixrec-check.exe" --version < /dev/null | tr -d '\r'), from ${folder#"$WINEPREFIX/drive_c/"}"
done
wineserver -k > /dev/null 2>&1 || true

say "the signed files with their signatures removed are the unsigned ones"
# rpm_body RPM: RPM from its main header on: what follows the lead and
# the signature header, padded to 8 bytes.
rpm_body() {
  local count size
  read -r count size < <(od -An -tu4 --endian=big -j 104 -N 8 "$1")
  tail -c +$(( (96 + 16 + 16 * count + size + 7) / 8 * 8 + 1 )) "$1"
}
# msi_tables MSI FOLDER: each table of MSI, and its summary, in FOLDER,
# without what signing its programs changes: their sizes and hashes, and
# the package code made of them.
msi_tables() {
  local table
  mkdir "$2"
  for table in $(msiinfo tables "$1"); do
    case $table in
      MsiFileHash) ;;
      File) msiinfo export "$1" File | cut -f 1-3,5- > "$2/File" ;;
      # (Property 9 is the revision number, the package code.)
      _SummaryInformation) msiinfo export "$1" "$table" | grep -v $'^9\t' > "$2/$table" ;;
      *) msiinfo export "$1" "$table" > "$2/$table" ;;
    esac
  done
  msiinfo suminfo "$1" | grep -v '^Revision number' > "$2/summary"
}
# unsigned_program WHAT PROGRAM UNSIGNED: PROGRAM, a signed one, with its
# signature removed, is UNSIGNED. Signing pads a program to a multiple of
# 8 bytes and sets its PE checksum, which removing the signature leaves:
# those bytes may differ, and are told.
unsigned_program() {
  local size checksum
  osslsigncode remove-signature -in "$2" -out "$work/stripped.exe" > /dev/null
  size=$(stat -c %s "$3")
  # (The checksum is 64 bytes into the optional header.)
  checksum=$(( $(od -An -tu4 -j 60 -N 4 "$3") + 24 + 64 ))
  [ "$(tail -c +$((size + 1)) "$work/stripped.exe" | tr -d '\0' | wc -c)" -eq 0 ] &&
    [ $(( $(stat -c %s "$work/stripped.exe") - size )) -lt 8 ] ||
    fail "$1: its signature removed, it is not the unsigned program, and more than its padding"
  if ! { cmp -l <(head -c "$size" "$work/stripped.exe") "$3" || true; } |
       awk -v from="$checksum" '$1 <= from || $1 > from + 4 { bad = 1 } END { exit bad }'; then
    fail "$1: its signature removed, it is not the unsigned program"
  fi
  if cmp -s "$work/stripped.exe" "$3"; then
    say "$1: its signature removed, the unsigned program, byte for byte"
  else
    say "$1: its signature removed, the unsigned program but for the PE checksum and $(( $(stat -c %s "$work/stripped.exe") - size )) bytes of padding"
  fi
  rm "$work/stripped.exe"
}
while read -r _ f; do
  case $f in
    *.zip)
      name=$(basename "$f" .zip)
      mkdir "$work/$name-unsigned"
      (cd "$work/$name-unsigned" && cmake -E tar xf "$unsigned/$f")
      for program in fixrec fixrec-check; do
        unsigned_program "$f's $program.exe" "$work/$name/$name/$program.exe" "$work/$name-unsigned/$name/$program.exe"
        cp -p "$work/$name-unsigned/$name/$program.exe" "$work/$name/$name/$program.exe"
      done
      # The rest of the zip, with the unsigned programs in place of the
      # signed ones.
      cmake -E tar tf "$signed/$f" > "$work/members"
      (cd "$work/$name" && cmake -E tar cf "$work/stripped.zip" --format=zip --files-from="$work/members")
      cmp "$work/stripped.zip" "$unsigned/$f" || fail "$f: its other members, their order or their times are not the unsigned one's"
      say "$f: with the unsigned programs in place of the signed ones, the unsigned zip, byte for byte" ;;
    *.msi)
      rm -f "$work/stripped.msi"
      osslsigncode remove-signature -in "$signed/$f" -out "$work/stripped.msi" > /dev/null
      mkdir "$work/$f-signed" "$work/$f-unsigned"
      msiextract -C "$work/$f-signed" "$work/stripped.msi" > /dev/null
      msiextract -C "$work/$f-unsigned" "$unsigned/$f" > /dev/null
      find "$work/$f-signed" -name '*.exe' | LC_ALL=C sort > "$work/programs"
      while read -r program; do
        unsigned_program "$f's $(basename "$program")" "$program" "$work/$f-unsigned/${program#"$work/$f-signed/"}"
        cp "$work/$f-unsigned/${program#"$work/$f-signed/"}" "$program"
      done < "$work/programs"
      diff -r "$work/$f-signed" "$work/$f-unsigned" || fail "$f: its files are not the unsigned one's"
      msi_tables "$work/stripped.msi" "$work/$f-signed-tables"
      msi_tables "$unsigned/$f" "$work/$f-unsigned-tables"
      diff -r "$work/$f-signed-tables" "$work/$f-unsigned-tables" || fail "$f: its tables are not the unsigned one's"
      say "$f: its signature and its programs' removed, the unsigned one's files, tables and summary, but for the programs' sizes and hashes and the package code" ;;
    *.rpm)
      cmp <(rpm_body "$signed/$f") <(rpm_body "$unsigned/$f") || fail "$f: its header and payload are not the unsigned one's"
      say "$f: its header and payload, after the signature header, the unsigned one's byte for byte" ;;
    SHA256SUMS) ;;
    *) cmp "$signed/$f" "$unsigned/$f" || fail "$f differs from the unsigned one" ;;
  esac
done < "$unsigned/SHA256SUMS"
say "the Debian packages, the tarballs and the source: the unsigned ones, byte for byte"

# apt_config DIR SOURCES: a private apt in DIR that reads SOURCES alone, and
# installs into DIR/root, whose dpkg knows only the packages that fixrec's
# needs (the C library, and the C++ library for fixrec-check), and theirs,
# as this machine has them.
apt_config() {
  local dir=$1 p todo seen=' ' arch
  arch=$(dpkg --print-architecture)
  todo=$(dpkg-deb -f "$signed"/fixrec_*_"$arch".deb Depends | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | grep . | tr '\n' ' ')
  todo=${todo% }
  mkdir -p "$dir/etc/sources.list.d" "$dir/etc/empty" "$dir/state/lists/partial" "$dir/cache/archives/partial" \
    "$dir/log" "$dir/root/var/lib/dpkg/info" "$dir/root/var/lib/dpkg/updates"
  touch "$dir/etc/sources.list" "$dir/root/var/lib/dpkg/available" "$dir/root/var/lib/dpkg/status"
  cp "$2" "$dir/etc/sources.list.d/fixrec.sources"
  while [ -n "$todo" ]; do
    p=${todo%% *}
    todo=${todo#"$p"}
    todo=${todo# }
    case $seen in *" $p "*) continue ;; esac
    seen="$seen$p "
    { dpkg-query -s "$p:$arch" 2>/dev/null || dpkg-query -s "$p"; echo; } >> "$dir/root/var/lib/dpkg/status"
    touch "$dir/root/var/lib/dpkg/info/$p:$arch.list"
    todo="$todo $( { dpkg-query -W -f='${Depends}, ${Pre-Depends}' "$p:$arch" 2>/dev/null || dpkg-query -W -f='${Depends}, ${Pre-Depends}' "$p"; } |
      tr ',|' '\n\n' | sed 's/(.*//; s/:any//; s/ //g' | { grep . || true; } | tr '\n' ' ')"
    todo=${todo# }
    todo=${todo% }
  done
  cat > "$dir/apt.conf" <<EOF
Dir::Etc "$dir/etc";
Dir::Etc::main "/dev/null";
Dir::Etc::parts "$dir/etc/empty";
Dir::Etc::sourcelist "$dir/etc/sources.list";
Dir::Etc::sourceparts "$dir/etc/sources.list.d";
Dir::Etc::trusted "/dev/null";
Dir::Etc::trustedparts "$dir/etc/empty";
Dir::Etc::preferences "/dev/null";
Dir::Etc::preferencesparts "$dir/etc/empty";
Dir::State "$dir/state";
Dir::State::status "$dir/root/var/lib/dpkg/status";
Dir::Cache "$dir/cache";
Dir::Log "$dir/log";
APT::Sandbox::User "root";
DPkg::Options { "--root=$dir/root"; };
DPkg::Use-Pty "false";
EOF
}
# sources REPO: fixrec.sources for the apt repository REPO (a copy of
# SIGNED's, or SIGNED's own), with the key beside the release.
sources() {
  sed "s|^URIs: .*|URIs: file://$1|; s|^Signed-By: .*|Signed-By: $signed/fixrec-archive-keyring.gpg|" \
    "$signed/repo/apt/fixrec.sources"
}
say "apt: apt-get update and install from $(sed -n 's/^URIs: //p' "$signed/repo/apt/fixrec.sources")"
grep -qx "URIs: file://$signed/repo/apt" "$signed/repo/apt/fixrec.sources" ||
  fail "fixrec.sources is not for $signed/repo/apt: make the release with FIXREC_REPO_URL=file://$signed/repo"
sources "$signed/repo/apt" > "$work/fixrec.sources"
apt_config "$work/apt" "$work/fixrec.sources"
APT_CONFIG=$work/apt/apt.conf apt-get update > "$work/log" 2>&1 || { cat "$work/log"; fail "apt-get update fails"; }
words apt-get "$work/log" '^Get:'
APT_CONFIG=$work/apt/apt.conf apt-get install -y fixrec > "$work/log" 2>&1 || { cat "$work/log"; fail "apt-get install fixrec fails"; }
words apt-get "$work/log" '^Get:|^Setting up fixrec'
say "apt: $("$work/apt/root/usr/bin/fixrec-check" --version), from the install"
MANPATH=$work/apt/root/usr/share/man MANPAGER=cat MANWIDTH=80 man fixrec > "$work/log" 2>&1
words "man fixrec" "$work/log" '^NAME|turn lines of text'
# Packages changed, its size kept, where apt fetches it, also by its
# hashes (by-hash/); and the Release signed by another key.
cp -r "$signed/repo/apt" "$work/apt-changed"
packages=$work/apt-changed/dists/stable/main/binary-$(dpkg --print-architecture)/Packages
sed -i '0,/^Priority: optional$/s//Priority: required/' "$packages"
gzip -9n -c "$packages" > "$packages.gz"
for list in Packages Packages.gz; do
  for sum in sha256 sha512; do
    f=${packages%/Packages}/by-hash/${sum^^}/$(${sum}sum < "$signed/repo/apt/${packages#"$work/apt-changed/"}${list#Packages}" | cut -d' ' -f1)
    [ -f "$f" ] || fail "the Release's by-hash/ has no $f"
    cp "${packages%/Packages}/$list" "$f"
  done
done
sources "$work/apt-changed" > "$work/fixrec.sources"
apt_config "$work/apt-a" "$work/fixrec.sources"
status=0
APT_CONFIG=$work/apt-a/apt.conf apt-get update > "$work/log" 2>&1 || status=$?
refused apt-get "a changed Packages" "$work/log" '^E:|^W:|Hash Sum mismatch|unexpected size' "$status"
cp -r "$signed/repo/apt" "$work/apt-other"
rm "$work/apt-other/dists/stable/InRelease" "$work/apt-other/dists/stable/Release.gpg"
for sign in --clearsign:InRelease --detach-sign:Release.gpg; do
  GNUPGHOME=$keys/other-gnupg gpg --batch --quiet --armor "${sign%%:*}" \
    -o "$work/apt-other/dists/stable/${sign#*:}" "$work/apt-other/dists/stable/Release" 2>/dev/null
done
sources "$work/apt-other" > "$work/fixrec.sources"
apt_config "$work/apt-b" "$work/fixrec.sources"
status=0
APT_CONFIG=$work/apt-b/apt.conf apt-get update > "$work/log" 2>&1 || status=$?
refused apt-get "an InRelease signed by another key" "$work/log" '^E:|^W:|NO_PUBKEY' "$status"
# The same Release, unsigned: InRelease and Release.gpg gone.
cp -r "$signed/repo/apt" "$work/apt-unsigned"
rm "$work/apt-unsigned/dists/stable/InRelease" "$work/apt-unsigned/dists/stable/Release.gpg"
sources "$work/apt-unsigned" > "$work/fixrec.sources"
apt_config "$work/apt-c" "$work/fixrec.sources"
status=0
APT_CONFIG=$work/apt-c/apt.conf apt-get update > "$work/log" 2>&1 || status=$?
refused apt-get "a Release without its signatures" "$work/log" 'is not signed' "$status"
# A replay: the repository as an earlier publication left it, its Release
# made and signed by the release key 40 days ago, valid for 30, as
# sign.sh makes it; once its Valid-Until has passed, no host takes it.
grep -q '^Valid-Until: ' "$signed/repo/apt/dists/stable/Release" && grep -qx 'Acquire-By-Hash: yes' "$signed/repo/apt/dists/stable/Release" ||
  fail "the Release has no Valid-Until, or no Acquire-By-Hash: yes"
say "apt: the Release says $(grep -E '^(Date|Valid-Until|Acquire-By-Hash):' "$signed/repo/apt/dists/stable/Release" | paste -sd' ')"
cp -r "$signed/repo/apt" "$work/apt-old"
old=$work/apt-old/dists/stable
rm "$old/Release" "$old/InRelease" "$old/Release.gpg"
apt-ftparchive -o APT::FTPArchive::Release::Suite=stable -o APT::FTPArchive::Release::Codename=stable \
  -o APT::FTPArchive::Release::Architectures="$(dpkg --print-architecture)" -o APT::FTPArchive::Release::Components=main \
  -o APT::FTPArchive::Release::Date="$(date -u -R -d '40 days ago')" -o APT::FTPArchive::Release::ValidTime=$((30 * 86400)) \
  release "$old" > "$work/Release"
# (apt-ftparchive counts Valid-Until from now, not from the Date.)
sed "s/^Valid-Until: .*/Valid-Until: $(date -u -R -d '10 days ago')/" "$work/Release" > "$old/Release"
GNUPGHOME=$keys/gnupg gpg --batch --quiet --local-user "$key" --clearsign -o "$old/InRelease" "$old/Release" 2>/dev/null
sources "$work/apt-old" > "$work/fixrec.sources"
apt_config "$work/apt-d" "$work/fixrec.sources"
status=0
APT_CONFIG=$work/apt-d/apt.conf apt-get update > "$work/log" 2>&1 || status=$?
refused apt-get "a replayed InRelease, signed by the release key, past its Valid-Until" "$work/log" 'is expired' "$status"
# The release's own InRelease, as a host reads it a day past the
# Valid-Until that sign.sh gave it, FIXREC_VALID_DAYS (30 unless set)
# after its Date: refused as expired, and taken the day before. (The
# Date is taken a moment before apt-ftparchive counts the Valid-Until
# from its own clock: a few seconds apart at most.)
release=$signed/repo/apt/dists/stable/Release
date=$(date -u -d "$(sed -n 's/^Date: //p' "$release")" +%s)
until=$(date -u -d "$(sed -n 's/^Valid-Until: //p' "$release")" +%s)
valid=$(( until - date - ${FIXREC_VALID_DAYS:-30} * 86400 ))
[ "$valid" -ge 0 ] && [ "$valid" -le 60 ] ||
  fail "the Release is valid for $(( until - date )) s after its Date, not ${FIXREC_VALID_DAYS:-30} days"
sources "$signed/repo/apt" > "$work/fixrec.sources"
apt_config "$work/apt-e" "$work/fixrec.sources"
faketime --exclude-monotonic "@$(( until - 86400 ))" env APT_CONFIG="$work/apt-e/apt.conf" apt-get update > "$work/log" 2>&1 ||
  { cat "$work/log"; fail "apt-get update fails a day before the Release's Valid-Until"; }
words "apt-get, a day before the Valid-Until" "$work/log" '^Get:.*InRelease'
apt_config "$work/apt-f" "$work/fixrec.sources"
status=0
faketime --exclude-monotonic "@$(( until + 86400 ))" env APT_CONFIG="$work/apt-f/apt.conf" apt-get update > "$work/log" 2>&1 || status=$?
refused apt-get "the release's own InRelease a day past its Valid-Until" "$work/log" 'is expired' "$status"
# The keyring's own package, from the repository, holds the keyring that
# fixrec.sources names.
APT_CONFIG=$work/apt/apt.conf apt-get install -y fixrec-archive-keyring > "$work/log" 2>&1 ||
  { cat "$work/log"; fail "apt-get install fixrec-archive-keyring fails"; }
words apt-get "$work/log" '^Setting up fixrec-archive-keyring'
cmp "$work/apt/root$(sed -n 's/^Signed-By: //p' "$signed/repo/apt/fixrec.sources")" "$signed/fixrec-archive-keyring.gpg" ||
  fail "fixrec-archive-keyring does not install the keyring that fixrec.sources names"

# rtld(GNU_HASH), which rpm finds in both programs of each static RPM and
# a C library provides, stands in for that C library, which an empty root lacks.
mkdir -p "$work/stub/top"
printf '%s\n' 'Name: fixrec-check-rtld' 'Version: 1' 'Release: 1' 'License: MIT' 'BuildArch: noarch' \
  'Summary: the C library loader that rpm names, for an empty root' 'Provides: rtld(GNU_HASH)' \
  '%description' 'Stands in for the C library in a root made to install fixrec into.' '%files' > "$work/stub/stub.spec"
rpmbuild -bb --quiet --define "_topdir $work/stub/top" "$work/stub/stub.spec" > "$work/log" 2>&1 ||
  { cat "$work/log"; fail "rpmbuild cannot make the rtld(GNU_HASH) stub"; }
# dnf_install NAME REPO [PACKAGE]: dnf -y --installroot=$work/NAME install
# PACKAGE (fixrec) from the dnf repository REPO, with SIGNED's fixrec.repo
# and key.
dnf_install() {
  local root=$work/$1
  mkdir -p "$root/repos.d"
  rpm --root "$root" --initdb 2>/dev/null
  rpm --root "$root" -i "$work"/stub/top/RPMS/noarch/*.rpm 2>/dev/null
  sed "s|^baseurl=.*|baseurl=file://$2|; s|^gpgkey=.*|gpgkey=file://$signed/repo/fixrec-archive-keyring.asc|" \
    "$signed/repo/rpm/fixrec.repo" > "$root/repos.d/fixrec.repo"
  printf '[main]\ngpgcheck=1\nrepo_gpgcheck=1\n' > "$root/dnf.conf"
  dnf -y --installroot="$root" --config="$root/dnf.conf" --setopt=reposdir="$root/repos.d" --setopt=cachedir="$root/cache" \
    --releasever=1 install "${3:-fixrec}" > "$work/log" 2>&1
}
say "dnf: install into an empty root from fixrec.repo, gpgcheck=1 and repo_gpgcheck=1"
grep -qx 'gpgcheck=1' "$signed/repo/rpm/fixrec.repo" && grep -qx 'repo_gpgcheck=1' "$signed/repo/rpm/fixrec.repo" ||
  fail "fixrec.repo does not check both signatures"
dnf_install dnf "$signed/repo/rpm" || { cat "$work/log"; fail "dnf install fixrec fails"; }
words dnf "$work/log" '^Importing GPG key|^Key imported|^  Installing|^Complete!'
say "dnf: $("$work/dnf/usr/bin/fixrec-check" --version), from the install"
cp -r "$signed/repo/rpm" "$work/rpm-changed"
changed "$work/rpm-changed/$rpm"
status=0
dnf_install dnf-a "$work/rpm-changed" || status=$?
refused dnf "a changed RPM" "$work/log" '^Error|does not match|FAILED|NOT OK' "$status"
cp -r "$signed/repo/rpm" "$work/rpm-other"
cp "$work/other/$rpm" "$work/rpm-other/$rpm"
touch -d "@$SOURCE_DATE_EPOCH" "$work/rpm-other/$rpm"
# Its metadata made again, and signed with the release key: only the
# package's own signature is another's.
createrepo_c --quiet --revision "$SOURCE_DATE_EPOCH" --set-timestamp-to-revision --no-database "$work/rpm-other" > /dev/null
GNUPGHOME=$keys/gnupg gpg --batch --yes --quiet --local-user "$key" --armor --detach-sign \
  -o "$work/rpm-other/repodata/repomd.xml.asc" "$work/rpm-other/repodata/repomd.xml" 2>/dev/null
status=0
dnf_install dnf-b "$work/rpm-other" || status=$?
refused dnf "an RPM signed by another key" "$work/log" '^Error|not installed|FAILED|NOKEY' "$status"
cp -r "$signed/repo/rpm" "$work/rpm-repomd"
sed -i 's|<revision>|<revision>1|' "$work/rpm-repomd/repodata/repomd.xml"
status=0
dnf_install dnf-c "$work/rpm-repomd" || status=$?
refused dnf "a changed repomd.xml" "$work/log" 'GPG signature|^Error' "$status"
cp -r "$signed/repo/rpm" "$work/rpm-unsigned"
rm "$work/rpm-unsigned/repodata/repomd.xml.asc"
status=0
dnf_install dnf-d "$work/rpm-unsigned" || status=$?
refused dnf "a repomd.xml without its signature" "$work/log" 'repomd.xml.asc|^Error' "$status"
# The repository's file and key as their own package, from the repository.
dnf_install dnf-e "$signed/repo/rpm" fixrec-release || { cat "$work/log"; fail "dnf install fixrec-release fails"; }
words dnf "$work/log" '^  Installing|^Complete!'
cmp "$work/dnf-e/etc/pki/rpm-gpg/RPM-GPG-KEY-fixrec" "$signed/fixrec-archive-keyring.asc" &&
  cmp "$work/dnf-e/etc/yum.repos.d/fixrec.repo" "$signed/repo/rpm/fixrec.repo" ||
  fail "fixrec-release does not install fixrec.repo and the keys it names"
say "every check passed"
