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

configure_and_build() {
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${LAUNCHER[@]}" "$@"
  cmake --build "$dir" -j "$JOBS"
}

# The tests need a session bus with an unlocked secret service (the session token store).
run_ctest() {
  local dir="$1"; shift
  dbus-run-session -- bash "$ROOT/scripts/with-keyring.sh" ctest --test-dir "$dir" --output-on-failure -j "$JOBS" "$@"
}

echo "== build"
configure_and_build build
echo "== test"
run_ctest build

echo "== sanitizer build (ASan + UBSan)"
configure_and_build build-asan -DBREWNEST_SANITIZE=ON -DBREWNEST_BUILD_BENCH=OFF
echo "== sanitizer unit tests"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan -L unit
