#!/usr/bin/env bash
# Installs what is missing, builds, starts tillowave-cloud with the demo shop on 127.0.0.1:8765
# (data kept under ./demo-data/cloud across runs), points the POS database
# ./demo-data/pos/brewnest.db at it and opens tillowave-pos. Closing the POS stops the service.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"

HOST=127.0.0.1
PORT=8765
API_URL="http://$HOST:$PORT"
DATA="$ROOT/demo-data"
CLOUD_DATA="$DATA/cloud"
POS_DB="$DATA/pos/brewnest.db"
# The demo users' password is made on the first run and kept beside the service's data, since
# the seeded users keep it. DEMO_PASSWORD chooses it for a fresh data folder.
PASSWORD_FILE="$DATA/demo-password"

bash scripts/install-deps.sh

LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${LAUNCHER[@]}" >/dev/null
cmake --build build -j "$(nproc)" --target tillowave-pos tillowave-cli tillowave-cloud

mkdir -p "$CLOUD_DATA" "$(dirname "$POS_DB")"
if [ ! -s "$PASSWORD_FILE" ]; then
  if [ -e "$CLOUD_DATA/cloud.db" ]; then
    echo "run.sh: $CLOUD_DATA holds a shop but $PASSWORD_FILE is missing; remove $DATA to start afresh" >&2
    exit 1
  fi
  (umask 077; printf '%s\n' "${DEMO_PASSWORD:-$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | head -c 12)}" >"$PASSWORD_FILE")
fi
PASSWORD="$(head -n 1 "$PASSWORD_FILE")"

if (exec 3<>"/dev/tcp/$HOST/$PORT") 2>/dev/null; then
  echo "run.sh: something already listens on $HOST:$PORT; stop it first" >&2
  exit 1
fi

LOG="$DATA/cloud.log"
build/cloud/tillowave-cloud --host "$HOST" --port "$PORT" --data "$CLOUD_DATA" \
  --demo --demo-password-file "$PASSWORD_FILE" >"$LOG" 2>&1 &
CLOUD_PID=$!
stop_cloud() {
  if kill -0 "$CLOUD_PID" 2>/dev/null; then
    kill "$CLOUD_PID" 2>/dev/null || true
    wait "$CLOUD_PID" 2>/dev/null || true
  fi
}
trap stop_cloud EXIT INT TERM

for _ in $(seq 1 100); do
  if grep -q '^listening on' "$LOG" 2>/dev/null; then break; fi
  if ! kill -0 "$CLOUD_PID" 2>/dev/null; then
    echo "run.sh: tillowave-cloud did not start:" >&2
    cat "$LOG" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^listening on' "$LOG"; then
  echo "run.sh: tillowave-cloud did not start listening in 10 seconds (log: $LOG)" >&2
  exit 1
fi

build/src/cli/tillowave-cli settings set api_url "$API_URL" --db "$POS_DB"

cat <<EOF

tillowave-cloud is running on $API_URL (data: $CLOUD_DATA, log: $LOG).
Demo shop DEMO01 "Demo Tea Shop". Sign in with one of these user names:
  9876500002  cashier
  9876500001  manager
  9876543210  owner
Password: $PASSWORD

Opening tillowave-pos; closing it stops the service.
EOF

BREWNEST_DB_PATH="$POS_DB" build/src/app/tillowave-pos "$@"
