#!/usr/bin/env bash
# Runs a command with an unlocked, throw-away gnome-keyring on the current session bus
# (start it under dbus-run-session). The keyring lives in a scratch folder removed at the end,
# so tests never read or write the user's own login keyring.
set -euo pipefail
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$scratch/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
export HOME="${HOME:-$scratch/home}"
# Unlocking with a password on stdin creates the "login" collection and makes it the default.
eval "$(printf 'test\n' | XDG_DATA_HOME="$scratch/data" gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
export GNOME_KEYRING_CONTROL
"$@"
