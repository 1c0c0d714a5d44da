#!/bin/sh
# Static file serving, Kavell next to nginx on the same files, in one run:
# wrk with 2 threads and 64 connections on a 2 KiB .js, a 200 KiB picture and a 5 MiB file.
# Also reports Kavell's idle resident memory. Needs: scripts/install-deps.sh --bench
#   bench/static.sh [seconds]        BUILD=build/release by default
set -eu
cd "$(dirname "$0")/.."
secs=${1:-10}
BUILD=${BUILD:-build/release}
[ -x "$BUILD/kavell/kavell" ] || { cmake --preset release >/dev/null; cmake --build --preset release --target kavell; }
KAVELL=$(realpath "$BUILD/kavell/kavell")

work=$(mktemp -d)
trap 'kill $kpid $npid 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/web" "$work/nginx"
chmod 755 "$work"
head -c 2048 /dev/urandom | base64 | head -c 2048 > "$work/web/app.js"
{ printf '\377\330\377\340'; head -c 204796 /dev/urandom; } > "$work/web/pic.jpg"
head -c 5242880 /dev/urandom > "$work/web/big.bin"

freeport() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
kport=$(freeport); kport2=$(freeport); nport=$(freeport)

printf 'ServicePort=%s\nhttpsPort=%s\ndbengine=sqlite\ndbhost=./db\n' "$kport" "$kport2" > "$work/kavell.ini"
(cd "$work" && exec "$KAVELL" 2>/dev/null) &
kpid=$!

cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  include /etc/nginx/mime.types;
  sendfile on;
  server { listen 127.0.0.1:$nport; root $work/web; }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -g 'daemon off;' &
npid=$!
sleep 1

rss=$(awk '/VmRSS/ {print $2}' "/proc/$kpid/status")
echo "Kavell idle resident memory: $((rss / 1024)) MiB ($rss KiB)"
echo
echo "| file | Kavell req/s | nginx req/s | ratio | Kavell p99 | nginx p99 |"
echo "|---|---:|---:|---:|---:|---:|"
for f in app.js pic.jpg big.bin; do
  for url in "http://127.0.0.1:$kport/$f" "http://127.0.0.1:$nport/$f"; do
    code=$(curl -s -o /dev/null -w "%{http_code}" "$url")
    [ "$code" = 200 ] || { echo "$url answers $code" >&2; exit 1; }
  done
  k=$(wrk -t2 -c64 -d"${secs}s" --latency "http://127.0.0.1:$kport/$f")
  n=$(wrk -t2 -c64 -d"${secs}s" --latency "http://127.0.0.1:$nport/$f")
  krps=$(echo "$k" | awk '/Requests\/sec/ {print $2}')
  nrps=$(echo "$n" | awk '/Requests\/sec/ {print $2}')
  kp99=$(echo "$k" | awk '$1=="99%" {print $2}')
  np99=$(echo "$n" | awk '$1=="99%" {print $2}')
  ratio=$(awk -v a="$krps" -v b="$nrps" 'BEGIN { printf "%.2f", a / b }')
  echo "| $f | $krps | $nrps | $ratio | $kp99 | $np99 |"
done
