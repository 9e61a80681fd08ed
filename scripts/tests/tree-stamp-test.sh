#!/usr/bin/env bash
# The run command's tree stamp: equal for an unchanged tree, different after any edit, new file,
# rename or commit, and after a change of the user's folders; none outside a git tree. The stamp
# of the built files differs when one is rebuilt, replaced by a copy (same size and time) or gone.
# Then the run command itself, with a stand-in build: a second start builds nothing, a program
# rebuilt from another commit or copied in from another tree is built again.
set -euo pipefail
scripts=$(cd "$(dirname "$0")/.." && pwd)
. "$scripts/tree-stamp.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
check() { # check <what> <expected "same"|"differs"> <before> <after>
  local got=differs
  [ "$3" = "$4" ] && got=same
  if [ "$got" != "$2" ]; then echo "FAIL: $1: the stamp $got" >&2; failures=$((failures + 1)); fi
}
step() { # step <what> <expected> <command...>: runs the command and compares the stamps around it
  local what=$1 expected=$2 before after
  shift 2
  before=$(tree_stamp /home/u)
  "$@"
  after=$(tree_stamp /home/u)
  check "$what" "$expected" "$before" "$after"
}

if tree_stamp /home/u >/dev/null; then echo "FAIL: a stamp outside a git tree" >&2; failures=$((failures + 1)); fi
git init -q . && git config user.email t@example.org && git config user.name t
printf 'one\n' >a.txt && printf 'x\n' >"with blank.txt" && git add . && git commit -qm start

at() { touch -d "$1" -- "$2"; }
step "nothing changed" same true
step "a tracked file edited" differs eval 'printf "two\n" >a.txt; at "2030-01-01 00:00:01" a.txt'
step "the same file edited again, same size" differs eval 'printf "tri\n" >a.txt; at "2030-01-01 00:00:02" a.txt'
step "a file with a blank edited" differs eval 'printf "y\n" >"with blank.txt"; at "2030-01-01 00:00:03" "with blank.txt"'
step "a new file" differs eval 'printf "new\n" >"new file.cpp"'
step "the new file edited" differs eval 'printf "newer\n" >"new file.cpp"'
step "an ignored file" same eval 'printf "build/\n" >>.git/info/exclude; mkdir -p build; printf "o\n" >build/x.o'
step "a commit" differs eval 'git add -A && git commit -qm two'
step "a rename" differs git mv -- a.txt b.txt
step "the renamed file edited" differs eval 'printf "four\n" >b.txt; at "2030-01-01 00:00:04" b.txt'
step "a file removed" differs rm -- "with blank.txt"
check "another user's folders" differs "$(tree_stamp /home/u)" "$(tree_stamp /home/v)"

# The built files (ignored by git, as build/ is).
full() { tree_stamp_collect build/prog "build/lib with blank.so" && printf '%s|%s' "$TREE_STAMP" "$FILES_STAMP"; }
fstep() { # fstep <what> <expected> <command...>
  local what=$1 expected=$2 before after
  shift 2
  before=$(full)
  "$@"
  after=$(full)
  check "$what" "$expected" "$before" "$after"
}
printf 'p1\n' >build/prog && printf 'l1\n' >"build/lib with blank.so"
fstep "built files unchanged" same true
fstep "the program rebuilt" differs eval 'printf "p2\n" >build/prog; at "2030-01-02 00:00:00" build/prog'
fstep "the library replaced by a copy of the same size and time" differs eval \
  'cp -p "build/lib with blank.so" build/other.so && mv build/other.so "build/lib with blank.so"'
fstep "a built file gone" differs rm build/prog
[ "$(tree_stamp_collect build/prog; printf '%s' "$TREE_STAMP")" = "$(tree_stamp_collect; printf '%s' "$TREE_STAMP")" ] ||
  { echo "FAIL: the built files change the tree's part of the stamp" >&2; failures=$((failures + 1)); }

