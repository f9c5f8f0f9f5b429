#!/usr/bin/env bash
# Builds every release artifact of this checkout, checks each, and writes
# them into DIR, which must not exist or be empty. The targets and the
# packages made for each are the lines of packaging/targets, each with
# both programs, fixrec and fixrec-check:
#   fixrec_VERSION_ARCH.deb             a Debian package (linked against libc6)
#   fixrec-VERSION-1.ARCH.rpm           an RPM (linked statically)
#   fixrec-VERSION-linux-CPU.tar.gz     the programs linked statically, for any Linux
#   fixrec-VERSION-NAME.zip             fixrec.exe and fixrec-check.exe for Windows
#   fixrec-VERSION-PLATFORM.msi         their installer, which puts them on PATH
#   fixrec-VERSION.tar.gz               the source, as git archive makes it
#   SHA256SUMS                          over all of them
# Times come from the last commit (SOURCE_DATE_EPOCH), so two checkouts of
# the same commit give the same bytes, wherever they are.
# With FIXREC_PACKAGE_CHECKS=off, the packages are built but not checked
# one by one: only for a release that its caller compares byte for byte
# with one of the same commit made with those checks, which stands for
# them (CI's second clone); the checks of the whole release still run.
# Given keys in the environment (packaging/sign.sh names them), it checks
# them before it builds, builds without them in its environment, and then
# signs what it has built with packaging/sign.sh, which alone sees them:
# the Windows programs and installers with Authenticode; the RPMs and
# SHA256SUMS (SHA256SUMS.asc) with GnuPG, with the listed public keys
# beside them and an apt and a dnf repository in DIR/repo/. Then
# UNSIGNED, if given (new or empty, as DIR), gets the release as it was
# before it was signed. Without keys, the release is unsigned, and says
# so.
#
#   packaging/release.sh DIR [UNSIGNED]
set -euo pipefail
say() { echo "release: $* (at ${SECONDS}s)"; }
fail() { echo "release: $*" >&2; exit 1; }
trap 'echo "release: failed at line $LINENO: $BASH_COMMAND" >&2' ERR

[ $# -eq 1 ] || [ $# -eq 2 ] || fail "usage: packaging/release.sh DIR [UNSIGNED]"
dir=$1 unsigned_dir=${2:-}
for d in "$dir" ${unsigned_dir:+"$unsigned_dir"}; do
  if [ -e "$d" ] && { [ ! -d "$d" ] || [ -n "$(ls -A "$d")" ]; }; then
    fail "$d exists and is not an empty directory; give a new one"
  fi
done
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
git rev-parse --git-dir >/dev/null 2>&1 || fail "$top is not a git checkout"
[ -z "$(git status --porcelain)" ] || fail "the checkout has changes that are not committed; commit or stash them"
signed=false
if [ -n "${FIXREC_SIGN_PKCS12:-}${FIXREC_SIGN_PKCS12_PASSWORD_FILE:-}${FIXREC_GNUPGHOME:-}${FIXREC_GPG_KEY:-}" ]; then
  # Keys that cannot sign are told now, not after the build.
  "$top/packaging/sign.sh" --keys
  signed=true
fi
# What signing takes, kept for sign.sh alone: no compiler, make or
# packager of the build sees where the keys are.
signing=()
for v in FIXREC_SIGN_PKCS12 FIXREC_SIGN_PKCS12_PASSWORD_FILE FIXREC_SIGN_TIMESTAMP_URL FIXREC_SIGN_TIMESTAMP_CA FIXREC_GNUPGHOME FIXREC_GPG_KEY \
         FIXREC_RELEASE_KEYS FIXREC_REPO_URL FIXREC_VALID_DAYS FIXREC_PREVIOUS_REPO; do
  [ -z "${!v+set}" ] || signing+=("$v=${!v}")
  unset "$v"
done
[ -z "$unsigned_dir" ] || $signed || fail "UNSIGNED is for a signed release: give keys, or DIR alone"
case ${FIXREC_PACKAGE_CHECKS:-on} in
  on) package_checks=true ;;
  off) package_checks=false ;;
  *) fail "FIXREC_PACKAGE_CHECKS is on or off, not $FIXREC_PACKAGE_CHECKS" ;;
