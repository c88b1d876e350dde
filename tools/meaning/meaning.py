#!/usr/bin/env python3
"""Does a compressed page still mean what the original meant?

Takes real HTML5 pages with their style sheets and scripts (documentation
and demo pages shipped in npm packages, and the pages beside this file),
compresses each site with the modern and with the classic built-in rules,
loads original and results in headless Chromium from a server on this
machine, and compares what a reader meets: compatibility mode, character
set, viewport, title, the body's text (whitespace runs collapsed), the text
of verbatim elements, and the element tree with its attributes and
non-blank text. Prints passing/checked and the bytes saved for both sets,
and whether a second modern run changes anything.

The sets' own output is what the browser loads (compressed with
--no-verify); a dry run beside it asks Trimora's own check of each page, and
the two are set side by side: a page the browser sees changed that the check
let through is a miss, a page the check refused that the browser sees
unchanged a false alarm. --tree NAME=DIR adds a local site (every page in
it); --set NAME=RULES adds a rule set (a tag-settings file) to compare; --flagged-only loads in the browser only the pages the check refused
under the modern set, for large trees.

--peers sets three peer HTML minifiers beside the sets on the same pages.
Each is installed from npm at the exact version in PEERS into WORK/peers
(once, with --ignore-scripts: the packages ship their native parts built)
and run by peers.mjs over a copy of the served tree, minifying every page
(*.html, *.htm) and leaving other files as they are; a page a peer throws
on stays as it was and counts as refused. Their settings:

  @minify-html/node     {minify_css: true, minify_js: true}; every other
                        field at its default (false), as its README says
                        unset fields are
  @tdewolff/minify      its defaults for text/html (no options given)
  html-minifier-terser  {collapseWhitespace, removeComments,
                        removeRedundantAttributes, removeScriptTypeAttributes,
                        removeStyleLinkTypeAttributes, useShortDoctype,
                        minifyCSS, minifyJS} all true, the rest at defaults

The peers' output is loaded beside the sets' and compared the same way. For
every set and peer it prints output/input of the pages (bytes of .html and
.htm files only), passing/checked pages, the pages that keep only what a
reader meets (mode, character set, title, text, verbatim text: the element
tree, its attribute values and the viewport may differ) and on how many
pages each fact differs; for the sets also the bytes of every file they
compress, as without --peers. Under --flagged-only only the size figures
cover every page.

    meaning.py --cli build/cli/trimora-cli --work build-meaning
    meaning.py --cli build/cli/trimora-cli --work build-meaning --peers
    meaning.py --cli build/cli/trimora-cli --work build-meaning --flagged-only \
        --tree python=/usr/share/doc/python3.11/html --tree postgresql=/usr/share/doc/postgresql-doc-15/html
"""

import argparse
import collections
import concurrent.futures
import filecmp
import functools
import html
import http.server
import json
import os
import pathlib
import queue
import re
import shutil
import subprocess
import sys
import tarfile
import threading

HERE = pathlib.Path(__file__).resolve().parent

# npm packages that ship pages, and which of their files are pages to check.
PACKAGES = {
    "jquery-ui@1.12.1": r"^demos/[^/]+/[^/]+\.html$",
    "uikit@3.25.29": r"^tests/[^/]+\.html$",
    "reveal.js@4.6.1": r"^(demo|index)\.html$",
    "html5-boilerplate@9.0.1": r"^dist/[^/]+\.html$",
}
COMPRESSED = (".html", ".htm", ".css", ".js", ".mjs", ".cjs", ".vbs")
PAGES = (".html", ".htm")
SETS = ("modern", "classic")
RULES = {"modern": "modern", "classic": "classic"}  # the --rules of each set
# Peer HTML minifiers for --peers: the folder of each one's output (a name
# peers.mjs knows) and its npm package at an exact version.
PEERS = {
    "minify-html": "@minify-html/node@0.18.1",
    "tdewolff-minify": "@tdewolff/minify@2.24.8",
    "html-minifier-terser": "html-minifier-terser@7.2.0",
}


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def fetch_packages(work):
    """Each package unpacked once into work/packages/NAME."""
    cache = work / "npm"
    cache.mkdir(parents=True, exist_ok=True)
    sites = []
    for spec in PACKAGES:
        name = spec.rsplit("@", 1)[0]
        target = work / "packages" / name.replace("/", "_")
        if not target.exists():
            result = run(["npm", "pack", "--silent", "--pack-destination", str(cache), spec],
                         capture_output=True, text=True)
            tarball = cache / result.stdout.strip().splitlines()[-1]
            unpacked = target.with_suffix(".tmp")
            shutil.rmtree(unpacked, ignore_errors=True)
            with tarfile.open(tarball) as archive:
                if hasattr(tarfile, "data_filter"):
                    archive.extractall(unpacked, filter="data")
                else:
                    archive.extractall(unpacked)
            (unpacked / "package").rename(target)
            shutil.rmtree(unpacked)
        sites.append((name.replace("/", "_"), target, re.compile(PACKAGES[spec])))
    sites.append(("pages", HERE / "pages", re.compile(r"^[^/]+\.html$")))
    return sites


