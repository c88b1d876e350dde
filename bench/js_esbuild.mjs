// Times esbuild's minify of one file in memory, as js_bench's Esbuild row.
//   node js_esbuild.mjs FILE     (run where node_modules/esbuild is)
// Prints "SECONDS OUTPUT_BYTES" of one transformSync after a warm-up on a
// small part of the file.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const require = createRequire(path.join(process.cwd(), 'node_modules', 'x.js'));
const esbuild = require('esbuild');
const source = fs.readFileSync(process.argv[2], 'utf8');
esbuild.transformSync(source.slice(0, source.indexOf('\n})();\n') + 7), { minify: true });
const started = process.hrtime.bigint();
const { code } = esbuild.transformSync(source, { minify: true });
const seconds = Number(process.hrtime.bigint() - started) / 1e9;
console.log(seconds, Buffer.byteLength(code));
