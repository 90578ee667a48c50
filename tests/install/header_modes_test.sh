#!/usr/bin/env bash
# The public header compiles warning-free in every language mode a host may
# use, C and C++ alike, and keeps the record layout checks where the
# compiler has static assertions (header_mode.c says which).
#   header_modes_test.sh CC CXX INCLUDE_DIR
set -euo pipefail
cc=$1 cxx=$2 include=$3
source=$(dirname "$0")/header_mode.c
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0
for mode in c89 c99 c11 c++98 c++11 c++17; do
  case $mode in
    c++*) compile=("$cxx" -x c++) ;;
    *) compile=("$cc" -x c) ;;
  esac
  if "${compile[@]}" -std="$mode" -Wall -Wextra -pedantic -Werror -I"$include" -c "$source" -o "$out/$mode.o" \
    2>"$out/$mode.log"; then
    echo "ok: $mode"
  else
    echo "FAILED: $mode"
    cat "$out/$mode.log"
    failed=1
  fi
done
# The checks bite: a record of the wrong size stops a C11 and a C++11 build.
printf '#include <stdint.h>\n#define int32_t int64_t\n#include <orvane/Orvane_lib.h>\n' >"$out/wrong_size.c"
for mode in c11 c++11; do
  case $mode in c++*) compile=("$cxx" -x c++) ;; *) compile=("$cc" -x c) ;; esac
  if ! "${compile[@]}" -std="$mode" -I"$include" -c "$out/wrong_size.c" -o "$out/wrong.o" 2>"$out/wrong.log" &&
    grep -q "T_ErrorReport must be 260 bytes" "$out/wrong.log"; then
    echo "ok: $mode refuses a T_ErrorReport of the wrong size"
  else
    echo "FAILED: $mode does not check the size of T_ErrorReport"
    cat "$out/wrong.log"
    failed=1
  fi
done
exit $failed
