#!/usr/bin/env bash
# Runs a command with an unlocked gnome-keyring on the current session bus.
set -euo pipefail
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
export HOME="${HOME:-$(mktemp -d)}"
eval "$(printf 'test\n' | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
export GNOME_KEYRING_CONTROL
exec "$@"
