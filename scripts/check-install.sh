#!/usr/bin/env bash
# Checks what a user gets from a finished build: it installs into a temporary prefix, validates
# the desktop entry and the AppStream data, renders the man pages, runs the installed programs
# (and starts the desktop tool as its desktop entry does, offscreen), then makes the Debian
# package and checks that it holds the installed files with computed dependencies, that lintian
# finds no error in it and that every program in it is built hardened (hardening-check).
# Usage: scripts/check-install.sh [BUILD_DIR]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
app=com.aldrevo.Torquell
work=$(mktemp -d)
tool_pid=
cleanup() {
    [ -n "$tool_pid" ] && kill "$tool_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

echo "-- desktop entry and AppStream data"
desktop-file-validate "$prefix/share/applications/$app.desktop"
grep -qx 'Exec=torquell --desktop' "$prefix/share/applications/$app.desktop" \
    || fail "the desktop entry does not start the tool with --desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$app.metainfo.xml"
appstreamcli validate-tree --no-net "$prefix"
for size in 16 22 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app.png
    file -b "$icon" | grep -q "PNG image data, $size x $size" || fail "icon $icon is not a $size pixel PNG"
done

echo "-- man pages"
for page in torquell torquell-cli torquell-boardsim; do
    man --warnings -l "$prefix/share/man/man1/$page.1.gz" >/dev/null 2>"$work/man.err"
    [ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man page $page has warnings"; }
done

echo "-- example files"
for example in "$root"/examples/*.parameters; do
    cmp "$example" "$prefix/share/torquell/examples/$(basename "$example")"
done

echo "-- installed programs"
# A private profile whose ports lead nowhere, private state and working folders.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Aldrevo" "$work/run"
printf '[Ports]\nCOM1=/nonexistent/ttyCOM1\nCOM2=/nonexistent/ttyCOM2\nCOM3=/nonexistent/ttyCOM3\nCOM4=/nonexistent/ttyCOM4\n' \
    >"$XDG_CONFIG_HOME/Aldrevo/Torquell.conf"
commit='\(commit ([0-9a-f]{7,40}(-dirty)?|unknown)\)'
version=$("$prefix/bin/torquell-cli" --version)
echo "$version"
grep -Eqx "torquell-cli [0-9.]+ $commit" <<<"$version" || fail "unexpected torquell-cli --version"
# --help and --version answer without a display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$prefix/bin/torquell" --version)
echo "$version"
grep -Eqx "torquell [0-9.]+ $commit" <<<"$version" || fail "unexpected torquell --version"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$prefix/bin/torquell" --help | grep -q -- '--desktop'
"$prefix/bin/torquell-boardsim" --help | grep -q -- '--setup'
"$prefix/bin/torquell-cli" generate "$prefix/share/torquell/examples/hall-sensors-record.parameters" --out "$work/run" >/dev/null
# Started as the desktop entry starts it: the sheet comes up (its traces appear in the state
# folder, none in the folder it started in), then the tool is ended.
(cd "$work/run" && exec env QT_QPA_PLATFORM=offscreen "$prefix/bin/torquell" --desktop) >"$work/tool.log" 2>&1 &
tool_pid=$!
for _ in $(seq 100); do
    [ -f "$XDG_STATE_HOME/torquell/rs232.txt" ] && [ -f "$XDG_STATE_HOME/torquell/debug.txt" ] && break
    kill -0 "$tool_pid" 2>/dev/null || { cat "$work/tool.log" >&2; fail "the installed tool ended at start"; }
    sleep 0.2
done
[ -f "$XDG_STATE_HOME/torquell/debug.txt" ] || fail "no traces in \$XDG_STATE_HOME/torquell"
kill "$tool_pid"
wait "$tool_pid" 2>/dev/null || true
tool_pid=
[ ! -e "$work/run/rs232.txt" ] || fail "traces in the folder the tool started in"

echo "-- Debian package"
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log") || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/deb/torquell_*.deb)
dpkg-deb --info "$deb" | tee "$work/info"
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqcustomplot2.1-qt6 libc6; do
    grep -E '^ Depends:' "$work/info" | grep -qw "$lib" || fail "the package's dependencies lack $lib"
done
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort >"$work/package.list"
(cd "$prefix" && find . -type f -o -type l) | sed 's|^\./||' | sort >"$work/install.list"
diff "$work/install.list" "$work/package.list" || fail "the package's files differ from the installed ones"
echo "check-install: $(wc -l <"$work/install.list") files installed and packaged alike"

echo "-- lintian"
changelog_version=$(zcat "$prefix/share/doc/torquell/changelog.gz" | head -1 | sed -n 's/^torquell (\([^)]*\)).*/\1/p')
package_version=$(dpkg-deb --field "$deb" Version)
[ "$changelog_version" = "$package_version" ] \
    || fail "the changelog's newest entry is $changelog_version, the package is $package_version"
lintian_rc=0
lintian --fail-on error --display-info "$deb" >"$work/lintian.log" 2>&1 || lintian_rc=$?
cat "$work/lintian.log"
[ "$lintian_rc" -eq 0 ] && ! grep -q '^E: ' "$work/lintian.log" || fail "lintian finds errors in the package"
echo "check-install: lintian: $(grep -c '^E: ' "$work/lintian.log") errors, $(grep -c '^W: ' "$work/lintian.log") warnings"

echo "-- hardening"
mkdir "$work/unpacked"
dpkg-deb --extract "$deb" "$work/unpacked"
# A program is marked for control-flow protection only when every object linked into it is; the
# C library's start files (crti.o) of some distributions are not, whatever our own code is built
# with. There hardening-check is told not to ask for the mark, and our code's own protection is
# checked instead: its functions begin with endbr64.
cet=()
crti=$(${CXX:-c++} -print-file-name=crti.o)
if ! readelf -n "$crti" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
    cet=(--nocfprotection)
    echo "check-install: $crti is not marked for control-flow protection: no program linked with it can be"
fi
for program in torquell torquell-cli torquell-boardsim; do
    hardening-check "${cet[@]}" "$work/unpacked/usr/bin/$program" || fail "$program is not built with every hardening feature"
    if [ ${#cet[@]} -gt 0 ] && [ "$(uname -m)" = x86_64 ]; then
        endbr=$(objdump -d --no-show-raw-insn "$work/unpacked/usr/bin/$program" | grep -c 'endbr64' || true)
        [ "$endbr" -gt 100 ] || fail "$program's code is not built with -fcf-protection ($endbr endbr64)"
        echo " Control flow protection of its own code: $endbr endbr64 instructions"
    fi
done
echo "check-install: every program is built hardened"
