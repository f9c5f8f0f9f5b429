#!/usr/bin/env bash
# Signs UNSIGNED, a release that packaging/release.sh made of this
# checkout's commit without keys, into DIR, which must not exist or be
# empty; release.sh runs it itself when it is given keys. The keys come
# from the environment, each pair alone or both:
#   FIXREC_SIGN_PKCS12, FIXREC_SIGN_PKCS12_PASSWORD_FILE
#       a PKCS#12 file with the Authenticode certificate, its chain and
#       its key, and a file that holds its password: fixrec.exe and
#       fixrec-check.exe in each zip and MSI, and each MSI, are signed
#       with SHA-256; FIXREC_SIGN_TIMESTAMP_URL, if set, is an RFC 3161
#       server that countersigns each signature with its time
#   FIXREC_GNUPGHOME, FIXREC_GPG_KEY
#       a GnuPG home and the fingerprint of the release key in it: each
#       RPM is signed, SHA256SUMS gets SHA256SUMS.asc, the public keys of
#       that home go beside them as fixrec-archive-keyring.asc and .gpg
#       (an apt keyring), and DIR/repo/ gets an apt and a dnf repository
#       of the packages, to be served at FIXREC_REPO_URL
#       (https://fixrec.invalid unless set)
# Every signature is dated at the commit's time (SOURCE_DATE_EPOCH), so
# that the same keys give the same bytes; a timestamp server's answer is
# its own, and makes the Windows files differ from run to run.
#
# With --keys, it only checks that the keys are given as they should be,
# as release.sh does before it builds.
#
#   packaging/sign.sh UNSIGNED DIR
#   packaging/sign.sh --keys
set -euo pipefail
say() { echo "sign: $*"; }
fail() { echo "sign: $*" >&2; exit 1; }
trap 'echo "sign: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
# shellcheck source=SCRIPTDIR/authenticode.sh
. "$(dirname "$0")/authenticode.sh"

