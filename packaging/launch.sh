#!/bin/sh
# Starts zanli-ai from its folder on the SD card: the companion daemon in the background, then
# the app. After an installed update the app leaves a restart marker and exits; the app is then
# started again so the new program takes effect. When the app exits for good, the daemon this
# script started is stopped too.
#
# Updates keep the previous program of each name as "<name>.bak". When the app's program is
# missing or not executable, its backup is started instead. A newly installed program is on
# trial ("<name>.trial" beside it) until it has run for 10 s: if it ends abnormally (a signal,
# or exit status 101) before that twice in a row, its backup is put back in its place and
# started. A program that survived its trial is never put back.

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
BACKUP="$NATIVE.bak"
TRIAL="$NATIVE.trial"
TRIAL_SECONDS=10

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

is_program() {
  [ -f "$1" ] && [ -x "$1" ]
}

# The program to start: the installed one, or its backup when the installed one cannot start.
choose_program() {
  program="$NATIVE"
  if ! is_program "$NATIVE" && is_program "$BACKUP"; then
    echo "[Launch] $(basename "$NATIVE") is missing or not executable; starting $(basename "$BACKUP")"
    program="$BACKUP"
  fi
}

# A signal ends a program with a status above 128; 101 is the app's failure at start-up.
ended_abnormally() {
  [ "$1" -eq 101 ] || [ "$1" -gt 128 ]
}

# The trial marker's first line is the install's stamp; each abnormal end adds a line.
first_line() {
  head -n 1 "$1" 2>/dev/null
}

restore_backup() {
  [ -f "$BACKUP" ] || return 1
  mv -f "$BACKUP" "$NATIVE" || return 1
  rm -f "$TRIAL"
  sync
  echo "[Launch] $(basename "$NATIVE") ended abnormally twice on its trial; restored $(basename "$BACKUP")"
}

while :; do
  rm -f "$RESTART_MARKER"
  choose_program
  stamp=""
  timer_pid=""
  if [ "$program" = "$NATIVE" ] && [ -f "$TRIAL" ]; then
    stamp="$(first_line "$TRIAL")"
    # Still running after the trial time: the trial is passed. A marker with another stamp
    # belongs to a newer install and is left alone.
    (
      sleep "$TRIAL_SECONDS" &
      sleep_pid=$!
      trap 'kill "$sleep_pid" 2>/dev/null; exit 0' TERM
      wait "$sleep_pid" || exit 0
      [ "$(first_line "$TRIAL")" = "$stamp" ] && rm -f "$TRIAL"
    ) > /dev/null 2>&1 &
    timer_pid=$!
  fi
  "$program"
  status=$?
  if [ -n "$timer_pid" ]; then
    kill "$timer_pid" 2>/dev/null
    wait "$timer_pid" 2>/dev/null
  fi
  if [ -f "$RESTART_MARKER" ]; then
    rm -f "$RESTART_MARKER"
    continue
  fi
  if [ -n "$timer_pid" ] && [ -f "$TRIAL" ] && [ "$(first_line "$TRIAL")" = "$stamp" ]; then
    if ended_abnormally "$status"; then
      echo abnormal >> "$TRIAL"
      [ "$(grep -c abnormal "$TRIAL")" -lt 2 ] && continue
      restore_backup && continue
      rm -f "$TRIAL"
    else
      # Only abnormal ends in a row count.
      printf '%s\n' "$stamp" > "$TRIAL"
    fi
  fi
  break
done

stop_runner
