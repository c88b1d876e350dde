// Checks minified scripts against their sources: the output must parse, and
// its tree must equal the input's once every non-global binding is renamed
// consistently (alpha-equivalence). A renaming that makes a name refer to
// another declaration fails, and so does any other change of the tree.
//
//   node check.mjs LIST
// LIST holds one case a line: INPUT<TAB>OUTPUT<TAB>script|module.
// Prints one line per failing case and a summary; exit status 1 on failure.
// acorn and eslint-scope come from the node_modules folder next to the
// working directory (installed there by run.sh, never committed).
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const require = createRequire(path.join(process.cwd(), 'node_modules', 'x.js'));
const acorn = require('acorn');
const eslintScope = require('eslint-scope');

const ignoredKeys = new Set(['start', 'end', 'loc', 'range', 'raw', 'shorthand', 'parent']);

function parse(text, sourceType) {
  return acorn.parse(text, { ecmaVersion: 'latest', sourceType, allowHashBang: true, ranges: true });
}

// Identifier node → the variable it names (null: a global or a property name).
function bindings(ast, sourceType) {
  const manager = eslintScope.analyze(ast, { ecmaVersion: 2022, sourceType });
  const map = new Map();
  for (const scope of manager.scopes) {
    for (const variable of scope.variables) {
      // globals of scripts keep their names: compare them by name
      const global = scope.type === 'global';
      for (const id of variable.identifiers) map.set(id, global ? null : variable);
    }
    for (const reference of scope.references) {
      const variable = reference.resolved;
      map.set(reference.identifier, variable && variable.scope.type !== 'global' ? variable : null);
    }
  }
  return map;
}

// Adjacent var/let/const statements of one kind read as one.
function joinDeclarations(list) {
  const out = [];
  for (const statement of list) {
    const last = out[out.length - 1];
    if (statement && last && statement.type === 'VariableDeclaration' && last.type === 'VariableDeclaration' &&
        last.kind === statement.kind) {
      out[out.length - 1] = { ...last, declarations: [...last.declarations, ...statement.declarations] };
    } else if (statement && statement.type === 'EmptyStatement' && Array.isArray(list)) {
      continue;
    } else {
      out.push(statement);
    }
  }
  return out;
}