esac
# The builds are this checkout's own, from nothing: no compiler launcher
# (ccache) may bring objects from elsewhere into them.
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER CMAKE_RC_COMPILER_LAUNCHER

# The targets, each as the columns that say what to make of it, and what
# each needs here; packaging/target-columns finds the columns by name.
target_lines=$("$top/packaging/target-columns" system cpu toolchain runner objdump deb rpm tar zip msi)
need_lines=$("$top/packaging/target-columns" needs)
[ -n "$target_lines" ] || fail "packaging/targets lists no target"
mapfile -t targets <<< "$target_lines"
needs=()
for need in $need_lines; do
  if [ "$need" != - ]; then
    IFS=, read -r -a more <<< "$need"
    needs+=("${more[@]}")
  fi
done
"$top/scripts/need-packages.sh" cmake g++ make gzip libgtest-dev lintian dpkg-dev binutils-mingw-w64-x86-64 \
  rpm rpmlint cpio wixl msitools faketime gnupg "${needs[@]}"

SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC
umask 022
work=$(mktemp -d)
# stop_wine PREFIX: the Wine in PREFIX stopped, its registry written out.
stop_wine() {
  { WINEPREFIX=$1 wineserver -k; WINEPREFIX=$1 wineserver -w; } >/dev/null 2>&1 || true
}
# (rpmlint's throwaway GnuPG home's agent, if it started one, with it.)
trap 'stop_wine "$work/wineprefix"; [ ! -d "$work/rpmlint-home/gnupg" ] || GNUPGHOME=$work/rpmlint-home/gnupg gpgconf --kill gpg-agent
      rm -rf "$work"' EXIT
# shellcheck source=SCRIPTDIR/msi.sh
. "$top/packaging/msi.sh"
out=$work/out
mkdir "$out"

# The case tables' runner, configured now for the version, built when a
# case table first runs.
cmake -S . -B "$work/tests" -DCMAKE_BUILD_TYPE=Release -DFIXREC_TESTS=ON >/dev/null
e2e=$work/tests/tests/e2e_test
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$work/tests/CPackConfig.cmake")
[ -n "$version" ] || fail "no version in the build's CPack configuration"
news_date=$(sed -n "s/^fixrec $version (\([0-9-]*\))\$/\1/p" NEWS)
say "version $version of $news_date, from the commit of $(date -u -d "@$SOURCE_DATE_EPOCH" +%F\ %T) UTC"

# Wine's prefix of this run's own, for the case table against each exe,
# made when one first runs there.
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all

# runner_ready: the case tables' runner built, and for a Windows target
# Wine's prefix made and its wineserver started.
runner_ready() {
  if [ ! -x "$e2e" ]; then
    say "building the case tables' runner"
    cmake --build "$work/tests" -j"$(nproc)" --target e2e_test >/dev/null
  fi
  if [ "$runner" = wine ] && [ ! -d "$WINEPREFIX" ]; then
    mkdir "$WINEPREFIX"
    wineserver -p >/dev/null 2>&1 </dev/null
    wine wineboot -i >/dev/null 2>&1 </dev/null
  fi
}

# native: a folder with this machine's fixrec and fixrec-check, which the
# Windows programs must agree with: the .deb's of the target built for
# this machine (no toolchain), or else the runner's build of them.
native=
native_programs() {
  [ -z "$native" ] || return 0
  cmake --build "$work/tests" -j"$(nproc)" --target fixrec fixrec-check >/dev/null
  native=$work/tests
}

# unchecked PACKAGE: true with FIXREC_PACKAGE_CHECKS=off, when PACKAGE is
# not checked here.
unchecked() {
  ! $package_checks || return 1
  say "$1: not checked here (FIXREC_PACKAGE_CHECKS=off)"
}

