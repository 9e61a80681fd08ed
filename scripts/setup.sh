#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the workbench need, when missing.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  libalglib-dev libgtest-dev libgmock-dev libbenchmark-dev libgsl-dev
  dbus libglib2.0-bin fonts-liberation xvfb xauth qt6-translations-l10n libssl-dev poppler-utils
  libreoffice-calc-nogui python3-uno  # workbook models: LibreOffice Calc driven by our UNO helper
  libsqlite3-dev  # the peer of the evaluation database's benchmark (bench/ only)
)

# One query for all packages (a query per package makes every start of the run command slow).
declare -A installed=()
while read -r name state; do
  [ "$state" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
