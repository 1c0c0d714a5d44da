#!/bin/sh
# Probe benchmark: GET /hello and GET /checkdb on the demo store with wrk (64 connections),
# each against its statement run alone through the pool by 64 threads (bench/db_bench.cpp).
# Prints a table of requests/s, p99 latency, processor time per request and the ratios
# HTTP / statement, with a request that touches no database (a 404 of the web folder) for the
# cost of HTTP alone.
#
# With two or more cores the service and the statement loop run on the last core and wrk on
# the others, so the client's own work is not counted against the service and both sides of
# the comparison get the same single core. "cost" is processor time, user plus system, per
# request (the service process, read from /proc) or per statement (the loop, from getrusage).
#
#   bench/db.sh                         # builds build/db-release first
#   BUILD=build/release SECONDS_=5 bench/db.sh
#   KAVELL=/path/to/kavell bench/db.sh  # another service binary
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD:-build/db-release}
seconds=${SECONDS_:-10}
conns=64
binary=${KAVELL:-$root/$build/kavell/kavell}
cores=$(nproc)
if [ "$cores" -ge 2 ]; then
  pin_service="taskset -c $((cores - 1))"
  pin_client="taskset -c 0-$((cores - 2))"
  client_threads=$((cores - 1))
  placement="service and statement loop on core $((cores - 1)), wrk on the other cores"
else
  pin_service=""
  pin_client=""
  client_threads=2
  placement="one core shared by wrk and the service"
fi
ticks=$(getconf CLK_TCK)

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVELL_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target kavell pzdb pzlib >/dev/null

# The baseline program: the probe statements and the pool, nothing of HTTP.
g++ -std=c++20 -O2 -DNDEBUG -I lib -I . bench/db_bench.cpp \
  "$build/lib/pzdb/libpzdb.a" "$build/lib/pzlib/libpzlib.a" -lodbc -lpthread \
  -o "$build/db_bench"

work=$(mktemp -d /tmp/kavell-db-bench-XXXXXX)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

scripts/make-demo.sh "$work" >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
tls=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
sed -i -e "s/^ServicePort=.*/ServicePort=$port/" -e "s/^httpsPort=.*/httpsPort=$tls/" \
  "$work/kavell.ini"

(cd "$work" && exec $pin_service "$binary" >"$work/console.txt" 2>&1) &
pid=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.2
done
[ "$(curl -s "http://127.0.0.1:$port/checkdb")" = "checkDB OK." ] || {
  echo "the service does not reach the demo store" >&2
  exit 1
}

# cpu_ticks: the service's processor time so far (user plus system, in clock ticks).
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }

# measure <path>: wrk's requests/s, p99 (ms) and the service's processor µs per request.
measure() {
  $pin_client wrk -t"$client_threads" -c"$conns" -d2s "http://127.0.0.1:$port$1" >/dev/null  # warm-up: the pool fills
  before=$(cpu_ticks)
  out=$($pin_client wrk -t"$client_threads" -c"$conns" -d"${seconds}s" --latency "http://127.0.0.1:$port$1")
  after=$(cpu_ticks)
  requests=$(echo "$out" | awk '/requests in/ {print $1}')
  cpu_us=$(awk -v d=$((after - before)) -v n="$requests" -v t="$ticks" \
    'BEGIN {printf "%.1f", d / t * 1e6 / n}')
  rps=$(echo "$out" | awk '/^Requests\/sec:/ {print $2}')
  p99=$(echo "$out" | awk '$1 == "99%" {v = $2;
    if (v ~ /us$/) {sub(/us$/, "", v); v /= 1000} else if (v ~ /ms$/) {sub(/ms$/, "", v)}
    else if (v ~ /s$/) {sub(/s$/, "", v); v *= 1000}; printf "%.2f", v}')
  errs=$(echo "$out" | awk '/Non-2xx|Socket errors/ {print}')
  [ -z "$errs" ] || echo "wrk $1: $errs" >&2
  echo "$rps $p99 $cpu_us"
}
hello=$(measure /hello)
checkdb=$(measure /checkdb)
plain=$(measure /no-such-file.txt)
kill "$pid" && wait "$pid" 2>/dev/null || true
pid=""

baseline() {
  out=$($pin_service "$build/db_bench" "$work/db" "$1" "$conns" "$seconds")
  echo "$out" | awk '$1 == "statements/s" {r = $2} $1 == "p99_ms" {p = $2} $1 == "cpu_us" {c = $2}
    END {print r, p, c}'
}
hello_base=$(baseline hello)
checkdb_base=$(baseline checkdb)

echo
echo "Probes on the demo store, SQLite, $conns connections, ${seconds}s, $cores cores: $placement"
echo
python3 - "$hello" "$hello_base" "$checkdb" "$checkdb_base" "$plain" <<'PY'
import sys
rows = [("GET /hello", sys.argv[1], sys.argv[2]), ("GET /checkdb", sys.argv[3], sys.argv[4])]
print("| path         | HTTP req/s | HTTP p99 ms | service µs/req | statement/s | statement p99 ms"
      " | statement µs | HTTP / statement | added cost |")
print("|--------------|-----------:|------------:|---------------:|------------:|-----------------:"
      "|-------------:|-----------------:|-----------:|")
for name, http, base in rows:
    hr, hp, hc = http.split()
    br, bp, bc = base.split()
    print("| %-12s | %10s | %11s | %14s | %11s | %16s | %12s | %16.2f | %9.0f%% |"
          % (name, hr, hp, hc, br, bp, bc, float(hr) / float(br), (float(hc) / float(bc) - 1) * 100))
pr, pp, pc = sys.argv[5].split()
print("| 404, no db   | %10s | %11s | %14s |             |                  |              |"
      "                  |            |" % (pr, pp, pc))
PY
