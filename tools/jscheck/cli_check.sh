#!/usr/bin/env bash
# The command line's real output for scripts, checked for meaning.
#   tools/jscheck/cli_check.sh CLI [WORK] [--sizes]      (WORK default: build-jscheck)
# Copies the scripts of corpus.txt (fetched as run.sh fetches them, into the
# same WORK/jscheck/packages) into a tree twice, with LF and with CR LF line
# ends, module files named *.mjs; runs `CLI compress --rules modern --out`
# over the tree in a throwaway home; then checks with check.mjs that every
# output parses and is alpha-equivalent to its input, and counts the files
# the minifier left to the token compressor (the notes of the run).
# --sizes also prints output/input of the whole libraries next to terser and
# esbuild (sizes.mjs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
sizes=false
arguments=()
for argument in "$@"; do
    if [ "$argument" = --sizes ]; then sizes=true; else arguments+=("$argument"); fi
done
set -- "${arguments[@]+"${arguments[@]}"}"
[ $# -ge 1 ] || { echo "usage: $0 CLI [WORK] [--sizes]" >&2; exit 2; }
cli=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(mkdir -p "${2:-$root/build-jscheck}" && cd "${2:-$root/build-jscheck}" && pwd)
work=$build/jscheck
mkdir -p "$work/packages" "$work/node"

# shellcheck source=tools/jscheck/fetch.sh
. "$here/fetch.sh"

tree=$work/cli
rm -rf "$tree"
mkdir -p "$tree/src" "$tree/out" "$tree/home"
list=$tree/cases.list
libraries=$tree/libraries.list
: > "$list"
: > "$libraries"
while IFS=$'\t' read -r package pattern kind; do
    [[ -z "$package" || "$package" == \#* ]] && continue
    folder=$(fetch "$package")
    for file in "$folder"/$pattern; do
        [ -f "$file" ] || continue
        relative=$package/${file#"$folder"/}
        [ "$kind" = module ] && relative=${relative%.js}.mjs
        for ends in lf crlf; do
            mkdir -p "$(dirname "$tree/src/$ends/$relative")"
            if [ $ends = lf ]; then cp "$file" "$tree/src/$ends/$relative"
            else sed 's/\r$//; s/$/\r/' "$file" > "$tree/src/$ends/$relative"; fi
            printf '%s\t%s\t%s\n' "$tree/src/$ends/$relative" "$tree/out/$ends/$relative" "$kind" >> "$list"
        done
        [[ "$pattern" != *\** ]] &&
            printf '%s\t%s\t%s\n' "$tree/src/lf/$relative" "$tree/out/lf/$relative" "$kind" >> "$libraries"
    done
done < "$here/corpus.txt"
sort -u -o "$list" "$list"  # a file two patterns name is one case
files=$(($(wc -l < "$list") / 2))
echo "corpus: $files files, each with LF and with CR LF line ends"

status=0
h=$tree/home
mkdir -m700 -p "$h/runtime"
(cd "$tree" && HOME=$h XDG_DATA_HOME=$h/data XDG_CONFIG_HOME=$h/config XDG_RUNTIME_DIR=$h/runtime TRIMORA_HOME=$h/trimora \
    "$cli" compress --rules modern --quiet --out "$tree/out" "$tree/src" > "$tree/run.txt" 2> "$tree/notes.txt") || {
    echo "trimora-cli compress failed:"; tail -5 "$tree/notes.txt"; status=1; }
fallbacks=$(grep -c "compressed without minifying" "$tree/notes.txt" || true)
echo "left to the token compressor: $fallbacks of $((files * 2)) (see $tree/notes.txt)"
{ grep "compressed without minifying" "$tree/notes.txt" || true; } | sed "s/^[^:]*: //" | head -10

(cd "$work/node" && node "$here/check.mjs" "$list") || status=1

cut -f1 "$list" | xargs cat | wc -c > "$tree/in.size"
cut -f2 "$list" | xargs cat | wc -c > "$tree/out.size"
awk -v a="$(cat "$tree/in.size")" -v b="$(cat "$tree/out.size")" \
    'BEGIN { printf "whole corpus: %d bytes in, %d out, output/input %.3f\n", a, b, b / a }'

if $sizes; then
    [ -d "$work/node/node_modules/terser" ] && [ -d "$work/node/node_modules/esbuild" ] ||
        (cd "$work/node" && npm install --silent --no-save --no-audit --no-fund acorn@8 eslint-scope@8 terser@5 esbuild@0.24 >/dev/null)
    (cd "$work/node" && node "$here/sizes.mjs" "$libraries")
fi
exit $status
