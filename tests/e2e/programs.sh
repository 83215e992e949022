# Sourced by the end-to-end scripts: starting programs in the background, waiting for a
# condition, ending what was started. The script sets $work (a scratch folder), $wait_seconds
# and the array $started (the ids of the programs started here).

# Ends every program started here, by its id, and removes the scratch folder: a script's trap
# on exit.
end_programs() {
  local pid
  for pid in "${started[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}

# Runs the command every 0.1 s until it succeeds (returns 0) or wait_seconds pass (returns 1).
wait_for() {
  local tries=$((wait_seconds * 10))
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# Starts a program in the background with its output in $work/<name>.out and .err; sets
# last_pid.
start() {
  local name=$1
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  last_pid=$!
  started+=("$last_pid")
}
