#!/usr/bin/env bash
# Starts the standalone program under a virtual display and checks it is still running
# after a few seconds (no crash at start-up, with or without an audio device).
set -u
binary="$1"
log=$(mktemp)
status=$(mktemp)
export HOME=$(mktemp -d)   # a clean user, as on a fresh machine
start=$(date +%s)
# The program's own status is written down inside the display's session: xvfb-run's exit code
# also reports its own cleaning up afterwards, which has failed now and then on a busy machine
# after the program had run its full time.
xvfb-run -a -s "-screen 0 1280x800x24" \
  bash -c 'timeout -s TERM 6 "$1"; echo $? > "$2"' smoke "$binary" "$status" >"$log" 2>&1
xvfb_rc=$?
elapsed=$(( $(date +%s) - start ))
rc=$(cat "$status")
cat "$log"
rm -f "$log" "$status"
if [ -z "$rc" ]; then
  echo "the standalone did not run (xvfb-run code $xvfb_rc after ${elapsed}s)"
  exit 1
fi
# timeout's 124 means the program was still running when it was asked to stop; a clean exit
# on that request is fine too, but only once the full time has passed.
if [ "$rc" -eq 124 ] || { [ "$rc" -eq 0 ] && [ $elapsed -ge 6 ]; }; then exit 0; fi
echo "standalone exited early (code $rc after ${elapsed}s)"
exit 1
