#!/usr/bin/env bash
# Runs a command while pseudo-terminals are held open so that the next ones handed out are
# numbered 9, 10, 99, 100 and then 101 on: the simulated boards a test opens get device names of
# different lengths (/dev/pts/9, /dev/pts/10, /dev/pts/99, /dev/pts/100), as on a busy machine.
# Usage: scripts/hold-ptys.sh COMMAND [ARGS...]; exits with the command's status.
# TORQUELL_PTY_GAPS overrides the numbers left free (space-separated, default "9 10 99 100").
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

gaps=${TORQUELL_PTY_GAPS:-"9 10 99 100"}
highest=0
for n in $gaps; do [ "$n" -gt "$highest" ] && highest=$n; done

# The holder opens masters until it holds the highest gap, lets go of the
# gaps, says "ready" and keeps the rest until its input closes: when this script ends, however
# it ends, the holder sees end of file and goes, and the terminals with it.
coproc HOLDER {
  declare -A held=()
  while :; do
    exec {fd}<>/dev/ptmx || { echo "cannot open /dev/ptmx"; exit 1; }
    index=$(sed -n 's/^tty-index:[[:space:]]*//p' "/proc/$BASHPID/fdinfo/$fd")
    [ -n "$index" ] || { echo "this kernel does not tell a terminal's number (no tty-index)"; exit 1; }
    held[$index]=$fd
    [ "$index" -ge "$highest" ] && break
  done
  for n in $gaps; do
    if [ -n "${held[$n]:-}" ]; then
      eval "exec ${held[$n]}<&-"
    fi
  done
  echo "ready ${#held[@]}"
  read -r _ || true
}
holder_in=${HOLDER[1]}
holder_out=${HOLDER[0]}
read -r answer <&"$holder_out" || answer="the pseudo-terminal holder ended early"
case $answer in
  ready*) ;;
  *) echo "hold-ptys: $answer" >&2; exit 1 ;;
esac
echo "hold-ptys: free for the next terminals: $gaps, then above $highest" >&2

status=0
"$@" {holder_in}>&- {holder_out}<&- || status=$?
exec {holder_in}>&-
wait "$HOLDER_PID" 2>/dev/null || true
exit "$status"
