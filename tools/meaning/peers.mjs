// Minifies every page (*.html, *.htm) of a tree in place with one peer HTML
// minifier, for meaning.py --peers: node peers.mjs PEER ROOT. The tree is a
// copy; its other files stay as they are. A page the minifier throws on stays
// as it was and is counted as refused. Prints {"pages": N, "refused":
// [[path, message], ...]} as JSON. Runs from the folder the packages are
// installed in.
import { readdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";

// Each peer's settings, and how it turns a page's text into its output.
const PEERS = {
  "minify-html": async () => {
    const { default: minifyHtml } = await import("@minify-html/node");
    const settings = { minify_css: true, minify_js: true };
    return async (text) => minifyHtml.minify(Buffer.from(text, "utf8"), settings).toString("utf8");
  },
  "tdewolff-minify": async () => {
    const { minify } = await import("@tdewolff/minify");
    return async (text) => minify({ data: text, type: "text/html" });
  },
  "html-minifier-terser": async () => {
    const { minify } = await import("html-minifier-terser");
    const settings = {
      collapseWhitespace: true,
      removeComments: true,
      removeRedundantAttributes: true,
      removeScriptTypeAttributes: true,
      removeStyleLinkTypeAttributes: true,
      useShortDoctype: true,
      minifyCSS: true,
      minifyJS: true,
    };
    return async (text) => minify(text, settings);
  },
};

async function* pages(folder) {
  for (const entry of await readdir(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) yield* pages(full);
    else if (entry.isFile() && /\.html?$/i.test(entry.name)) yield full;
  }
}

// A page that is not valid UTF-8 is read and written back byte for byte as
// Latin-1, so the bytes the minifier does not touch stay what they were.
function decode(bytes) {
  try {
    return [new TextDecoder("utf-8", { fatal: true }).decode(bytes), "utf8"];
  } catch {
    return [bytes.toString("latin1"), "latin1"];
  }
}

const [peer, root] = process.argv.slice(2);
if (!PEERS[peer] || !root) {
  console.error(`usage: node peers.mjs {${Object.keys(PEERS).join("|")}} ROOT`);
  process.exit(2);
}
const minify = await PEERS[peer]();
const report = { pages: 0, refused: [] };
for await (const file of pages(root)) {
  report.pages += 1;
  const bytes = await readFile(file);
  const [text, encoding] = decode(bytes);
  let output;
  try {
    output = await minify(text);
    if (typeof output !== "string") throw new Error(`gave ${typeof output}, not text`);
  } catch (error) {
    const message = String(error && error.message ? error.message : error).split("\n")[0].slice(0, 200);
    report.refused.push([path.relative(root, file).split(path.sep).join("/"), message]);
    continue;
  }
  await writeFile(file, Buffer.from(output, encoding));
}
process.stdout.write(JSON.stringify(report) + "\n");
