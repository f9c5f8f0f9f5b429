#!/usr/bin/env bash
# Renews the signatures of REPO, a repo/ folder that packaging/sign.sh
# made (a staged copy of what is published), without building anything:
# the apt Release is made again of the same package lists, dated now and
# valid for FIXREC_VALID_DAYS days (30 unless set), and signed again
# (InRelease, Release.gpg), and dnf's repomd.xml is signed again
# (repomd.xml.asc). Run it on a schedule, well inside the Valid-Until,
# so that hosts keep taking the repository, while a replayed older one
# expires. The keys are sign.sh's FIXREC_GNUPGHOME and FIXREC_GPG_KEY,
# listed in KEYS (or FIXREC_RELEASE_KEYS). What it signs must be what
# REPO's current signatures vouch for, by the listed keys, not by REPO's
# own keyring: it never signs a list that was changed or added since.
#
#   packaging/resign.sh REPO
set -euo pipefail
say() { echo "resign: $*"; }
fail() { echo "resign: $*" >&2; exit 1; }
trap 'echo "resign: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

[ $# -eq 1 ] || fail "usage: packaging/resign.sh REPO"
repo=$(cd "$1" && pwd)
dists=$repo/apt/dists/stable rpm=$repo/rpm
[ -f "$dists/InRelease" ] && [ -f "$dists/Release.gpg" ] && [ -f "$rpm/repodata/repomd.xml.asc" ] &&
  [ -f "$repo/fixrec-archive-keyring.gpg" ] ||
  fail "$repo is not a repo/ that sign.sh made (apt/dists/stable/InRelease and Release.gpg, rpm/repodata/repomd.xml.asc, the keyring)"
[ -n "${FIXREC_GNUPGHOME:-}" ] && [ -n "${FIXREC_GPG_KEY:-}" ] || fail "no key: set FIXREC_GNUPGHOME and FIXREC_GPG_KEY"
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
# shellcheck source=SCRIPTDIR/gnupg.sh
. "$top/packaging/gnupg.sh"
clean_up() {
  gnupg_agent_end
  rm -rf "$work"
}
trap clean_up EXIT
export TZ=UTC
gnupg_agent_begin
gnupg_check
gnupg_try

# What the current signatures vouch for, before anything is signed again,
# verified with the listed keys (gnupg_try's keyring), not with REPO's:
# a copy taken from the server may carry a keyring with a key of its own
# beside the release key. The sums are read from the Release that
# Release.gpg signs, as the Release beside InRelease is not vouched for
# by InRelease.
gnupg_verify "the current InRelease" "$dists/InRelease"
gnupg_verify "the current Release" "$dists/Release.gpg" "$dists/Release"
gnupg_verify "the current repomd.xml" "$rpm/repodata/repomd.xml.asc" "$rpm/repodata/repomd.xml"
awk '/^SHA256:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $1 "  " $3 }' "$dists/Release" > "$work/sums"
[ -s "$work/sums" ] || fail "the current Release lists no SHA256 sums"
(cd "$dists" && sha256sum --quiet -c "$work/sums") || fail "$dists does not hold what its current Release lists"
# The new Release lists every list and architecture under $dists: none
# may be there that the current one does not list.
listed=$(cut -d' ' -f3 "$work/sums" | LC_ALL=C sort)
held=$(cd "$dists" && find . -type f ! -path '*/by-hash/*' ! -path ./Release ! -path ./InRelease ! -path ./Release.gpg |
  sed 's|^\./||' | LC_ALL=C sort)
[ "$held" = "$listed" ] ||
  fail "$dists holds files that its current Release does not list: $(comm -13 <(echo "$listed") <(echo "$held") | paste -sd' ')"
archs=$(cd "$dists/main" && ls -d binary-* | sed 's/^binary-//' | LC_ALL=C sort | paste -sd' ')
grep -qxF "Architectures: $archs" "$dists/Release" ||
  fail "$dists holds the architectures $archs, not those its current Release lists"

# Hosts hold the keyring that REPO ships: the new signatures are verified
# with it.
gnupg_keyring=$repo/fixrec-archive-keyring.gpg
apt_release "$dists"
dnf_sign "$rpm"
say "renewed $(grep '^Valid-Until: ' "$dists/Release") and repomd.xml.asc of $repo, with $gnupg_key"
