#!/bin/sh
# Runs inside the test guest after /init: puts the console's firmware files in place, makes a
# gamepad, starts the app with the card's launch.sh as the firmware's launcher does, and then
# runs the host's commands, one per line from the console:
#   "<id> <shell command>"   answered by "@@END <id> <status>"; output lines the host reads
#                            start with "@@OUT "
stty -echo 2>/dev/null
# A TrimUI console has its device file; an H700 console under muOS has muOS's board file.
[ -f /host/trimui_device.txt ] && cp /host/trimui_device.txt /etc/trimui_device.txt
if [ -f /host/muos_board ]; then
  mkdir -p /opt/muos/device/config/board
  cp /host/muos_board /opt/muos/device/config/board/name
fi

mkfifo /tmp/pad
/host/guest_tool pad /tmp/pad &
sleep 0.3
[ "$1" = pan ] && /host/guest_tool pan

. /host/launch.env
export ZANLI_UPDATE_SERVER ZANLI_GEMINI_API_ROOT ZANLI_OPENAI_BASE_URL ZANLI_TTS_ENDPOINT
# The launcher runs the script from the card.
(
  /mnt/SDCARD/Apps/zanli-ai/launch.sh
  echo "@@LAUNCH-EXIT $?"
) &

echo "@@GUEST-READY"
while IFS= read -r line; do
  id="${line%% *}"
  sh -c "${line#* }" 2>&1
  status=$?
  # The output's last line may lack its line break.
  echo
  echo "@@END $id $status"
done
