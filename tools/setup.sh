#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the data generators need.
# Idempotent: it does nothing but a quick check when all packages are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev          # libFuzzer targets
  zlib1g-dev                        # reference inflate for tests and the benchmark only
  qpdf                              # makes and checks test fixtures
  jbig2dec libtiff-tools            # JBIG2 oracle and the MMR coder of the JBIG2 fixtures
  libjbig2dec0-dev libtiff-dev      # references of the JBIG2 benchmark only
  python3 python3-fonttools python3-reportlab fonts-urw-base35 unicode-data   # data-table generators
  fonts-dejavu-core                 # source of the font fixtures (tests/data/fonts)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  echo "setup: installing ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
