#!/usr/bin/env bash
# Renders pelmora.svg to the PNG sizes the desktop and the window use
# (pelmora-<N>.png). The PNGs are kept in git, so a build needs no SVG
# renderer; run this after changing the SVG (needs rsvg-convert: librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" pelmora.svg --output "pelmora-$size.png"
done
