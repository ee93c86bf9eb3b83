#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests of the central store.
#
#   testserver.sh start DIR   initialises a cluster, starts it and writes DIR/server.env
#   testserver.sh stop DIR    stops it and removes everything it made
#
# The cluster listens on a Unix socket in its own folder and on 127.0.0.1 at a free port,
# with TLS from a certificate authority made here (and a second, unrelated one whose
# certificate a client must refuse). The superuser "wardwright" logs on without password
# over the socket and on 127.0.0.1; the role "member" needs its password "right", so that
# a wrong one is refused. A test run as root runs the server as "nobody", since the server
# refuses to run as root.
set -euo pipefail

action=${1:?start or stop}
dir=$(realpath -m "${2:?folder}")
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)

stop() {
  [ -f "$dir/cluster" ] || return 0
  local cluster
  cluster=$(cat "$dir/cluster")
  if [ -f "$cluster/data/postmaster.pid" ]; then
    as_owner "$cluster" "$bindir/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$cluster" "$dir"
}

# Runs a command as the account the cluster belongs to.
as_owner() {
  local cluster=$1
  shift
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$(stat -c %U "$cluster")" -- "$@"
  else
    "$@"
  fi
}

start() {
  stop
  mkdir -p "$dir"
  # The cluster lives in DIR unless its account cannot reach DIR; then in a private
  # temporary folder, which DIR/cluster names for the stop.
  local cluster=$dir/pg account=""
  if [ "$(id -u)" -eq 0 ]; then
    account=nobody
    if ! runuser -u "$account" -- test -x "$dir"; then
      cluster=$(mktemp -d /tmp/wardwright-testserver.XXXXXX)
    fi
  fi
  mkdir -p "$cluster"
  echo "$cluster" >"$dir/cluster"
  [ -n "$account" ] && chown "$account" "$cluster"
  chmod 700 "$cluster"

  # Certificates: a CA that signs the server's certificate for localhost, and another CA
  # that signed nothing here.
  (
    cd "$cluster"
    openssl req -x509 -new -nodes -newkey rsa:2048 -days 2 -subj "/CN=Wardwright test CA" \
      -keyout ca.key -out ca.crt 2>/dev/null
    openssl req -x509 -new -nodes -newkey rsa:2048 -days 2 -subj "/CN=Unrelated CA" \
      -keyout other-ca.key -out other-ca.crt 2>/dev/null
    openssl req -new -nodes -newkey rsa:2048 -subj "/CN=localhost" -keyout server.key -out server.csr 2>/dev/null
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >server.ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
      -extfile server.ext -out server.crt 2>/dev/null
    chmod 600 server.key
    [ -n "$account" ] && chown "$account" server.key server.crt
    chmod 644 ca.crt other-ca.crt
  )

  as_owner "$cluster" "$bindir/initdb" -D "$cluster/data" -U wardwright -A trust -E UTF8 --locale=C \
    --no-sync >"$cluster/initdb.log"
  cat >>"$cluster/data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$cluster'
ssl = on
ssl_cert_file = '$cluster/server.crt'
ssl_key_file = '$cluster/server.key'
fsync = off
full_page_writes = off
max_connections = 200
EOF
  cat >"$cluster/data/pg_hba.conf" <<EOF
local all wardwright trust
local all all scram-sha-256
host all wardwright 127.0.0.1/32 trust
host all all 127.0.0.1/32 scram-sha-256
EOF

  local port started=""
  for port in $(shuf -i 20000-60000 -n 20); do
    if as_owner "$cluster" "$bindir/pg_ctl" -D "$cluster/data" -o "-p $port" -l "$cluster/server.log" -w -t 60 \
      start >/dev/null 2>&1; then
      started=$port
      break
    fi
  done
  if [ -z "$started" ]; then
    cat "$cluster/server.log" >&2 || true
    echo "the test server did not start" >&2
    exit 1
  fi
  "$bindir/psql" -q -h "$cluster" -p "$started" -U wardwright -d postgres \
    -c "CREATE ROLE member LOGIN PASSWORD 'right'" >/dev/null

  cat >"$dir/server.env" <<EOF
socket=$cluster
port=$started
ca=$cluster/ca.crt
otherca=$cluster/other-ca.crt
EOF
}

case $action in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
