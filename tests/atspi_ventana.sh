#!/usr/bin/env bash
# Runs varn_data on varn_sim inside a private D-Bus session with the
# accessibility bus, on a virtual display, and checks through AT-SPI what
# assistive technology finds (tests/atspi_ventana.py). Every process it
# starts is stopped by its id on the way out.
#   tests/atspi_ventana.sh build/bin/varn_data build/bin/varn_sim
set -euo pipefail
VARN_DATA=$(realpath "$1")
VARN_SIM=$(realpath "$2")
AQUI=$(cd "$(dirname "$0")" && pwd)

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$0" "$@"
fi

# Only the simulator's ini speaks for the deployment.
unset VARN_QUERY_HOST VARN_QUERY_PORT VARN_ARCHIVE_HOST VARN_ARCHIVE_CODE VARN_LOGIN_HOST \
  VARN_PSP VARN_HOME VARN_CA_FILE
T=$(mktemp -d -t varn_atspi.XXXXXX)
PIDS=()
terminar() {
  for p in "${PIDS[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$T"
}
trap terminar EXIT

"$VARN_SIM" --ini "$T/varn.ini" --home "$T/home" >"$T/sim.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 300); do grep -q '^varn_sim listo$' "$T/sim.log" && break; sleep 0.1; done
grep -q '^varn_sim listo$' "$T/sim.log" || { cat "$T/sim.log"; exit 1; }

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$T/bus.log" 2>&1 &
PIDS+=($!)
# The window joins the accessibility bus only if it is up when it starts.
for _ in $(seq 100); do
  dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 && break
  sleep 0.1
done

mkdir -p "$T/xdg" "$T/config" && chmod 700 "$T/xdg"
# The window's remembered choices (QSettings) go to this run's folder.
(cd "$T" && XDG_RUNTIME_DIR="$T/xdg" XDG_CONFIG_HOME="$T/config" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  VARN_CONFIG="$T/varn.ini" exec "$VARN_DATA" >"$T/app.log" 2>&1) &
PIDS+=($!)

# On failure the window's own output says why (a sanitizer's report, Qt's
# message), before the folder that holds it is removed.
timeout 90 /usr/bin/python3 "$AQUI/atspi_ventana.py" || {
  estado=$?
  echo "varn_data's output:" >&2
  cat "$T/app.log" >&2
  exit "$estado"
}
