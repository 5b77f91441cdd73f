#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and starts the desktop program. Without a
# display it shows a round trip through varnoka-cli on the bundled sample key.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
cli="$root/build/src/varnoka-cli"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$root/build/bin/varnoka" ]; then
  # The build tree mirrors an installation: the program finds its banner and
  # help in share/varnoka beside bin/.
  exec "$root/build/bin/varnoka"
fi

echo "No display: a round trip through varnoka-cli on samples/sample_key.bmp"
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
key="$root/samples/sample_key.bmp"
cp "$root/README.md" "$demo/notes.md"
set -x
"$cli" key "$key"
"$cli" encrypt -k "$key" "$demo/notes.md"
"$cli" check -k "$key" "$demo/notes.ncr"
"$cli" decrypt -k "$key" -o "$demo/restored" "$demo/notes.ncr"
cmp "$demo/notes.md" "$demo/restored.md"
{ set +x; } 2>/dev/null
echo "The restored file is identical to the original."
