# The run time of a process's threads, for the cost benches. Source it.
#
# CPU is taken from the scheduler's own account of each thread's run time
# (/proc/PID/task/TID/schedstat, first field, in nanoseconds), not from the
# 10 ms ticks of /proc/PID/stat, which over-count a program that wakes often
# for a moment. Wake-ups are the thread's context switches, voluntary and not
# (/proc/PID/task/TID/status).

# One line per thread of $1: tid name run_ns switches. The main thread (whose
# id is the process's) is named "main"; spaces in names become "_".
thread_snapshot() {
  local pid=$1 t tid name ns sw
  for t in /proc/"$pid"/task/*; do
    tid=${t##*/}
    name=$(tr ' ' _ <"$t/comm" 2>/dev/null) || continue
    [[ $tid == "$pid" ]] && name=main
    read -r ns _ <"$t/schedstat" 2>/dev/null || continue
    sw=$(awk '/^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ { s += $2 } END { print s + 0 }' "$t/status" 2>/dev/null) || continue
    echo "$tid $name $ns $sw"
  done | sort -n
}

# The whole process's run time in ns: its live threads' (the snapshot's sum).
process_run_ns() {
  thread_snapshot "$1" | awk '{ s += $3 } END { printf "%d\n", s }'
}

# Per thread between two snapshots over $3 seconds, and the whole: prints
# "name cpu% wakeups/s" lines with the given indent, the whole last as "all".
# Threads that came or went between the snapshots count from 0 or are left out.
thread_report() {
  local before=$1 after=$2 seconds=$3
  awk -v s="$seconds" '
    NR == FNR { ns[$1] = $3; sw[$1] = $4; next }
    { d = $3 - ns[$1]; w = $4 - sw[$1]; total += d; wakes += w
      printf "%s %.3f %.1f\n", $2, d / s / 1e7, w / s }
    END { printf "all %.3f %.1f\n", total / s / 1e7, wakes / s }' <(echo "$before") <(echo "$after")
}
