#!/bin/sh
# HELP: AI chat assistant: Gemini and ChatGPT with voice and phone pairing
# ICON: zanli-ai
# GRID: ZANLI AI
#
# Starts zanli-ai as a muOS application (MUOS/application/zanli-ai). muOS passes the folder as
# $1, and takes the process registered as the foreground process for the running application.
# The app's own start script (app-loop, the same one the stock firmware runs) starts the daemon
# and the app, restarts the app after an update and stops the daemon when the app ends.
#
# Settings stay in this folder; the output of both programs goes to muOS's log folder beside
# its application folder (MUOS/log). Nothing else on the card is written.

APP_DIR="${1:-$(dirname "$0")}"
APP_DIR="$(cd "$APP_DIR" && pwd)" || exit 1
export ZANLI_APP_DIR="$APP_DIR"
TMP_DIR="${ZANLI_TMP_DIR:-/tmp}"

FUNC="${ZANLI_SYSROOT}/opt/muos/script/var/func.sh"
if [ -f "$FUNC" ]; then
  # shellcheck source=/dev/null
  . "$FUNC"
  # Tells the frontend that an application, not a content launch, took the screen.
  echo app > "$TMP_DIR/act_go"
  case "$(uname -m)" in
    aarch64 | arm64 | armv8*) SET_VAR "system" "foreground_process" "zanli-ai-native64" ;;
    *) SET_VAR "system" "foreground_process" "zanli-ai-native32" ;;
  esac
fi

MUOS_DIR="$(cd "$APP_DIR/../.." 2>/dev/null && pwd)"
LOG_DIR="$MUOS_DIR/log"
[ -n "$MUOS_DIR" ] && mkdir -p "$LOG_DIR" 2>/dev/null
if [ -n "$MUOS_DIR" ] && [ -d "$LOG_DIR" ] && [ -w "$LOG_DIR" ]; then
  exec sh "$APP_DIR/app-loop" > "$LOG_DIR/zanli-ai.log" 2>&1
fi
exec sh "$APP_DIR/app-loop"