def size_of(root, suffixes=COMPRESSED):
    return sum(p.stat().st_size for p in root.rglob("*") if p.is_file() and p.suffix.lower() in suffixes)


def install_peers(work):
    """The peers installed into work/peers at their pinned versions; the names of those that installed."""
    folder = work / "peers"
    folder.mkdir(parents=True, exist_ok=True)
    shutil.copy(HERE / "peers.mjs", folder / "peers.mjs")

    def installed(name):
        package, version = PEERS[name].rsplit("@", 1)
        manifest = folder / "node_modules" / package / "package.json"
        return manifest.exists() and json.loads(manifest.read_text()).get("version") == version

    def install(names):
        dependencies = dict(PEERS[name].rsplit("@", 1) for name in names)
        (folder / "package.json").write_text(json.dumps(
            {"name": "meaning-peers", "private": True, "dependencies": dependencies}, indent=2) + "\n")
        result = subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--ignore-scripts"], cwd=folder,
                                capture_output=True, text=True)
        return result.returncode == 0, (result.stderr.strip().splitlines() or [""])[-1]

    if all(installed(name) for name in PEERS):
        return list(PEERS)
    ok, _ = install(PEERS)
    if ok:
        return list(PEERS)
    # One that does not install leaves the others: each on its own.
    available = []
    for name in PEERS:
        ok, reason = install(available + [name])
        if ok:
            available.append(name)
        else:
            print(f"{PEERS[name]}: npm install failed, left out: {reason}")
    install(available)
    return available


def run_peers(work, served, names, jobs):
    """Each peer's copy of the original tree with its pages minified: {name: refused pages}."""
    def minify(name):
        shutil.rmtree(served / name, ignore_errors=True)
        shutil.copytree(served / "original", served / name, symlinks=True)
        try:
            result = subprocess.run(["node", "peers.mjs", name, str(served / name)], cwd=work / "peers",
                                    capture_output=True, text=True, timeout=3600)
        except subprocess.TimeoutExpired:
            return name, None, "took more than an hour"
        if result.returncode != 0:
            return name, None, (result.stderr.strip().splitlines() or [f"exit status {result.returncode}"])[-1]
        return name, json.loads(result.stdout)["refused"], ""

    refused = {}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for name, pages, reason in pool.map(minify, names):
            if pages is None:
                print(f"{PEERS[name]}: did not run, left out: {reason}")
                shutil.rmtree(served / name, ignore_errors=True)
            else:
                refused[name] = pages
    return refused


def environment_of(home):
    return dict(os.environ, TRIMORA_HOME=str(home), HOME=str(home), XDG_DATA_HOME=str(home / "data"),
                XDG_CONFIG_HOME=str(home / "config"))


def compress(cli, root, rules, home):
    run([str(cli), "compress", "--rules", rules, "--backup", "none", "--quiet", "--no-verify", "-j", "2", str(root)],
        env=environment_of(home))


def verification(cli, root, rules, home, report):
    """What Trimora's check says of each page: {relative path: (verified, detail)}."""
    subprocess.run([str(cli), "compress", "--rules", rules, "--dry-run", "--quiet", "-j", "2", "--report",
                    str(report), "--report-format", "json", str(root)], env=environment_of(home), check=False,
                   stderr=subprocess.DEVNULL)
    results = {}
    for record in json.loads(report.read_text())["files"]:
        path = pathlib.Path(record["path"])
        if path.suffix.lower() in (".html", ".htm"):
            results[path.relative_to(root).as_posix()] = (record["verification"] != "failed", record["detail"])
    return results


