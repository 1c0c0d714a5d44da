#!/bin/sh
# Probe benchmark: GET /hello and GET /checkdb on the demo store with wrk (64 connections),
# each against its statement run alone through the pool by 64 threads (bench/db_bench.cpp).
# Prints a table of requests/s, p99 latency and the ratio HTTP / statement, with a request that
# touches no database (a 404 of the web folder) for the cost of HTTP alone.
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

(cd "$work" && exec "$binary" >"$work/console.txt" 2>&1) &
pid=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.2
done
[ "$(curl -s "http://127.0.0.1:$port/checkdb")" = "checkDB OK." ] || {
  echo "the service does not reach the demo store" >&2
  exit 1
}

# measure <path>: wrk's requests/s and p99 (ms) for one path.
measure() {
  wrk -t2 -c"$conns" -d2s "http://127.0.0.1:$port$1" >/dev/null  # warm-up: the pool fills
  out=$(wrk -t2 -c"$conns" -d"${seconds}s" --latency "http://127.0.0.1:$port$1")
  rps=$(echo "$out" | awk '/^Requests\/sec:/ {print $2}')
  p99=$(echo "$out" | awk '$1 == "99%" {v = $2;
    if (v ~ /us$/) {sub(/us$/, "", v); v /= 1000} else if (v ~ /ms$/) {sub(/ms$/, "", v)}
    else if (v ~ /s$/) {sub(/s$/, "", v); v *= 1000}; printf "%.2f", v}')
  errs=$(echo "$out" | awk '/Non-2xx|Socket errors/ {print}')
  [ -z "$errs" ] || echo "wrk $1: $errs" >&2
  echo "$rps $p99"
}
hello=$(measure /hello)
checkdb=$(measure /checkdb)
plain=$(measure /no-such-file.txt)
kill "$pid" && wait "$pid" 2>/dev/null || true
pid=""

baseline() {
  out=$("$build/db_bench" "$work/db" "$1" "$conns" "$seconds")
  echo "$(echo "$out" | awk '$1 == "statements/s" {print $2}') $(echo "$out" | awk '$1 == "p99_ms" {print $2}')"
}
hello_base=$(baseline hello)
checkdb_base=$(baseline checkdb)

echo
echo "Probes on the demo store, SQLite, $conns connections, ${seconds}s, $(nproc) cores"
echo
python3 - "$hello" "$hello_base" "$checkdb" "$checkdb_base" "$plain" <<'PY'
import sys
rows = [("GET /hello", sys.argv[1], sys.argv[2]), ("GET /checkdb", sys.argv[3], sys.argv[4])]
print("| path           | HTTP req/s | HTTP p99 ms | statement/s | statement p99 ms | HTTP / statement |")
print("|----------------|-----------:|------------:|------------:|-----------------:|-----------------:|")
for name, http, base in rows:
    hr, hp = http.split()
    br, bp = base.split()
    print("| %-14s | %10s | %11s | %11s | %16s | %16.2f |" % (name, hr, hp, br, bp, float(hr) / float(br)))
pr, pp = sys.argv[5].split()
print("| 404, no db     | %10s | %11s |             |                  |                  |" % (pr, pp))
PY
