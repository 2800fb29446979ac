#!/usr/bin/env bash
# Runs a test in a network namespace of its own with only loopback up, so that whatever it
# starts (sync engines) can reach 127.0.0.1 and no address outside this machine.
# Exits 77 (skipped) where no such namespace can be made.
set -u
if ! unshare -n true 2>/dev/null; then
    echo "SKIP: no network namespace of our own (unshare -n is not permitted here)"
    exit 77
fi
exec unshare -n bash -c 'ip link set lo up && exec "$@"' own_network "$@"
