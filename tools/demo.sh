#!/usr/bin/env bash
# Starts the console against a demo site: the Qorvex site emulator of the
# tests, on 127.0.0.1, with a few users, groups and releases (tools/demo/site.json),
# and a program folder of its own whose only site, "Demo", points at it over
# explicit TLS. The emulator stops when the console ends; the demo's folder
# (site, certificate, settings) is removed then.
#
#   tools/demo.sh [console arguments]
#       installs what is needed, builds the console when build-release/ has
#       none yet, and starts it
#   tools/demo.sh --site-only [--build-dir DIR]
#       only the demo site and the program folder (from DIR/bin/INI); prints
#       the port and TOLLBROOK_HOME and runs until Enter or the end of input
# Options: --build-dir DIR (default build-release), --port N (default: any free port).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
python=/usr/bin/python3
build="$root/build-release"
site_only=0
usage() { sed -n '2,15s/^# \{0,1\}//p' "$0"; }

while [ $# -gt 0 ]; do
  case "$1" in
    --site-only) site_only=1; shift ;;
    --build-dir) [ $# -ge 2 ] || { usage >&2; exit 2; }; build="$2"; shift 2 ;;
    --port) [ $# -ge 2 ] || { usage >&2; exit 2; }; export TOLLBROOK_DEMO_PORT="$2"; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
program="$build/bin/tollbrook"
templates="$build/bin/INI"

if [ "$site_only" -eq 0 ]; then
  "$root/tools/install-deps.sh"
  if [ ! -x "$program" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLLBROOK_TESTS=OFF
    cmake --build "$build" -j"$(nproc)"
  fi
fi
if [ ! -d "$templates" ]; then
  echo "demo.sh: $templates is missing; build the console first (tools/run.sh)" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tollbrook-demo.XXXXXX")"
emulator_pid=""
cleanup() {
  if [ -n "$emulator_pid" ]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$python" "$root/tools/demo/demo_site.py" site "$work" "$root/tools/demo/site.json"

# The emulator also ends by itself when this script's end closes its input.
coproc EMULATOR {
  exec "$python" "$root/tests/emulator/qorvex_emulator.py" --config "$work/emulator.json" \
    --exit-with-stdin 2>"$work/emulator.log"
}
emulator_pid=$EMULATOR_PID
ready=""
read -r -t 60 ready <&"${EMULATOR[0]}" || true
port="${ready#READY }"
if [ "${ready%% *}" != "READY" ] || ! [[ "$port" =~ ^[0-9]+$ ]]; then
  echo "demo.sh: the demo site did not start:" >&2
  cat "$work/emulator.log" >&2 || true
  exit 1
fi

"$python" "$root/tools/demo/demo_site.py" console "$work" "$port" "$templates"
export TOLLBROOK_HOME="$work/home"

if [ "$site_only" -eq 1 ]; then
  echo "Demo site: 127.0.0.1 port $port, explicit TLS"
  echo "TOLLBROOK_HOME=$TOLLBROOK_HOME"
  echo "Press Enter to stop it."
  read -r _ || true
  exit 0
fi

echo "Demo site on 127.0.0.1 port $port: choose \"Demo\" in the site manager and press Connect."
status=0
"$program" "$@" || status=$?
exit "$status"
