#!/usr/bin/env bash
# Runs the README's examples as printed and compares what they print with
# what the README shows.
#   check_readme_examples.sh README BUILD_TREE SOURCE_TREE
# Every ```sh block runs, in order, in one bash session (as in one terminal)
# from a folder laid out as the repository root: build/ holds the build
# tree's shell and product, scripts/ is the repository's. A block followed by
# a line "prints" and a ``` block must print exactly that (standard output
# and standard error together); a block without shown output must print only
# shell results with "rc":0. HOME is an empty folder that must stay empty.
set -uo pipefail
readme=$(realpath "$1") tree=$(realpath "$2") source=$(realpath "$3")

work=$(mktemp -d "${TMPDIR:-/tmp}/readme-examples.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root/build" "$work/home" "$work/examples"
ln -s "$tree/platform" "$work/root/build/platform"
ln -s "$tree/product" "$work/root/build/product"
ln -s "$source/scripts" "$work/root/scripts"

# examples/N.sh and, where the README shows the output, examples/N.out
awk -v dir="$work/examples" '
    state == "sh" && /^```$/ { state = ""; after_sh = n; next }
    state == "sh" { print > (dir "/" n ".sh"); next }
    state == "out" && /^```$/ { state = ""; next }
    state == "out" { print > (dir "/" n ".out"); next }
    /^```sh$/ { n++; state = "sh"; printf "" > (dir "/" n ".sh"); after_sh = 0; next }
    /^```$/ { if (after_sh == n && n > 0 && saw_prints) { state = "out"; printf "" > (dir "/" n ".out") }
              else { state = "other" }
              after_sh = 0; saw_prints = 0; next }
    state == "other" { next }
    /^prints$/ { saw_prints = (after_sh == n); next }
    /[^ \t]/ { after_sh = 0; saw_prints = 0 }
' "$readme"

count=$(ls "$work/examples"/*.sh 2>/dev/null | wc -l)
if [ "$count" -lt 3 ]; then
    echo "found $count examples in $readme, expected the worked, the gui-draw and the gesture example"
    exit 1
fi

# One session: each example's output goes to its own file.
driver=$work/driver.sh
{
    echo 'cd "$1" || exit 1'
    for ((i = 1; i <= count; i++)); do
        echo "{ . \"$work/examples/$i.sh\"; } > \"$work/examples/$i.got\" 2>&1"
    done
} > "$driver"
env -u MORVA_HOME -u MORVA_CACHE -u MORVA_PLUGINS -u MORVA_LOG_LEVEL -u XDG_DATA_HOME -u XDG_CACHE_HOME \
    HOME="$work/home" bash "$driver" "$work/root"

failed=0
for ((i = 1; i <= count; i++)); do
    example=$work/examples/$i
    if [ -f "$example.out" ]; then
        if ! diff -u --label "shown in the README" --label "printed" "$example.out" "$example.got"; then
            echo "example $i differs from what the README shows:"
            sed 's/^/    /' "$example.sh"
            failed=1
        fi
    elif grep -qv '^{.*"rc":0[,}]' "$example.got" || [ ! -s "$example.got" ]; then
        echo "example $i printed what is not a successful shell result:"
        sed 's/^/    /' "$example.sh"
        sed 's/^/  | /' "$example.got"
        failed=1
    fi
done

if [ -n "$(ls -A "$work/home")" ]; then
    echo "the examples wrote into HOME:"
    find "$work/home" -mindepth 1 | head -20
    failed=1
fi
[ "$failed" -eq 0 ] && echo "$count examples of $readme print what it shows"
exit "$failed"
