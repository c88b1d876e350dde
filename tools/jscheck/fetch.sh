# Sourced by run.sh and cli_check.sh, with $work set: fetch() unpacks an npm
# package once into $work/packages, and acorn and eslint-scope are installed
# into $work/node.

fetch() {  # package@version → its unpacked folder
    local folder=$work/packages/$1
    if [ ! -d "$folder" ]; then
        local tarball
        tarball=$(cd "$work/packages" && npm pack --silent "$1" | tail -1)
        mkdir -p "$folder"
        tar xzf "$work/packages/$tarball" -C "$folder" --strip-components=1
        rm "$work/packages/$tarball"
    fi
    echo "$folder"
}

[ -d "$work/node/node_modules/acorn" ] && [ -d "$work/node/node_modules/eslint-scope" ] ||
    (cd "$work/node" && npm install --silent --no-save --no-audit --no-fund acorn@8 eslint-scope@8 >/dev/null)
