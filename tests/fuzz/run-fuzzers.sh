#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# all at once. Fails on any finding (the crashing input is kept in the
# output folder and printed as base64). Usage: run-fuzzers.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
build=build-fuzz
out="$build/fuzz-out"

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DRAVELO_FUZZ=ON -DRAVELO_BENCH=OFF -DRAVELO_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" \
  --target header_parser_fuzz help_scan_fuzz key_decoder_fuzz report_fuzz ravelo_check_fuzz ravelo_view_fuzz \
  watch_view_fuzz lsp_framing_fuzz

rm -rf "$out"
pids=()
names=(header_parser help_scan key_decoder report ravelo_check ravelo_view watch_view lsp_framing)
for name in "${names[@]}"; do
  mkdir -p "$out/$name/corpus"
  max_len=4096
  seeds=("$PWD/tests/fuzz/corpus/$name")
  # The help text fuzzers also start from the example help file.
  if [ "$name" = help_scan ] || [ "$name" = ravelo_check ]; then
    max_len=16384
    seeds+=("$PWD/examples")
  fi
  if [ "$name" = ravelo_view ] || [ "$name" = watch_view ]; then max_len=16384; fi
  # Past the longest header, so that a header that never ends is reached.
  if [ "$name" = lsp_framing ]; then max_len=8192; fi
  # The seeds stay as they are; new inputs go to the run's own folder.
  ( cd "$out/$name" &&
    "../../tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -max_len="$max_len" -print_final_stats=1 \
      corpus "${seeds[@]}" >log 2>&1 ) &
  pids+=($!)
done

failed=0
for i in "${!names[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$out/${names[$i]}/log" || true), no finding"
  else
    failed=1
    echo "fuzz ${names[$i]}: FINDING"
    grep -E 'ERROR|runtime error|SUMMARY|Base64' "$out/${names[$i]}/log" | head -20 || true
  fi
done
exit "$failed"
