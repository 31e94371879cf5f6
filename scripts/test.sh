#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite, then the unit tests again
# under AddressSanitizer + UndefinedBehaviorSanitizer. Exits non-zero on any failure.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

bash scripts/install-deps.sh

JOBS="$(nproc)"
export QT_QPA_PLATFORM=offscreen
LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# No full debug info: with it the test programs alone take about 3 GB, more than a CI disk
# may have. The sanitizer build keeps line tables for its reports.
configure() {
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja "${LAUNCHER[@]}" "$@"
}

# The tests need a session bus with an unlocked secret service (the session token store).
run_ctest() {
  local dir="$1"; shift
  dbus-run-session -- bash "$ROOT/scripts/with-keyring.sh" ctest --test-dir "$dir" --output-on-failure -j "$JOBS" "$@"
}

echo "== build"
configure build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$JOBS"
echo "== test"
run_ctest build

echo "== sanitizer build (ASan + UBSan)"
configure build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DBREWNEST_SANITIZE=ON -DBREWNEST_BUILD_BENCH=OFF
cmake --build build-asan -j "$JOBS" --target unit_tests
echo "== sanitizer unit tests"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan -L unit