# The run command on a tree of its own, with stand-ins for the set-up, CMake and the programs: each
# build is counted, each start of the program too.
repo=$work/repo
mkdir -p "$repo/scripts" "$repo/install" "$work/bin" "$work/home"
cp "$scripts/run.sh" "$scripts/tree-stamp.sh" "$repo/scripts/"
printf '#!/bin/sh\n' >"$repo/scripts/setup.sh" && chmod +x "$repo/scripts/setup.sh"
printf 'help\n' >"$repo/install/help.txt" && printf 'reg\n' >"$repo/install/oxCOM.reg.temp"
printf 'build/\n' >"$repo/.gitignore"
cat >"$work/bin/cmake" <<'EOF_CMAKE'
#!/usr/bin/env bash
# Stand-in for CMake: a configure writes build.ninja, a build writes the programs.
set -e
b=build/release
mkdir -p $b/workbench $b/platform/script $b/lptau $b/uninstall
if [ "$1" != --build ]; then touch $b/build.ninja; exit 0; fi
echo build >>"$OX_STAND_IN_LOG"
cat >$b/workbench/orvexia <<'EOF_PROG'
#!/bin/sh
if [ "$1" = --install ]; then echo installed >"$2/uninstall.log"; exit 0; fi
echo "start $(pwd)" >>"$OX_STAND_IN_LOG"
EOF_PROG
chmod +x $b/workbench/orvexia
for f in platform/script/ox_jsworker lptau/libox_lptau.so uninstall/uninstall; do echo "$RANDOM" >$b/$f; done
EOF_CMAKE
chmod +x "$work/bin/cmake"
(cd "$repo" && git init -q . && git config user.email t@example.org && git config user.name t && git add -A &&
  git commit -qm one)
# git stand-in: counts the calls the run command makes, then runs the real one.
real_git=$(command -v git)
printf '#!/bin/sh\necho git >>"$OX_GIT_LOG"\nexec %s "$@"\n' "$real_git" >"$work/bin/git" && chmod +x "$work/bin/git"
export OX_STAND_IN_LOG=$work/log OX_GIT_LOG=$work/gitlog
runs() { # runs <what> <expected builds so far> [quick]: starts the run command and counts the
  # builds; with "quick" the start must not have called git (the quick check), with "slow" it must.
  : >"$OX_GIT_LOG"
  (cd "$repo" && HOME=$work/home PATH="$work/bin:$PATH" ./scripts/run.sh >/dev/null)
  local got
  got=$(grep -c build "$OX_STAND_IN_LOG" || true)
  [ "$got" = "$2" ] || { echo "FAIL: $1: $got builds, $2 expected" >&2; failures=$((failures + 1)); }
  case ${3:-} in
    quick) [ ! -s "$OX_GIT_LOG" ] || { echo "FAIL: $1: git was called" >&2; failures=$((failures + 1)); } ;;
    slow) [ -s "$OX_GIT_LOG" ] || { echo "FAIL: $1: the quick check was taken" >&2; failures=$((failures + 1)); } ;;
  esac
}
runs "the first start" 1
runs "a second start" 1
# A build of another commit into the same folder, then back: the tree is as it was, not the program.
(cd "$repo" && git checkout -q -b other && printf 'two\n' >install/help.txt && git commit -qam two &&
  OX_STAND_IN_LOG=/dev/null PATH="$work/bin:$PATH" cmake --build x && git checkout -q -)
runs "a program built from another commit" 2
runs "a start after that" 2
# The program copied in from another tree, with the size and time of the one built here.
cp -p "$repo/build/release/workbench/orvexia" "$work/orvexia" && cp -p "$work/orvexia" "$repo/build/release/workbench/"
runs "a program copied in from another tree" 3
[ "$(grep -c start "$OX_STAND_IN_LOG")" = 5 ] || { echo "FAIL: the program did not start every time" >&2; failures=$((failures + 1)); }

