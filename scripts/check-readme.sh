#!/usr/bin/env bash
# Runs the README's commands as a newcomer pastes them, in order, in a fresh clone of this
# checkout's HEAD: every indented block that follows a "<!-- readme: runs -->" line. Lines that
# need a board or a display are told and left out: they name a port (--port, --ports, --setup),
# start the desktop tool or the simulated board, or need sudo; "scripts/test.sh" is the caller
# itself, and "scripts/run.sh" runs as "scripts/run.sh --version" (all it builds, then the tool
# answers without a window). Runs with a home, profile and runtime folder of its own.
# Usage: scripts/check-readme.sh [CLONE_FOLDER]   (a temporary folder by default, removed after)
set -euo pipefail
cd "$(dirname "$0")/.."
source_root=$(pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
clone=${1:-$scratch/clone}
git clone --quiet --no-hardlinks "$source_root" "$clone"

# The marked blocks' lines, continuation lines joined, one command a line.
commands=$(awk '
  /^<!-- readme: runs -->$/ { marked = 1; inblock = 0; next }
  marked && /^    / { inblock = 1; line = substr($0, 5)
                      if (pending != "") { line = pending " " line; pending = "" }
                      if (line ~ /\\$/) { pending = substr(line, 1, length(line) - 1); next }
                      print line; next }
  marked && /^[[:space:]]*$/ { next }
  marked && inblock { marked = 0; inblock = 0 }
' "$clone/README.md")
[ -n "$commands" ] || { echo "check-readme: no marked command block in README.md"; exit 1; }

home=$scratch/home
mkdir -p "$home/.config" "$home/.local/state" "$scratch/runtime"
chmod 700 "$scratch/runtime"
ran=0
skipped=0
while IFS= read -r command; do
  case " $command " in
    *" --port "* | *" --ports "* | *" --setup "* | " torquell "* | " torquell-boardsim "* | *"/torquell-boardsim "* | " sudo "*)
      echo "-- skipped (needs a board, a display or root): $command"
      skipped=$((skipped + 1))
      continue ;;
    " scripts/test.sh "*)
      echo "-- skipped (the full test run, which runs this script): $command"
      skipped=$((skipped + 1))
      continue ;;
    " scripts/run.sh "*)
      command="scripts/run.sh --version" ;;
  esac
  echo "-- $command"
  if ! (cd "$clone" && HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state" \
        XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=offscreen \
        PATH="$clone/build/src:$clone/build/tools/boardsim:$PATH" bash -euo pipefail -c "$command" </dev/null); then
    echo "check-readme: failed as pasted: $command"
    exit 1
  fi
  ran=$((ran + 1))
done <<<"$commands"
echo "check-readme: every marked command ran as pasted ($ran run, $skipped left to a board or the full run)"
