#!/bin/sh
# Every source file compiles without a warning under clang's
# -Wall -Wextra -Wshadow -Wconversion, the Win32 ones for mingw-w64's
# headers where they are installed: a narrowing or a sign change is said
# where it is written, not found later as a wrong number.
#
#   conversion_clean.sh CLANG++ SOURCE_DIR GENERATED_DIR
set -eu
clang=$1 src=$2/src generated=$3
# check FILE [OPTION]...
check() {
  f=$1
  shift
  "$clang" "$@" -std=c++20 -fsyntax-only -Wall -Wextra -Wshadow -Wconversion -Werror -DFIXREC_VERSION='"0"' \
    -I"$src/core" -I"$src/core/simd" -I"$src/platform" -I"$src/check" -I"$generated" "$f"
}
mingw=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix 2>/dev/null | head -n 1 || true)
failed=0 checked=0 skipped=0
for f in "$src"/*/*.cpp "$src"/*/*/*.cpp; do
  case $f in
  *_neon.cpp)
    # 64-bit ARM's kernel needs that target's own headers.
    skipped=$((skipped + 1))
    continue ;;
  *_win32.cpp)
    if [ -z "$mingw" ]; then
      skipped=$((skipped + 1))
      continue
    fi
    check "$f" --target=x86_64-w64-mingw32 -isystem "$mingw/include/c++" \
      -isystem "$mingw/include/c++/x86_64-w64-mingw32" -isystem /usr/x86_64-w64-mingw32/include || failed=1 ;;
  *)
    check "$f" || failed=1 ;;
  esac
  checked=$((checked + 1))
done
echo "conversion_clean: $checked files checked, $skipped left out (NEON, or Win32 without mingw-w64)"
exit "$failed"
