#!/bin/sh
# Webhook intake benchmark: platform orders posted to the service, which turns each into one
# bridge command to a local ZRServ stand-in on 127.0.0.1:3300 (bench/intake_peer.cpp) and
# answers with its reply; 64 connections with wrk. Also the /zrserv relay against a direct TCP
# client doing the same exchange with the same peer. Prints a table.
#
#   bench/intake.sh                      # builds build/release first
#   BUILD=build/dev SECONDS_=5 bench/intake.sh
#   KAVELL=/path/to/kavell bench/intake.sh
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD:-build/release}
seconds=${SECONDS_:-10}
service=${KAVELL:-$root/$build/kavell/kavell}
conns=64
token=bench-token

if [ ! -d "$build" ]; then cmake --preset release >/dev/null; fi
cmake --build "$build" --target kavell >/dev/null
g++ -std=c++20 -O2 -DNDEBUG bench/intake_peer.cpp -lpthread -o "$build/intake_peer"

work=$(mktemp -d /tmp/kavell-intake-bench-XXXXXX)
pid=""
peer=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$peer" ] && kill "$peer" 2>/dev/null && wait "$peer" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$build/intake_peer" serve 3300 "OK:NO:000123" &
peer=$!
sleep 0.3
kill -0 "$peer" 2>/dev/null || { echo "the bridge stand-in could not take 127.0.0.1:3300" >&2; exit 1; }

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
tls=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/log"
printf 'ServicePort=%s\nhttpsPort=%s\nZRSrvIP=127.0.0.1\ninlinetoken=%s\n' \
  "$port" "$tls" "$token" >"$work/kavell.ini"
cp tests/kavell/inline/fixtures/order_accepted.json "$work/inline.json"
cp tests/kavell/OCard/fixtures/ocard_order.json "$work/ocard.json"

(cd "$work" && exec "$service" >"$work/console.txt" 2>&1) &
pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.2
done

base="http://127.0.0.1:$port"
check() {  # check <what> <expected> <curl args...>
  what=$1; want=$2; shift 2
  got=$(curl -s "$@")
  [ "$got" = "$want" ] || { echo "$what answered '$got', not '$want'" >&2; exit 1; }
}
check /inlineorder "OK:NO:000123" --data-binary @"$work/inline.json" "$base/inlineorder?token=$token"
check /oCardorder "OK:NO:000123" --data-binary @"$work/ocard.json" "$base/oCardorder"
check /zrserv "OK:NO:000123" "$base/zrserv?cmd=TR62QRYORD00A1"

# run <label> <url> [body file]: one wrk run; prints "rps p99_ms errors"
run() {
  if [ -n "${3:-}" ]; then
    out=$(BODY_FILE=$3 wrk -t2 -c"$conns" -d"${seconds}s" --timeout 30s --latency \
      -s bench/intake_post.lua "$2")
  else
    out=$(wrk -t2 -c"$conns" -d"${seconds}s" --timeout 30s --latency "$2")
  fi
  rps=$(echo "$out" | awk '/^Requests\/sec:/ {print $2}')
  p99=$(echo "$out" | awk '$1 == "99%" {v = $2;
    if (v ~ /us$/) {sub(/us$/, "", v); v /= 1000} else if (v ~ /ms$/) {sub(/ms$/, "", v)}
    else if (v ~ /s$/) {sub(/s$/, "", v); v *= 1000}; printf "%.2f", v}')
  err=$(echo "$out" | awk '/Non-2xx|Socket errors/ {printf "%s; ", $0}')
  printf '%s %s %s\n' "$rps" "$p99" "${err:-none}"
}

wrk -t2 -c"$conns" -d2s "$base/zrserv?cmd=warm" >/dev/null
inline=$(run inline "$base/inlineorder?token=$token" "$work/inline.json")
ocard=$(run ocard "$base/oCardorder" "$work/ocard.json")
relay=$(run relay "$base/zrserv?cmd=TR62QRYORD00A1")
kill "$pid" && wait "$pid" 2>/dev/null || true
pid=""

direct=$("$build/intake_peer" client 3300 "$conns" "$seconds" TR62QRYORD00A1)
direct_rps=$(echo "$direct" | awk '$1 == "exchanges/s" {print $2}')
direct_p99=$(echo "$direct" | awk '$1 == "p99_ms" {print $2}')

col() { echo "$1" | awk -v n="$2" '{print $n}'; }
echo
echo "Webhook intake and bridge relay, $conns connections, ${seconds}s, $(nproc) cores"
echo
echo "| path                                   | requests/s | p99 (ms) |"
echo "|----------------------------------------|-----------:|---------:|"
printf "| POST /inlineorder -> bridge (orders/s) | %10s | %8s |\n" "$(col "$inline" 1)" "$(col "$inline" 2)"
printf "| POST /oCardorder -> bridge (orders/s)  | %10s | %8s |\n" "$(col "$ocard" 1)" "$(col "$ocard" 2)"
printf "| GET /zrserv relay                      | %10s | %8s |\n" "$(col "$relay" 1)" "$(col "$relay" 2)"
printf "| direct TCP exchange with the peer      | %10s | %8s |\n" "$direct_rps" "$direct_p99"
python3 - "$(col "$relay" 1)" "$direct_rps" <<'PY'
import sys
r, d = float(sys.argv[1]), float(sys.argv[2])
print("| relay / direct (ratio)                 | %10.2f |          |" % (r / d))
PY
for x in "$inline" "$ocard" "$relay"; do
  e=$(echo "$x" | cut -d' ' -f3-)
  [ "$e" = "none" ] || echo "wrk: $e"
done
