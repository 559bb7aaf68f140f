#!/bin/sh
# Starts zanli-ai from its folder on the SD card: the companion daemon in the background, then
# the app. After an installed update the app leaves a restart marker and exits; the app is then
# started again so the new program takes effect. When the app exits for good, the daemon this
# script started is stopped too.

cd "$(dirname "$0")" || exit 1
APP_DIR="$(pwd)"
TMP_DIR="${ZANLI_TMP_DIR:-/tmp}"
RESTART_MARKER="$TMP_DIR/zanli-ai-restart"
RUNNER_PID_FILE="$TMP_DIR/zanli-ai-runner.pid"

case "$(uname -m)" in
  aarch64 | arm64 | armv8*) BITS=64 ;;
  *) BITS=32 ;;
esac
NATIVE="$APP_DIR/bin/zanli-ai-native$BITS"
RUNNER="$APP_DIR/bin/zanli-ai-runner$BITS"

# A daemon left over from an earlier launch (the script was killed) would hold the port, and a
# second one would fail to bind: stop it first.
if [ -f "$RUNNER_PID_FILE" ]; then
  old_pid="$(cat "$RUNNER_PID_FILE" 2>/dev/null)"
  if [ -n "$old_pid" ] && grep -q "zanli-ai-runner" "/proc/$old_pid/cmdline" 2>/dev/null; then
    kill "$old_pid" 2>/dev/null
  fi
  rm -f "$RUNNER_PID_FILE"
fi

"$RUNNER" --www-dir "$APP_DIR/www" &
runner_pid=$!
echo "$runner_pid" > "$RUNNER_PID_FILE"

stop_runner() {
  kill "$runner_pid" 2>/dev/null
  wait "$runner_pid" 2>/dev/null
  rm -f "$RUNNER_PID_FILE"
}
trap 'stop_runner; exit 0' INT TERM

while :; do
  rm -f "$RESTART_MARKER"
  "$NATIVE"
  if [ -f "$RESTART_MARKER" ]; then
    rm -f "$RESTART_MARKER"
    continue
  fi
  break
done

stop_runner
