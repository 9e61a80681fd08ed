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
#
# The quick check spares the git call when nothing was touched since a stamp was found true:
#   files_stamp_collect <built files...> sets FILES_STAMP alone (one stat call);
#   tree_untouched_since <marker> succeeds when the marker is there and no file or folder of the
#     tree (outside build/ and .git) and none of git's HEAD, refs and packed-refs had its status
#     changed after the marker's moment (one find call). The kernel sets a file's change time on
#     every write, rename, removal in a folder and new file in it, and no tool can set it back, so
#     an edit after the marker is seen; whatever else changed ctime (an ignored file, say) only
#     sends the start the slow way.
#   quick_marker_begin <file> notes the moment before the tree is looked at, and waits for the
#     clock of the file system to move past it (a change time is only as fine as the kernel's
#     tick: an edit in the same tick would not be newer); quick_marker_write <file> <text> then
#     writes the marker.
# The moment is a file of the tree's own file system ("orvexia-run.quick" in the work tree's git
# folder), made then: the change times of the tree are compared with a time set by the same clock,
# never with the wall clock or the clock of the file system that holds build/ (a network share's
# clock may be ahead). A moment ahead of that file system's time now (its clock was set back since)
# is not trusted; nor is one from another boot, or when the wall clock was stepped since (the time
# of the boot by the wall clock, kept with the moment, moved by more than a second).

# Sets GIT_OWN (the work tree's git folder) and GIT_COMMON (the folder it shares); fails outside a
# git work tree. A linked work tree's .git is a file naming its own folder, whose commondir names
# the shared one.
git_folders() {
  local git=.git common
  if [ -f .git ]; then
    IFS= read -r git <.git && [[ $git == "gitdir: "* ]] || return 1
    git=${git#gitdir: }
  fi
  [ -d "$git" ] || return 1
  common=$git
  if [ -f "$git/commondir" ]; then
    IFS= read -r common <"$git/commondir" || return 1
    [[ $common == /* ]] || common=$git/$common
  fi
  GIT_OWN=$git GIT_COMMON=$common
}

# Sets REPLY to "<boot id> <the time of the boot by the wall clock, in ms>" (shell built-ins only).
clock_origin() {
  local id up now
  { IFS= read -r id </proc/sys/kernel/random/boot_id && read -r up _ </proc/uptime; } 2>/dev/null || return 1
  now=${EPOCHREALTIME:-}
  now=${now/[.,]/}
  [[ $up == *.?? ]] && up=${up/./}
  [[ $now =~ ^[0-9]+$ && $up =~ ^[0-9]+$ ]] || return 1
  REPLY="$id $((now / 1000 - 10#$up * 10))"
}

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
    done < <(stat --printf "$STAT_FORMAT" -- "${paths[@]}" "$@" 2>/dev/null)
  fi
  TREE_STAMP=$text
}

STAT_FORMAT='%n %s %.9Y %.9Z %i\0'

files_stamp_collect() {
  FILES_STAMP=""
  local record
  while IFS= read -r -d '' record; do FILES_STAMP+="$record"$'\n'; done < <(stat --printf "$STAT_FORMAT" -- "$@" 2>/dev/null)
}

tree_untouched_since() {
  local marker=$1 starts=(.) hit moment origin id ms
  [ -f "$marker" ] && git_folders || return 1
  moment=$GIT_OWN/orvexia-run.quick
  [ -f "$moment" ] && IFS=' ' read -r id ms <"$moment" && clock_origin || return 1
  origin=${REPLY#* }
  [ "$id" = "${REPLY%% *}" ] && [[ $ms =~ ^-?[0-9]+$ ]] && [ $((origin - ms)) -le 1000 ] && [ $((ms - origin)) -le 1000 ] || return 1
  # The file system's time now: a moment ahead of it is not trusted.
  { : >"$moment.now"; } 2>/dev/null || return 1
  [ "$moment" -nt "$moment.now" ] && return 1
  for hit in "$GIT_OWN/HEAD" "$GIT_COMMON/refs" "$GIT_COMMON/packed-refs"; do [ -e "$hit" ] && starts+=("$hit"); done
  hit=$(find "${starts[@]}" \( -path ./build -o -path ./.git \) -prune -o -cnewer "$moment" -print -quit) || return 1
  [ -z "$hit" ]
}

# The moment is made as "<git folder>/orvexia-run.quick.new" and becomes the marker's moment when
# the marker is written.
quick_marker_begin() {
  local until=$((EPOCHSECONDS + 3)) moment
  { rm -f "$1.ref" && : >"$1.ref"; } 2>/dev/null || return 1
  git_folders && clock_origin || { rm -f "$1.ref"; return 1; }
  moment=$GIT_OWN/orvexia-run.quick
  { printf '%s\n' "$REPLY" >"$moment.new"; } 2>/dev/null || { rm -f "$1.ref"; return 1; }
  until : >"$moment.tick" && [ "$moment.tick" -nt "$moment.new" ]; do
    [ "$EPOCHSECONDS" -le "$until" ] || { rm -f "$moment.new" "$moment.tick" "$1.ref"; return 1; }
  done
  rm -f "$moment.tick"
}

quick_marker_write() {
  local moment
  [ -f "$1.ref" ] && git_folders && moment=$GIT_OWN/orvexia-run.quick && [ -f "$moment.new" ] &&
    printf '%s' "$2" >"$1.new" && mv -f "$1.new" "$1" && mv -f "$moment.new" "$moment"
  rm -f "$1.ref"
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
