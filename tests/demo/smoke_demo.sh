#!/usr/bin/env bash
# The built demo program as a person uses it, on a virtual X server of its own: the first
# start's logon dialog, a wrong password, the message dismissed, the right (empty) password
# of the built-in supervisor, and the main window shown. Every wait is for a window to
# appear, bounded by a timeout; exit 77 (skipped) only where no X server can run.
set -euo pipefail

demo=$1
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "skipped: Xvfb and xdotool are needed to run the demo on a virtual X server"
  exit 77
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb names its display on the descriptor once it accepts clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
if ! read -r -t 30 number <"$work/display"; then
  echo "skipped: Xvfb could not start a display"; cat "$work/xvfb.log"
  exit 77
fi

export DISPLAY=":$number" QT_QPA_PLATFORM=xcb
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

"$demo" >"$work/demo.log" 2>&1 &
demo_pid=$!
pids+=("$demo_pid")

fail() {
  echo "FAIL: $*"
  echo "-- demo output:"; cat "$work/demo.log"
  echo "-- xdotool errors:"; cat "$work/xdotool.log" 2>/dev/null || true
  exit 1
}
# The first visible window whose title matches, once it is there (at most 30 s). A window
# that goes while xdotool looks at it ends that search with an X error: it looks again.
await() {
  local deadline=$((SECONDS + 30)) found
  while ((SECONDS < deadline)); do
    found=$(timeout $((deadline - SECONDS + 1)) xdotool search --sync --onlyvisible --name "$1" 2>>"$work/xdotool.log" \
            | head -n 1) || true
    if [ -n "$found" ]; then
      echo "$found"
      return 0
    fi
  done
  return 1
}
running() { kill -0 "$demo_pid" 2>/dev/null; }

logon=$(await '^Password Dialog') || fail "no logon dialog"
xdotool windowfocus --sync "$logon"
# Whatever box has the focus, the name becomes "Supervisor" and the password "wrong".
xdotool key ctrl+a type --delay 20 Supervisor
xdotool key Tab key ctrl+a type --delay 20 wrong
xdotool key Return

# The message box carries the program's name alone, as its title.
message=$(await '^Wardwright Demo$') || fail "no message after a wrong password"
xdotool windowfocus --sync "$message" key Return

# The logon dialog is still there and the program still runs.
running || fail "the program ended after a wrong password"
logon=$(await '^Password Dialog') || fail "the logon dialog closed after a wrong password"
xdotool windowfocus --sync "$logon"
xdotool key ctrl+a type --delay 20 Supervisor
xdotool key Tab key ctrl+a key BackSpace key Return

main=$(await '^Wardwright Demo$') || fail "no main window after the right password"
running || fail "the program ended after the right password"
if xdotool search --onlyvisible --name '^Password Dialog' >/dev/null 2>&1; then
  fail "the logon dialog is still open after the right password"
fi
echo "the main window $main is shown after a wrong and then the right password"
