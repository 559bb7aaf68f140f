#!/bin/sh
# Loads zanli-ai-runner and nginx (one worker, same web directory, another loopback port) with
# wrk in the same run, and prints the daemon's requests per second for /index.html and
# /api/status as ratios to nginx's /index.html, plus the daemon's peak resident memory.
# Target: both at no less than 1.1 x nginx, under 8 MiB resident. Any answer other than 2xx or
# 3xx (a 503 from the per-address cap, say) fails the run.
#
# The daemon keeps at most 8 connections open per client address, so wrk's connections leave
# from several loopback addresses (bench/loopback_sources.c, preloaded), at most 4 from one;
# nginx is loaded the same way.
#
# Usage: bench/daemon_vs_nginx.sh [path/to/zanli-ai-runner [connections]]
#   (default: the release build, 64 connections)
# Environment: DURATION (seconds per run, default 10), CONNECTIONS (64; the argument wins),
# THREADS (2).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
runner=${1:-$here/build/release/bin/zanli-ai-runner}
duration=${DURATION:-10}
connections=${2:-${CONNECTIONS:-64}}
threads=${THREADS:-2}

for tool in wrk nginx python3 cc; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
[ -x "$runner" ] || { echo "no daemon at $runner (cmake --build --preset release --target zanli-ai-runner)" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"
daemon_pid=
nginx_pid=
sampler_pid=
cleanup() {
  for pid in $sampler_pid $daemon_pid $nginx_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

mkdir -p "$work/app" "$work/tmp" "$work/nginx"
cp -r "$here/www" "$work/app/www"
chmod -R a+rX "$work/app"
cc -O2 -shared -fPIC -o "$work/loopback_sources.so" "$here/bench/loopback_sources.c" -ldl
sources=$(((connections + 3) / 4))

daemon_port=$(free_port)
ZANLI_TMP_DIR="$work/tmp" ZANLI_APP_DIR="$work/app" ZANLI_SYSROOT="$work/sysroot" \
  "$runner" --port "$daemon_port" --www-dir "$work/app/www" >"$work/daemon.log" 2>&1 &
daemon_pid=$!

nginx_port=$(free_port)
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { text/html html; text/css css; application/javascript js; }
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/app/www;
    location / { try_files \$uri \$uri.html /index.html; }
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx/start.log" &
nginx_pid=$!

wait_for() {
  for _ in $(seq 1 200); do
    curl -s -o /dev/null "http://127.0.0.1:$1/" && return 0
    sleep 0.1
  done
  echo "nothing answers on port $1" >&2
  exit 1
}
wait_for "$daemon_port"
wait_for "$nginx_port"

# Prints the requests per second and the count of answers that were not 2xx or 3xx.
rps() {
  LD_PRELOAD="$work/loopback_sources.so" LOOPBACK_SOURCES="$sources" \
    wrk -t"$threads" -c"$connections" -d"${duration}s" "$1" >"$work/wrk.out"
  awk '/^Requests\/sec/ { rps = $2 } /Non-2xx or 3xx responses/ { bad = $NF }
       END { print rps + 0, bad + 0 }' "$work/wrk.out"
}

# Peak resident memory of the daemon while it is loaded.
(
  peak=0
  while kill -0 "$daemon_pid" 2>/dev/null; do
    rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$daemon_pid/status" 2>/dev/null || echo 0)
    [ "${rss:-0}" -gt "$peak" ] && peak=$rss && echo "$peak" >"$work/peak_rss"
    sleep 0.05
  done
) &
sampler_pid=$!

set -- $(rps "http://127.0.0.1:$nginx_port/index.html")
nginx_index=$1 nginx_bad=$2
set -- $(rps "http://127.0.0.1:$daemon_port/index.html")
daemon_index=$1 index_bad=$2
set -- $(rps "http://127.0.0.1:$daemon_port/api/status")
daemon_status=$1 status_bad=$2
sleep 0.2
peak_kib=$(cat "$work/peak_rss" 2>/dev/null || echo 0)

awk -v n="$nginx_index" -v d="$daemon_index" -v s="$daemon_status" -v rss="$peak_kib" \
    -v c="$connections" -v a="$sources" -v t="$duration" 'BEGIN {
  printf "wrk %d connections from %d loopback addresses, %d s per run\n", c, a, t
  printf "nginx   /index.html   %10.0f req/s\n", n
  printf "daemon  /index.html   %10.0f req/s   ratio %.2f (target >= 1.10)\n", d, d / n
  printf "daemon  /api/status   %10.0f req/s   ratio %.2f (target >= 1.10)\n", s, s / n
  printf "daemon  peak RSS      %10.1f MiB (target < 8)\n", rss / 1024
}'
echo "non-2xx answers: nginx $nginx_bad, daemon /index.html $index_bad, /api/status $status_bad"
if [ "$nginx_bad" -ne 0 ] || [ "$index_bad" -ne 0 ] || [ "$status_bad" -ne 0 ]; then
  echo "FAILED: answers other than 2xx or 3xx" >&2
  exit 1
fi
