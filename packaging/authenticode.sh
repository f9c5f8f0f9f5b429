# shellcheck shell=bash disable=SC2154 # (the variables that the sourcer sets)
# Authenticode signing of a release's Windows files, sourced by
# packaging/sign.sh, which defines say and fail and has checked that
# FIXREC_SIGN_PKCS12 and FIXREC_SIGN_PKCS12_PASSWORD_FILE name files. For
# authenticode_release it also sets top, work (a scratch folder), out (the
# release being signed), version and SOURCE_DATE_EPOCH, and has sourced
# packaging/msi.sh. Read from the environment besides:
#   FIXREC_SIGN_TIMESTAMP_URL  an RFC 3161 server that countersigns each
#                              signature with its time, so that it outlives
#                              the certificate
#   FIXREC_SIGN_TIMESTAMP_CA   the authority of that server's certificate,
#                              where the system's authorities do not hold it
#   FIXREC_REPO_URL            where the release is published, the address
#                              that each signature names

# A scratch folder of authenticode_keys, removed when it fails.
authenticode_scratch=

# authenticode_fail MESSAGE: fail, authenticode_keys' scratch folder removed.
authenticode_fail() {
  [ -z "$authenticode_scratch" ] || rm -rf "$authenticode_scratch"
  fail "$@"
}

# authenticode_pkcs12 ARGUMENT...: openssl pkcs12 on the PKCS#12 file,
# opened with its password; with the legacy provider where the file is
# encrypted as Windows long exported them (RC2), which OpenSSL 3 leaves
# out by default.
authenticode_pkcs12() {
  openssl pkcs12 -in "$FIXREC_SIGN_PKCS12" -passin file:"$FIXREC_SIGN_PKCS12_PASSWORD_FILE" "$@" 2> /dev/null ||
    openssl pkcs12 -legacy -in "$FIXREC_SIGN_PKCS12" -passin file:"$FIXREC_SIGN_PKCS12_PASSWORD_FILE" "$@"
}

# authenticode_opened FOLDER: the certificate of the PKCS#12 file as
# FOLDER/cert.pem and every certificate in it, with the system's
# authorities, as FOLDER/trusted.pem, which a signature of that key must
# verify under. Fails, in openssl's words, where the password does not
# open the file.
authenticode_opened() {
  authenticode_pkcs12 -nokeys -clcerts -out "$1/cert.pem" 2> "$1/openssl.log" &&
    authenticode_pkcs12 -nokeys -out "$1/trusted.pem" 2>> "$1/openssl.log" ||
    { cat "$1/openssl.log" >&2; authenticode_fail "$FIXREC_SIGN_PKCS12 does not open with the password in $FIXREC_SIGN_PKCS12_PASSWORD_FILE"; }
  [ ! -f /etc/ssl/certs/ca-certificates.crt ] || cat /etc/ssl/certs/ca-certificates.crt >> "$1/trusted.pem"
}

# authenticode_verify FILE FOLDER [NAME]: FILE's signature verified by
# osslsigncode against FOLDER's certificates (authenticode_opened's): made
# by the certificate itself, of FILE as it is, and, with a timestamp
# server, timestamped by it. Fails with osslsigncode's words, naming FILE
# as NAME.
authenticode_verify() {
  local leaf tsa=()
  leaf=$(openssl x509 -in "$2/cert.pem" -noout -fingerprint -sha256 | sed 's/.*=//; s/://g')
  [ -z "${FIXREC_SIGN_TIMESTAMP_CA:-}" ] || tsa=(-TSA-CAfile "$FIXREC_SIGN_TIMESTAMP_CA")
  osslsigncode verify -CAfile "$2/trusted.pem" "${tsa[@]}" -require-leaf-hash "sha256:$leaf" -in "$1" \
    > "$2/verify.log" 2>&1 && grep -q '^Signature verification: ok' "$2/verify.log" &&
    { [ -z "${FIXREC_SIGN_TIMESTAMP_URL:-}" ] || grep -q '^Timestamp Server Signature verification: ok' "$2/verify.log"; } ||
    { cat "$2/verify.log" >&2; authenticode_fail "osslsigncode: ${3:-$1} does not verify as signed by $FIXREC_SIGN_PKCS12's certificate"; }
}

