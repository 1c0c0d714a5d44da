#!/bin/sh
# Kitchen queue benchmark: GET /qrykds/0/* over 2,000 open lines in a SQLite store with wrk
# (64 connections), against the same statement run alone through the pool by 64 threads
# (bench/kds_bench.cpp). Prints a table of requests/s and p99 latency and their ratio.
#
#   bench/kds.sh                 # builds build/release first
#   BUILD=build/dev SECONDS_=5 bench/kds.sh
#   KAVELL=/path/to/kavell bench/kds.sh   # another service binary
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD:-build/release}
seconds=${SECONDS_:-10}
service=${KAVELL:-$root/$build/kavell/kavell}
conns=64
lines=2000

if [ ! -d "$build" ]; then cmake --preset release >/dev/null; fi
cmake --build "$build" --target kavell pzdb pzlib >/dev/null

# The baseline program: the kitchen statement and the pool, nothing of HTTP.
g++ -std=c++20 -O2 -DNDEBUG -I lib -I . bench/kds_bench.cpp \
  "$build/lib/pzdb/libpzdb.a" "$build/lib/pzlib/libpzlib.a" -lodbc -lpthread \
  -o "$build/kds_bench"

work=$(mktemp -d /tmp/kavell-kds-bench-XXXXXX)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
tls=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/db"
printf 'ServicePort=%s\nhttpsPort=%s\ndbengine=sqlite\ndbhost=%s/db\n' "$port" "$tls" "$work" \
  >"$work/kavell.ini"
sqlite3 "$work/db/TRSQL.db" <<SQL
CREATE TABLE orderi (RNo INTEGER PRIMARY KEY, OrderPID VARCHAR(20), OrderTime VARCHAR(10),
  TblName NVARCHAR(20), ItemName NVARCHAR(40), pricecap NVARCHAR(20), Qty NUMERIC,
  itemtype VARCHAR(4), Price NUMERIC, refkptype VARCHAR(4), Remark NVARCHAR(60),
  delmark VARCHAR(2), KPort NVARCHAR(10), KSMark VARCHAR(8), UpdDate DATETIME,
  FileDate DATETIME, OPDate DATETIME, listno INTEGER);
CREATE TABLE orderh (rno INTEGER PRIMARY KEY, orderpid VARCHAR(20), tblname NVARCHAR(20),
  custtotal INTEGER, filedate DATETIME, opdate DATETIME);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $lines)
INSERT INTO orderi SELECT i, 'B' || ((i - 1) / 5), '1', 'T' || (((i - 1) / 5) % 40),
  '牛肉麵 ' || i, '大', 1 + i % 3, '1', 180, CAST(1 + i % 3 AS TEXT),
  CASE WHEN i % 4 = 0 THEN '少辣' ELSE '' END, '', 'K1',
  CASE WHEN i % 7 = 0 THEN '18:00:00' ELSE '' END,
  CASE WHEN i % 7 = 0 THEN '2001-01-01 00:00:00' END,
  datetime('now', 'localtime', '-' || (i % 90) || ' minutes'), NULL, 1 + (i - 1) % 5
FROM n;
SQL

(cd "$work" && exec "$service" >"$work/console.txt" 2>&1) &
pid=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/hello" && break
  sleep 0.2
done
url="http://127.0.0.1:$port/qrykds/0/*"
got=$(curl -s "$url" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')
[ "$got" = "$lines" ] || { echo "the queue lists $got lines, not $lines" >&2; exit 1; }

wrk -t2 -c"$conns" -d2s --timeout 30s "$url" >/dev/null  # warm-up: the pool opens its connections
out=$(wrk -t2 -c"$conns" -d"${seconds}s" --timeout 30s --latency "$url")
http_rps=$(echo "$out" | awk '/^Requests\/sec:/ {print $2}')
http_p99=$(echo "$out" | awk '$1 == "99%" {v = $2;
  if (v ~ /us$/) {sub(/us$/, "", v); v /= 1000} else if (v ~ /ms$/) {sub(/ms$/, "", v)}
  else if (v ~ /s$/) {sub(/s$/, "", v); v *= 1000}; printf "%.2f", v}')
errors=$(echo "$out" | awk '/Non-2xx|Socket errors/ {print}')

kill "$pid" && wait "$pid" 2>/dev/null || true
pid=""

base=$("$build/kds_bench" "$work/db" "$conns" "$seconds")
base_rps=$(echo "$base" | awk '$1 == "statements/s" {print $2}')
base_p99=$(echo "$base" | awk '$1 == "p99_ms" {print $2}')

echo
echo "Kitchen queue, $lines open lines, SQLite, $conns connections, ${seconds}s, $(nproc) cores"
echo
echo "| path                          | requests/s | p99 (ms) |"
echo "|-------------------------------|-----------:|---------:|"
printf "| GET /qrykds/0/* (wrk)         | %10s | %8s |\n" "$http_rps" "$http_p99"
printf "| statement through pool alone  | %10s | %8s |\n" "$base_rps" "$base_p99"
python3 - "$http_rps" "$base_rps" <<'PY'
import sys
h, b = float(sys.argv[1]), float(sys.argv[2])
print("| HTTP / statement (ratio)      | %10.2f |          |" % (h / b))
PY
[ -z "$errors" ] || echo "wrk: $errors"
