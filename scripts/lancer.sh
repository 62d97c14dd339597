#!/usr/bin/env bash
# Installe tout, construit, puis lance Merivo-3.
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$racine/scripts/installer.sh"
cd "$racine/build"
# Sans affichage (machine distante, intégration continue), le programme
# s'ouvre dans un écran virtuel.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" ./merivo3
fi
exec ./merivo3
