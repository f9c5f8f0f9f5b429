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
#       a GnuPG home and the fingerprint of the release key in it, which
#       the list of release keys must name (KEYS, or the list that
#       FIXREC_RELEASE_KEYS names, as CI's throwaway keys have): each RPM
#       is signed, SHA256SUMS gets SHA256SUMS.asc, the listed keys alone
#       go beside them as fixrec-archive-keyring.asc and .gpg (an apt
#       keyring) and as the packages fixrec-archive-keyring (.deb) and
#       fixrec-release (.rpm), and DIR/repo/ gets an apt and a dnf
#       repository of the packages, to be served at FIXREC_REPO_URL
#       (https://fixrec.invalid unless set); given FIXREC_PREVIOUS_REPO,
#       the repo/ of the release before, their pools keep its packages,
#       each vouched for by its InRelease or its own signature, and
#       by-hash/ its package lists
# SIGNERS.asc, beside SHA256SUMS, names the keys that signed, signed.
# Every signature carries the time it is made (packaging/gnupg.sh): what
# two clones give the same bytes is the unsigned release, and each signed
# file with its signature removed is the unsigned one.
#
# With --keys, it only checks the keys, as release.sh does before it
# builds: given, valid today, listed, and open to their owner alone.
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
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
# shellcheck source=SCRIPTDIR/gnupg.sh
. "$top/packaging/gnupg.sh"
# clean_up: at the end, on failure too, the agent that signing started
# stopped, and $work removed.
clean_up() {
  ! $gnupg || gnupg_agent_end
  rm -rf "$work"
}
trap clean_up EXIT
if $gnupg; then
  gnupg_agent_begin
  gnupg_check
  gnupg_try
  say "release key $gnupg_key, listed in $gnupg_list"
fi
[ "$1" != --keys ] || exit 0

[ -f "$1/SHA256SUMS" ] || fail "$1 is not a release: it has no SHA256SUMS"
unsigned=$(cd "$1" && pwd)
dir=$2
if [ -e "$dir" ] && { [ ! -d "$dir" ] || [ -n "$(ls -A "$dir")" ]; }; then
  fail "$dir exists and is not an empty directory; give a new one"
