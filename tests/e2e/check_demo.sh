#!/usr/bin/env bash
# Runs the demo as `make demo` does, over a build tree laid out in a
# temporary folder, with an empty HOME, and checks what a user reads.
#   check_demo.sh BUILD_TREE SOURCE_TREE
set -uo pipefail
tree=$(realpath "$1") source=$(realpath "$2")

work=$(mktemp -d "${TMPDIR:-/tmp}/demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build" "$work/home"
ln -s "$tree/platform" "$work/build/platform"
ln -s "$tree/product" "$work/build/product"

failed=0
fail() { echo "demo: $*"; failed=1; }
run() {
    env -u MORVA_HOME -u MORVA_CACHE -u MORVA_PLUGINS -u MORVA_LOG_LEVEL -u XDG_DATA_HOME -u XDG_CACHE_HOME \
        HOME="$work/home" python3 "$source/scripts/demo" "$@" "$work/build" > "$work/out" 2> "$work/err"
}

run
code=$?
cat "$work/out"
[ "$code" -eq 0 ] || fail "exit code $code"
[ -s "$work/err" ] && { fail "wrote to standard error:"; sed 's/^/  | /' "$work/err"; }
grep -qi 'alert\|\[error\]' "$work/out" && fail "printed an alert or an error"
grep -q '0x[0-9a-f]\{6,\}\|[0-9]\{12,\}' "$work/out" && fail "printed a raw pointer"
grep -q '^{' "$work/out" && fail "printed JSON lines without --json"

demo=$work/build/demo
[ "$(tail -2 "$work/out" | head -1)" = "output WAV: $demo/out.wav" ] || fail "the next to last line is not the WAV path"
[ "$(tail -1 "$work/out")" = "window PNG: $demo/gui.png" ] || fail "the last line is not the PNG path"
[ "$(head -c 4 "$demo/out.wav" 2>/dev/null)" = RIFF ] || fail "no WAV at $demo/out.wav"
[ "$(head -c 4 "$demo/gui.png" 2>/dev/null | tail -c 3)" = PNG ] || fail "no PNG at $demo/gui.png"
for what in "input level" "output level" "meters" "monitor          NS-10M" "level            -6.0 dB"; do
    grep -q "^  $what" "$work/out" || fail "no line \"$what\""
done
before=$(sed -n 's/^levels before the save: //p' "$work/out")
after=$(sed -n 's/^levels after restoring: \(.*\) (the same)$/\1/p' "$work/out")
[ -n "$before" ] && [ "$before" = "$after" ] || fail "the restored instance renders \"$after\", the saved one \"$before\""

# For scripts: the shell's lines, each a result with "rc":0.
run --json
[ $? -eq 0 ] || fail "--json: exit code not 0"
[ -s "$work/out" ] && ! grep -qv '^{.*"rc":0[,}]' "$work/out" || { fail "--json printed:"; sed 's/^/  | /' "$work/out"; }

[ -z "$(ls -A "$work/home")" ] || { fail "wrote into HOME:"; find "$work/home" -mindepth 1 | head; }
exit "$failed"
