#!/usr/bin/env bash
# Installe tout ce qu'il faut pour construire, lancer et tester Merivo-3 sur
# une Debian 12 neuve, puis construit le programme. Idempotent : ne réinstalle
# que ce qui manque.
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$racine"

paquets_debian=(
  build-essential cmake ninja-build pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libargon2-dev libsodium-dev libbrotli-dev zlib1g-dev
  libcurl4-openssl-dev libcpp-httplib-dev libsqlite3-dev libxml2-dev
  libwebkit2gtk-4.1-dev webkit2gtk-driver xvfb x11-utils xauth
  poppler-utils libutf8proc-dev libsimdjson-dev librsvg2-dev libpng-dev
  libjpeg-dev libgif-dev libwebp-dev
  libpoppler-cpp-dev
  clang libclang-rt-14-dev
  time
)
# Paquets supplémentaires déclarés par certains dossiers (un par ligne).
for liste in binaries/paquets-debian.txt; do
  [ -f "$liste" ] && while read -r p; do [ -n "$p" ] && paquets_debian+=("$p"); done < "$liste"
done

# Node.js 20 au moins (Vite et le compilateur de rapports) ; celui de la
# machine convient s'il est assez récent.
if ! command -v node >/dev/null || [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  paquets_debian+=(nodejs npm)
fi

manquants=()
for p in "${paquets_debian[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
done
if [ ${#manquants[@]} -gt 0 ]; then
  echo "Installation des paquets Debian : ${manquants[*]}"
  sudo_=""
  [ "$(id -u)" -ne 0 ] && sudo_="sudo"
  $sudo_ apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -qq --no-install-recommends "${manquants[@]}"
fi

# Paquets npm, exactement ceux des fichiers de verrouillage.
for dossier in ui binaries tests; do
  if [ ! -d "$dossier/node_modules" ] || [ "$dossier/package-lock.json" -nt "$dossier/node_modules/.package-lock.json" ]; then
    echo "Installation des paquets npm de $dossier"
    (cd "$dossier" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done

# Construction (cœur, interface, programme, tests et mesures).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
