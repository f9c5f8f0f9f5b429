# shellcheck shell=bash disable=SC2154 # (the variables that the sourcer sets)
# The release key's part of signing, sourced by packaging/sign.sh and
# packaging/resign.sh. Both set top (the checkout) and work (a scratch
# folder), and define say and fail. The key is FIXREC_GPG_KEY in the
# GnuPG home FIXREC_GNUPGHOME, and must be one that the list of release
# keys names: KEYS at the checkout's top, or FIXREC_RELEASE_KEYS.
#
# Every signature carries the time it is made: a key made today signs a
# commit of yesterday, and a host sees how old a repository's signature
# is. What stays the same bytes from clone to clone is the unsigned
# release.

# The list of keys, a stanza each:
#   Key: FINGERPRINT
#   Signs: FIRST-DAY to LAST-DAY
#   -----BEGIN PGP PUBLIC KEY BLOCK----- ... -----END PGP PUBLIC KEY BLOCK-----
gnupg_list=${FIXREC_RELEASE_KEYS:-$top/KEYS}
# How long an apt host takes the repository's Release without a newer one.
valid_days=${FIXREC_VALID_DAYS:-30}

# private WHAT PATH: PATH is no one's but its owner's, as a secret must be;
# a symbolic link is judged by what it names, as chmod changes that.
private() {
  [ -e "$2" ] || fail "$1 $2 does not exist"
  [ -z "$(find -H "$2" -maxdepth 0 -perm /077)" ] ||
    fail "$1 $2 is open to others (mode $(stat -L -c %a "$2")): chmod $([ -d "$2" ] && echo 700 || echo 600) $2"
}

# gnupg_agent_begin: notes whether the release home's gpg-agent runs
# already, so that gnupg_agent_end stops only one started here.
gnupg_agent_begin() {
  gnupg_agent_ours=true
  ! agent_runs "$FIXREC_GNUPGHOME" || gnupg_agent_ours=false
}
# agent_runs HOME: a gpg-agent of the GnuPG home HOME is running.
agent_runs() {
  GNUPGHOME=$1 gpg-connect-agent --no-autostart 'getinfo pid' /bye 2> /dev/null | grep -q '^D '
}
gnupg_agent_end() {
  if [ "${gnupg_agent_ours:-false}" = true ]; then
    GNUPGHOME=$FIXREC_GNUPGHOME gpgconf --kill gpg-agent 2> /dev/null || true
  fi
  [ ! -d "$work/keyring-home" ] || GNUPGHOME=$work/keyring-home gpgconf --kill gpg-agent 2> /dev/null || true
}

# listed_keys: each key of the list as FINGERPRINT FIRST-DAY LAST-DAY.
listed_keys() {
  awk '/^Key: / { key = $2 } /^Signs: / { print key, $2, $4 }' "$gnupg_list"
}

