# shellcheck shell=bash disable=SC2154 # (the variables that the sourcer sets)
# The Windows installer's making, sourced by packaging/release.sh, which
# makes it from a build, and packaging/sign.sh, which makes it again from
# signed programs. Both set top (the checkout), work (a scratch folder),
# version, msi_platform (x64 or x86) and SOURCE_DATE_EPOCH, and define
# fail.

# msi_settings: bits, program_files, win64 and folder (under C:\) of the
# installer for $msi_platform.
msi_settings() {
  # (folder is release.sh's, where it installs the MSI under Wine.)
  # shellcheck disable=SC2034
  case $msi_platform in
    x64) bits=64 program_files=ProgramFiles64Folder win64=yes folder="Program Files" ;;
    x86) bits=32 program_files=ProgramFilesFolder win64=no folder="Program Files (x86)" ;;
    *) fail "no Windows installer for the platform $msi_platform" ;;
  esac
}

# guid TEXT: a GUID made of TEXT's digest, the same wherever it is made.
guid() {
  printf '%s' "$1" | sha256sum | sed -E 's/^(.{8})(.{4})(.{4})(.{4})(.{12}).*/\U\1-\2-\3-\4-\5/'
}

# msi_build MSI VERSION: $work/MSI, the installer of the files in $files
# (a folder under $work) for $msi_platform, with msi_settings' values, as
# VERSION of fixrec: fixrec.exe with README.txt and LICENSE.txt in one
# component, fixrec-check.exe in one of its own. wixl and msibuild stamp the time
# and wixl a drawn package code: the clock stands still at the commit's
# time for them, and the package code is made of what goes in.
msi_build() {
  local msi=$1 version=$2 package_code
  local at_commit=(faketime -f "$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')")
  # (wixl takes the files' folder only as a relative path.)
  (cd "$work" && "${at_commit[@]}" wixl -a "$msi_platform" -o "$msi" \
    -D Version="$version" -D Bits="$bits" -D ProgramFiles="$program_files" -D Win64="$win64" -D Files="${files#"$work/"}" \
    -D ProductCode="$(guid "fixrec $version $msi_platform product")" \
    -D UpgradeCode="$(guid "fixrec $msi_platform upgrade")" \
    -D ComponentCode="$(guid "fixrec $msi_platform component")" \
    -D CheckComponentCode="$(guid "fixrec-check $msi_platform component")" "$top/packaging/fixrec.wxs")
  package_code=$(guid "$(cat packaging/fixrec.wxs "$files/fixrec.exe" "$files/fixrec-check.exe" "$files/README.txt" \
    "$files/LICENSE.txt" | sha256sum) $version $msi_platform package")
  # The folder goes at the end of the system PATH on install ("=" sets,
  # "*" is the system's, "[~];" appends) and comes off it on uninstall ("-").
  printf 'Environment\tName\tValue\tComponent_\ns72\tl255\tL255\ts72\nEnvironment\tEnvironment\nPATH\t=-*PATH\t[~];[INSTALLDIR]\tfixrec\n' \
    > "$work/Environment.idt"
  "${at_commit[@]}" msibuild "$work/$msi" -i "$work/Environment.idt" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
    -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"
  # The summary as wixl wrote it, but for the package code.
  msiinfo suminfo "$work/$msi" > "$work/msi-summary"
  "${at_commit[@]}" msibuild "$work/$msi" -s "$(sed -n 's/^Subject: //p' "$work/msi-summary")" \
    "$(sed -n 's/^Author: //p' "$work/msi-summary")" "$(sed -n 's/^Template: //p' "$work/msi-summary")" "{$package_code}"
}
