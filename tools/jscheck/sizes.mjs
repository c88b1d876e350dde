// Sizes of the corpus minified by Trimora and by peers, in one run.
//   node sizes.mjs LIST
// LIST as for check.mjs (INPUT<TAB>TRIMORA OUTPUT<TAB>script|module); the
// peers are terser (names mangled only, and its default), and esbuild,
// installed next to the working directory by run.sh --sizes.
// Prints output/input per tool over all the files, and per file.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const require = createRequire(path.join(process.cwd(), 'node_modules', 'x.js'));
const terser = require('terser');
const esbuild = require('esbuild');

const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter(Boolean);
const tools = ['trimora', 'terser-mangle', 'terser', 'esbuild'];
const totals = Object.fromEntries(tools.map((tool) => [tool, 0]));
let input = 0;
for (const line of lines) {
  const [inputPath, outputPath, kind] = line.split('\t');
  const source = fs.readFileSync(inputPath, 'utf8');
  const module = kind === 'module';
  const sizes = {
    trimora: fs.statSync(outputPath).size,
    'terser-mangle': Buffer.byteLength((await terser.minify(source, { module, compress: false, mangle: true })).code),
    terser: Buffer.byteLength((await terser.minify(source, { module })).code),
    esbuild: Buffer.byteLength(esbuild.transformSync(source, { minify: true, format: module ? 'esm' : undefined }).code),
  };
  const size = Buffer.byteLength(source);
  input += size;
  for (const tool of tools) totals[tool] += sizes[tool];
  console.log([path.basename(inputPath).padEnd(32), ...tools.map((tool) => (sizes[tool] / size).toFixed(3))].join(' '));
}
console.log(['all'.padEnd(32), ...tools.map((tool) => (totals[tool] / input).toFixed(3))].join(' '), '  ', tools.join(' '));