# gnupg_check: the release key is listed, today is one of the days it
# signs for, it is valid now (made, not expired, not revoked) and can
# sign, and its home is its owner's alone. gnupg_key is its fingerprint,
# in capitals.
gnupg_check() {
  local line fpr first last now created expires capabilities validity today
  [ -f "$gnupg_list" ] || fail "no list of release keys: $gnupg_list"
  # (A setting of the signing, told before the build as the keys are.)
  [[ $valid_days =~ ^[1-9][0-9]*$ ]] || fail "FIXREC_VALID_DAYS is a number of days, not $valid_days"
  private FIXREC_GNUPGHOME "$FIXREC_GNUPGHOME"
  gnupg_key=$(echo "$FIXREC_GPG_KEY" | tr -d ' ' | tr a-f A-F)
  [[ $gnupg_key =~ ^[0-9A-F]{40}$ ]] || fail "FIXREC_GPG_KEY $FIXREC_GPG_KEY is not a fingerprint (40 hex digits)"
  line=$(listed_keys | awk -v key="$gnupg_key" 'toupper($1) == key')
  if [ -z "$line" ]; then
    [ -n "$(listed_keys)" ] || fail "$gnupg_list names no release key, so none signs (FIXREC_RELEASE_KEYS names another list)"
    fail "FIXREC_GPG_KEY $gnupg_key is not a release key that $gnupg_list names"
  fi
  read -r fpr first last <<< "$line"
  today=$(date -u +%F)
  [[ ! $today < $first ]] || fail "release key $fpr signs from $first on, as $gnupg_list says, not today ($today)"
  [[ ! $today > $last ]] || fail "release key $fpr signed until $last, as $gnupg_list says, not today ($today)"
  GNUPGHOME=$FIXREC_GNUPGHOME gpg --batch --list-secret-keys "$gnupg_key" > /dev/null 2>&1 ||
    fail "FIXREC_GNUPGHOME $FIXREC_GNUPGHOME has no secret key $gnupg_key"
  IFS=: read -r _ validity _ _ _ created expires _ _ _ _ capabilities _ < <(
    GNUPGHOME=$FIXREC_GNUPGHOME gpg --batch --with-colons --fixed-list-mode --list-keys "$gnupg_key" 2> /dev/null | grep '^pub:')
  now=$(date +%s)
  [ "$created" -le "$now" ] || fail "release key $gnupg_key is not valid yet: made $(date -u -d "@$created" '+%F %T') UTC"
  [ -z "$expires" ] || [ "$expires" -gt "$now" ] ||
    fail "release key $gnupg_key expired $(date -u -d "@$expires" '+%F %T') UTC: extend it (gpg --quick-set-expire) and list it again"
  [ "$validity" != r ] || fail "release key $gnupg_key is revoked"
  [[ $capabilities == *S* ]] || fail "release key $gnupg_key has no key that can sign now (usable: ${capabilities:-none})"
}

# gnupg_keyring DIR: the listed keys alone, as the list holds them, in
# DIR/fixrec-archive-keyring.asc and .gpg, never the rest of the release's
# home; each listed key in it, and no other.
gnupg_keyring() {
  local home=$work/keyring-home held listed
  rm -rf "$home"
  mkdir -m 700 "$home"
  GNUPGHOME=$home gpg --batch --quiet --import "$gnupg_list" 2> "$work/gpg.log" ||
    { cat "$work/gpg.log" >&2; fail "gpg cannot read the public keys in $gnupg_list"; }
  held=$(GNUPGHOME=$home gpg --batch --with-colons --fixed-list-mode --list-keys 2> /dev/null |
    awk -F: '$1 == "pub" { pub = 1; next } pub && $1 == "fpr" { print $10; pub = 0 }' | LC_ALL=C sort)
  listed=$(listed_keys | awk '{ print toupper($1) }' | LC_ALL=C sort)
  [ "$held" = "$listed" ] ||
    fail "the public keys in $gnupg_list are not the keys it names: it holds $(echo "$held" | tr '\n' ' ')and names $(echo "$listed" | tr '\n' ' ')"
  # shellcheck disable=SC2086 # (one word a fingerprint)
  GNUPGHOME=$home gpg --batch --export --armor $listed > "$1/fixrec-archive-keyring.asc"
  # shellcheck disable=SC2086
  GNUPGHOME=$home gpg --batch --export $listed > "$1/fixrec-archive-keyring.gpg"
  gnupg_keyring=$1/fixrec-archive-keyring.gpg
}

# gnupg_sign ARGUMENT...: gpg signing with the release key, now.
gnupg_sign() {
  GNUPGHOME=$FIXREC_GNUPGHOME gpg --batch --yes --quiet --local-user "$gnupg_key" --digest-algo SHA256 "$@" \
    2> "$work/gpg.log" || { cat "$work/gpg.log" >&2; fail "gpg cannot sign: gpg $*"; }
}

# gnupg_verify WHAT SIGNATURE [FILE]: the signature verified by gpgv with
# the keyring that is shipped, as a host verifies it. apt takes a
# signature only where gpgv says GOODSIG: gpgv's status 0 alone also
# comes of a key that has expired in that keyring (EXPKEYSIG), as when
# the key was extended in its home but not exported into the list again.
gnupg_verify() {
  gpgv --status-fd 3 --keyring "$gnupg_keyring" "${@:2}" > "$work/gpgv.log" 2>&1 3> "$work/gpgv.status" &&
    grep -q '^\[GNUPG:\] GOODSIG ' "$work/gpgv.status" ||
    { cat "$work/gpgv.log" >&2
      grep '^\[GNUPG:\] \(EXPKEYSIG\|REVKEYSIG\|EXPSIG\|KEYEXPIRED\|KEYREVOKED\)' "$work/gpgv.status" >&2 || true
      fail "gpgv does not take the signature of $1 with the shipped keyring as good, as apt would not"; }
}

