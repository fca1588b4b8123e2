#!/bin/sh
# Runs a test program under Wine with its heap checks on ($1: the build's
# wine-run.sh, then the program and its arguments). Fails when the program
# fails or Wine reports an invalid heap operation.
log=$(mktemp)
WINEDEBUG=warn+heap "$@" >"$log" 2>&1 </dev/null
status=$?
grep -v '^[0-9a-f]*:warn:heap' "$log"
invalid=$(grep -ci 'invalid' "$log")
if [ "$invalid" -gt 0 ]; then
  echo "$invalid invalid heap operations, the first:"
  grep -i 'invalid' "$log" | head -n 10
  status=1
fi
rm -f "$log"
exit $status
