#!/usr/bin/env bash
# One wire test in a private network namespace of its own (even inside the one ctest runs in),
# so its capture holds only its own datagrams: wire_test.sh sacn|artnet <wire_sender>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${QM_WIRE_NETNS:-}" != "1" ]; then
  if ! unshare -n true 2>/dev/null; then
    echo "SKIP: cannot create a private network namespace (needs root or unshare -n rights)"
    exit 77
  fi
  exec env -u QM_IN_NETNS QM_WIRE_NETNS=1 "$here/../../tools/in-netns" "$0" "$@"
fi
if [ ! -d "$here/node_modules/sacn" ]; then
  echo "the npm sacn receiver is missing: run tools/setup" >&2
  exit 1
fi
cd "$here"
exec node wire_check.mjs "$@"
