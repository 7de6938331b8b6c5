#!/usr/bin/env bash
# What goes wrong is said with what and where: the product in the shell with
# an empty plug-ins folder and a user root without its data folder names the
# missing children, the folder it looked in and the missing data folder; with
# its own plug-ins folder and the data folder it prints nothing on stderr but
# the children it probes on its first start.
#   check_product_messages.sh BUILD_TREE
set -uo pipefail
tree=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/product-messages.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/empty" "$work/home" "$work/user"
shell() {
    env -u MORVA_PLUGINS -u MORVA_LOG_LEVEL HOME="$work/home" MORVA_HOME="$work/user" MORVA_CACHE="$work/cache" \
        "$tree/platform/shell/mp-shell" --module "$tree/product/Corvane3.so" "$@" -c 'create; init; delete' \
        > "$work/out" 2> "$work/err"
}
failed=0
expect() {
    grep -qF -- "$1" "$work/err" || { echo "standard error lacks: $1"; sed 's/^/  | /' "$work/err"; failed=1; }
}

shell --plugins "$work/empty"
expect "children missing from the plug-ins folder $work/empty: ProductGain, ProductHeadphones, ProductTracker"
expect "the data folder $work/user/Data does not exist"

mkdir -p "$work/user/Data"
# The first start names each child it probes (warning level, so that a child
# that hangs there is known), and nothing else; the next start prints nothing.
shell
grep -v '^\[warning\] .*probing child: ' "$work/err" > "$work/other"
[ -s "$work/other" ] && { echo "a first sound run wrote to standard error:"; sed 's/^/  | /' "$work/other"; failed=1; }
expect "probing child: $tree/product/Plugins/ProductGain.so"
shell
[ -s "$work/err" ] && { echo "a sound run wrote to standard error:"; sed 's/^/  | /' "$work/err"; failed=1; }
grep -qv '"rc":0[,}]' "$work/out" && { echo "a command failed:"; cat "$work/out"; failed=1; }
[ -z "$(ls -A "$work/home")" ] || { echo "wrote into HOME"; failed=1; }
exit "$failed"
