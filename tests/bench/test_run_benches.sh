#!/usr/bin/env bash
# scripts/run-benches over a build tree of stand-in benchmark programs: it
# passes only when every program exits 0 and prints at least one ratio line,
# and runs every program even when one fails.
set -uo pipefail
runner=$1
root=$(mktemp -d /tmp/run_benches_XXXXXX)
trap 'rm -rf "$root"' EXIT
status=0

# A tree of programs named in bench/list.txt, each printing what it is given.
tree() {
  local dir=$root/$1
  shift
  mkdir -p "$dir/bench/sub"
  : > "$dir/bench/list.txt"
  local i=0
  for body in "$@"; do
    i=$((i + 1))
    printf '#!/usr/bin/env bash\necho "ran %s" >> %s/ran\n%s\n' "$i" "$dir" "$body" > "$dir/bench/sub/b$i"
    chmod +x "$dir/bench/sub/b$i"
    echo "b$i" >> "$dir/bench/list.txt"
  done
  echo "$dir"
}

expect() {
  local want=$1 what=$2 dir=$3
  bash "$runner" "$dir" > "$dir/out" 2>&1
  local got=$?
  if { [ "$want" = pass ] && [ "$got" -ne 0 ]; } || { [ "$want" = fail ] && [ "$got" -eq 0 ]; }; then
    echo "FAILED: $what: exit $got"
    cat "$dir/out"
    status=1
  fi
}

ok='echo "a/b 8 slots ratio: 1.234"'
expect pass "every program prints a ratio" "$(tree good "$ok" "$ok")"
expect fail "a program prints no ratio" "$(tree silent "$ok" 'echo "BM_X 12 ns"')"
expect fail "a program prints a word for its ratio" "$(tree word "$ok" 'echo "a/b ratio: nan"')"
expect fail "a program fails after its ratio" "$(tree exits "$ok" "echo 'a ratio: 2.0'; exit 1")"
dir=$(tree order 'echo "BM_X 12 ns"' "$ok")
expect fail "the first program prints no ratio" "$dir"
[ "$(wc -l < "$dir/ran")" -eq 2 ] || { echo "FAILED: the program after a failing one did not run"; status=1; }
dir=$(tree missing "$ok")
echo "b9" >> "$dir/bench/list.txt"
expect fail "a listed program is not built" "$dir"
mkdir -p "$root/empty"
expect fail "no benchmarks built" "$root/empty"
exit $status
