#!/bin/sh
# Installs every Debian package the build, the tests and the demonstration need.
# Idempotent: installs only what is missing.
set -eu
PACKAGES="
build-essential cmake ninja-build pkg-config git
qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libqt6serialport6-dev qt6-qpa-plugins libgl-dev
libgtest-dev libgmock-dev googletest libbenchmark-dev
clang libclang-rt-14-dev clang-format
fonts-thai-tlwg fontconfig xvfb xauth x11-utils
python3 python3-dbf libdbd-xbase-perl
socat procps
"
missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
if [ -n "$missing" ]; then
    echo "setup: installing$missing"
    SUDO=""
    if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
else
    echo "setup: all packages present"
fi
