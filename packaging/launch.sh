#!/bin/sh
# Starts zanli-ai from its folder on the SD card: the companion daemon in the background, then
# the app. After an installed update the app leaves a restart marker and exits; the app is then
# started again so the new program takes effect. When the app exits for good, the daemon this
# script started is stopped too.
#
# Updates keep the previous program of each name as "<name>.bak". When the app's program is
# missing or not executable, its backup is started instead. A newly installed program is on
# trial ("<name>.trial" beside it) until one run of it has lasted 10 s: if it ends abnormally (a
# signal, or exit status 101, 126 or 127) sooner twice in a row, its backup is put back in its
# place and started. A program that survived its trial is never put back. When the trial marker
# cannot be written, the first abnormal end starts the backup once and ends the launch.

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
# The folder is shared: a link planted under the pid file's name must not be followed, so the
# name is removed and created anew (noclobber creates exclusively).
rm -f "$RUNNER_PID_FILE"
(set -C && echo "$runner_pid" > "$RUNNER_PID_FILE") 2>/dev/null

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

# A signal ends a program with a status above 128; 101 is the app's failure at start-up; 126
# and 127 are a program the system cannot run (built for another machine, loader missing).
ended_abnormally() {
  [ "$1" -eq 101 ] || [ "$1" -eq 126 ] || [ "$1" -eq 127 ] || [ "$1" -gt 128 ]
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

# Seconds since boot in hundredths: the clock may be set while the app runs, uptime is not.
now_centis() {
  if read -r up _ < /proc/uptime 2>/dev/null; then
    whole="${up%.*}"
    frac="${up#*.}"
    frac="${frac#0}"
    echo $((whole * 100 + ${frac:-0}))
  else
    echo $(($(date +%s) * 100))
  fi
}

while :; do
  rm -f "$RESTART_MARKER"
  choose_program
  stamp=""
  if [ "$program" = "$NATIVE" ] && [ -f "$TRIAL" ]; then
    stamp="$(first_line "$TRIAL")"
  fi
  # The trial is judged by the time the program ran, taken around it: nothing runs beside the
  # program that could end the trial while it is failing.
  started=$(now_centis)
  "$program"
  status=$?
  ran=$(($(now_centis) - started))
  if [ -f "$RESTART_MARKER" ]; then
    rm -f "$RESTART_MARKER"
    continue
  fi
  # A marker with another stamp belongs to a newer install and is left alone.
  if [ -n "$stamp" ] && [ -f "$TRIAL" ] && [ "$(first_line "$TRIAL")" = "$stamp" ]; then
    if [ "$ran" -ge $((TRIAL_SECONDS * 100)) ]; then
      rm -f "$TRIAL"
    elif ended_abnormally "$status"; then
      if ! { echo abnormal >> "$TRIAL"; } 2>/dev/null; then
        # The marker takes no writes (a read-only card), so failed starts could never be
        # counted to the trial's end. The trial ends now: the backup runs once in the new
        # program's place (it cannot be moved back on such a card), then the launch ends.
        if is_program "$BACKUP"; then
          echo "[Launch] cannot update $(basename "$TRIAL"); starting $(basename "$BACKUP") once"
          "$BACKUP"
        fi
        break
      fi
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