# build NAME CMAKE-ARGUMENT...: a build of the programs alone in $work/NAME,
# for the current target.
build() {
  local name=$1
  shift
  local toolchain=()
  [ "$toolchain_name" = - ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/$toolchain_name.cmake")
  cmake -S . -B "$work/$name" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DFIXREC_TESTS=OFF "$@" >/dev/null
  cmake --build "$work/$name" -j"$(nproc)" >/dev/null
}

# case_tables WHAT DIR: fixrec's case table against DIR's fixrec and
# fixrec-check's against DIR's fixrec-check (.exe on Windows), under the
# current target's runner; qemu finds a dynamically linked program's
# libc6 in the cross compiler's copy.
case_tables() {
  local launcher=() exe=
  case $runner in
    -) ;;
    qemu-*) launcher=(--launcher "$runner -L /usr/$cpu-linux-gnu") ;;
    wine) launcher=(--launcher "sh $top/tests/wine-launch.sh wine") ;;
    *) launcher=(--launcher "$runner") ;;
  esac
  [ "$system" = windows ] && exe=.exe
  runner_ready
  "$e2e" "${launcher[@]}" "$2/fixrec$exe" tests/cases.txt > "$work/e2e.log" 2>&1 ||
    { tail -n 30 "$work/e2e.log" >&2; false; } || fail "the case table fails on $1's fixrec"
  "$e2e" "${launcher[@]}" --text "$2/fixrec-check$exe" tests/check_cases.txt > "$work/e2e.log" 2>&1 ||
    { tail -n 30 "$work/e2e.log" >&2; false; } || fail "fixrec-check's case table fails on $1's fixrec-check"
}

# is_for WHAT PROGRAM...: each PROGRAM is for the current target's processor.
is_for() {
  local what=$1 triplet=$cpu-linux-gnu program
  shift
  [ "$system" = windows ] && triplet=$cpu-w64-mingw32
  for program; do
    "$triplet-objdump" -f "$program" | grep -q "^architecture: $objdump," ||
      fail "$what: $(basename "$program") is not for $objdump"
  done
}

# is_static WHAT PROGRAM...: each PROGRAM needs no shared library.
is_static() {
  local what=$1 program
  shift
  for program; do
    ! readelf -d "$program" 2>/dev/null | grep -q '(NEEDED)' && ! readelf -l "$program" | grep -q 'INTERP' ||
      fail "$what: $(basename "$program") is not linked statically"
  done
}

# The Depends of the programs in the folder $1 for Debian's architecture
# $2, worked out by dpkg-shlibdeps from Debian's package of the library
# they need (the C library alone: fixrec-check has the C++ library linked
# in) for that architecture. For a foreign one that package is read, not
# installed: multiarch would take it only in the very version of this
# machine's, which the archive does not always have for every
# architecture.
shlibdeps() {
  local dir=$work/shlibdeps-$2 libs=()
  mkdir -p "$dir/debian/fixrec/DEBIAN" "$dir/debian/fixrec/usr/bin"
  printf 'Source: fixrec\n\nPackage: fixrec\nArchitecture: any\n' > "$dir/debian/control"
  cp "$1/fixrec" "$1/fixrec-check" "$dir/debian/fixrec/usr/bin/"
  if [ "$2" != "$(dpkg --print-architecture)" ]; then
    # One release at a time adds an architecture and fetches from apt,
    # as CI makes two at once.
    exec {apt_lock}> "${TMPDIR:-/tmp}/fixrec-release-apt.lock"
    flock "$apt_lock"
    dpkg --print-foreign-architectures | grep -qx "$2" || { dpkg --add-architecture "$2" && apt-get update -q >/dev/null; }
    if [ ! -d "$dir/libc6" ]; then
      (cd "$dir" && apt-get download -q "libc6:$2" >/dev/null 2>&1) || fail "cannot fetch Debian's libc6:$2"
      dpkg-deb -R "$dir/libc6"_*_"$2".deb "$dir/libc6"
    fi
    libs+=(-S"$dir/libc6")
    exec {apt_lock}>&-
  fi
  (cd "$dir" && DEB_HOST_ARCH=$2 dpkg-shlibdeps -O "${libs[@]}" debian/fixrec/usr/bin/fixrec debian/fixrec/usr/bin/fixrec-check) |
    sed -n 's/^shlibs:Depends=//p'
}

