#!/bin/sh
# Makes (or refreshes) a demo working folder for the service.
#
# Usage: scripts/make-demo.sh <target-folder>
#
#   - copies the template demo/workdir (kavell.ini, web/, custdata/DC.html, rerun.bat) into the
#     target, leaving files that are already there untouched;
#   - copies the kitchen screen demo/kds into <target>/kds (always the current pages);
#   - draws the poster and menu pictures that are missing (demo/tools/pictures.py);
#   - (re)creates <target>/db/TRSQL.db and <target>/db/TR62MENU.db from demo/seed/*.sql, with
#     times relative to now (demo/seed/kitchen.sql, when present, is applied after trsql.sql).
#
# Stop a service that runs on the target before remaking its databases: it keeps the old files
# open. Then start it in the target folder: cd <target> && <build>/kavell/kavell
set -eu

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 <target-folder>" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
target=$1
command -v sqlite3 >/dev/null || { echo "$0: sqlite3 is needed (apt-get install sqlite3)" >&2; exit 1; }

mkdir -p "$target"
cp -R -n "$root/demo/workdir/." "$target/"
if [ -d "$root/demo/kds" ]; then
  mkdir -p "$target/kds"
  cp -R "$root/demo/kds/." "$target/kds/"
fi
mkdir -p "$target/use" "$target/php"
python3 "$root/demo/tools/pictures.py" "$target"

# Each catalog is built under a temporary name and then moved in place as a whole.
mkdir -p "$target/db"
make_catalog() {
  name=$1
  shift
  tmp="$target/db/.$name.db.new"
  rm -f "$tmp" "$tmp-journal" "$tmp-wal" "$tmp-shm"
  for seed in "$@"; do
    sqlite3 -bail "$tmp" < "$seed" >/dev/null
  done
  rm -f "$target/db/$name.db-wal" "$target/db/$name.db-shm" "$target/db/$name.db-journal"
  mv -f "$tmp" "$target/db/$name.db"
}
trsql_seeds="$root/demo/seed/trsql.sql"
if [ -f "$root/demo/seed/kitchen.sql" ]; then
  trsql_seeds="$trsql_seeds $root/demo/seed/kitchen.sql"
fi
# shellcheck disable=SC2086  # the seed paths are split on purpose
make_catalog TRSQL $trsql_seeds
make_catalog TR62MENU "$root/demo/seed/tr62menu.sql"

echo "demo store ready in $target (databases in $target/db)"