# gnupg_try: a signature of a line of text made and verified, as a
# release's are, before anything is built.
gnupg_try() {
  mkdir -p "$work/try"
  echo "fixrec: the release key signs" > "$work/try/text"
  gnupg_keyring "$work/try"
  gnupg_sign --clearsign -o "$work/try/text.asc" "$work/try/text"
  gnupg_verify "a test text" "$work/try/text.asc"
}

# apt_release DISTS: DISTS/Release made of what DISTS holds (its
# architectures are the folders main/binary-ARCH), dated now and valid
# for $valid_days days, with the package lists also by their hashes
# (by-hash/), so that a host that fetches while the repository is
# replaced gets the lists of the Release it took; then InRelease and
# Release.gpg.
apt_release() {
  local dists=$1 archs
  [[ $valid_days =~ ^[1-9][0-9]*$ ]] || fail "FIXREC_VALID_DAYS is a number of days, not $valid_days"
  archs=$(cd "$dists/main" && ls -d binary-* | sed 's/^binary-//' | LC_ALL=C sort | tr '\n' ' ')
  rm -f "$dists/Release" "$dists/InRelease" "$dists/Release.gpg"
  apt-ftparchive -o APT::FTPArchive::Release::Origin=fixrec -o APT::FTPArchive::Release::Label=fixrec \
    -o APT::FTPArchive::Release::Suite=stable -o APT::FTPArchive::Release::Codename=stable \
    -o APT::FTPArchive::Release::Architectures="${archs% }" -o APT::FTPArchive::Release::Components=main \
    -o APT::FTPArchive::Release::Description="fixrec's releases" \
    -o APT::FTPArchive::Release::Date="$(LC_ALL=C date -u -R)" \
    -o APT::FTPArchive::Release::ValidTime=$((valid_days * 86400)) \
    -o APT::FTPArchive::DoByHash=true release "$dists" > "$work/Release"
  mv "$work/Release" "$dists/Release"
  gnupg_sign --clearsign -o "$dists/InRelease" "$dists/Release"
  gnupg_sign --armor --detach-sign -o "$dists/Release.gpg" "$dists/Release"
  gnupg_verify "$dists/InRelease" "$dists/InRelease"
  gnupg_verify "$dists/Release.gpg" "$dists/Release.gpg" "$dists/Release"
}

# dnf_sign RPM: the dnf repository RPM's repomd.xml signed.
dnf_sign() {
  gnupg_sign --armor --detach-sign -o "$1/repodata/repomd.xml.asc" "$1/repodata/repomd.xml"
  gnupg_verify "$1/repodata/repomd.xml" "$1/repodata/repomd.xml.asc" "$1/repodata/repomd.xml"
}

# keyring_packages OUT: the listed keys as packages that hosts update
# like any other, so that a key's extension or its successor reaches
# them: fixrec-archive-keyring (OUT/fixrec-archive-keyring_VERSION_all.deb)
# with the apt keyring that fixrec.sources names, and fixrec-release
# (OUT/fixrec-release-VERSION-1.noarch.rpm, signed) with fixrec.repo and
# the key it names. Of this release's version, dated as its commit.
keyring_packages() {
  local out=$1 deb=$work/keyring-deb doc spec=$work/fixrec-release
  doc=$deb/usr/share/doc/fixrec-archive-keyring
  say "the keyring packages: fixrec-archive-keyring $version (.deb), fixrec-release $version (.rpm)"
  mkdir -p "$deb/DEBIAN" "$deb/usr/share/keyrings" "$doc"
  cp "$out/fixrec-archive-keyring.gpg" "$deb/usr/share/keyrings/"
  cp "$top/packaging/copyright" "$doc/copyright"
  { echo "fixrec-archive-keyring ($version) stable; urgency=medium"
    echo
    echo "  * The release keys that fixrec's KEYS lists for fixrec $version."
    echo
    echo " -- fixrec maintainers <maintainers@fixrec.invalid>  $(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")"
  } | gzip -9n > "$doc/changelog.gz"
  cat > "$deb/DEBIAN/control" <<CONTROL