# authenticode_sign FILE DESCRIPTION FOLDER: FILE signed in place with SHA-256,
# its mode and time kept, timestamped where a server is given, and
# verified; FOLDER is scratch, and holds authenticode_opened's files. The
# signing time is the clock's, not the commit's: a signature tells when
# it was made.
authenticode_sign() {
  local url=${FIXREC_REPO_URL:-https://fixrec.invalid} timestamp=() signed=$3/signed
  [ -z "${FIXREC_SIGN_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$FIXREC_SIGN_TIMESTAMP_URL")
  osslsigncode sign -pkcs12 "$FIXREC_SIGN_PKCS12" -readpass "$FIXREC_SIGN_PKCS12_PASSWORD_FILE" -h sha256 \
    -n "$2" -i "${url%/}/" "${timestamp[@]}" -in "$1" -out "$signed" \
    > "$3/osslsigncode.log" 2>&1 || { cat "$3/osslsigncode.log" >&2; authenticode_fail "osslsigncode cannot sign $1"; }
  authenticode_verify "$signed" "$3" "$1, signed,"
  cat "$signed" > "$1"
  rm "$signed"
  [ -z "${SOURCE_DATE_EPOCH:-}" ] || touch -d "@$SOURCE_DATE_EPOCH" "$1"
}

# authenticode_private FILE: fails unless FILE is its owner's alone.
authenticode_private() {
  local mode
  mode=$(stat -L -c %a "$1")
  [ $(( 8#$mode & 8#077 )) -eq 0 ] ||
    authenticode_fail "$1 is readable by others (mode $mode): chmod 600 it, so that only the release's user reads it"
}

# authenticode_dates CERT: fails unless the certificate CERT is valid now.
authenticode_dates() {
  local from until
  from=$(openssl x509 -in "$1" -noout -startdate | sed 's/^notBefore=//')
  until=$(openssl x509 -in "$1" -noout -enddate | sed 's/^notAfter=//')
  [ "$(date -u -d "$from" +%s)" -le "$(date -u +%s)" ] ||
    authenticode_fail "the Authenticode certificate of $FIXREC_SIGN_PKCS12 is not valid yet: from $from"
  openssl x509 -in "$1" -noout -checkend 0 > /dev/null ||
    authenticode_fail "the Authenticode certificate of $FIXREC_SIGN_PKCS12 has expired: $until"
}

# authenticode_test_program FILE: a 32-bit Windows program of headers
# alone, no code, which is all that osslsigncode reads of a program: the
# DOS header that points to the PE header, the PE header (i386, no
# sections) and the optional header with its alignments, sizes and 16
# directories, the certificates' among them.
authenticode_test_program() {
  local at bytes
  head -c 1024 /dev/zero > "$1"
  for at in 0:MZ 60:'\x40' 64:'PE\0\0\x4c\x01' 84:'\xe0\0\x02\x01' 88:'\x0b\x01' 120:'\0\x10' 124:'\0\x02' \
            144:'\0\x10' 148:'\0\x02' 156:'\x03' 180:'\x10'; do
    bytes=${at#*:}
    # shellcheck disable=SC2059 # (the bytes are printf's escapes)
    printf "$bytes" | dd of="$1" bs=1 seek="${at%%:*}" conv=notrunc status=none
  done
}

# authenticode_keys: the PKCS#12 file and its password file are the
# release's user's alone, the password opens it, its certificate is
# valid now, and it signs a program that then verifies, timestamped where
# a server is given: all that signing needs, told before anything is
# built.
authenticode_keys() {
  "$(dirname "${BASH_SOURCE[0]}")/../scripts/need-packages.sh" openssl osslsigncode
  authenticode_private "$FIXREC_SIGN_PKCS12"
  authenticode_private "$FIXREC_SIGN_PKCS12_PASSWORD_FILE"
  authenticode_scratch=$(mktemp -d)
  authenticode_opened "$authenticode_scratch"
  authenticode_dates "$authenticode_scratch/cert.pem"
  authenticode_test_program "$authenticode_scratch/test.exe"
  authenticode_sign "$authenticode_scratch/test.exe" "fixrec's signing test" "$authenticode_scratch"
  rm -rf "$authenticode_scratch"
  authenticode_scratch=
}

# authenticode_identity: the certificate's subject and its SHA-256
# thumbprint, one line each, which a user compares with the signer of the
# files they downloaded.
authenticode_identity() {
  local cert
  cert=$(authenticode_pkcs12 -nokeys -clcerts)
  echo "Authenticode certificate: $(openssl x509 -noout -subject -nameopt RFC2253,-esc_2253 <<< "$cert" | sed 's/^subject=//')"
  echo "Authenticode SHA-256 thumbprint: $(openssl x509 -noout -fingerprint -sha256 <<< "$cert" | sed 's/.*=//')"
}

# authenticode_lifetime: one line that says how long the signatures hold:
# past the certificate with a timestamp, until it expires without.
authenticode_lifetime() {
  local until
  until=$(authenticode_pkcs12 -nokeys -clcerts | openssl x509 -noout -enddate | sed 's/^notAfter=//')
  if [ -n "${FIXREC_SIGN_TIMESTAMP_URL:-}" ]; then
    echo "Authenticode signatures timestamped by $FIXREC_SIGN_TIMESTAMP_URL: they remain valid after the certificate expires ($until)"
  else
    echo "Authenticode signatures without a timestamp (no FIXREC_SIGN_TIMESTAMP_URL): they die with the certificate, on $until"
  fi
}

# authenticode_release: fixrec.exe and fixrec-check.exe in each zip and
# MSI of $out signed, and each MSI, made again of the signed programs;
# each signature verified.
authenticode_release() {
  local zip name msi files program told line
  mkdir "$work/authenticode"
  authenticode_opened "$work/authenticode"
  told=$(authenticode_identity; authenticode_lifetime)
  while read -r line; do say "$line"; done <<< "$told"
  for zip in "$out"/fixrec-"$version"-*.zip; do
    name=$(basename "$zip" .zip)
    say "signing the programs in $name.zip"
    mkdir "$work/$name"
    (cd "$work/$name" && cmake -E tar xf "$zip")
    for program in fixrec fixrec-check; do
      authenticode_sign "$work/$name/$name/$program.exe" "$program" "$work/authenticode"
    done
    # The members in CPack's order, timed as CPack times them, so that
    # only the programs' signatures differ.
    cmake -E tar tf "$zip" > "$work/$name.members"
    rm "$zip"
    (cd "$work/$name" && cmake -E tar cf "$zip" --format=zip --files-from="$work/$name.members")
  done

  for msi in "$out"/fixrec-"$version"-*.msi; do
    name=$(basename "$msi" .msi)
    # (msi_settings reads it.)
    # shellcheck disable=SC2034
    msi_platform=${name##*-}
    msi_settings
    say "signing the programs in $name.msi, and it"
    mkdir "$work/$name-extracted"
    msiextract -C "$work/$name-extracted" "$msi" > /dev/null
    # (Under the Program Files folder that wixl names for the platform.)
    files=$work/$name-files
    mv "$(dirname "$(find "$work/$name-extracted" -name fixrec.exe)")" "$files"
    for program in fixrec fixrec-check; do
      authenticode_sign "$files/$program.exe" "$program" "$work/authenticode"
    done
    touch -d "@$SOURCE_DATE_EPOCH" "$files"/*
    msi_build "$name.msi" "$version"
    authenticode_sign "$work/$name.msi" "fixrec $version for $bits-bit Windows" "$work/authenticode"
    mv "$work/$name.msi" "$msi"
  done
}
