#!/usr/bin/env bash
# Sets up, builds, installs and starts the workbench (arguments are passed on: a document to open).
#
# The installation step stages the installation folder build/release/install-root (the content
# of install/, the LP-tau library), puts the automation server's registration script beside the
# executable and writes the product key with "InstDir" into the user's registry store, so that a
# first start finds a proper installation. It also writes what the uninstaller removes: the
# uninstall entry, the menu entries and desktop link, and the installation log "uninstall.log"
# listing the files copied here (never other files of the folder).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
# Configure once; later builds re-run CMake by themselves when a CMake file changed, and an
# unchanged tree builds nothing (the build stamp is read from the program file at run time).
if [ ! -f build/release/build.ninja ]; then
  cmake --preset release >/dev/null
fi
cmake --build --preset release -j "$(nproc)" --target orvexia uninstall ox_lptau

build=build/release
root="$PWD/$build/install-root"
mkdir -p "$root"
# Installation folder: table-function list, examples, pictures, help pages (whatever install/ holds).
for item in install/*; do
  case "$(basename "$item")" in
    oxCOM.reg.temp) ;;
    *) cp -R "$item" "$root/" ;;
  esac
done
mkdir -p "$root/primeri"
cp "$build/lptau/libox_lptau.so" "$root/"
# The registration script lives beside the executable.
cp install/oxCOM.reg.temp "$build/workbench/"
# The files this step put into the folder, relative to it.
installed=()
while IFS= read -r -d '' file; do installed+=("$file"); done < <(
  cd install && find . -type f ! -name oxCOM.reg.temp ! -name .gitkeep -printf '%P\0')
installed+=("libox_lptau.so")
# The product key, the uninstall entry, the menu entries and the installation log.
"$build/workbench/orvexia" --install "$root" "$PWD/$build/uninstall/uninstall" "${installed[@]}"

exec "./$build/workbench/orvexia" "$@"