fi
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
  say "signing the RPMs with $gnupg_key"
  # Debian's rpm calls GnuPG gpg2.
  GNUPGHOME=$FIXREC_GNUPGHOME rpmsign --addsign --define '__gpg /usr/bin/gpg' --define "_gpg_name $gnupg_key" \
    "$out"/*.rpm > "$work/rpmsign.log" 2>&1 || { cat "$work/rpmsign.log" >&2; fail "rpmsign cannot sign the RPMs"; }
  # The listed keys: while a key is being replaced, the old and the new
  # one, so that hosts that take this keyring accept releases signed by
  # either.
  gnupg_keyring "$out"
  url=${FIXREC_REPO_URL:-https://fixrec.invalid}
  url=${url%/}
  repo=$out/repo
  mkdir "$repo"
  cp "$out/fixrec-archive-keyring.asc" "$out/fixrec-archive-keyring.gpg" "$repo/"
  # What a host's set-up takes: the apt source, whose keyring the package
  # fixrec-archive-keyring keeps, and the dnf repository, whose file and
  # key the package fixrec-release keeps.
  printf 'Types: deb\nURIs: %s/apt\nSuites: stable\nComponents: main\nSigned-By: /usr/share/keyrings/fixrec-archive-keyring.gpg\n' \
    "$url" > "$out/fixrec.sources"
  printf '[fixrec]\nname=fixrec\nbaseurl=%s/rpm\nenabled=1\ngpgcheck=1\nrepo_gpgcheck=1\ngpgkey=file:///etc/pki/rpm-gpg/RPM-GPG-KEY-fixrec\nmetadata_expire=6h\n' \
    "$url" > "$out/fixrec.repo"
  keyring_packages "$out"

  # The pools: this release's packages, and those of the release before
  # that this one does not replace, so that an earlier version can still
  # be installed and pinned.
  previous=${FIXREC_PREVIOUS_REPO:-}
  if [ -n "$previous" ] && { [ ! -d "$previous/apt/pool/main/f/fixrec" ] || [ ! -d "$previous/rpm" ]; }; then
    fail "FIXREC_PREVIOUS_REPO $previous is not a published repo/ (apt/pool/main/f/fixrec/ and rpm/)"
  fi
  previous_dists=$previous/apt/dists/stable
  if [ -n "$previous" ]; then
    # A .deb carries no signature of its own, and the new Packages vouches
    # for whatever the pool holds: so only the .debs that the previous
    # InRelease, verified with the shipped keyring, vouches for through
    # its lists are kept ($work/previous-debs, SHA-256 and name).
    gnupg_verify "the InRelease of FIXREC_PREVIOUS_REPO" --output "$work/previous-Release" "$previous_dists/InRelease"
    awk '/^SHA256:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $1 "  " $3 }' "$work/previous-Release" > "$work/previous-lists"
    [ -s "$work/previous-lists" ] && (cd "$previous_dists" && sha256sum --quiet -c "$work/previous-lists") ||
      fail "FIXREC_PREVIOUS_REPO $previous: its package lists are not those its InRelease signs"
    (cd "$previous_dists" && sed -n 's|^[0-9a-f]*  \(.*/Packages\)$|\1|p' "$work/previous-lists" | xargs cat) |
      awk '/^Filename: / { f = $2 } /^SHA256: / { print $2 "  " f }' | LC_ALL=C sort -u > "$work/previous-debs"
  fi
  # keep FROM TO KIND [SUMS]: the packages (.KIND) in FROM that TO lacks
  # copied into TO; one of the same name is this release's own, signed
  # again. With SUMS, each must be there, of those bytes.
  keep() {
    local f sum
    for f in "$1"/*."$3"; do
      [ -e "$f" ] && [ ! -e "$2/${f##*/}" ] || continue
      if [ -n "${4:-}" ]; then
        sum=$(awk -v name="pool/main/f/fixrec/${f##*/}" '$2 == name { print $1 }' "$4")
        [ -n "$sum" ] && [ "$(sha256sum < "$f" | cut -d' ' -f1)" = "$sum" ] ||
          fail "FIXREC_PREVIOUS_REPO $previous: ${f##*/} is not a package that its signed lists vouch for"
      fi
      cp -p "$f" "$2/"
    done
  }

  say "the apt repository, for $url/apt"
  apt=$repo/apt dists=$repo/apt/dists/stable
  mkdir -p "$apt/pool/main/f/fixrec"
  cp "$out"/*.deb "$apt/pool/main/f/fixrec/"
  [ -z "$previous" ] || keep "$previous/apt/pool/main/f/fixrec" "$apt/pool/main/f/fixrec" deb "$work/previous-debs"
  deb_archs=$(cd "$out" && ls -- *.deb | sed 's/.*_\(.*\)\.deb$/\1/' | grep -vx all | LC_ALL=C sort)
  mapfile -t archs <<< "$deb_archs"
  for arch in "${archs[@]}"; do
    mkdir -p "$dists/main/binary-$arch"
    (cd "$apt" && apt-ftparchive --arch "$arch" packages pool) > "$dists/main/binary-$arch/Packages"
    gzip -9n -k "$dists/main/binary-$arch/Packages"
  done
  # The lists of the repository before, also by their hashes, so that a
  # host that took its InRelease just before this one was put in its
  # place still finds them, and in the pool their packages.
  if [ -n "$previous" ]; then
    awk '/^(SHA256|SHA512):/ { sum = substr($1, 1, length($1) - 1); next } /^[^ ]/ { sum = "" } sum != "" { print sum, $1, $3 }' \
      "$work/previous-Release" | while read -r sum hash list; do
      [ ! -d "$dists/${list%/*}" ] || { mkdir -p "$dists/${list%/*}/by-hash/$sum" &&
        cp "$previous_dists/$list" "$dists/${list%/*}/by-hash/$sum/$hash"; }
    done
  fi
  apt_release "$dists"
  cp "$out/fixrec.sources" "$apt/"

  say "the dnf repository, for $url/rpm"
  rpm=$repo/rpm
  mkdir "$rpm"
  cp "$out"/*.rpm "$rpm/"
  # createrepo_c lists each RPM's time.
  touch -d "@$SOURCE_DATE_EPOCH" "$rpm"/*.rpm
  [ -z "$previous" ] || keep "$previous/rpm" "$rpm" rpm
  createrepo_c --quiet --revision "$SOURCE_DATE_EPOCH" --set-timestamp-to-revision --no-database "$rpm" > "$work/createrepo.log" 2>&1 ||
    { cat "$work/createrepo.log" >&2; fail "createrepo_c fails"; }
  dnf_sign "$rpm"
  cp "$out/fixrec.repo" "$rpm/"
  # Each RPM's signature, as rpm checks it with the shipped keys: this
  # release's, and those the pool keeps of the repository before.
  rpmkeys --dbpath "$work/rpmdb" --import "$out/fixrec-archive-keyring.asc"
  rpmkeys --dbpath "$work/rpmdb" --checksig "$rpm"/*.rpm > "$work/rpmkeys.log" 2>&1 &&
    [ "$(grep -c ': digests signatures OK$' "$work/rpmkeys.log")" -eq "$(ls "$rpm"/*.rpm | wc -l)" ] ||
    { cat "$work/rpmkeys.log" >&2; fail "rpmkeys does not take every RPM's signature with the shipped keys"; }
fi

# signers OUT: OUT/SIGNERS.asc, signed with the release key, or without
# it OUT/SIGNERS, naming the keys that signed the release.
signers() {
  local note=$1/SIGNERS
  { echo "fixrec $version was signed by:"
    if $gnupg; then
      echo "OpenPGP release key: $gnupg_key"
      GNUPGHOME=$FIXREC_GNUPGHOME gpg --batch --with-colons --list-keys "$gnupg_key" 2> /dev/null |
        awk -F: '$1 == "uid" { print "  " $10 }'
      listed_keys | awk -v key="$gnupg_key" 'toupper($1) == key { print "  listed to sign from " $2 " to " $3 }'
    fi
    ! $authenticode || { authenticode_identity; authenticode_lifetime; }
    echo "Compare each with the list of release keys, KEYS, fetched from fixrec's source repository."
  } > "$note"
  if $gnupg; then
    gnupg_sign --clearsign -o "$note.asc" "$note"
    rm "$note"
    gnupg_verify SIGNERS.asc "$note.asc"
  fi
  say "$(sed -n '/^fixrec /,/^Compare/p' "$note"* | grep -v '^-----\|^Hash:' | tr -s '\n' | paste -sd' ')"
}

# The note of who signed, beside SHA256SUMS and summed with it, for
# comparing with KEYS in the source repository.
signers "$out"

# Every file but the repositories' folder, in C's order: the packages,
# the keys, the note, and the set-up files that a host takes its checks
# from.
mapfile -t listed < <(cd "$out" && find . -mindepth 1 -maxdepth 1 ! -name repo ! -name '.*' -printf '%f\n' | LC_ALL=C sort)
(cd "$out" && sha256sum -- "${listed[@]}" > "$work/SHA256SUMS")
mv "$work/SHA256SUMS" "$out/"
if $gnupg; then
  gnupg_sign --armor --detach-sign -o "$out/SHA256SUMS.asc" "$out/SHA256SUMS"
  gnupg_verify SHA256SUMS "$out/SHA256SUMS.asc" "$out/SHA256SUMS"
  say "release key $gnupg_key: compare it with $gnupg_list"
fi
mkdir -p "$dir"
mv "$out"/* "$dir/"
say "signed $($authenticode && echo "the Windows files")$($authenticode && $gnupg && echo " and ")$($gnupg && echo "the RPMs and SHA256SUMS, with the repositories") into $dir"
