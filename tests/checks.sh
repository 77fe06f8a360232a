# shellcheck shell=bash
# Sourced by the shell checks (tests/*/check-*): a scratch directory $work,
# removed when the check ends, the count of failures with its two helpers,
# the skip of a check that needs a git checkout, and the tool list of a
# build tree.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Reports one failure; the check goes on.
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs the command, its output kept in $work/log and shown when it fails.
quietly() {
  "$@" >"$work/log" 2>&1 || {
    fail "$* failed: $(cat "$work/log")"
    return 1
  }
}

# Skips the check (status 77) when the source tree $1 is no git checkout
# (an unpacked tarball), saying so with the reason $2.
skip_unless_checkout() {
  if [ ! -e "$1/.git" ]; then
    echo "NOTE: $1 is no git checkout (an unpacked tarball): $2"
    exit 77
  fi
}

# The tools that the build tree $1 lists (its tools.list), into `tools`.
read_tools() {
  tools=()
  [ -s "$1/tools.list" ] && mapfile -t tools <"$1/tools.list"
  if [ ${#tools[@]} -eq 0 ]; then
    echo "$1 lists no tools (tools.list)"
    exit 1
  fi
}

# Ends a check that failed with status 1.
end_if_failed() {
  [ "$failures" -eq 0 ] || exit 1
}
