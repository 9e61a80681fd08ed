# Sourced by the run command: a stamp of the git work tree in the current folder and of the files
# built from it, so that a start can tell that nothing changed since the last build and skip the
# build and installation steps. One git call, one stat call and shell built-ins.
#
# tree_stamp_collect <built files...> sets
#   TREE_STAMP  the commit, and each changed or new file with its size and modification time, as
#               one `git status` sees them, and
#   FILES_STAMP the size, modification and change times and inode of each built file there,
# and fails outside a git tree. Two stamps are equal only when the tree is as it was and the built
# files are the very files that were there (a file rebuilt, or copied in from another tree or
# build, has another change time or inode).
#
# tree_stamp <arguments...> prints TREE_STAMP followed by its arguments, one a line.

tree_stamp_collect() {
  TREE_STAMP="" FILES_STAMP=""
  command -v git >/dev/null 2>&1 || return 1
  local record text="" paths=()
  # Porcelain v2 names the commit in its header and ends each path with a NUL; a renamed entry's
  # original path follows it as a record of its own. The commits ahead of and behind the
  # upstream are not counted (a walk of the history, and nothing the build depends on).
  while IFS= read -r -d '' record; do
    text+="$record"$'\n'
    case $record in
      "1 "*) cut_fields 8 "$record" ;;
      "2 "*) cut_fields 9 "$record"; IFS= read -r -d '' record && text+="$record"$'\n' ;;
      "u "*) cut_fields 10 "$record" ;;
      "? "*) REPLY=${record#? } ;;
      *) continue ;;
    esac
    paths+=("$REPLY")
  done < <(git status --porcelain=v2 -z --branch --no-ahead-behind --untracked-files=all 2>/dev/null)
  [[ $text == "# branch.oid "* ]] || return 1
  # The status says a file changed, not how: its size and time tell a later edit apart. The built
  # files are looked at in the same call; they lie outside the tree's files (build/ is ignored).
  local files=" " name
  for name in "$@"; do files+="$name "; done
  if [ $(($# + ${#paths[@]})) -gt 0 ]; then
    while IFS= read -r -d '' record; do
      name=${record% * * * *}
      if [[ $files == *" $name "* ]]; then FILES_STAMP+="$record"$'\n'; else text+="$record"$'\n'; fi
    done < <(stat --printf '%n %s %.9Y %.9Z %i\0' -- "${paths[@]}" "$@" 2>/dev/null)
  fi
  TREE_STAMP=$text
}

tree_stamp() {
  tree_stamp_collect || return 1
  printf '%s' "$TREE_STAMP"
  printf '%s\n' "$@"
}

# Sets REPLY to the record with its first n blank-separated fields removed (a path may hold blanks).
cut_fields() {
  local n=$1
  REPLY=$2
  for ((; n > 0; n--)); do REPLY=${REPLY#* }; done
}