[ $# -eq 2 ] || [ "$*" = --keys ] || fail "usage: packaging/sign.sh UNSIGNED DIR, or packaging/sign.sh --keys"
authenticode=false gnupg=false
if [ -n "${FIXREC_SIGN_PKCS12:-}${FIXREC_SIGN_PKCS12_PASSWORD_FILE:-}" ]; then
  [ -f "${FIXREC_SIGN_PKCS12:-}" ] && [ -f "${FIXREC_SIGN_PKCS12_PASSWORD_FILE:-}" ] ||
    fail "FIXREC_SIGN_PKCS12 and FIXREC_SIGN_PKCS12_PASSWORD_FILE go together, each naming a file"
  authenticode=true
  authenticode_keys
fi
if [ -n "${FIXREC_GNUPGHOME:-}${FIXREC_GPG_KEY:-}" ]; then
  [ -d "${FIXREC_GNUPGHOME:-}" ] && [ -n "${FIXREC_GPG_KEY:-}" ] ||
    fail "FIXREC_GNUPGHOME (a folder) and FIXREC_GPG_KEY (a fingerprint) go together"
  gnupg=true
fi
$authenticode || $gnupg || fail "no keys: set FIXREC_SIGN_PKCS12 and FIXREC_SIGN_PKCS12_PASSWORD_FILE, or FIXREC_GNUPGHOME and FIXREC_GPG_KEY"
if $gnupg; then
  GNUPGHOME=$FIXREC_GNUPGHOME gpg --batch --list-secret-keys "$FIXREC_GPG_KEY" > /dev/null 2>&1 ||
    fail "FIXREC_GNUPGHOME $FIXREC_GNUPGHOME has no secret key $FIXREC_GPG_KEY"
fi
[ "$1" != --keys ] || exit 0

[ -f "$1/SHA256SUMS" ] || fail "$1 is not a release: it has no SHA256SUMS"
unsigned=$(cd "$1" && pwd)
dir=$2
if [ -e "$dir" ] && { [ ! -d "$dir" ] || [ -n "$(ls -A "$dir")" ]; }; then
  fail "$dir exists and is not an empty directory; give a new one"
fi
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/need-packages.sh" osslsigncode msitools wixl faketime rpm gnupg apt-utils createrepo-c

SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC
umask 022
# The source's tarball, fixrec-VERSION.tar.gz, beside the static ones,
# fixrec-VERSION-linux-CPU.tar.gz.
source=
for f in "$unsigned"/fixrec-*.tar.gz; do
  [[ ! ${f##*/} =~ ^fixrec-[0-9.]+\.tar\.gz$ ]] || source=${f##*/}
done
[ -n "$source" ] || fail "$unsigned has no source tarball"
version=${source#fixrec-}
version=${version%.tar.gz}
# The commit's own release, and each file as SHA256SUMS has it.
[ "$(git archive --format=tar.gz --prefix="fixrec-$version/" HEAD | sha256sum | cut -d' ' -f1)" = \
  "$(sed -n "s/^\([0-9a-f]*\)  $source\$/\1/p" "$unsigned/SHA256SUMS")" ] ||
  fail "$unsigned is not the release of this checkout's commit"
(cd "$unsigned" && sha256sum --quiet -c SHA256SUMS) || fail "$unsigned does not match its SHA256SUMS"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=SCRIPTDIR/msi.sh
. "$top/packaging/msi.sh"
out=$work/out
mkdir "$out"
mapfile -t listed < <(cut -d' ' -f3 "$unsigned/SHA256SUMS")
(cd "$unsigned" && cp -- "${listed[@]}" "$out/")

if $authenticode; then
  authenticode_release
fi

if $gnupg; then
  export GNUPGHOME=$FIXREC_GNUPGHOME
  at=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y%m%dT%H%M%S)!
  # gpg_sign ARGUMENT...: gpg signing with the release key, at the
  # commit's time, which it warns of on every run.
  gpg_sign() {
    gpg --batch --yes --quiet --faked-system-time "$at" --local-user "$FIXREC_GPG_KEY" --digest-algo SHA256 "$@" \
      2> "$work/gpg.log" || { cat "$work/gpg.log" >&2; fail "gpg cannot sign: gpg $*"; }
  }
  say "signing the RPMs with $FIXREC_GPG_KEY"
  # Debian's rpm calls GnuPG gpg2.
  rpmsign --addsign --define '__gpg /usr/bin/gpg' --define "_gpg_name $FIXREC_GPG_KEY" \
    --define "_gpg_sign_cmd_extra_args --faked-system-time $at" "$out"/*.rpm > "$work/rpmsign.log" 2>&1 ||
    { cat "$work/rpmsign.log" >&2; fail "rpmsign cannot sign the RPMs"; }
  # Every public key of the release's GnuPG home: while a key is being
  # replaced, the old and the new one, so that hosts that take this
  # keyring accept releases signed by either.
  gpg --batch --export --armor > "$out/fixrec-archive-keyring.asc"
  gpg --batch --export > "$out/fixrec-archive-keyring.gpg"
  url=${FIXREC_REPO_URL:-https://fixrec.invalid}
  url=${url%/}
  repo=$out/repo
  mkdir "$repo"
  cp "$out/fixrec-archive-keyring.asc" "$out/fixrec-archive-keyring.gpg" "$repo/"

  say "the apt repository, for $url/apt"
  apt=$repo/apt dists=$repo/apt/dists/stable
  mkdir -p "$apt/pool/main/f/fixrec"
  cp "$out"/*.deb "$apt/pool/main/f/fixrec/"
  deb_archs=$(cd "$out" && ls -- *.deb | sed 's/.*_\(.*\)\.deb$/\1/' | LC_ALL=C sort)
  mapfile -t archs <<< "$deb_archs"
  for arch in "${archs[@]}"; do
    mkdir -p "$dists/main/binary-$arch"
    (cd "$apt" && apt-ftparchive --arch "$arch" packages pool) > "$dists/main/binary-$arch/Packages"
    gzip -9n -k "$dists/main/binary-$arch/Packages"
  done
  release=(-o APT::FTPArchive::Release::Origin=fixrec -o APT::FTPArchive::Release::Label=fixrec
           -o APT::FTPArchive::Release::Suite=stable -o APT::FTPArchive::Release::Codename=stable
           -o APT::FTPArchive::Release::Architectures="${archs[*]}" -o APT::FTPArchive::Release::Components=main
           -o APT::FTPArchive::Release::Description="fixrec's releases"
           -o APT::FTPArchive::Release::Date="$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")")
  apt-ftparchive "${release[@]}" release "$dists" > "$work/Release"
  mv "$work/Release" "$dists/Release"
  gpg_sign --clearsign -o "$dists/InRelease" "$dists/Release"
  gpg_sign --armor --detach-sign -o "$dists/Release.gpg" "$dists/Release"
  printf 'Types: deb\nURIs: %s/apt\nSuites: stable\nComponents: main\nSigned-By: /etc/apt/keyrings/fixrec-archive-keyring.gpg\n' \
    "$url" > "$apt/fixrec.sources"

  say "the dnf repository, for $url/rpm"
  rpm=$repo/rpm
  mkdir "$rpm"
  cp "$out"/*.rpm "$rpm/"
  # createrepo_c lists each RPM's time.
  touch -d "@$SOURCE_DATE_EPOCH" "$rpm"/*.rpm
  createrepo_c --quiet --revision "$SOURCE_DATE_EPOCH" --set-timestamp-to-revision --no-database "$rpm" > "$work/createrepo.log" 2>&1 ||
    { cat "$work/createrepo.log" >&2; fail "createrepo_c fails"; }
  gpg_sign --armor --detach-sign -o "$rpm/repodata/repomd.xml.asc" "$rpm/repodata/repomd.xml"
  printf '[fixrec]\nname=fixrec\nbaseurl=%s/rpm\nenabled=1\ngpgcheck=1\nrepo_gpgcheck=1\ngpgkey=%s/fixrec-archive-keyring.asc\n' \
    "$url" "$url" > "$rpm/fixrec.repo"
fi

# Every file but the repositories' folder, in C's order.
mapfile -t listed < <(cd "$out" && find . -mindepth 1 -maxdepth 1 ! -name repo ! -name '.*' -printf '%f\n' | LC_ALL=C sort)
(cd "$out" && sha256sum -- "${listed[@]}" > "$work/SHA256SUMS")
mv "$work/SHA256SUMS" "$out/"
if $gnupg; then
  gpg_sign --armor --detach-sign -o "$out/SHA256SUMS.asc" "$out/SHA256SUMS"
fi
mkdir -p "$dir"
mv "$out"/* "$dir/"
say "signed $($authenticode && echo "the Windows files")$($authenticode && $gnupg && echo " and ")$($gnupg && echo "the RPMs and SHA256SUMS, with the repositories") into $dir"
