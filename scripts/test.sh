#!/usr/bin/env bash
# Installs what is missing, starts the local Firebird server, builds Tamrin,
# runs every test, runs them again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each fuzz target for a bounded time.
#
#   scripts/test.sh            everything
#   FUZZ_SECONDS=10 scripts/test.sh   shorter fuzzing
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

fuzz_seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc)

bash scripts/setup.sh

# Tests reach the server with these credentials.
set -a
# shellcheck source=test.env
. scripts/test.env
set +a
export QT_QPA_PLATFORM=offscreen

step() { printf '\n==== %s\n' "$*"; }

step "build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

step "tests"
ctest --test-dir build --output-on-failure -j "$jobs"

step "build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAMRIN_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"

step "tests with sanitizers"
# The client library loads and unloads its plugins; without
# intercept_tls_get_addr=0 the leak checker sometimes crashes walking their
# thread-local blocks at exit.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

step "session tests with ThreadSanitizer"
# The debugging session hands work between its worker and the owner thread;
# its tests run again under ThreadSanitizer (clang). Qt and the Firebird
# client are not built with it: ignore_noninstrumented_modules leaves their
# insides to them, so that only our code is judged. The deadlock detector is
# off because the embedded engine holds more locks at once than it can track
# (it stops with a CHECK failure); the session itself never nests its locks.
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAMRIN_TSAN=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target session_tests
TSAN_OPTIONS=ignore_noninstrumented_modules=1:detect_deadlocks=0:halt_on_error=1 \
  build-tsan/tests/session_tests

step "fuzz targets (${fuzz_seconds} s each)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAMRIN_FUZZ=ON >/dev/null
# Only the fuzz targets: the programs are built and tested above.
cmake --build build-fuzz -j "$jobs" --target fuzz_tokenizer fuzz_xml fuzz_parser
mkdir -p build-fuzz/artifacts
# The routine parser is seeded with the bodies (from AS on) of the sample
# routines and of the example database's procedures and triggers.
parser_seeds=build-fuzz/seeds/parser
rm -rf "$parser_seeds"
mkdir -p "$parser_seeds"
SEEDS="$parser_seeds" perl -0777 -ne '
  our $n;
  while (/CREATE\s+(?:PROCEDURE|TRIGGER)\b.*?\bAS\b(.*?)(?:\^|!!)/gis) {
    open(my $f, ">", sprintf("%s/routine-%03d.sql", $ENV{SEEDS}, ++$n)) or die "$!";
    print $f "AS$1";
    close $f;
  }' samples/*.sql build/fixtures/employee.sql
[ -n "$(ls -A "$parser_seeds")" ] || { echo "no parser seeds extracted" >&2; exit 1; }
for target in fuzz_tokenizer fuzz_xml fuzz_parser; do
  seeds="tests/fuzz/corpus/${target#fuzz_}"
  # The sample routines seed the tokenizer too, without a copy of them.
  [ "$target" != fuzz_tokenizer ] || seeds="$seeds samples"
  [ "$target" != fuzz_parser ] || seeds="$seeds $parser_seeds"
  work="build-fuzz/corpus/$target"
  mkdir -p "$work"
  echo "-- $target"
  # A crash, leak or time-out fails the run (pipefail); the input that
  # caused it is kept in build-fuzz/artifacts.
  "build-fuzz/tests/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1 "$work" $seeds 2>&1 | tail -n 12
done

step "all tests passed"
