# Sourced by the run command: tree_stamp prints a stamp of the git work tree in the current folder
# (the commit, and each changed or new file with its size and modification time, as one
# `git status` sees them) followed by its arguments, one a line; it fails outside a git tree. Two
# stamps are equal only when the tree is as it was, so a start can skip the build and
# installation steps. One git call and shell built-ins: the check costs a few milliseconds.

tree_stamp() {
  command -v git >/dev/null 2>&1 || return 1
  local record paths=() text=""
  # Porcelain v2 names the commit in its header and ends each path with a NUL; a renamed entry's
  # original path follows it as a record of its own.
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
  done < <(git status --porcelain=v2 -z --branch --untracked-files=all 2>/dev/null)
  [[ $text == "# branch.oid "* ]] || return 1
  # The status says a file changed, not how: its size and time tell a later edit apart.
  if [ ${#paths[@]} -gt 0 ]; then text+=$(stat -c '%n %s %.9Y' -- "${paths[@]}" 2>/dev/null || true)$'\n'; fi
  printf '%s' "$text"
  printf '%s\n' "$@"
}

# Sets REPLY to the record with its first n blank-separated fields removed (a path may hold blanks).
cut_fields() {
  local n=$1
  REPLY=$2
  for ((; n > 0; n--)); do REPLY=${REPLY#* }; done
}
