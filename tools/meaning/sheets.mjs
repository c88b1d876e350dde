// Style-sheet size bench: Trimora's modern set beside four peer minifiers on
// the same sheets, each output's size over its input and whether it keeps
// the sheet's meaning. Run by ./dev.sh sheets:
//   node sheets.mjs --cli build/cli/trimora-cli --work build-sheets [--corpus FILE]
// The sheets are those of the npm packages in SHEETS (fetched with npm pack
// into WORK/packages) and, with --corpus, one more large file (the 40 MiB
// style-sheet input of whole_process_bench; with --corpus-only that one
// alone). The peers are installed at the versions in PEERS into
// WORK/node_modules.
//
// With --speed FILE (./dev.sh bench), only speed: each minifier on FILE (the
// 40 MiB style-sheet input of whole_process_bench), Trimora as the whole
// process, the peers in this process, best of up to three runs (one when a
// run takes over five seconds); MB/s of input and Trimora over the fastest peer.
//
// Meaning, two ways; a sheet keeps its meaning when either finds input and
// output the same:
//   "lightningcss": both read by lightningcss with error recovery and
//   written back minified, then by css-tree without comments (which settles
//   the whitespace in values lightningcss keeps as it found them);
//   "declarations": both read by css-tree into, for each at-rule context and
//   each single selector, the list of declarations its rules give it in
//   order, with values in one form (numbers, zero lengths outside functions
//   and flex, milliseconds as seconds, colours as lightningcss writes them,
//   bold/normal weights, url and attribute quotes, whitespace) and the
//   pseudo-elements of CSS 2 with one colon; empty rules give nothing; of a
//   declaration repeated in one list only the last copy. This is what
//   merging rules and cutting earlier repeated rules keep; it does not see
//   rules of different selectors change places.
// When both differ, the first difference of the first is shown.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

const PEERS = {
  esbuild: "0.28.2",
  lightningcss: "1.33.0",
  csso: "5.0.5",
  "@tdewolff/minify": "2.24.8",
  "css-tree": "3.2.1",  // not a peer: the second half of the meaning check
};

// Package, then the sheets in it that the package itself ships for use.
const SHEETS = [
  ["bootstrap@5.3.3", ["dist/css/bootstrap.css"]],
  ["bootstrap@3.4.1", ["dist/css/bootstrap.css", "dist/css/bootstrap-theme.css"]],
  ["bulma@1.0.2", ["css/bulma.css"]],
  ["foundation-sites@6.8.1", ["dist/css/foundation.css"]],
  ["font-awesome@4.7.0", ["css/font-awesome.css"]],
  ["@fortawesome/fontawesome-free@6.5.2", ["css/all.css", "css/v4-shims.css"]],
  ["normalize.css@8.0.1", ["normalize.css"]],
  ["semantic-ui-css@2.5.0", ["semantic.css"]],
  ["tachyons@4.12.0", ["css/tachyons.css"]],
  ["animate.css@4.1.1", ["animate.css"]],
  ["purecss@3.0.0", ["build/pure.css"]],
  ["uikit@3.21.6", ["dist/css/uikit.css"]],
  ["bootswatch@5.3.3", ["dist/darkly/bootstrap.css"]],
  ["materialize-css@1.0.0", ["dist/css/materialize.css"]],
];

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const cli = path.resolve(option("--cli", "build/cli/trimora-cli"));
const work = path.resolve(option("--work", "build-sheets"));
const corpus = option("--corpus", "");
const speedInput = option("--speed", "");

function installPeers() {
  mkdirSync(work, { recursive: true });
  const manifest = { name: "trimora-sheets-bench", private: true, dependencies: PEERS };
  const file = path.join(work, "package.json");
  const text = JSON.stringify(manifest, null, 2) + "\n";
  const installed = Object.keys(PEERS).every((name) => existsSync(path.join(work, "node_modules", name, "package.json")));
  if (installed && existsSync(file) && readFileSync(file, "utf8") === text) return;
  writeFileSync(file, text);
  execFileSync("npm", ["install", "--silent", "--no-audit", "--no-fund"], { cwd: work, stdio: "inherit" });
}

