#!/usr/bin/env bash
# Sets up, builds, installs and starts the workbench (arguments are passed on: a document to open).
#
# The installation step stages the installation folder build/release/install-root (the content
# of install/, the LP-tau library), puts the automation server's registration script beside the
# executable and writes the product key with "InstDir" into the user's registry store, so that a
# first start finds a proper installation. It also writes what the uninstaller removes: the
# uninstall entry, the menu entries and desktop link, and the installation log "uninstall.log"
# listing the files copied here (never other files of the folder).
#
# A start after which nothing changed goes straight to the program: the set-up, build and
# installation steps leave a stamp of the tree they made (the commit, and each changed or new file
# with its size and modification time, as one `git status` sees them, and the user's folders the
# installation went into), and a start that finds the same stamp, the program and the
# installation log skips them. That check is one git call and shell built-ins, so the second
# start costs little more than the program's own. Without git every start takes every step.
set -euo pipefail
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
cd "$here/.."
build=build/release
root="$PWD/$build/install-root"
stamp_file=$build/run.stamp

. scripts/tree-stamp.sh
stamp=$(tree_stamp "$HOME" "${ORVEXIA_REGISTRY_DIR:-}" || true)
if [ -n "$stamp" ] && [ -x "$build/workbench/orvexia" ] && [ -f "$root/uninstall.log" ] &&
   [ -f "$stamp_file" ] && [ "$(<"$stamp_file")" = "$stamp" ]; then
  exec "./$build/workbench/orvexia" "$@"
fi
rm -f "$stamp_file"

./scripts/setup.sh
# Configure once; later builds re-run CMake by themselves when a CMake file changed, and an
# unchanged tree builds nothing (the build stamp is read from the program file at run time).
if [ ! -f build/release/build.ninja ]; then
  cmake --preset release >/dev/null
fi
cmake --build --preset release -j "$(nproc)" --target orvexia uninstall ox_lptau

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

if [ -n "$stamp" ]; then printf '%s\n' "$stamp" >"$stamp_file"; fi
exec "./$build/workbench/orvexia" "$@"
