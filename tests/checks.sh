# Sourced by the shell checks (tests/*/check-*): a scratch directory $work,
# removed when the check ends, the count of failures with its two helpers,
# and the tool list of a build tree.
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
