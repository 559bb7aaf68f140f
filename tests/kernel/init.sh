#!/bin/sh
# /init of the test guest's initramfs: loads the modules, mounts the host share, the SD card
# and the firmware's disk, then hands over to the scenario script on the share.
/bin/busybox --install -s /bin
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
mkdir -p /proc /sys /dev /tmp /host /mnt/SDCARD /mnt/UDISK /etc /run
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp

arg() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" /proc/cmdline; }
overalloc="$(arg zoveralloc)"
while read -r module; do
  case "$module" in
    */drm_kms_helper.ko) [ -n "$overalloc" ] && set -- "drm_fbdev_overalloc=$overalloc" ;;
    *) set -- ;;
  esac
  insmod "/lib/modules/$module" "$@" 2>/dev/null || echo "init: insmod $module failed"
done < /modules.list

i=0
while [ ! -e /dev/fb0 ] || [ ! -e /dev/vda ] || [ ! -e /dev/vdb ]; do
  i=$((i + 1)); [ "$i" -gt 100 ] && break
  sleep 0.1
done
# The text console must not draw over the app.
for c in /sys/class/vtconsole/vtcon*/bind; do echo 0 > "$c" 2>/dev/null; done
echo 0 > /sys/class/graphics/fbcon/cursor_blink 2>/dev/null

mount -t 9p -o trans=virtio,version=9p2000.L,ro host0 /host || echo "init: no host share"
mount -t vfat -o iocharset=iso8859-1,utf8 /dev/vda /mnt/SDCARD || echo "init: card mount failed"
mount -t vfat -o iocharset=iso8859-1,utf8 /dev/vdb /mnt/UDISK || echo "init: UDISK mount failed"

ip link set lo up
ip link set eth0 up 2>/dev/null
ip addr add "$(arg zip)/24" dev eth0 2>/dev/null
ip route add default via "$(arg zgw)" 2>/dev/null

echo "init: ready $(uname -m)"
exec /bin/sh /host/guest.sh "$(arg zmode)" < /dev/console > /dev/console 2>&1