Package: fixrec-archive-keyring
Version: $version
Architecture: all
Multi-Arch: foreign
Maintainer: fixrec maintainers <maintainers@fixrec.invalid>
Installed-Size: $(du -sk --exclude=DEBIAN "$deb" | cut -f1)
Section: misc
Priority: optional
Homepage: https://fixrec.invalid/
Description: OpenPGP keys of fixrec's apt repository
 The release keys that sign fixrec's apt repository, as the keyring
 /usr/share/keyrings/fixrec-archive-keyring.gpg that its fixrec.sources
 names, so that a key's extension or its successor reaches the host
 through its updates.
CONTROL
  find "$deb" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  chmod -R u+rwX,go+rX,go-w "$deb"
  dpkg-deb --root-owner-group -Zxz --build "$deb" "$out/fixrec-archive-keyring_${version}_all.deb" > /dev/null

  mkdir -p "$spec/build" "$spec/top"
  cp "$out/fixrec-archive-keyring.asc" "$spec/build/RPM-GPG-KEY-fixrec"
  cp "$out/fixrec.repo" "$top/LICENSE" "$spec/build/"
  printf '%s\n' "fixrec-release $version: fixrec's dnf repository (/etc/yum.repos.d/fixrec.repo) and its" \
    "release keys (/etc/pki/rpm-gpg/RPM-GPG-KEY-fixrec), those that fixrec's KEYS lists. Compare their" \
    "fingerprints (gpg --show-keys /etc/pki/rpm-gpg/RPM-GPG-KEY-fixrec) with KEYS in fixrec's source repository." \
    > "$spec/build/README"
  cat > "$spec/fixrec-release.spec" <<SPEC
Name:           fixrec-release
Version:        $version
Release:        1
Summary:        The dnf repository of fixrec and its release keys
License:        MIT
Group:          System Environment/Base
URL:            https://fixrec.invalid/
Packager:       fixrec maintainers <maintainers@fixrec.invalid>
BuildArch:      noarch

%description
The dnf repository of fixrec, /etc/yum.repos.d/fixrec.repo, and the
release keys that sign it and its packages, which it names, so that a
key's extension or its successor reaches the host through its updates.

%install
install -D -m 0644 fixrec.repo %{buildroot}%{_sysconfdir}/yum.repos.d/fixrec.repo
install -D -m 0644 RPM-GPG-KEY-fixrec %{buildroot}%{_sysconfdir}/pki/rpm-gpg/RPM-GPG-KEY-fixrec

%files
%license LICENSE
%doc README
%config(noreplace) %{_sysconfdir}/yum.repos.d/fixrec.repo
%config(noreplace) %{_sysconfdir}/pki/rpm-gpg/RPM-GPG-KEY-fixrec

%changelog
* $(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" '+%a %b %d %Y') fixrec maintainers <maintainers@fixrec.invalid> - $version-1
- The release keys that fixrec's KEYS lists for fixrec $version.
SPEC
  rpmbuild -bb --quiet --define "_topdir $spec/top" --define "_builddir $spec/build" \
    --define "_buildhost reproducible" --define "use_source_date_epoch_as_buildtime 1" \
    --define "clamp_mtime_to_source_date_epoch 1" --define "_build_id_links none" \
    --define "debug_package %{nil}" --define "__os_install_post %{nil}" --define "_docdir_fmt %{name}" \
    "$spec/fixrec-release.spec" > "$spec/log" 2>&1 || { cat "$spec/log" >&2; fail "rpmbuild fails on fixrec-release"; }
  cp "$spec/top/RPMS/noarch/fixrec-release-$version-1.noarch.rpm" "$out/"
  GNUPGHOME=$FIXREC_GNUPGHOME rpmsign --addsign --define '__gpg /usr/bin/gpg' --define "_gpg_name $gnupg_key" \
    "$out/fixrec-release-$version-1.noarch.rpm" > "$work/rpmsign.log" 2>&1 ||
    { cat "$work/rpmsign.log" >&2; fail "rpmsign cannot sign fixrec-release"; }
}
