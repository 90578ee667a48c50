#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a number of seconds each, side by
# side (up to JOBS at a time), with the committed seeds and the XML
# dictionary. New inputs go to BUILD/fuzz-corpus/<target>, findings to
# BUILD/fuzz-findings/<target>/, the logs to BUILD/fuzz-logs/<target>.log.
# Prints one line per target (runs, executions per second, outcome) and exits
# 1 when any target found something.
# usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
seconds="$2"
shift 2
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < "$build/fuzz/targets.txt"
fi

run_one() {
  local target="$1"
  local corpus="$build/fuzz-corpus/$target" findings="$build/fuzz-findings/$target/"
  local log="$build/fuzz-logs/$target.log"
  mkdir -p "$corpus" "$findings" "$build/fuzz-logs"
  local dict=()
  case "$target" in
    ini|charset|ansi_to_utf8) ;;
    *) dict=(-dict="$here/xml.dict") ;;
  esac
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings" "${dict[@]}" ${FUZZ_OPTIONS:-} \
      "$corpus" "$here/corpus/$target" > "$log" 2>&1
  local status=$?
  local runs rate
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  local outcome="no finding"
  if [ $status -ne 0 ]; then
    outcome="FINDING (exit $status): $(ls "$findings" | head -3 | tr '\n' ' ')see $log"
  fi
  printf '%-22s %10s runs %8s exec/s  %s\n' "$target" "${runs:-?}" "${rate:-?}" "$outcome"
  return $status
}

export -f run_one
export build here seconds
failed=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} || failed=1
exit $failed
