#!/bin/sh
# Starts zanli-ai as a Knulli port (roms/ports/zanli-ai.sh, the app in roms/ports/zanli-ai). The
# app's own start script (app-loop, the same one the stock firmware runs) starts the daemon and
# the app, restarts the app after an update and stops the daemon when the app ends.
#
# Settings stay in the app's folder; the output of both programs goes to the system's log folder
# (/userdata/system/logs, found from the ports folder). Nothing else on the card is written.

PORTS_DIR="$(cd "$(dirname "$0")" && pwd)" || exit 1
APP_DIR="$PORTS_DIR/zanli-ai"
export ZANLI_APP_DIR="$APP_DIR"

USERDATA_DIR="$(cd "$PORTS_DIR/../.." 2>/dev/null && pwd)"
LOG_DIR="$USERDATA_DIR/system/logs"
[ -n "$USERDATA_DIR" ] && mkdir -p "$LOG_DIR" 2>/dev/null
if [ -n "$USERDATA_DIR" ] && [ -d "$LOG_DIR" ] && [ -w "$LOG_DIR" ]; then
  exec sh "$APP_DIR/app-loop" > "$LOG_DIR/zanli-ai.log" 2>&1
fi
exec sh "$APP_DIR/app-loop"