function fetchSheets() {
  const sheets = [];
  for (const [spec, files] of process.argv.includes("--corpus-only") ? [] : SHEETS) {
    const folder = path.join(work, "packages", spec.replace("/", "+"));
    if (!existsSync(folder)) {
      const cache = path.join(work, "npm");
      mkdirSync(cache, { recursive: true });
      const tarball = execFileSync("npm", ["pack", "--silent", spec], { cwd: cache, encoding: "utf8" }).trim().split("\n").pop();
      const unpacked = folder + ".tmp";
      rmSync(unpacked, { recursive: true, force: true });
      mkdirSync(unpacked, { recursive: true });
      execFileSync("tar", ["-xzf", path.join(cache, tarball), "-C", unpacked]);
      execFileSync("mv", [path.join(unpacked, "package"), folder]);
      rmSync(unpacked, { recursive: true, force: true });
    }
    for (const file of files) sheets.push({ name: `${spec}/${file}`, file: path.join(folder, file) });
  }
  if (corpus) sheets.push({ name: `whole_process_bench ${path.basename(corpus)}`, file: path.resolve(corpus), large: true });
  return sheets;
}

const require = createRequire(path.join(work, "package.json"));

async function minifiers() {
  const esbuild = require("esbuild");
  const lightningcss = require("lightningcss");
  const csso = require("csso");
  const { minify: tdewolff } = await import(require.resolve("@tdewolff/minify"));
  csstree = require("css-tree");
  const home = mkdtempSync(path.join(os.tmpdir(), "trimora-sheets-"));
  const scratch = mkdtempSync(path.join(os.tmpdir(), "trimora-sheets-out-"));
  return {
    lightningcss,
    tools: {
      // The whole process; each package sheet checked (--verify) as a batch run would.
      trimora: (text, file, large) => {
        const out = path.join(scratch, "out.css");
        execFileSync(cli, ["file", file, "-o", out, "--rules", "modern", ...(large ? [] : ["--verify"])], {
          env: { ...process.env, TRIMORA_HOME: home, HOME: home },
          stdio: ["ignore", "ignore", "pipe"],
        });
        const result = readFileSync(out, "utf8");
        rmSync(out);
        return result;
      },
      esbuild: (text) => esbuild.transformSync(text, { loader: "css", minify: true, logLevel: "silent" }).code,
      lightningcss: (text) =>
        lightningcss
          .transform({ filename: "x.css", code: Buffer.from(text), minify: true, errorRecovery: true })
          .code.toString(),
      csso: (text) => csso.minify(text).css,
      "tdewolff-minify": (text) => tdewolff({ data: text, type: "text/css" }),
    },
  };
}

let csstree;

// The sheet as lightningcss and then css-tree write it back: its meaning, for comparing.
function meaningOf(lightningcss, text) {
  const normal = lightningcss
    .transform({ filename: "x.css", code: Buffer.from(text), minify: true, errorRecovery: true })
    .code.toString();
  const tree = csstree.parse(normal, { parseCustomProperty: false });
  csstree.walk(tree, {
    visit: "Comment",
    enter(node, item, list) {
      if (list) list.remove(item);
    },
  });
  return csstree.generate(tree);
}

// ---------------------------------------------------------- declarations

const LENGTH_UNITS = new Set(["px", "em", "rem", "ex", "ch", "vw", "vh", "vmin", "vmax", "cm", "mm", "in", "pt", "pc", "q"]);
const colourCache = new Map();

function canonicalNumber(text) {
  if (/e/i.test(text)) return text;
  let sign = "";
  if (text[0] === "+" || text[0] === "-") {
    sign = text[0] === "-" ? "-" : "";
    text = text.slice(1);
  }
  let [whole, fraction = ""] = text.split(".");
  whole = whole.replace(/^0+(?=\d)/, "");
  fraction = fraction.replace(/0+$/, "");
  if (whole === "0" && fraction) whole = "";
  return sign + (fraction ? `${whole}.${fraction}` : whole || "0");
}

function canonicalColour(lightningcss, text) {
  let known = colourCache.get(text);
  if (known === undefined) {
    try {
      const css = lightningcss.transform({ filename: "c.css", code: Buffer.from(`a{color:${text}}`), minify: true }).code.toString();
      known = css.slice("a{color:".length, -1);
    } catch {
      known = text;
    }
    colourCache.set(text, known);
  }
  return known;
}

