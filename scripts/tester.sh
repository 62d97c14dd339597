#!/usr/bin/env bash
# Installe tout, construit, puis lance tous les tests : cœur (GoogleTest),
# vérifications Node, vue (Vitest) et bout en bout sur le vrai programme.
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$racine/scripts/installer.sh"
cd "$racine"
ctest --test-dir build -j"$(nproc)" --output-on-failure --timeout 1200
