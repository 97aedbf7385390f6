#!/usr/bin/env bash
# Compares what two builds of the programs do, byte for byte: for a
# restructuring that must change no output, build the code before it in one
# directory and after it in another, then
#
#   tests/compare_builds.sh BUILD_BEFORE BUILD_AFTER [RANDOM_TEXTS] [JOBS]
#
# (RANDOM_TEXTS generated help texts, 3000 when not given; JOBS texts at a
# time, 8 when not given). Each text is the fixtures of checker/testdata,
# examples/, the fuzzers' corpora (tests/fuzz/corpus/*) or a generated mix of
# header pieces ("{{", "}", ",", digits, names, CR, LF, NUL, tabs, bytes
# above 127, conflict markers, whole headers); the same generator seed gives
# the same texts. On each text both builds run, in the same folder, as
# Help.txt:
#   ravelo-check plainly, with -Wall -Werror, -Wno-NAME, -Wline-too-wide=N,
#     --no-index, --json, --color=always and two files at once, before and
#     after ravelo has written the index, and --dump (also --json) of the
#     index and of the text itself read as an index;
#   ravelo with -pu -ps (the report into a file through RAVELO_PRINTER);
#   ravelo-view --outline and --print.
# Once per build: ravelo-check --list-checks (also --json), --help,
# --version, no arguments and an unknown option. Standard output, standard
# error, the exit status and every file left in the folder are compared.
# Prints the counts of texts, runs and files compared and of differences,
# the first few differences in full, and exits 1 when there is any. With
# COMPARE_KEEP=1 in the environment the texts and results are left in the
# scratch folder it names.
set -u

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_BEFORE BUILD_AFTER [RANDOM_TEXTS] [JOBS]" >&2
  exit 2
fi
before=$(cd "$1" && pwd) || exit 2
after=$(cd "$2" && pwd) || exit 2
random_texts=${3:-3000}
jobs=${4:-8}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

for build in "$before" "$after"; do
  for program in checker/ravelo-check compiler/ravelo viewer/ravelo-view; do
    if [ ! -x "$build/$program" ]; then
      echo "$0: $build/$program is missing: build it first" >&2
      exit 2
    fi
  done
done

scratch=$(mktemp -d /tmp/compare_builds.XXXXXX)
if [ "${COMPARE_KEEP:-}" = 1 ]; then
  echo "scratch folder: $scratch"
else
  trap 'rm -rf "$scratch"' EXIT
fi
mkdir -p "$scratch/texts" "$scratch/results/before" "$scratch/results/after" "$scratch/work"

# The texts: fixtures and corpora first, under names that keep their origin.
n=0
add_text() {
  n=$((n + 1))
  cp "$1" "$scratch/texts/$(printf '%05d' "$n")"
}
for f in "$source_dir"/checker/testdata/* "$source_dir"/examples/*.txt "$source_dir"/tests/fuzz/corpus/*/*; do
  [ -f "$f" ] && add_text "$f"
done
fixed_texts=$n

# Generated texts: pieces picked at random, as printf escapes, so that NUL
# and every other byte can be written. Most texts are short; one in fifty
# repeats a header hundreds of times, past the table's 250, and one in fifty
# is near ravelo's limit of 65,535 bytes.
pieces=('{{' '{{ ' '{' '}' ',' ', ' ' ' '  ' '0' '1' '2' '12' '127' '128' '255' '256' '99999'
  '123456' 'Main' 'Keys' 'Printing letters' 'Printing letterheads' 'x'
  'A very long topic name that goes on past fifty characters' '\r\n' '\n' '\n' '\n'
  '\r' '\x00' '\t' '\xc3\xa9' '\xe9' '\xe8' '\xdb\xb2' '\xff\xfe' '\xef\xbb\xbf' '\x1a'
  '\x0c' '\x81' '<<<<<<< HEAD\n' '=======\n' '>>>>>>> b\n' '|||||||\n' 'text '
  '{{ Main, 1, 1, 2}\n' '{{ Keys, 2, 1, 0}\n' '{{ Sub, 2, 2, 0}\n' '{{ Loop, 3, 1, 3}\n'
  '{ Keys, 1, 2, 0}\n' '{{\n' 'open {\n' '\t\t\t\t\t\t\t\t\t\t\n'
  '{{ \tA, 1, 1, 0}\n' '{{ \x00A, 1, 200, 0}\n' '{{ A, 1, 200, 0}\n' '{{ A, 200, 1, 130}\n'
  '{{ A, 1{{ B' '{{ \x0cA, 300, 2, 0}\n' '{{Main, 1, 1, 0}')
