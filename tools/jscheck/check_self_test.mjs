// The check must itself tell renamings from changes: each row is a source,
// an output, and whether the check must accept it.
import { checkPair } from './check.mjs';

const rows = [
  ['function f(a,b){return a-b}', 'function f(x,y){return x-y}', true],
  ['function f(a,b){return a-b}', 'function f(a,b){return b-a}', false],
  ['function f(a){var b=1;return a+b}', 'function f(a){var a=1;return a+a}', false],
  ['function f(){return x}', 'function f(){return y}', false],
  ['var a=1;var b=2', 'var a=1,b=2', true],
  ['var a=1;var b=2', 'var b=1,a=2', false],
  ['x="</script>"', 'x="<\\/script>"', true],
  ['x=1', 'x=2', false],
  ['x=a.b', 'x=a.c', false],
  ['x={a}', 'x={a:a}', true],
  ['function f(a){return{a}}', 'function f(b){return{a:b}}', true],
  ['function f(a){return{a}}', 'function f(b){return{b}}', false],
];
let wrong = 0;
for (const [input, output, accept] of rows) {
  const result = checkPair(input, output, 'script');
  if ((!result.failure && !result.skipped) !== accept) {
    ++wrong;
    console.log(`check self-test: ${accept ? 'refused' : 'accepted'} ${input} → ${output}`);
  }
}
if (wrong) process.exit(1);
