#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring
# (a real Secret Service), in a throw-away home, so that tests reach a real
# credential store without touching the user's own.
#   tests/comun/con_llavero.sh build/bin/settings_tests --gtest_filter='LlaveroReal.*'
set -euo pipefail
for p in dbus-run-session gnome-keyring-daemon; do
  command -v "$p" >/dev/null || { echo "con_llavero: $p is missing (scripts/setup installs it)" >&2; exit 1; }
done
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -m 0700 "$T/xdg"
export HOME="$T" XDG_RUNTIME_DIR="$T/xdg" XDG_DATA_HOME="$T/datos" XDG_CONFIG_HOME="$T/config"
unset DISPLAY WAYLAND_DISPLAY
# An empty line as the keyring's password: the login keyring is created and
# unlocked without a prompt (no input at all would make it try a GUI prompt).
dbus-run-session -- bash -c 'echo "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$@"' con_llavero "$@"
