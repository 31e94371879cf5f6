#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need. Idempotent: installs
# only what is missing, and runs apt-get update only then.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-image-formats-plugins
  libsqlitecpp-dev libsqlite3-dev
  libcurl4-openssl-dev
  nlohmann-json3-dev
  libxlsxwriter-dev libzip-dev
  qtkeychain-qt6-dev
  libboost-dev
  libcpp-httplib-dev
  libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-core fonts-dejavu-core fonts-noto-color-emoji
  gnome-keyring dbus dbus-x11 libsecret-tools
  g++-mingw-w64-x86-64-posix
  xvfb
  # UPI QR codes (libqrencode) and a decoder we did not write for their tests (zbar).
  libqrencode-dev zbar-tools libzbar-dev
  # Printing off Windows through CUPS; the tests run their own cupsd.
  libcups2-dev cups
  # tillowave-cloud on PostgreSQL, and the reverse proxy of its scale-out test.
  libpqxx-dev postgresql nginx openssl
  # Menu workbook peers: LibreOffice opens our workbooks in the tests and, with openpyxl,
  # regenerates the fixture workbooks (tests/fixtures/xlsx/make_*).
  libreoffice-calc-nogui python3-openpyxl
  # The Debian package (CPack's shared-library dependencies) and its install test (dpkg -x).
  dpkg-dev
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