function unescapeScriptEnd(text) {
  return typeof text === 'string' ? text.replace(/<\\\//g, '</') : text;
}

function compare(a, b, mapA, mapB, pairs, where) {
  if (a === b) return null;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') {
    if (typeof a === 'number' && typeof b === 'number' && Object.is(a, b)) return null;
    if (typeof a === 'bigint' && a === b) return null;
    return `${where}: ${String(a)} became ${String(b)}`;
  }
  if (a instanceof RegExp || b instanceof RegExp) return null;  // compared through .regex
  if (Array.isArray(a)) {
    if (!Array.isArray(b)) return `${where}: list became ${b.type}`;
    if (a.length !== b.length) return `${where}: ${a.length} items became ${b.length}`;
    for (let i = 0; i < a.length; ++i) {
      const difference = compare(a[i], b[i], mapA, mapB, pairs, `${where}[${i}]`);
      if (difference) return difference;
    }
    return null;
  }
  if (a.type !== b.type) return `${where}: ${a.type} became ${b.type}`;
  if (a.type === 'Identifier') {
    const va = mapA.get(a) ?? null, vb = mapB.get(b) ?? null;
    if (!va && !vb) return a.name === b.name ? null : `${where}: global ${a.name} became ${b.name}`;
    if (!va || !vb) return `${where}: ${a.name} (${va ? 'local' : 'global'}) became ${b.name} (${vb ? 'local' : 'global'})`;
    const seenA = pairs.forward.get(va), seenB = pairs.backward.get(vb);
    if (seenA === undefined && seenB === undefined) {
      pairs.forward.set(va, vb);
      pairs.backward.set(vb, va);
      return null;
    }
    if (seenA === vb && seenB === va) return null;
    return `${where}: ${a.name} became ${b.name}, which names another binding`;
  }
  if (a.type === 'Literal') {
    if (a.regex || b.regex) {
      if (!a.regex || !b.regex) return `${where}: regular expression changed`;
      if (unescapeScriptEnd(a.regex.pattern) !== unescapeScriptEnd(b.regex.pattern) || a.regex.flags !== b.regex.flags)
        return `${where}: /${a.regex.pattern}/${a.regex.flags} became /${b.regex.pattern}/${b.regex.flags}`;
      return null;
    }
    if (a.bigint !== undefined || b.bigint !== undefined) return BigInt(a.bigint) === BigInt(b.bigint) ? null : `${where}: ${a.bigint}n became ${b.bigint}n`;
    return Object.is(a.value, b.value) ? null : `${where}: ${JSON.stringify(a.value)} became ${JSON.stringify(b.value)}`;
  }
  if (a.type === 'TemplateElement') {
    if (a.value.cooked !== b.value.cooked) return `${where}: template text changed`;
    if (unescapeScriptEnd(a.value.raw) !== unescapeScriptEnd(b.value.raw)) return `${where}: template raw text changed`;
    return a.tail === b.tail ? null : `${where}: template tail changed`;
  }
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const key of keys) {
    if (ignoredKeys.has(key)) continue;
    let va = a[key], vb = b[key];
    if ((key === 'imported' || key === 'exported') && va && vb) {
      // the module's interface: names only (acorn shares the node with the local name)
      const nameA = va.type === 'Identifier' ? va.name : va.value, nameB = vb.type === 'Identifier' ? vb.name : vb.value;
      if (nameA !== nameB) return `${where}.${key}: ${nameA} became ${nameB}`;
      continue;
    }
    if (key === 'directive') {
      va = unescapeScriptEnd(va);
      vb = unescapeScriptEnd(vb);
    }
    if (key === 'body' && Array.isArray(va) && Array.isArray(vb)) {
      va = joinDeclarations(va);
      vb = joinDeclarations(vb);
    }
    if (key === 'consequent' && Array.isArray(va) && Array.isArray(vb)) {
      va = joinDeclarations(va);
      vb = joinDeclarations(vb);
    }
    const difference = compare(va, vb, mapA, mapB, pairs, `${where}.${key}`);
    if (difference) return difference;
  }
  return null;
}

export function checkPair(input, output, sourceType) {
  let treeA, treeB;
  try {
    treeA = parse(input, sourceType);
  } catch (error) {
    return { skipped: `input does not parse: ${error.message}` };
  }
  try {
    treeB = parse(output, sourceType);
  } catch (error) {
    return { failure: `output does not parse: ${error.message}` };
  }
  const mapA = bindings(treeA, sourceType), mapB = bindings(treeB, sourceType);
  const difference = compare(treeA, treeB, mapA, mapB, { forward: new Map(), backward: new Map() }, 'Program');
  return difference ? { failure: difference } : {};
}

if (process.argv[1] && process.argv[1].endsWith('check.mjs')) {
  const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter(Boolean);
  let passed = 0, failed = 0, skipped = 0;
  for (const line of lines) {
    const [inputPath, outputPath, kind] = line.split('\t');
    if (!fs.existsSync(outputPath)) {
      ++failed;
      console.log(`FAIL ${inputPath}: no output`);
      continue;
    }
    const result = checkPair(fs.readFileSync(inputPath, 'utf8'), fs.readFileSync(outputPath, 'utf8'), kind);
    if (result.skipped) {
      ++skipped;
    } else if (result.failure) {
      ++failed;
      console.log(`FAIL ${inputPath}: ${result.failure}`);
    } else {
      ++passed;
    }
  }
  console.log(`alpha-equivalent: ${passed}, failed: ${failed}, input not parsed by acorn: ${skipped}`);
  process.exit(failed ? 1 : 0);
}