# The quick check: a start after which nothing was touched calls no git; every kind of change
# since sends it the slow way, and a change of content is built.
runs "a start after a build" 3 quick
runs "a file under build/ written" 3 quick # (the stand-in program's own start wrote one)
(cd "$repo" && printf 'x\n' >build/scratch)
runs "an ignored file under build/" 3 quick
past() { touch -d "2001-01-01 00:00:00" -- "$1"; }
(cd "$repo" && printf 'HELP\n' >install/help.txt && past install/help.txt)
runs "a file edited, its old size and time put back" 4 slow
runs "the start after that build" 4 quick
(cd "$repo" && printf 'n\n' >install/new.txt && past install/new.txt)
runs "a new file, with an old time" 5 slow
(cd "$repo" && rm install/new.txt)
runs "a file removed" 6 slow
(cd "$repo" && git commit -q --allow-empty -m empty)
runs "a commit that changes no file" 7 slow
runs "a start after the commit" 7 quick
(cd "$repo" && printf 'build/\n' >.gitignore)
runs "a committed file written with its own content" 7 slow
runs "a start after the slow check found the tree as built" 7 quick
# The marker's moment is a time of the tree's own file system. A marker file written by a clock a
# second ahead (a build folder on a share whose clock is ahead) hides no edit made after it.
(cd "$repo" && touch -d "@$((EPOCHSECONDS + 1))" build/release/run.quick && printf 'HELP 2\n' >install/help.txt &&
  past install/help.txt)
runs "an edit after a marker written by a clock ahead" 8 slow
runs "the start after that build" 8 quick
# A moment that the file system's time is behind (its clock was set back since), one of another
# boot, or one after which the wall clock was stepped (back or ahead): the slow way.
moment=$repo/.git/orvexia-run.quick
rewrite() { # rewrite <boot id> <ms>: the moment with another content and its own time
  touch -r "$moment" "$work/time" && printf '%s %s\n' "$1" "$2" >"$moment" && touch -r "$work/time" "$moment"
}
IFS=' ' read -r boot origin <"$moment"
rewrite "$boot" "$((origin - 5000))"
runs "the wall clock stepped back after the marker" 8 slow
runs "the start after the slow check" 8 quick
IFS=' ' read -r boot origin <"$moment"
rewrite "$boot" "$((origin + 5000))"
runs "the wall clock stepped ahead after the marker" 8 slow
IFS=' ' read -r boot origin <"$moment"
rewrite "00000000-0000-0000-0000-000000000000" "$origin"
runs "a marker of another boot" 8 slow
touch -d "2099-01-01 00:00:00" "$moment"
runs "a moment ahead of the file system's time" 8 slow
runs "the start after it" 8 quick
cp -p "$repo/build/release/workbench/orvexia" "$work/orvexia" && cp -p "$work/orvexia" "$repo/build/release/workbench/"
runs "a program copied in after a quick start" 9

# The same in a linked work tree, whose .git is a file and whose commits go to the shared folder.
(cd "$repo" && git worktree add -q "$work/linked" -b linked && cp "$scripts/run.sh" "$scripts/tree-stamp.sh" "$work/linked/scripts/")
repo=$work/linked
runs "a linked work tree's first start" 10
runs "its second start" 10 quick
(cd "$repo" && printf 'three\n' >install/help.txt && git commit -qam three)
runs "a commit in the linked work tree" 11 slow
runs "the start after it" 11 quick
(cd "$work/repo" && git commit -q --allow-empty -m elsewhere)
runs "a commit of the main work tree's branch" 11 slow

# The program starts in the folder the run command was started from, where a document named by a
# relative path is, whether the start was quick or built first.
mkdir -p "$work/documents"
started_in() { # started_in <what>: runs the command from $work/documents, checks the program's folder
  (cd "$work/documents" && HOME=$work/home PATH="$work/bin:$PATH" "$repo/scripts/run.sh" data.csv >/dev/null)
  local last
  last=$(grep start "$OX_STAND_IN_LOG" | tail -n 1)
  [ "$last" = "start $work/documents" ] || { echo "FAIL: $1: the program started in ${last#start }" >&2; failures=$((failures + 1)); }
}
started_in "a quick start"
(cd "$repo" && printf 'four\n' >install/help.txt)
started_in "a start that builds"

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "tree stamp: every case as expected"
