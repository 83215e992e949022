# Sourced by the end-to-end scripts: starting programs in the background and waiting for a
# condition. The script sets $work (a scratch folder), $wait_seconds and the array $started,
# whose programs it ends by their ids on exit.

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
