#!/usr/bin/env bash
# The JavaScript minifier's development check.
#   tools/jscheck/run.sh [BUILD_DIR] [--sizes]      (default: build-jscheck)
# Builds js_minify, fetches the corpus of corpus.txt and the parser tests of
# test262-parser-tests with `npm pack`, installs acorn and eslint-scope (all
# under BUILD_DIR/jscheck, never committed), then checks that
#   - every corpus script (also with CR LF line ends) and every pass and
#     pass-explicit case is minified, parses, and is alpha-equivalent to its
#     source (check.mjs);
#   - every fail and early case is refused, except those later editions of
#     the language accept (accepted_by_es2024.txt).
# --sizes also installs terser and esbuild and prints the sizes of the whole
# libraries of the corpus minified by each (sizes.mjs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
sizes=false
arguments=()
for argument in "$@"; do
    if [ "$argument" = --sizes ]; then sizes=true; else arguments+=("$argument"); fi
done
set -- "${arguments[@]+"${arguments[@]}"}"
build=$(mkdir -p "${1:-$root/build-jscheck}" && cd "${1:-$root/build-jscheck}" && pwd)
work=$build/jscheck
mkdir -p "$work/packages" "$work/node"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRIMORA_JSCHECK=ON \
    -DTRIMORA_BUILD_TESTS=OFF -DTRIMORA_BUILD_BENCH=OFF -DTRIMORA_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target js_minify -j 2 >/dev/null
minify=$build/engine/js_minify

# shellcheck source=tools/jscheck/fetch.sh
. "$here/fetch.sh"

status=0
list=$work/cases.list
: > "$list"
rm -rf "$work/out"
scripts=() modules=()
while IFS=$'\t' read -r package pattern kind; do
    [[ -z "$package" || "$package" == \#* ]] && continue
    folder=$(fetch "$package")
    for file in "$folder"/$pattern; do
        [ -f "$file" ] || continue
        if [ "$kind" = module ]; then modules+=("$file"); else scripts+=("$file"); fi
        printf '%s\t%s\t%s\n' "$file" "$work/out/lf$file" "$kind" >> "$list"
        printf '%s\t%s\t%s\n' "$file" "$work/out/crlf$file" "$kind" >> "$list"
    done
done < "$here/corpus.txt"

echo "corpus: ${#scripts[@]} scripts, ${#modules[@]} modules"
"$minify" --out "$work/out/lf" "${scripts[@]}" || status=1
"$minify" --module --out "$work/out/lf" "${modules[@]}" || status=1
"$minify" --crlf --out "$work/out/crlf" "${scripts[@]}" 2>/dev/null || status=1
"$minify" --crlf --module --out "$work/out/crlf" "${modules[@]}" 2>/dev/null || status=1

tests=$(fetch test262-parser-tests@0.0.5)
for file in "$tests"/pass/*.js "$tests"/pass-explicit/*.js; do
    kind=script
    [[ "$file" == *.module.js ]] && kind=module
    printf '%s\t%s\t%s\n' "$file" "$work/out/262$file" "$kind" >> "$list"
done
"$minify" --out "$work/out/262" "$tests"/pass/*.js "$tests"/pass-explicit/*.js 2>/dev/null || status=1

(cd "$work/node" && node "$here/check_self_test.mjs" && node "$here/check.mjs" "$list") || status=1

# every fail and early case refused
accepted=$("$minify" --list "$tests"/fail/*.js "$tests"/early/*.js 2>/dev/null | awk -F'\t' '$1 == "ok" { print $2 }' || true)
wrongly=0
refusable=0
for file in "$tests"/fail/*.js "$tests"/early/*.js; do
    name=${file#"$tests"/}
    grep -q "^$name" "$here/accepted_by_es2024.txt" && continue
    refusable=$((refusable + 1))
    if grep -qxF "$file" <<< "$accepted"; then
        echo "accepted, should be refused: $name"
        wrongly=$((wrongly + 1))
    fi
done
echo "refused: $((refusable - wrongly)) of $refusable fail and early cases"
[ "$wrongly" -eq 0 ] || status=1

if $sizes; then
    [ -d "$work/node/node_modules/terser" ] && [ -d "$work/node/node_modules/esbuild" ] ||
        (cd "$work/node" && npm install --silent --no-save --no-audit --no-fund acorn@8 eslint-scope@8 terser@5 esbuild@0.24 >/dev/null)
    # the whole libraries: the first lines of corpus.txt name one file each
    grep -v '\*' "$here/corpus.txt" | grep -v '^#' | while IFS=$'\t' read -r package pattern kind; do
        [ -n "$package" ] && printf '%s\t%s\t%s\n' "$work/packages/$package/$pattern" "$work/out/lf$work/packages/$package/$pattern" "$kind"
    done > "$work/libraries.list"
    (cd "$work/node" && node "$here/sizes.mjs" "$work/libraries.list")
fi
exit $status
