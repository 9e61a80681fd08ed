#!/usr/bin/env bash
# The run command's tree stamp: equal for an unchanged tree, different after any edit, new file,
# rename or commit, and after a change of the user's folders; none outside a git tree.
set -euo pipefail
. "$(dirname "$0")/../tree-stamp.sh"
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

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "tree stamp: every case as expected"