deb_package() {
  local deb=fixrec_${version}_$deb_arch.deb depends
  say "building $deb"
  build "linux-$cpu" -DFIXREC_STATIC=OFF
  depends=$(shlibdeps "$work/linux-$cpu" "$deb_arch")
  [ -n "$depends" ] || fail "$deb: dpkg-shlibdeps finds no Depends"
  # Ubuntu 22.04's and Debian 12's C library, and nothing beside it.
  [ "$depends" = "libc6 (>= 2.34)" ] || fail "$deb: its programs need $depends, not libc6 (>= 2.34) alone"
  (cd "$work/linux-$cpu" && cpack -G DEB -D CPACK_DEBIAN_PACKAGE_ARCHITECTURE="$deb_arch" \
    -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF -D CPACK_DEBIAN_PACKAGE_DEPENDS="$depends" >/dev/null)
  if unchecked "$deb"; then
    cp "$work/linux-$cpu/$deb" "$out/"
    return
  fi

  say "checking $deb (Depends: $depends)"
  if ! lintian --fail-on error,warning "$work/linux-$cpu/$deb" > "$work/lintian" 2>&1 || grep -q '^[EW]: ' "$work/lintian"; then
    cat "$work/lintian" >&2
    fail "lintian finds errors or warnings in $deb"
  fi
  [ "$(dpkg-deb -f "$work/linux-$cpu/$deb" Architecture)" = "$deb_arch" ] || fail "$deb is not for $deb_arch"
  dpkg-deb -c "$work/linux-$cpu/$deb" | awk '{ print $6 }' > "$work/deb-files"
  for f in ./usr/bin/fixrec ./usr/bin/fixrec-check ./usr/share/man/man1/fixrec.1.gz \
           ./usr/share/man/man1/fixrec-check.1.gz ./usr/share/doc/fixrec/copyright \
           ./usr/share/doc/fixrec/changelog.gz; do
    grep -qx "$f" "$work/deb-files" || fail "$deb lacks $f"
  done
  dpkg-deb -x "$work/linux-$cpu/$deb" "$work/deb-$cpu"
  is_for "$deb" "$work/deb-$cpu/usr/bin/fixrec" "$work/deb-$cpu/usr/bin/fixrec-check"
  case_tables "$deb" "$work/deb-$cpu/usr/bin"
  [ "$toolchain_name" != - ] || native=${native:-$work/deb-$cpu/usr/bin}
  cp "$work/linux-$cpu/$deb" "$out/"
}

# The programs linked statically and stripped, for the tarball and the
# RPM, built once for both: in the .deb's build, when there is one, whose
# compiles are the same (FIXREC_STATIC changes the link alone), so that
# only the programs are linked again.
static_programs() {
  [ -e "$work/static-$cpu/usr/bin/fixrec" ] && return
  build "linux-$cpu" -DFIXREC_STATIC=ON
  DESTDIR=$work/static-$cpu cmake --install "$work/linux-$cpu" --prefix /usr --strip >/dev/null
  is_static "static build for $cpu" "$work/static-$cpu/usr/bin/fixrec" "$work/static-$cpu/usr/bin/fixrec-check"
}

