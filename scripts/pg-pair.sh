# Sourced: functions that run a throwaway PostgreSQL primary with a synchronous standby, each
# on a free port on 127.0.0.1 in a folder of the caller's. A commit returns only once the
# standby has the transaction's record, so promoting the standby after the primary dies loses
# no acknowledged write. initdb refuses to run as root, so under root the pair runs as the
# postgres system user.
#   pg_pair_start DIR [SETTING...]   starts both (extra "-c name=value" settings for both) and
#                                    sets pg_pair_address (both hosts, read-write one wanted),
#                                    pg_pair_primary_port, pg_pair_standby_port
#   pg_pair_promote DIR              makes the standby the primary
#   pg_pair_stop DIR                 stops whatever of the pair still runs
pg_pair_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
pg_pair_as=()
[ "$(id -u)" -eq 0 ] && pg_pair_as=(runuser -u postgres --)

pg_pair_free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

pg_pair_start() {
  local dir=$1
  shift
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  pg_pair_primary_port=$(pg_pair_free_port)
  pg_pair_standby_port=$(pg_pair_free_port)
  # fsync is off: the test machine does not lose power, and a killed server's writes are
  # still in the page cache. Durability here is the standby's copy.
  local common="-k $dir -c listen_addresses=127.0.0.1 -c max_connections=500 -c fsync=off -c full_page_writes=off"
  common+=" -c wal_sender_timeout=5s -c wal_receiver_status_interval=1s $*"
  "${pg_pair_as[@]}" "$pg_pair_bin/initdb" -D "$dir/primary" -U pounceo -A trust -E UTF8 --no-sync \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log"; return 1; }
  "${pg_pair_as[@]}" "$pg_pair_bin/pg_ctl" -D "$dir/primary" -l "$dir/primary.log" -w -o \
    "-p $pg_pair_primary_port $common -c synchronous_standby_names=* -c synchronous_commit=on" \
    start >/dev/null || { cat "$dir/primary.log"; return 1; }
  "${pg_pair_as[@]}" "$pg_pair_bin/pg_basebackup" -h 127.0.0.1 -p "$pg_pair_primary_port" -U pounceo \
    -D "$dir/standby" -R -c fast --no-sync >"$dir/basebackup.log" 2>&1 || { cat "$dir/basebackup.log"; return 1; }
  "${pg_pair_as[@]}" "$pg_pair_bin/pg_ctl" -D "$dir/standby" -l "$dir/standby.log" -w -o \
    "-p $pg_pair_standby_port $common" start >/dev/null || { cat "$dir/standby.log"; return 1; }
  # Until the standby streams as the synchronous one, commits would wait for it.
  local i state=""
  for i in $(seq 100); do
    state=$("${pg_pair_as[@]}" "$pg_pair_bin/psql" -h "$dir" -p "$pg_pair_primary_port" -U pounceo -d postgres \
      -Atc "SELECT sync_state FROM pg_stat_replication" 2>/dev/null || true)
    [ "$state" = sync ] && break
    sleep 0.1
  done
  [ "$state" = sync ] || { echo "pg-pair: the standby did not start streaming" >&2; cat "$dir/standby.log" >&2; return 1; }
  pg_pair_address="postgresql://pounceo@127.0.0.1:$pg_pair_primary_port,127.0.0.1:$pg_pair_standby_port/postgres?target_session_attrs=read-write&connect_timeout=2"
}

pg_pair_promote() {
  "${pg_pair_as[@]}" "$pg_pair_bin/pg_ctl" -D "$1/standby" -w promote >/dev/null
}

pg_pair_stop() {
  local dir=$1 d
  for d in primary standby; do
    # A primary killed for a test is not running any more: nothing to stop.
    if [ -d "$dir/$d" ]; then "${pg_pair_as[@]}" "$pg_pair_bin/pg_ctl" -D "$dir/$d" -m immediate -w stop >/dev/null 2>&1 || true; fi
  done
  return 0
}