def prepare(cli, work, sites, all_pages):
    served = work / "served"
    shutil.rmtree(served, ignore_errors=True)
    home = work / "home"
    shutil.rmtree(home, ignore_errors=True)
    home.mkdir(parents=True)
    pages = []
    for name, source, pattern in sites:
        shutil.copytree(source, served / "original" / name, symlinks=True)
        for path in sorted((served / "original" / name).rglob("*.html")):
            relative = path.relative_to(served / "original" / name).as_posix()
            if name in all_pages or pattern.search(relative):
                pages.append(f"{name}/{relative}")
    checks = {rules: verification(cli, served / "original", RULES[rules], home, work / f"verification-{rules}.json")
              for rules in SETS}
    for rules in SETS + ("modern-again",):
        shutil.copytree(served / ("modern" if rules == "modern-again" else "original"), served / rules, symlinks=True)
        compress(cli, served / rules, "modern" if rules == "modern-again" else RULES[rules], home)
    shutil.copy(HERE / "compare.html", served / "compare.html")
    return served, pages, checks


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".mjs": "text/javascript",
                      ".js": "text/javascript"}

    def log_message(self, *args):
        pass


def serve(root):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=str(root)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def facts(chromium, profile, address, page, compared):
    roots = ",".join(("original", "original") + tuple(compared))
    url = f"{address}/compare.html?page={page}&roots={roots}"
    command = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--mute-audio",
               "--no-first-run", f"--user-data-dir={profile}", "--virtual-time-budget=15000", "--dump-dom", url]
    try:
        result = subprocess.run(command, capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        return None
    found = re.search(r'<pre id="result">(.*?)</pre>', result.stdout, re.S)
    if not found or not found.group(1):
        return None
    return json.loads(html.unescape(found.group(1)))


FACTS = ("error", "compatMode", "characterSet", "viewport", "title", "innerText", "verbatim", "tree", "scripts")
READER = ("error", "compatMode", "characterSet", "title", "innerText", "verbatim")  # what a reader meets


def first_difference(original, compressed):
    for key in FACTS:
        a, b = original.get(key), compressed.get(key)
        if a == b:
            continue
        if isinstance(a, list) and isinstance(b, list):
            for index, (x, y) in enumerate(zip(a, b)):
                if x != y:
                    return f"{key}[{index}]: {x!r:.160} became {y!r:.160}"
            return f"{key}: {len(a)} items became {len(b)}"
        if isinstance(a, str) and isinstance(b, str):
            at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
            return f"{key} at {at}: {a[max(0, at - 60):at + 60]!r} became {b[max(0, at - 60):at + 60]!r}"
        return f"{key}: {a!r:.160} became {b!r:.160}"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", required=True, type=pathlib.Path)
    parser.add_argument("--work", required=True, type=pathlib.Path)
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--limit", type=int, default=0, help="check only the first N pages")
    parser.add_argument("--tree", action="append", default=[], metavar="NAME=DIR",
                        help="also a local site, every page of it")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=RULES",
                        help="also compress with these rules (a tag-settings file) and compare")
    parser.add_argument("--flagged-only", action="store_true",
                        help="load only the pages Trimora's check refused under the modern set")
    parser.add_argument("--peers", action="store_true",
                        help="also minify every page with the peer HTML minifiers in PEERS and compare them")
    arguments = parser.parse_args()
    work = arguments.work.resolve()
    cli = arguments.cli.resolve()

    global SETS
    for extra in arguments.set:
        name, rules = extra.split("=", 1)
        RULES[name] = str(pathlib.Path(rules).resolve())
        SETS += (name,)
    sites = fetch_packages(work)
    trees = [tree.split("=", 1) for tree in arguments.tree]
    sites += [(name, pathlib.Path(folder), re.compile("")) for name, folder in trees]
    peers = install_peers(work) if arguments.peers else []
    served, pages, checks = prepare(cli, work, sites, {name for name, _ in trees})
    refused_by = run_peers(work, served, peers, arguments.jobs) if peers else {}
    peers = [name for name in peers if name in refused_by]
    compared = SETS + tuple(peers)
    for rules in SETS:
        refused = sum(1 for page in pages if not checks[rules].get(page, (True, ""))[0])
        print(f"{rules}: Trimora's check refuses {refused} of {len(pages)} pages")
    if arguments.flagged_only:
        pages = [page for page in pages if not checks["modern"].get(page, (True, ""))[0]]
    if arguments.limit:
        pages = pages[:arguments.limit]

    # Sizes of what was compressed, and a second modern run over its own output.
    sizes = {root: size_of(served / root) for root in ("original",) + SETS}
    page_sizes = {root: size_of(served / root, PAGES) for root in ("original",) + compared}
    changed_again = [p.relative_to(served / "modern").as_posix() for p in (served / "modern").rglob("*")
                     if p.is_file() and p.suffix.lower() in COMPRESSED
                     and not filecmp.cmp(p, served / "modern-again" / p.relative_to(served / "modern"), shallow=False)]

    server = serve(served)
    address = f"http://127.0.0.1:{server.server_address[1]}"
    passing = {name: 0 for name in compared}
    failures = {name: [] for name in compared}
    differing = {name: collections.Counter() for name in compared}  # pages on which each fact differs
    reading = {name: 0 for name in compared}  # pages whose mode, character set, title and text are kept
    misses = {rules: [] for rules in SETS}  # changed in the browser, passed by the check
    alarms = {rules: [] for rules in SETS}  # refused by the check, unchanged in the browser
    checked, unstable, unloaded = 0, [], []

    # A browser profile folder is used by one browser at a time.
    profiles = queue.Queue()
    for index in range(arguments.jobs):
        profiles.put(work / "profiles" / str(index))

    def check(page):
        profile = profiles.get()
        try:
            result = facts(arguments.chromium, profile, address, page, compared)
            if result is None:  # once more, in case the machine was too busy
                result = facts(arguments.chromium, profile, address, page, compared)
            return page, result
        finally:
            profiles.put(profile)

    with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
        for done, (page, result) in enumerate(pool.map(check, pages), 1):
            if result is None or len(result) != 2 + len(compared):
                unloaded.append(page)
                continue
            original, again = result[0], result[1]
            if first_difference(original, again) is not None:
                unstable.append(page)  # the page differs from itself between loads
                continue
            checked += 1
            for name, compressed in zip(compared, result[2:]):
                difference = first_difference(original, compressed)
                differing[name].update(key for key in FACTS if original.get(key) != compressed.get(key))
                reading[name] += all(original.get(key) == compressed.get(key) for key in READER)
                if difference is None:
                    passing[name] += 1
                else:
                    failures[name].append((page, difference))
                if name not in SETS:
                    continue
                verified, detail = checks[name].get(page, (True, ""))
                if difference is None and not verified:
                    alarms[name].append((page, detail))
                elif difference is not None and verified:
                    misses[name].append((page, difference))
            if done % 25 == 0:
                print(f"  {done}/{len(pages)} pages loaded", file=sys.stderr)
    server.shutdown()

    print(f"pages: {len(pages)} to load{' (refused by the modern check)' if arguments.flagged_only else ''}, "
          f"{checked} checked, {len(unstable)} left out because they differ from "
          f"themselves between two loads, {len(unloaded)} that did not load")
    for page in unstable + unloaded:
        print(f"  left out: {page}")
    original = sizes["original"]
    for rules in SETS:
        saved = original - sizes[rules]
        print(f"{rules}: {passing[rules]}/{checked} pages keep their meaning; {sizes[rules]} of {original} bytes "
              f"({100.0 * saved / original:.1f}% saved)")
        for page, difference in failures[rules]:
            print(f"  {page}: {difference}")
            detail = checks[rules].get(page, (True, ""))[1]
            print(f"    Trimora's check: {detail or 'verified (a miss)'}")
        print(f"{rules}: Trimora's check missed {len(misses[rules])} changed page(s) and refused "
              f"{len(alarms[rules])} unchanged one(s)")
        for page, detail in alarms[rules]:
            print(f"  refused but unchanged: {page}: {detail}")
    classic_saved = original - sizes["classic"]
    if classic_saved > 0:
        print(f"modern saves {100.0 * (original - sizes['modern']) / classic_saved:.1f}% of what classic saves")
    print(f"second modern run: {len(changed_again)} file(s) changed")
    for path in changed_again:
        print(f"  changed again: {path}")
    if arguments.peers:
        original_pages = page_sizes["original"]
        for name in peers:
            print(f"{PEERS[name]}: {passing[name]}/{checked} pages keep their meaning; refused "
                  f"{len(refused_by[name])} page(s), left as they were")
            for page, message in refused_by[name]:
                print(f"  refused: {page}: {message}")
            for page, difference in failures[name]:
                print(f"  {page}: {difference}")
        scope = ("only the pages the modern check refused were loaded, so pages keeping their meaning count those "
                 "alone; sizes count every page" if arguments.flagged_only else "every page counted in both")
        print(f"pages (.html and .htm, {original_pages} bytes): output/input; pages keeping their meaning; pages "
              f"keeping only what a reader meets ({', '.join(READER[1:])}); pages on which each fact differs "
              f"({scope}):")
        for name in compared:
            label = PEERS[name] if name in peers else name
            facts_differing = ", ".join(f"{key} {count}" for key, count in differing[name].most_common())
            print(f"  {label:34} {page_sizes[name] / original_pages:.3f}  {passing[name]:4}/{checked}  "
                  f"{reading[name]:4}/{checked}  {facts_differing}".rstrip())
    missed = any(misses[rules] for rules in SETS)
    return 0 if not failures["modern"] and not changed_again and not missed else 1


if __name__ == "__main__":
    sys.exit(main())
