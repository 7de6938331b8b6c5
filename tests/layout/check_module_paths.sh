#!/bin/bash
# Fails when a built module still holds the source or the build folder's
# absolute path, or when a log record of the product names its source file
# otherwise than from the repository ("chainer/...cpp").
#   check_module_paths.sh MP_SHELL SOURCE_DIR BUILD_DIR PRODUCT_MODULE [MODULE...]
set -u
shell=$1 source_dir=$2 build_dir=$3
shift 3
product=$1
rc=0
for module in "$@"; do
    if [ ! -f "$module" ]; then
        echo "missing: $module"; rc=1; continue
    fi
    text=$(strings -a "$module")
    for dir in "$source_dir" "$build_dir"; do
        hits=$(grep -F -- "$dir" <<<"$text" | sort -u)
        if [ -n "$hits" ]; then
            echo "$module holds $dir:"; head -20 <<<"$hits" | sed 's/^/  /'; rc=1
        fi
    done
done

# A text command without "command" is logged by the chainer.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
log=$(MORVA_HOME=$root/home MORVA_CACHE=$root/cache MORVA_PLUGINS=$root/plugins MORVA_LOG_LEVEL=warning \
      "$shell" --module "$product" -c 'create; text {x: 1}' 2>&1 >/dev/null </dev/null)
expected=' chainer/DynamicChainerBaseAlg_TextCommands.cpp:'
if ! grep -qF -- "$expected" <<<"$log"; then
    echo "no log record names \"${expected# }\"; the log was:"; sed 's/^/  /' <<<"$log"; rc=1
fi
exit $rc
