#!/usr/bin/env bash
# Builds the Debian package of a build folder, unpacks it into a scratch root (dpkg -x) and runs
# the installed programs as an installed copy: data under the user's folder, assets beside the
# program, nothing written next to it.
#   check_installed_package.sh BUILD_DIR
set -euo pipefail
BUILD_DIR="$(cd "$1" && pwd)"
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$SCRATCH" && cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$SCRATCH/out" >"$SCRATCH/cpack.log") \
  || { cat "$SCRATCH/cpack.log" >&2; fail "cpack did not build the package"; }
DEBS=("$SCRATCH"/out/*.deb)
[ -f "${DEBS[0]}" ] || fail "no .deb in $SCRATCH/out"
dpkg-deb --field "${DEBS[0]}" Package Depends
dpkg -x "${DEBS[0]}" "$SCRATCH/root"

APP="$SCRATCH/root/usr/lib/tillowave-pos"
for file in tillowave-pos tillowave-cli tillowave-cloud brewnest_desktop/assets/logo.png \
  brewnest_desktop/assets/icon.png brewnest_desktop/assets/icon.ico; do
  [ -e "$APP/$file" ] || fail "missing from the package: $file"
done
for program in tillowave-pos tillowave-cli tillowave-cloud; do
  [ "$(readlink -f "$SCRATCH/root/usr/bin/$program")" = "$(readlink -f "$APP/$program")" ] \
    || fail "usr/bin/$program does not lead to the installed program"
done
[ ! -e "$APP/brewnest-source-tree.txt" ] || fail "the package carries the source-tree marker"
BEFORE="$(cd "$SCRATCH/root" && find . | sort)"

# A user with an empty home; LOCALAPPDATA unset, so the data goes to ~/AppData/Local.
export HOME="$SCRATCH/home" XDG_DATA_HOME="$SCRATCH/home/.local/share"
unset LOCALAPPDATA BREWNEST_DB_PATH
mkdir -p "$HOME"
cd "$HOME"

CLI="$SCRATCH/root/usr/bin/tillowave-cli"
"$CLI" settings set shop_name "Chai Point" --db "$HOME/cli/brewnest.db" || fail "installed tillowave-cli did not run"
[ "$("$CLI" settings get shop_name --db "$HOME/cli/brewnest.db")" = "Chai Point" ] \
  || fail "installed tillowave-cli did not read back its setting"

QT_QPA_PLATFORM=offscreen "$SCRATCH/root/usr/bin/tillowave-pos" --check-start >"$SCRATCH/pos.out" \
  || { cat "$SCRATCH/pos.out" >&2; fail "installed tillowave-pos did not start"; }
cat "$SCRATCH/pos.out"
ROOT="$HOME/AppData/Local/TilloWavePOS"
expect() { grep -qxF "$1" "$SCRATCH/pos.out" || fail "expected the line: $1"; }
expect "packaged: yes"
expect "data root: $ROOT"
expect "database: $ROOT/data/brewnest.db"
expect "receipts: $ROOT/receipts"
grep -q '^logo: .*logo\.png$' "$SCRATCH/pos.out" || fail "the logo was not found"
[ -s "$ROOT/data/brewnest.db" ] || fail "no database under the user's data folder"

AFTER="$(cd "$SCRATCH/root" && find . | sort)"
[ "$BEFORE" = "$AFTER" ] || fail "files appeared next to the installed programs: $(diff <(echo "$BEFORE") <(echo "$AFTER") || true)"
echo "installed package runs in packaged mode"
