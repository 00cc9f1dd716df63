#!/bin/sh
# Installs what is missing, builds into build/, prepares the demonstration
# installation in demo/ and starts the program there. Without a display it
# starts the program offscreen and writes a picture of the main window to
# demo/mainwindow.png instead.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build"
demo="$root/demo"

step() { printf '\n== %s ==\n' "$*"; }

step "installing missing packages"
./scripts/setup.sh

step "building the program into build/"
# Only what the demonstration runs: the program, its screenshot twin, the
# admin tool that makes the installation and the plant simulator.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBP_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target blendplant blendplant-shot blendplant-admin plantsim

# The installation's folders and data: settings, every table with its index,
# and the demonstration data set (see README.md for the users).
make_demo() {
    "$build/tools/admin/blendplant-admin" new "$demo" --demo
}

step "demonstration installation in demo/"
if [ -f "$demo/MAIN.INI" ]; then
    echo "demo/ exists: kept as it is (delete the folder to start afresh)"
else
    make_demo
    echo "demo/ created"
fi
# The pictures: the program looks for .\library\ in its current folder.
if [ ! -e "$demo/library" ]; then
    ln -s ../library "$demo/library"
    echo "demo/library links to the project's pictures"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    step "starting the plant simulator on demo/COM1"
    "$build/tools/plantsim/plantsim" --dir "$demo" --port 1 --log "$demo/plantsim.log" &
    sim=$!
    trap 'kill $sim 2>/dev/null || true' EXIT INT TERM
    echo "plantsim answers as the four weigh lines and the I/O controller; frames in demo/plantsim.log"
    step "starting BlendPlant in demo/"
    echo "log in as DEMO with password DEMO01 (other users: see README.md)"
    cd "$demo"
    "$build/src/app/blendplant" MAIN.INI
    exit $?
fi

step "no display: starting BlendPlant offscreen"
shot="$build/src/app/blendplant-shot"
if [ -x "$shot" ]; then
    cd "$demo"
    QT_QPA_PLATFORM=offscreen "$shot" "$demo/mainwindow.png" MAIN.INI
    echo "ran start-up on demo/MAIN.INI and wrote the main window to demo/mainwindow.png"
else
    echo "blendplant-shot is not built in this tree: no screenshot written"
    exit 1
fi
