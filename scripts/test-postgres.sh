# Sourced by the test commands: starts a throwaway PostgreSQL primary with a synchronous standby
# for the server tests against PostgreSQL (scripts/pg-pair.sh), in a temporary folder, stopped
# and removed on exit (also when a test fails), and exports its two-host address as
# POUNCEO_TEST_POSTGRES: the servers connect to whichever of the two takes writes.
source "$(dirname "${BASH_SOURCE[0]}")/pg-pair.sh"
pg_dir=$(mktemp -d /tmp/pounceo-pg.XXXXXX)
stop_pg() {
  pg_pair_stop "$pg_dir"
  rm -rf "$pg_dir"
}
trap stop_pg EXIT
trap "exit 1" INT TERM
pg_pair_start "$pg_dir" || exit 1
export POUNCEO_TEST_POSTGRES=$pg_pair_address
