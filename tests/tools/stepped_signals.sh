# Signals sent to a command at a chosen point of its run, with no bet on how fast it runs: the
# command is stopped and let run in short steps, and the point is judged only while it stands
# still. Sourced by tool_failures.sh (and scripts/signal-race, which measures it under load).
#
# Why not kill -0: it succeeds on a command that has ended but that the shell has not reaped yet,
# so a run that ends between two steps looked alive, and a signal "sent" to it ended nothing.
# Why wait after kill -s STOP: the stop is only queued; the command runs on until it next leaves
# the kernel, and may end meanwhile. The kernel's word on each thread (/proc/PID/task/*/stat) says
# when it has stopped (T, t) or ended (Z, X, or gone once reaped).

# nap SECONDS: waits without starting a process (a read on a FIFO that nobody writes).
nap_fifo=$(mktemp -u)
mkfifo "$nap_fifo" && exec {nap_fd}<> "$nap_fifo"
rm -f "$nap_fifo"
nap() { read -r -t "$1" -u "$nap_fd" _ || :; }

# The command a row has started in the background and not yet waited for (empty when none), and
# end_child, which kills it (a stopped one too) for a run of the rows that ends early.
child=
end_child() { [ -n "$child" ] && kill -s KILL "$child" 2> /dev/null; child=; }

# proc_state PID: sets `state` to T when every thread of the process is stopped, Z when it has
# ended (a zombie, or reaped and gone), R otherwise (running, sleeping, or not yet stopped).
proc_state() {
  local stat task live=0 stopped=0
  for task in /proc/"$1"/task/*/stat; do
    read -r stat 2> /dev/null < "$task" || continue # a thread that ended in between
    stat=${stat##*) }                                 # the name may hold ") ": the state follows the last
    case ${stat%% *} in
    T | t) stopped=1 ;;
    Z | X | x) ;;
    *) live=1 ;;
    esac
  done
  if [ "$live" -eq 1 ]; then
    state=R
  elif [ "$stopped" -eq 1 ]; then
    state=T
  else
    state=Z
  fi
}

# stop_child PID: stops the process and waits until it has stopped (state T) or ended (state Z).
stop_child() {
  kill -s STOP "$1" 2> /dev/null
  proc_state "$1"
  while [ "$state" = R ]; do
    nap 0.0001
    proc_state "$1"
  done
}

# signal_when PID SIGNALS PAUSE CONDITION: stops the process PID and lets it run in steps (a
# continue, PAUSE seconds, a stop) until the shell command CONDITION holds while it is stopped, and
# sends it each of SIGNALS there (caught=1): a signal it catches then reaches its handler before it
# runs on. A run that ends first is not caught (caught=0). Sets got to its exit status.
signal_when() {
  local pid=$1 sigs=$2 pause=$3 condition=$4 state s
  caught=0 child=$pid
  stop_child "$pid"
  while [ "$state" = T ]; do
    if eval "$condition"; then
      caught=1
      for s in $sigs; do kill -s "$s" "$pid"; done
      break
    fi
    kill -s CONT "$pid"
    nap "$pause"
    stop_child "$pid"
  done
  kill -s CONT "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
  got=$? child=
}

# signal_run SIGNALS PAUSE PREPARE CONDITION COMMAND...: runs PREPARE (shell code), starts COMMAND
# with SIGNALS at their default action (a shell starts a background command with SIGINT ignored,
# and the tools leave an ignored signal ignored) and its output in $tmp/out and $tmp/err, and
# signal_when's it. A run that ends before CONDITION holds is started again, the step halved, up to
# 50 runs. Sets got, caught and runs (the runs made).
signal_run() {
  local sigs=$1 pause=$2 prepare=$3 condition=$4
  shift 4
  caught=0 got=-1 runs=0
  while [ "$caught" -eq 0 ] && [ "$runs" -lt 50 ]; do
    runs=$((runs + 1))
    eval "$prepare"
    env --default-signal="${sigs// /,}" "$@" > "$tmp/out" 2> "$tmp/err" &
    signal_when $! "$sigs" "$pause" "$condition"
    pause=$(awk -v p="$pause" 'BEGIN { printf "%.6f", p / 2 }')
  done
}

# wait_until PID CONDITION: waits until the shell command CONDITION holds (0) or the process PID has
# ended without it (1).
wait_until() {
  local pid=$1 condition=$2 state
  until eval "$condition"; do
    proc_state "$pid"
    [ "$state" = Z ] && ! eval "$condition" && return 1
    nap 0.01
  done
}

# file_holds FILE BYTES: FILE holds more than BYTES bytes (or exists, for -1).
file_holds() { [ "$(stat -c %s "$1" 2> /dev/null || echo -1)" -gt "$2" ]; }

# holds_open PID FILE: the process PID has FILE open. A tool writes each output through a file it
# holds open and closes it only to commit it; from then on a signal leaves the file whole, and the
# run has only its exit left.
holds_open() {
  local fd
  for fd in /proc/"$1"/fd/*; do
    [ "$fd" -ef "$2" ] && return 0
  done
  return 1
}

# interrupt SIGNAL FILE BYTES COMMAND...: starts the command and, once FILE holds more than BYTES
# bytes (or exists, for -1) while the command has not yet committed it, sends it SIGNAL there; wants
# the run ended by that signal (status 128 + its number) with FILE removed, and counts a failure in
# `failures` (with the command's standard error from $tmp/err) otherwise. Not yet committed means the
# command still holds FILE open, or, where $interrupt_uncommitted is set, that shell condition holds
# (a command that keeps its files another way). A stop that falls once the file is committed, like a
# run that ends before it is caught, starts the run again, after removing the folder $quick_reset
# names (where set) with what that run kept. The steps are a hundredth of a second at first, halved
# on each new run, so that a command that may finish within a few milliseconds of making its file is
# caught too.
interrupt() {
  local sig=$1 file=$2 bytes=$3
  shift 3
  local got caught runs want=$((128 + $(kill -l "$sig")))
  # (signal_when judges its condition with the stopped command's id in $pid.)
  local uncommitted=${interrupt_uncommitted:-'holds_open "$pid" "$file"'}
  signal_run "$sig" 0.01 'rm -f "$file"; [ -n "${quick_reset:-}" ] && rm -rf "$quick_reset"' \
    "file_holds \"\$file\" \"\$bytes\" && $uncommitted" "$@"
  if [ "$caught" -eq 0 ] || [ "$got" -ne "$want" ] || [ -e "$file" ]; then
    echo "FAILED: SIG$sig to $* once $file had more than $bytes bytes"
    echo "  exit $got (want $want); caught: $caught in $runs runs; the file is $([ -e "$file" ] && echo left behind || echo gone); standard error:"
    sed 's/^/    /' "$tmp/err"
    failures=$((failures + 1))
  fi
}
