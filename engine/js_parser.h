#pragma once

// The JavaScript minifier, stage by stage, one file each:
//   js_lexer    bytes → one token at a time; '/' and '}' are read again as a
//               regular expression or a template part when the parser asks
//   js_parser   tokens → Ast (js_ast.h: fixed-size nodes in one vector,
//               lists chained through Next, text in one pool), with the
//               early errors a browser refuses at load time
//   js_regexp   regular expression bodies checked
//   js_scope    bindings resolved, duplicate declarations and exports of
//               nothing refused, short names chosen for what may be renamed
//   js_printer  Ast → the shortest text that reads the same
//   js_minify   MinifyJavaScript: the one call the markup pass makes; a
//               source it refuses comes back NotParsed with the reason, for
//               the token compressor to take instead
// tools/jscheck/run.sh checks the whole chain against acorn and eslint-scope
// on a corpus of npm libraries and on test262-parser-tests.
//
// The parser is plain recursive descent with a depth counter: every level of
// nesting a source can drive (parentheses, brackets, braces, prefix
// operators, statements, arrow bodies, operator and member chains) passes a
// DepthGuard that refuses past MaxNesting, so no input overflows the stack
// (2 MiB of it suffices) and the tree stays shallow enough for the later
// stages to recurse over. A failure anywhere leaves the parser through the
// same guards (FunctionGuard puts a function's state back). Arrow heads,
// destructuring assignments and `{a = 1}` are read as expressions first and
// turned into patterns when `=>` or `=` shows what they were; an error that
// only holds if they stay expressions waits in CoverErrorAt_ until then.
//
// Not done yet: `using` declarations; Unicode property names in \p{…} are
// taken without being looked up; nodes are 32 bytes, and ordinary sources
// have 50 to 200 of them a kilobyte (minified ones 400), so the tree is 1.5
// to 6 times the source (13 for minified code): C and D, which few kinds
// use, could move to a side table. bench/js_bench measures the stages and
// the tree per library.

#include <cstdint>
#include <string>
#include <string_view>

#include "js_ast.h"

namespace trimora::js {

inline constexpr int MaxNesting = 1000;

struct ParseResult {
    bool Ok = false;
    std::string Error;       // empty when Ok
    std::uint32_t Offset = 0;  // where the error is
};

// Parses source as a module or a classic script into ast (cleared first).
ParseResult ParseJs(std::string_view source, bool module, Ast& ast);

}  // namespace trimora::js
