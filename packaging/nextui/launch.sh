#!/bin/sh
# Starts zanli-ai as a MinUI / NextUI pak (Tools/<platform>/zanli-ai.pak). The firmware's launcher
# has exported PLATFORM, SDCARD_PATH, USERDATA_PATH and LOGS_PATH, and its UI has exited, so the
# frame buffer and the input devices are ours until this script ends. The app's own start script
# (app-loop, the same one the stock firmware runs) starts the daemon and the app, restarts the
# app after an update and stops the daemon when the app ends.
#
# Settings stay in the pak's folder; the output of both programs goes to the firmware's log
# folder. Nothing else on the card is written.

PAK_DIR="$(cd "$(dirname "$0")" && pwd)" || exit 1
# The app's settings and update paths follow the pak, not a stock install that may also be here.
export ZANLI_APP_DIR="$PAK_DIR"
# The firmware tells the Brick from the Smart Pro by DEVICE; the app reads the stock firmware's
# name for it when the device file is missing.
if [ -z "$TRIMUI_DEVICE" ] && [ -n "$DEVICE" ]; then
  export TRIMUI_DEVICE="$DEVICE"
fi

LOG_DIR="${LOGS_PATH:-${USERDATA_PATH:-$PAK_DIR}/logs}"
mkdir -p "$LOG_DIR" 2>/dev/null
if [ -d "$LOG_DIR" ] && [ -w "$LOG_DIR" ]; then
  exec sh "$PAK_DIR/app-loop" > "$LOG_DIR/zanli-ai.txt" 2>&1
fi
exec sh "$PAK_DIR/app-loop"