// Pieces of at most about 8 MB that end after a top-level rule: css-tree
// keeps offsets in 24 bits and reads nothing right past 16 MiB.
function topLevelPieces(text) {
  const pieces = [];
  const most = 8 << 20;
  let start = 0, depth = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === "\\") i++;
    else if (c === '"' || c === "'") {
      for (i++; i < text.length && text[i] !== c && text[i] !== "\n"; i++) if (text[i] === "\\") i++;
    } else if (c === "/" && text[i + 1] === "*") {
      const close = text.indexOf("*/", i + 2);
      i = close < 0 ? text.length : close + 1;
    } else if (c === "{") depth++;
    else if (c === "}" && depth > 0 && --depth === 0 && i + 1 - start >= most) {
      pieces.push(text.slice(start, i + 1));
      start = i + 1;
    }
  }
  pieces.push(text.slice(start));
  return pieces;
}

function declarationsOf(lightningcss, text) {
  const map = new Map();
  const statements = [];
  let atCount = 0;
  const add = (key, value) => {
    if (!map.has(key)) map.set(key, []);
    map.get(key).push(value);
  };
  const valueOf = (declaration) => {
    const property = declaration.property.toLowerCase();
    if (property.startsWith("--")) return csstree.generate(declaration.value).trim();
    const flex = property.includes("flex");
    const colourish = /colou?r|^background|^border|^outline|shadow$|^fill$|^stroke$|^text-decoration/.test(property);
    csstree.walk(declaration.value, {
      enter(node) {
        const inFunction = this.function !== null;
        if (node.type === "Number") node.value = canonicalNumber(node.value);
        if (node.type === "Percentage") node.value = canonicalNumber(node.value);
        if (node.type === "Dimension" && node.unit.toLowerCase() === "ms" && !/e/i.test(node.value)) {
          node.value = String(Number(node.value) / 1000);
          node.unit = "s";
        }
        if (node.type === "Dimension") {
          node.value = canonicalNumber(node.value);
          if (node.value.replace("-", "") === "0" && LENGTH_UNITS.has(node.unit.toLowerCase()) && !inFunction && !flex) {
            node.type = "Number";
            node.value = "0";
            delete node.unit;
          }
        }
        if (node.type === "Hash" && colourish) {
          node.type = "Identifier";
          node.name = canonicalColour(lightningcss, "#" + node.value);
          delete node.value;
        }
        if (node.type === "Identifier" && colourish && !inFunction) node.name = canonicalColour(lightningcss, node.name);
        if (node.type === "Identifier" && property === "font-weight") {
          if (node.name.toLowerCase() === "bold") node.name = "700";
          if (node.name.toLowerCase() === "normal") node.name = "400";
        }
        if (node.type === "Raw")
          node.value = node.value
            .replace(/\/\*[\s\S]*?\*\//g, "")
            .replace(/\s+/g, " ")
            .replace(/\s*([,()/*])\s*/g, "$1")
            .replace(/(^|[^\w.#-])([+-]?)(\d*\.\d+|\d+)(?![\w.])/g, (m, before, sign, number) => before + canonicalNumber(sign + number))
            .replace(/(^|[^\w.#-])([+-]?)(\d*\.\d+|\d+)([a-z%]+)/gi, (m, before, sign, number, unit) => before + canonicalNumber(sign + number) + unit)
            .trim();
      },
    });
    // No whitespace around '/' and '*' (as in "attr(w) / attr(h)"): css-tree
    // writes back the whitespace it read there, which means nothing.
    csstree.walk(declaration.value, {
      visit: "WhiteSpace",
      enter(node, item, list) {
        const operator = (near) => near && near.data.type === "Operator" && (near.data.value === "/" || near.data.value === "*");
        if (list && (operator(item.prev) || operator(item.next))) list.remove(item);
      },
    });
    const value = csstree.generate(declaration.value);
    const box = /^(-\w+-)?(margin|padding|inset|border-width|border-radius|scroll-margin|scroll-padding)$/.test(property);
    if (!box || !declaration.value.children) return value;
    const sides = declaration.value.children.toArray().filter((node) => node.type !== "WhiteSpace");
    if (sides.length < 1 || sides.length > 4) return value;
    if (!sides.every((node) => ["Number", "Dimension", "Percentage", "Identifier", "Hash"].includes(node.type))) return value;
    const written = sides.map((node) => csstree.generate(node));
    while (written.length < 4) written.push(written[written.length === 3 ? 1 : 0]);
    return written.join(" ");
  };
  const walkBlock = (children, context) => {
    if (!children) return;
    children.forEach((node) => {
      if (node.type === "Rule") {
        csstree.walk(node.prelude, {
          visit: "AttributeSelector",
          enter(attribute) {
            if (attribute.value && attribute.value.type === "String") attribute.value = { type: "Identifier", name: attribute.value.value };
          },
        });
        const selectors = (
          node.prelude.type === "SelectorList" ? node.prelude.children.toArray().map((s) => csstree.generate(s)) : [csstree.generate(node.prelude)]
        ).map((s) => s.replace(/::(before|after|first-line|first-letter)\b/gi, ":$1").replace(/^100%$/, "to").replace(/^from$/i, "0%"));
        const declarations = [];
        node.block.children.forEach((child) => {
          if (child.type === "Declaration") declarations.push(`${child.property}:${valueOf(child)}${child.important ? "!important" : ""}`);
          else if (child.type === "Rule" || child.type === "Atrule") walkBlock(new csstree.List().appendData(child), `${context} ${selectors.join(",")} {`);
        });
        for (const selector of selectors) for (const declaration of declarations) add(`${context} ${selector}`, declaration);
      } else if (node.type === "Atrule") {
        const prelude = node.prelude ? csstree.generate(node.prelude) : "";
        if (!node.block) {
          statements.push(`@${node.name} ${prelude}`);
          return;
        }
        const conditional = /^(media|supports|container|document|-moz-document|scope|starting-style|layer)$/i.test(node.name);
        const key = conditional ? `${context} @${node.name} ${prelude} {` : `${context} @${node.name} ${prelude} #${atCount++} {`;
        const before = map.size;
        const hasRules = node.block.children.some((c) => c.type === "Rule" || c.type === "Atrule");
        if (hasRules || conditional) walkBlock(node.block.children, key);
        node.block.children.forEach((child) => {
          if (child.type === "Declaration") add(key, `${child.property}:${valueOf(child)}${child.important ? "!important" : ""}`);
        });
        if (/^layer$/i.test(node.name) && map.size === before) statements.push(key);
      }
    });
  };
  for (const piece of topLevelPieces(text)) {
    const tree = csstree.parse(piece, { parseCustomProperty: false, parseRulePrelude: true, parseAtrulePrelude: true });
    walkBlock(tree.children, "");
  }
  // A declaration that the same selector in the same context declares again
  // later never wins (same specificity, importance and layer, and later):
  // only its last copy counts, which is what cutting an earlier repeated rule keeps.
  for (const [key, list] of map) map.set(key, list.filter((declaration, at) => list.lastIndexOf(declaration) === at));
  return JSON.stringify([statements, [...map.entries()].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))]);
}

function firstDifference(a, b) {
  let at = 0;
  while (at < a.length && a[at] === b[at]) ++at;
  const from = Math.max(0, a.lastIndexOf("}", at) + 1);
  return `${JSON.stringify(a.slice(from, at + 60))} / ${JSON.stringify(b.slice(from, at + 60))}`;
}

async function main() {
  installPeers();
  const sheets = fetchSheets();
  const { lightningcss, tools } = await minifiers();
  const names = Object.keys(tools);
  const totals = Object.fromEntries(names.map((n) => [n, { input: 0, output: 0, kept: 0, sheets: 0, failed: [] }]));
  const large = Object.fromEntries(names.map((n) => [n, null]));
  const pad = (text, width) => String(text).padEnd(width);
  const cell = (c) => (!c ? "-" : c.refused ? "refused" : `${c.ratio.toFixed(3)}${c.same === false ? " ?" : ""}`);
  console.log(pad("sheet", 58) + names.map((n) => pad(n, 17)).join(""));
  for (const sheet of sheets) {
    const text = readFileSync(sheet.file, "utf8");
    // On the large sheet only Trimora's meaning is checked: the checks take
    // minutes there, and the peers' outputs are weighed on the packages.
    let expected, expectedDeclarations;
    const meaningChecked = (name) => !sheet.large || name === "trimora";
    const row = { name: sheet.name, bytes: Buffer.byteLength(text), cells: {} };
    for (const name of names) {
      let output;
      const started = process.hrtime.bigint();
      try {
        output = await tools[name](text, sheet.file, sheet.large);
      } catch (error) {
        const message = String(error.stderr || error.message || error).split("\n")[0].slice(0, 160);
        row.cells[name] = { refused: message };
        totals[name].failed.push(`${sheet.name}: ${message}`);
        continue;
      }
      const seconds = Number(process.hrtime.bigint() - started) / 1e9;
      const size = Buffer.byteLength(output);
      if (meaningChecked(name) && expected === undefined) {
        expected = meaningOf(lightningcss, text);
        expectedDeclarations = declarationsOf(lightningcss, text);
      }
      const same = !meaningChecked(name) ? null : meaningOf(lightningcss, output) === expected || declarationsOf(lightningcss, output) === expectedDeclarations;
      row.cells[name] = { ratio: size / row.bytes, same, seconds };
      if (same === false) {
        const [, a] = JSON.parse(expectedDeclarations);
        const [, b] = JSON.parse(declarationsOf(lightningcss, output));
        const other = new Map(b);
        const differing = a.find(([key, list]) => JSON.stringify(other.get(key)) !== JSON.stringify(list));
        const shown = differing
          ? `${differing[0].trim()}: ${JSON.stringify(differing[1]).slice(0, 300)} / ${JSON.stringify(other.get(differing[0]) ?? null).slice(0, 300)}`
          : "a selector added";
        totals[name].failed.push(`${sheet.name}: ${shown}`);
      }
      if (sheet.large) {
        large[name] = { ratio: size / row.bytes, same, mbps: row.bytes / 1e6 / seconds };
      } else {
        totals[name].input += row.bytes;
        totals[name].output += size;
        totals[name].sheets += 1;
        if (same) totals[name].kept += 1;
      }
    }
    console.log(pad(row.name.slice(0, 56), 58) + names.map((n) => pad(cell(row.cells[n]), 17)).join(""));
  }
  console.log();
  console.log('"?": neither check could confirm the meaning (a restructuring they do not read, or a change of meaning)');
  console.log(pad("packages: total output/input", 58) + names.map((n) => pad(totals[n].sheets ? (totals[n].output / totals[n].input).toFixed(3) : "-", 17)).join(""));
  console.log(pad("packages: sheets keeping their meaning", 58) + names.map((n) => pad(`${totals[n].kept}/${SHEETS.reduce((k, s) => k + s[1].length, 0)}`, 17)).join(""));
  if (corpus) {
    console.log(pad("large sheet: output/input", 58) + names.map((n) => pad(large[n] ? large[n].ratio.toFixed(3) + (large[n].same === false ? " ?" : "") : "refused", 17)).join(""));
    console.log(pad("large sheet: MB/s (trimora: whole process)", 58) + names.map((n) => pad(large[n] ? large[n].mbps.toFixed(1) : "-", 17)).join(""));
  }
  // Every sheet Trimora's check could not confirm; the first three of each peer.
  for (const name of names) {
    const shown = name === "trimora" ? totals[name].failed : totals[name].failed.slice(0, 3);
    for (const failure of shown) console.log(`${name}: ${failure.slice(0, 400)}`);
  }
}

async function speed() {
  installPeers();
  const { tools } = await minifiers();
  const file = path.resolve(speedInput);
  const text = readFileSync(file, "utf8");
  const megabytes = Buffer.byteLength(text) / 1e6;
  const rates = {};
  for (const [name, run] of Object.entries(tools)) {
    let best = Infinity;
    for (let round = 0; round < 3; round++) {
      const started = process.hrtime.bigint();
      await run(text, file, true);
      const seconds = Number(process.hrtime.bigint() - started) / 1e9;
      best = Math.min(best, seconds);
      if (seconds > 5) break;
    }
    rates[name] = megabytes / best;
    console.log(`${name.padEnd(17)}${rates[name].toFixed(1).padStart(8)} MB/s`);
  }
  const fastest = Math.max(...Object.entries(rates).filter(([n]) => n !== "trimora").map(([, r]) => r));
  console.log(`trimora over the fastest peer: ${(rates.trimora / fastest).toFixed(1)}x`);
}

await (speedInput ? speed() : main());
