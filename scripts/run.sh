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
# installation steps leave a stamp of the tree they built (the commit, and each changed or new
# file with its size and modification time, as one `git status` sees them), of the files they
# built and installed (the program, the JScript worker, the LP-tau library and the installation
# log, each with its size, modification and change times and inode), of the tree's folder and of the user's
# folders the installation went into; a start that finds the same stamp skips them. A program
# rebuilt since (from another commit, say) or copied in from another tree has another time or
# inode and is built again. That check is one git call, one stat call and shell built-ins. A start
# that finds nothing in the tree touched since the stamp was last found true (no change time of a
# file or folder of the tree, nor of the commit, after it: see tree-stamp.sh) skips even the git
# call: one find and one stat call, so the second start costs little more than the program's own.
# Without git every start takes every step.
set -euo pipefail
# The program runs in the folder the script was started from: a document named by a relative
# path is the user's, in that folder.
start=$PWD
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
cd "$here/.."
build=build/release
program="$PWD/$build/workbench/orvexia"
run_program() {
  cd "$start"
  exec "$program" "$@"
}
root="$PWD/$build/install-root"
stamp_file=$build/run.stamp
quick_file=$build/run.quick
built=("$build/workbench/orvexia" "$build/platform/script/ox_jsworker" "$build/lptau/libox_lptau.so"
       "$root/libox_lptau.so" "$root/uninstall.log")
where=$PWD$'\n'$HOME$'\n'${ORVEXIA_REGISTRY_DIR:-}$'\n'

. scripts/tree-stamp.sh
old=""
if [ -f "$stamp_file" ] && tree_untouched_since "$quick_file"; then
  IFS= read -r -d '' old <"$quick_file" || true
  files_stamp_collect "${built[@]}"
  if [ "$old" = "$FILES_STAMP$where" ]; then
    run_program "$@"
  fi
fi
tree=""
quick_marker_begin "$quick_file" || true
if tree_stamp_collect "${built[@]}"; then
  tree=$TREE_STAMP
  old=""
  [ -f "$stamp_file" ] && { IFS= read -r -d '' old <"$stamp_file" || true; }
  if [ "$old" = "$TREE_STAMP$FILES_STAMP$where" ]; then
    quick_marker_write "$quick_file" "$FILES_STAMP$where" || true
    run_program "$@"
  fi
fi
rm -f "$stamp_file" "$quick_file"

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

# The stamp, when every built file is there and the tree is still the one that was built (an edit
# during the build leaves none).
complete=1
for file in "${built[@]}"; do [ -f "$file" ] || complete=""; done
quick_marker_begin "$quick_file" || true
if [ -n "$tree" ] && [ -n "$complete" ] && tree_stamp_collect "${built[@]}" && [ "$TREE_STAMP" = "$tree" ]; then
  printf '%s' "$TREE_STAMP$FILES_STAMP$where" >"$stamp_file"
  quick_marker_write "$quick_file" "$FILES_STAMP$where" || true
fi
rm -f "$quick_file.ref"
run_program "$@"