tar_package() {
  local name=fixrec-$version-linux-$tar_name
  say "building $name.tar.gz"
  static_programs
  mkdir "$work/$name"
  cp "$work/static-$cpu/usr/bin/fixrec" "$work/static-$cpu/usr/bin/fixrec-check" man/fixrec.1 man/fixrec-check.1 \
    README.md LICENSE "$work/$name/"
  tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    --format=gnu -cf - "$name" | gzip -9n > "$work/$name.tar.gz"
  if unchecked "$name.tar.gz"; then
    cp "$work/$name.tar.gz" "$out/"
    return
  fi

  say "checking $name.tar.gz"
  mkdir "$work/$name-unpacked"
  tar -C "$work/$name-unpacked" -xzf "$work/$name.tar.gz"
  files=$(cd "$work/$name-unpacked" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
  [ "$files" = "./$name/LICENSE ./$name/README.md ./$name/fixrec ./$name/fixrec-check ./$name/fixrec-check.1 ./$name/fixrec.1 " ] ||
    fail "$name.tar.gz holds $files"
  is_for "$name.tar.gz" "$work/$name-unpacked/$name/fixrec" "$work/$name-unpacked/$name/fixrec-check"
  is_static "$name.tar.gz" "$work/$name-unpacked/$name/fixrec" "$work/$name-unpacked/$name/fixrec-check"
  case_tables "$name.tar.gz" "$work/$name-unpacked/$name"
  cp "$work/$name.tar.gz" "$out/"
}

# Linked statically: built against Debian's glibc, a dynamically linked
# program needs at least glibc 2.34 (__libc_start_main), and Red Hat
# Enterprise Linux 8 has 2.28.
rpm_package() {
  local rpm=fixrec-$version-1.$rpm_arch.rpm dir=$work/rpm-$cpu
  say "building $rpm"
  static_programs
  mkdir -p "$dir/build" "$dir/top"
  # The manual pages as the build gzips them for the .deb and the install.
  cp "$work/static-$cpu/usr/bin/fixrec" "$work/static-$cpu/usr/bin/fixrec-check" \
    "$work/static-$cpu/usr/share/man/man1/fixrec.1.gz" "$work/static-$cpu/usr/share/man/man1/fixrec-check.1.gz" \
    LICENSE README.md NEWS "$dir/build/"
  { cat packaging/fixrec.spec
    echo "* $(LC_ALL=C date -u -d "$news_date" '+%a %b %d %Y') fixrec maintainers <maintainers@fixrec.invalid> - $version-1"
    awk -v entry="fixrec $version (" 'index($0, entry) == 1 { on = 1; next } on && /^fixrec / { exit } on && /^  / { print }' NEWS |
      sed 's/^  \* /- /'
  } > "$dir/fixrec.spec"
  rpmbuild -bb --target "$rpm_arch" --quiet \
    --define "_topdir $dir/top" --define "_builddir $dir/build" --define "version $version" \
    --define "_buildhost reproducible" --define "use_source_date_epoch_as_buildtime 1" \
    --define "clamp_mtime_to_source_date_epoch 1" --define "_build_id_links none" \
    --define "debug_package %{nil}" --define "__os_install_post %{nil}" \
    "$dir/fixrec.spec" > "$dir/log" 2>&1 || { cat "$dir/log" >&2; fail "rpmbuild fails on $rpm"; }
  cp "$dir/top/RPMS/$rpm_arch/$rpm" "$work/"
  rpms+=("$work/$rpm")
  ! unchecked "$rpm" || return 0

  say "checking $rpm"
  [ "$(rpm -qp --qf '%{ARCH}' "$work/$rpm" 2>/dev/null)" = "$rpm_arch" ] || fail "$rpm is not for $rpm_arch"
  rpm -qlp "$work/$rpm" 2>/dev/null > "$work/rpm-files"
  for f in /usr/bin/fixrec /usr/bin/fixrec-check /usr/share/man/man1/fixrec.1.gz \
           /usr/share/man/man1/fixrec-check.1.gz /usr/share/licenses/fixrec/LICENSE \
           /usr/share/doc/fixrec/README.md /usr/share/doc/fixrec/NEWS; do
    grep -qx "$f" "$work/rpm-files" || fail "$rpm lacks $f"
  done
  mkdir "$dir/unpacked"
  (cd "$dir/unpacked" && rpm2cpio "$work/$rpm" | cpio -id --quiet)
  is_for "$rpm" "$dir/unpacked/usr/bin/fixrec" "$dir/unpacked/usr/bin/fixrec-check"
  is_static "$rpm" "$dir/unpacked/usr/bin/fixrec" "$dir/unpacked/usr/bin/fixrec-check"
  case_tables "$rpm" "$dir/unpacked/usr/bin"
}

zip_package() {
  local zip=fixrec-$version-$zip_name.zip name=$system-$cpu files unzipped imports txt program description
  say "building $zip"
  build "$name"
  (cd "$work/$name" && cpack -G ZIP >/dev/null)
  if unchecked "$zip"; then
    cp "$work/$name/$zip" "$out/"
    return
  fi

  say "checking $zip"
  mkdir "$work/$name-unzipped"
  (cd "$work/$name-unzipped" && cmake -E tar xf "$work/$name/$zip")
  files=$(cd "$work/$name-unzipped" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
  unzipped=fixrec-$version-$zip_name
  [ "$files" = "./$unzipped/LICENSE.txt ./$unzipped/README.txt ./$unzipped/fixrec-check.exe ./$unzipped/fixrec.exe " ] ||
    fail "$zip holds $files"
  unzipped=$work/$name-unzipped/$unzipped
  for txt in README.txt LICENSE.txt; do
    # Every line ends in CR LF.
    [ "$(grep -c $'\r$' "$unzipped/$txt")" -eq "$(wc -l < "$unzipped/$txt")" ] || fail "$zip: $txt has lines without CR LF"
  done
  is_for "$zip" "$unzipped/fixrec.exe" "$unzipped/fixrec-check.exe"
  # Only what every Windows has; fixrec-check reads its arguments as
  # UTF-16 with shell32's CommandLineToArgvW.
  for program in "fixrec KERNEL32.dll msvcrt.dll " "fixrec-check KERNEL32.dll SHELL32.dll msvcrt.dll "; do
    imports=$(x86_64-w64-mingw32-objdump -p "$unzipped/${program%% *}.exe" | sed -n 's/^\tDLL Name: //p' | LC_ALL=C sort | tr '\n' ' ')
    [ "$imports" = "${program#* }" ] || fail "$zip: ${program%% *}.exe imports $imports"
  done
  # Each program's own version resource, of the release's version.
  for program in "fixrec:fixrec: turn lines of text into fixed-width records" \
                 "fixrec-check:fixrec-check: name every line that fixrec would cut, drop or change"; do
    description=${program#*:}
    program=${program%%:*}
    strings -el "$unzipped/$program.exe" > "$work/$name-strings"
    for s in FileDescription FileVersion ProductName ProductVersion LegalCopyright OriginalFilename \
             "$program.exe" "$description" "$version"; do
      grep -qxF "$s" "$work/$name-strings" || fail "$zip: $program.exe's version resource lacks $s"
    done
  done
  case_tables "$zip" "$unzipped"
  cp "$work/$name/$zip" "$out/"
}

# system_path PREFIX: the system PATH of the Wine in PREFIX.
system_path() {
  WINEPREFIX=$1 wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH </dev/null |
    tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'
}

# msi_listed VERSION: what Programs and Features lists for VERSION of
# fixrec in the Wine in $prefix, empty if nothing; in the registry of the
# installer's bits.
msi_listed() {
  WINEPREFIX=$prefix wine reg query \
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{$(guid "fixrec $1 $msi_platform product")}" /reg:"$bits" \
    </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/^ *\(DisplayName\|DisplayVersion\|Publisher\) *REG_SZ *//p' | tr '\n' ' ' || true
}

msi_package() {
  local msi=fixrec-$version-$msi_platform.msi name=$system-$cpu bits program_files win64 files next
  local prefix=$work/msi-$msi_platform folder status expected
  msi_settings
  say "building $msi"
  [ -e "$work/$name/fixrec.exe" ] || build "$name"
  files=$work/$name-msi-files
  cmake --install "$work/$name" --prefix "$files" --strip >/dev/null
  # The cabinet keeps each file's time.
  touch -d "@$SOURCE_DATE_EPOCH" "$files/fixrec.exe" "$files/fixrec-check.exe" "$files/README.txt" "$files/LICENSE.txt"
  msi_build "$msi" "$version"
  if unchecked "$msi"; then
    cp "$work/$msi" "$out/"
    return
  fi

  say "checking $msi"
  # Installed into a fresh Wine, used from PATH by a new cmd.exe, and
  # uninstalled without a trace.
  mkdir "$prefix" "$prefix-run"
  # On a loaded machine wineboot -i returns while the prefix is still being
  # made, and an msiexec started then may install nothing: wait for it.
  WINEPREFIX=$prefix wineboot -i >/dev/null 2>&1 </dev/null
  WINEPREFIX=$prefix wineserver -w
  WINEPREFIX=$prefix wine msiexec /i "$work/$msi" /qn </dev/null || fail "$msi does not install under Wine"
  for f in fixrec.exe fixrec-check.exe README.txt LICENSE.txt; do
    cmp "$prefix/drive_c/$folder/fixrec/$f" "$files/$f" || fail "$msi does not install $folder\\fixrec\\$f"
  done
  [ "$(msi_listed "$version")" = "fixrec $version the fixrec authors " ] ||
    fail "$msi: Programs and Features lists $(msi_listed "$version")"
  case "$(system_path "$prefix")" in
    *"C:\\$folder\\fixrec\\"*) ;;
    *) fail "$msi does not put its folder on PATH: $(system_path "$prefix")" ;;
  esac
  cp examples/payroll.cbl "$prefix-run/in.txt"
  (cd "$prefix-run" && WINEPREFIX=$prefix wine cmd /c "fixrec 80 < in.txt > out.rec" </dev/null)
  native_programs
  "$native/fixrec" 80 < examples/payroll.cbl | cmp - "$prefix-run/out.rec" ||
    fail "$msi: fixrec from PATH in cmd.exe does not give the records"
  # fixrec-check from the same PATH: this build's findings, in CR LF lines,
  # and its status as errorlevel.
  expected=0
  (cd "$prefix-run" && "$native/fixrec-check" 80 in.txt) > "$work/msi-findings" || expected=$?
  status=0
  (cd "$prefix-run" && WINEPREFIX=$prefix wine cmd /c "fixrec-check 80 in.txt > findings.txt" </dev/null) || status=$?
  [ "$status" -eq "$expected" ] || fail "$msi: fixrec-check from PATH in cmd.exe ends with $status, not $expected"
  sed 's/$/\r/' "$work/msi-findings" | cmp - "$prefix-run/findings.txt" ||
    fail "$msi: fixrec-check from PATH in cmd.exe does not give the findings"
  WINEPREFIX=$prefix wine msiexec /x "$work/$msi" /qn </dev/null || fail "$msi does not uninstall under Wine"
  [ ! -e "$prefix/drive_c/$folder/fixrec" ] || fail "$msi leaves $folder\\fixrec behind"
  case "$(system_path "$prefix")" in *fixrec*) fail "$msi leaves its folder on PATH: $(system_path "$prefix")" ;; esac
  [ -z "$(msi_listed "$version")" ] || fail "$msi stays in Programs and Features"

  # The installer of a next version, made here only for this, replaces it
  # in place.
  next=$(echo "$version" | awk -F. -v OFS=. '{ $NF += 1; print }')
  msi_build "next-$msi" "$next"
  WINEPREFIX=$prefix wine msiexec /i "$work/$msi" /qn </dev/null || fail "$msi does not install again under Wine"
  WINEPREFIX=$prefix wine msiexec /i "$work/next-$msi" /qn </dev/null || fail "$msi: $next does not install over it"
  [ -z "$(msi_listed "$version")" ] && [ -n "$(msi_listed "$next")" ] ||
    fail "$msi: $next does not replace $version in Programs and Features"
  WINEPREFIX=$prefix wine msiexec /x "$work/next-$msi" /qn </dev/null || fail "$msi: $next does not uninstall"
  [ ! -e "$prefix/drive_c/$folder/fixrec" ] || fail "$msi: $next over $version leaves $folder\\fixrec behind"
  case "$(system_path "$prefix")" in *fixrec*) fail "$msi: $next over $version leaves PATH $(system_path "$prefix")" ;; esac
  stop_wine "$prefix"
  cp "$work/$msi" "$out/"
}