RANDOM=1234
for ((t = 0; t < random_texts; ++t)); do
  kind=$((RANDOM % 50))
  text=''
  if [ "$kind" -eq 0 ]; then
    count=$((240 + RANDOM % 20))
    for ((i = 0; i < count; ++i)); do text+="{{ T$i, 1, $((i % 300)), 0}\\n"; done
  else
    count=$((1 + RANDOM % 120))
    for ((i = 0; i < count; ++i)); do text+=${pieces[$((RANDOM % ${#pieces[@]}))]}; done
  fi
  n=$((n + 1))
  file="$scratch/texts/$(printf '%05d' "$n")"
  if [ "$kind" -eq 1 ]; then
    # Near the limit: a clean topic repeated up to a size either side of it.
    block=$(printf '%b' "$text" | head -c 200 | tr -d '\000')
    target=$((65400 + RANDOM % 300))
    { printf '{{ Main, 1, 1, 0}\n'; while :; do printf '%s\n' "$block"; done; } 2>/dev/null | head -c "$target" >"$file"
  else
    printf '%b' "$text" >"$file"
  fi
done

# One text through both builds. Every run's output goes to a file named
# after it; the folder's files are kept after the runs.
run_text() {
  local text=$1 side build work result
  for side in before after; do
    if [ "$side" = before ]; then build=$before; else build=$after; fi
    work="$scratch/work/$(basename "$text")"
    result="$scratch/results/$side/$(basename "$text")"
    rm -rf "$work"
    mkdir -p "$work" "$result"
    cp "$text" "$work/Help.txt"
    cp "$text" "$work/Other.txt"
    local check="$build/checker/ravelo-check" ravelo="$build/compiler/ravelo" view="$build/viewer/ravelo-view"
    (
      cd "$work" || exit 1
      run() {
        local name=$1
        shift
        "$@" >"$result/$name.out" 2>"$result/$name.err" </dev/null
        echo $? >"$result/$name.status"
      }
      run check-plain "$check" Help.txt
      run check-all "$check" -Wall -Werror Help.txt
      run check-some "$check" -Wno-utf8 -Wno-empty-topic -Wline-too-wide=20 --no-index Help.txt
      run check-json "$check" --json Help.txt
      run check-color "$check" --color=always Help.txt Other.txt
      run check-never "$check" --color=never -Wno-error -- Help.txt
      run dump-text "$check" --dump Help.txt
      run dump-text-json "$check" --dump --json Help.txt
      RAVELO_PRINTER=report.txt run ravelo "$ravelo" Help.txt -pu -ps
      run check-indexed "$check" Help.txt
      run check-indexed-json "$check" --json Help.txt
      run dump "$check" --dump Help.hnx
      run dump-json "$check" --dump --json Help.hnx
      run view-outline "$view" --outline Help.txt
      run view-print "$view" --print Help.txt
      run view-topic "$view" --print --topic Main Help.txt
    )
    for f in "$work"/*; do cp "$f" "$result/file.$(basename "$f")"; done
  done
  rm -rf "$work"
}
export -f run_text
export scratch before after

# shellcheck disable=SC2016  # $1 is the inner shell's
find "$scratch/texts" -type f | sort | xargs -P "$jobs" -I{} bash -c 'run_text "$1"' _ {}

for side in before after; do
  if [ "$side" = before ]; then build=$before; else build=$after; fi
  result="$scratch/results/$side/once"
  mkdir -p "$result"
  (
    cd "$scratch/work" || exit 1
    i=0
    for args in "--list-checks" "--list-checks --json" "--help" "--version" "" "--frobnicate x.txt" "--dump"; do
      i=$((i + 1))
      # shellcheck disable=SC2086
      "$build/checker/ravelo-check" $args >"$result/$i.out" 2>"$result/$i.err" </dev/null
      echo $? >"$result/$i.status"
    done
  )
done

texts=$(find "$scratch/texts" -type f | wc -l)
files=$(find "$scratch/results/before" -type f | wc -l)
runs=$(find "$scratch/results/before" -type f -name '*.status' | wc -l)
differences=$(diff -rq "$scratch/results/before" "$scratch/results/after" | wc -l)
echo "texts: $texts ($fixed_texts fixtures and corpus files, $random_texts generated)"
echo "runs per build: $runs; files compared: $files"
echo "differences: $differences"
if [ "$differences" -ne 0 ]; then
  diff -r "$scratch/results/before" "$scratch/results/after" | head -40
  exit 1
fi
