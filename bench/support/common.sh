# shellcheck shell=bash disable=SC2154,SC2034  # work and script are the sourcing script's; it reads first_frame_us and first_frame_cpu_us
# Shared by the benchmark scripts that run programs in a private X server (source it after
# setting `work` to the script's temporary folder and `script` to its name for messages):
# the X server, the program under FirstFrameProbe, the clean-up, the order of the programs in
# a run, and the median.

xvfb_pid=
probe_pid=
program_pid=

# Ends what is still running (a program, its probe, the X server) and removes $work; the
# scripts install it with `trap bench_cleanup EXIT`.
bench_cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  if [ -n "$probe_pid" ]; then wait "$probe_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}

# Exits with the usage lines Lines of the calling script ("27,28") when a program is missing.
bench_require_programs() {  # lines, programs...
  local lines=$1 program
  shift
  for program; do
    if [ ! -x "$program" ]; then
      echo "$script: no program at $program; build it first:" >&2
      sed -n "${lines}p" "$0" | sed 's/^# \{0,1\}//' >&2
      exit 1
    fi
  done
}

# The private X server, ended with the script, and each toolkit on X11 and nothing else: SDL's
# X11 video, GTK's X11 backend, GTK's built-in input method (an input-method daemon would add
# its own round trips) and no accessibility bus.
bench_start_x11_session() {
  trap bench_cleanup EXIT
  bench_start_xvfb
  export SDL_VIDEODRIVER=x11 GDK_BACKEND=x11 GTK_IM_MODULE=gtk-im-context-simple NO_AT_BRIDGE=1
}

# Starts Xvfb on a display nobody uses (the server picks it and writes its number, so neither a
# lock file nor a socket in the abstract namespace of a server whose files are gone can make a
# client reach another server) and exports DISPLAY. -br gives a black root window, so nothing on
# screen resembles a program's window by chance.
bench_start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -br -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "$script: Xvfb did not start:" >&2
      cat "$work/xvfb.log" >&2
      exit 1
    fi
    sleep 0.05
  done
  DISPLAY=:$(tr -d '\n' <"$work/display")
  export DISPLAY
  echo "$script: Xvfb on $DISPLAY" >&2
}

# Starts a program under FirstFrameProbe and waits for its first frame: the probe's arguments
# (its options, --, the program and its arguments) follow the file that collects the probe's
# errors. Sets probe_pid, program_pid, first_frame_us and first_frame_cpu_us (the program's CPU
# time, all threads, when its first frame was seen); returns non-zero (with nothing left
# running) if no frame came.
bench_launch() {  # error file, probe, probe arguments...
  local errors=$1 out=$work/probe.out
  shift
  : >"$out"
  "$@" >"$out" 2>>"$errors" &
  probe_pid=$!
  while ! grep -q '^first_frame_us' "$out"; do
    if ! kill -0 "$probe_pid" 2>/dev/null; then
      wait "$probe_pid" 2>/dev/null || true
      probe_pid=
      tail -n 1 "$errors" >&2
      return 1
    fi
    sleep 0.005
  done
  read -r _ first_frame_us _ program_pid _ first_frame_cpu_us <"$out"
}

# Ends a program started by bench_launch; SDL turns SIGTERM into a quit event, so it closes
# cleanly.
bench_finish() {
  kill "$program_pid" 2>/dev/null || true
  wait "$probe_pid" 2>/dev/null || true
  program_pid='' probe_pid=''
}

# The names, one per line, the first one moved by offset: the order in which a run starts the
# programs, turning from run to run.
bench_rotated() {  # offset, names...
  local offset=$1
  shift
  local names=("$@") i
  for i in $(seq 0 $((${#names[@]} - 1))); do
    echo "${names[$(((i + offset) % ${#names[@]}))]}"
  done
}

# The median of the numbers on standard input, or n/a when there are none.
bench_median() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "n/a"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
