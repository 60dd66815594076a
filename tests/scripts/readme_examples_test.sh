#!/usr/bin/env bash
# Runs the examples of README.md as written: every ```sh block right after a
# line "<!-- example -->", in order, each with bash -e from the same scratch
# folder, in which build/release/bin is the build's bin folder. Fails on the
# first example that fails, showing it with its output.
#   readme_examples_test.sh README BIN_DIR
set -euo pipefail
readme="$1"; bin_dir="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/build/release"
ln -s "$bin_dir" "$scratch/build/release/bin"

awk -v dir="$scratch" '
    inblock && /^```$/ { inblock = 0; close(file); next }
    inblock { print > file; next }
    marked && /^```sh$/ { file = sprintf("%s/example_%d.sh", dir, ++n); inblock = 1; marked = 0; next }
    { marked = ($0 == "<!-- example -->") }
' "$readme"

examples=("$scratch"/example_*.sh)
if [[ ! -e "${examples[0]}" ]]; then
    echo "no examples found in $readme" >&2
    exit 1
fi
for example in $(ls "$scratch"/example_*.sh | sort -V); do
    status=0
    # timeout ends the example's whole process group when it hangs.
    (cd "$scratch" && timeout 120 bash -e "$example") >"$example.out" 2>&1 || status=$?
    if (( status != 0 )); then
        echo "README example $(basename "$example") failed with exit status $status:"
        sed 's/^/    /' "$example"
        echo "its output:"
        cat "$example.out"
        exit 1
    fi
    echo "== $(basename "$example") ran; its output:"
    cat "$example.out"
done