rpms=()
for line in "${targets[@]}"; do
  read -r system cpu toolchain_name runner objdump deb_arch rpm_arch tar_name zip_name msi_platform <<< "$line"
  [ "$deb_arch" = - ] || deb_package
  [ "$tar_name" = - ] || tar_package
  [ "$rpm_arch" = - ] || rpm_package
  [ "$zip_name" = - ] || zip_package
  [ "$msi_platform" = - ] || msi_package
done

[ ${#rpms[@]} -eq 0 ] || cp "${rpms[@]}" "$out/"

say "the source"
git archive --format=tar.gz --prefix="fixrec-$version/" -o "$out/fixrec-$version.tar.gz" HEAD
(cd "$out" && LC_ALL=C && sha256sum -- * > "$work/SHA256SUMS")
mv "$work/SHA256SUMS" "$out/"

if $signed; then
  env "${signing[@]}" "$top/packaging/sign.sh" "$out" "$work/signed"
  if [ -n "$unsigned_dir" ]; then
    mkdir -p "$unsigned_dir"
    mv "$out"/* "$unsigned_dir/"
  fi
  out=$work/signed
  keyring=("$out"/fixrec-archive-keyring_*_all.deb)
  if [ -e "${keyring[0]}" ]; then
    say "checking ${keyring[0]##*/}"
    if ! lintian --fail-on error,warning "${keyring[0]}" > "$work/lintian" 2>&1 || grep -q '^[EW]: ' "$work/lintian"; then
      cat "$work/lintian" >&2
      fail "lintian finds errors or warnings in ${keyring[0]##*/}"
    fi
  fi
else
  say "unsigned: no keys given (FIXREC_SIGN_PKCS12 and its password file, FIXREC_GNUPGHOME and FIXREC_GPG_KEY)"
fi

# rpmlint sees the RPMs signed, as they are published, with the key known
# to rpm: the release's own when it signed them, else copies signed by a
# key made for this alone. All together, since a filter that no package
# needs is an error.
rpms=("$out"/*.rpm)
if [ -e "${rpms[0]}" ]; then
  say "checking the RPMs with rpmlint"
  lint=$work/rpmlint-home
  mkdir -p "$lint/rpmdb"
  printf '%%_dbpath %s\n' "$lint/rpmdb" > "$lint/.rpmmacros"
  if [ -f "$out/fixrec-archive-keyring.asc" ]; then
    cp "$out/fixrec-archive-keyring.asc" "$lint/key.asc"
  else
    mkdir -m 700 "$lint/gnupg" "$lint/signed"
    GNUPGHOME=$lint/gnupg gpg --batch --quiet --pinentry-mode loopback --passphrase '' \
      --quick-gen-key 'fixrec rpmlint (throwaway) <maintainers@fixrec.invalid>' rsa2048 sign never 2>/dev/null
    GNUPGHOME=$lint/gnupg gpg --batch --export --armor > "$lint/key.asc"
    cp "${rpms[@]}" "$lint/signed/"
    rpms=("$lint/signed"/*.rpm)
    # Debian's rpm calls GnuPG gpg2.
    GNUPGHOME=$lint/gnupg rpmsign --addsign --define '__gpg /usr/bin/gpg' --define '_gpg_name rpmlint' "${rpms[@]}" \
      > "$lint/rpmsign.log" 2>&1 || { cat "$lint/rpmsign.log" >&2; fail "rpmsign cannot sign the RPMs for rpmlint"; }
    GNUPGHOME=$lint/gnupg gpgconf --kill gpg-agent
  fi
  rpmkeys --dbpath "$lint/rpmdb" --import "$lint/key.asc"
  if ! HOME=$lint rpmlint -c packaging/rpmlint.toml -r packaging/rpmlintrc "${rpms[@]}" > "$work/rpmlint" 2>&1 ||
     grep -q ': [EW]: ' "$work/rpmlint"; then
    cat "$work/rpmlint" >&2
    fail "rpmlint finds errors or warnings in the RPMs"
  fi
  say "rpmlint: $(sed -n 's/^ *\(.*packages and .* warnings\).*/\1/p' "$work/rpmlint")"
fi

mkdir -p "$dir"
mv "$out"/* "$dir/"
say "wrote $dir:"
(cd "$dir" && cat SHA256SUMS)
