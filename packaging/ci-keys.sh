#!/usr/bin/env bash
# Throwaway keys for checking a signed release, made afresh in DIR, which
# must not exist; they are never a release's keys. DIR gets:
#   gnupg/, gnupg.fpr             a GnuPG home with a release key, and its fingerprint
#   release-keys                  the list of release keys that names it alone,
#                                 for FIXREC_RELEASE_KEYS
#   other-gnupg/, other-gnupg.fpr another key, which the checks must refuse
#   ca.pem                        a certificate authority of its own, the one to trust
#   sign.p12, sign.pass           a code-signing certificate it issued, its chain
#                                 and its key, and the PKCS#12 file's password
#   other.p12, other.pass         the same from another authority, not to be trusted
# The GnuPG keys are made now, as a maintainer's key is, and valid for a
# year; every certificate is dated 2020-01-01 and valid for a hundred
# years, which covers today and a commit's time alike (check-signed.sh
# signs with the other one at the commit's). All of it is the user's
# alone (umask 077), as sign.sh wants secrets.
# RSA 2048, made in a second or two where 3072 takes several.
#
#   packaging/ci-keys.sh DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: packaging/ci-keys.sh DIR" >&2; exit 1; }
dir=$1
umask 077
mkdir "$dir"
at='2020-01-01 00:00:00'

for name in gnupg other-gnupg; do
  mkdir -m 700 "$dir/$name"
  GNUPGHOME=$dir/$name gpg --batch --quiet --pinentry-mode loopback --passphrase '' \
    --quick-gen-key "fixrec $name (throwaway, for checks only) <maintainers@fixrec.invalid>" rsa2048 sign 1y 2>/dev/null
  # Its agent is started again by whatever signs with it.
  GNUPGHOME=$dir/$name gpgconf --kill gpg-agent
  GNUPGHOME=$dir/$name gpg --batch --list-keys --with-colons 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }' > "$dir/$name.fpr"
done
{ echo "# CI's throwaway release key, made $(date -u +%F), for checks only."
  echo
  echo "Key: $(cat "$dir/gnupg.fpr")"
  echo "Signs: $(date -u +%F) to $(date -u -d '+1 year' +%F)"
  GNUPGHOME=$dir/gnupg gpg --batch --export --armor "$(cat "$dir/gnupg.fpr")"
} > "$dir/release-keys"

# certificate NAME: a code-signing certificate NAME.p12 under an authority
# of its own, NAME-ca.pem.
certificate() {
  local d=$dir/$1-x509
  mkdir -m 700 "$d"
  faketime "$at" openssl req -x509 -newkey rsa:2048 -nodes -days 36500 -subj "/CN=fixrec $1 CA (throwaway)" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$d/ca.key" -out "$dir/$1-ca.pem" 2>/dev/null
  faketime "$at" openssl req -newkey rsa:2048 -nodes -subj "/CN=the fixrec authors ($1, throwaway)" \
    -keyout "$d/sign.key" -out "$d/sign.csr" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > "$d/ext"
  faketime "$at" openssl x509 -req -in "$d/sign.csr" -CA "$dir/$1-ca.pem" -CAkey "$d/ca.key" -set_serial 1 -days 36500 \
    -extfile "$d/ext" -out "$d/sign.pem" 2>/dev/null
  (umask 077 && openssl rand -hex 16 > "$dir/$1.pass")
  openssl pkcs12 -export -in "$d/sign.pem" -inkey "$d/sign.key" -certfile "$dir/$1-ca.pem" \
    -passout file:"$dir/$1.pass" -out "$dir/$1.p12"
}
certificate sign
certificate other
mv "$dir/sign-ca.pem" "$dir/ca.pem"
