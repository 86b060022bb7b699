#!/usr/bin/env bash
# Starts the standalone program under a virtual display and checks it is still running
# after a few seconds (no crash at start-up, with or without an audio device).
set -u
binary="$1"
log=$(mktemp)
export HOME=$(mktemp -d)   # a clean user, as on a fresh machine
start=$(date +%s)
xvfb-run -a -s "-screen 0 1280x800x24" timeout -s TERM 6 "$binary" >"$log" 2>&1
rc=$?
elapsed=$(( $(date +%s) - start ))
cat "$log"
rm -f "$log"
# timeout's 124 means the program was still running when it was asked to stop; a clean exit
# on that request is fine too, but only once the full time has passed.
if [ $rc -eq 124 ] || { [ $rc -eq 0 ] && [ $elapsed -ge 6 ]; }; then exit 0; fi
echo "standalone exited early (code $rc after ${elapsed}s)"
exit 1
