/*
 * Checks that a minified script means the same as its input by parsing both, resolving their names
 * without renaming, and walking the two trees in step. Before the walk, TreeComparer gathers facts
 * from the input tree: which nodes hold a direct eval or a with statement (EvalFinder), which
 * function-like node declares each symbol (DeclaringFunctions), and, for a classic script, which
 * symbols are top-level globals (GlobalFinder). The walk pairs input and output symbols one to one
 * and keeps only the first difference, located in the input. CompareJavaScripts consults the trees
 * only after the token comparison finds a difference.
 */
#include "js_verify.h"

#include <cstring>
#include <vector>

#include "js_parser.h"
#include "js_scope.h"
#include "token_verify.h"

namespace trimora {
namespace {

using js::Ast;
using js::Kind;
using js::Node;
using js::NodeId;
using js::NoNode;

// Marks a symbol not yet paired in OutOf_ or InOf_; real symbols are below SymbolCount, so they
// never reach this value.
constexpr std::uint32_t Unmapped = UINT32_MAX;

// The kinds DeclaringFunctions treats as a declaring unit; a node of any other kind belongs to the
// unit around it.
bool IsFunctionLike(Kind kind) {
    return kind == Kind::Program || kind == Kind::Function || kind == Kind::FunctionDecl ||
           kind == Kind::StaticBlock;
}

// Marks the nodes whose subtree holds a direct eval or a with statement:
// names there may be read by a string of code or an object's properties.
class EvalFinder {
public:
    explicit EvalFinder(const Ast& ast) : Ast_(ast), Marks_(ast.Nodes.size(), false) {}

    std::vector<bool> Run() {
        Visit(Ast_.Root);
        return std::move(Marks_);
    }

private:
    // Walks the sibling chain from first, marking each node whose subtree holds a with statement
    // or a direct eval, and reports whether any node of the chain did. A call counts only when it
    // is not optional (`eval?.()` is indirect) and its callee is an identifier spelled eval with
    // Symbol 0, that is, one bound to no declaration.
    bool Visit(NodeId first) {
        bool any = false;
        for (NodeId id = first; id != NoNode; id = Ast_[id].Next) {
            const Node& node = Ast_[id];
            bool here = node.Type == Kind::With;
            if (node.Type == Kind::Call && !(node.Flags & js::nfOptional) && node.A != NoNode) {
                const Node& callee = Ast_[node.A];
                here = here || (callee.Type == Kind::Identifier && callee.Symbol == 0 && Ast_.Text(node.A) == "eval");
            }
            // Each child is visited once even where a field holds a chain.
            here = Visit(node.A) | here;
            // For kinds HoldsText reports, only A is walked as a child; B, C and D are not
            // followed.
            if (!js::HoldsText(node.Type)) {
                // The bitwise | keeps every Visit running even after a mark is found, so nodes
                // deeper down still get their own marks.
                here = Visit(node.B) | here;
                here = Visit(node.C) | here;
                here = Visit(node.D) | here;
            }
            // Marks_ is indexed by node id, so after Run every node of the tree has its mark.
            Marks_[id] = here;
            any = any || here;
        }
        return any;
    }

    const Ast& Ast_;
    std::vector<bool> Marks_;
};

// The function (or program, or static block) that declares each binding:
// the innermost one holding every place its name is written, the
// declaration among them. A function declaration's name belongs to the
// function around it.
class DeclaringFunctions {
public:
    // Parent_ and Depth_ are indexed by node but set only for function-like nodes; Declaring_ is
    // indexed by symbol and stays NoNode for a symbol no identifier carries.
    DeclaringFunctions(const Ast& ast, std::size_t symbols)
        : Ast_(ast), Parent_(ast.Nodes.size(), NoNode), Depth_(ast.Nodes.size(), 0), Declaring_(symbols, NoNode) {}

    std::vector<NodeId> Run() {
        Visit(Ast_.Root, NoNode);
        return std::move(Declaring_);
    }

private:
    // function is the innermost function-like node around the chain (NoNode above the root). Each
    // identifier narrows its symbol's entry to the lowest common ancestor of every unit it appears
    // in: a `let x` at the program's top and a read of x inside function f give Common(Program, f)
    // = Program.
    void Visit(NodeId first, NodeId function) {
        for (NodeId id = first; id != NoNode; id = Ast_[id].Next) {
            const Node& node = Ast_[id];
            if (node.Type == Kind::Identifier) {
                if (node.Symbol != 0 && node.Symbol < Declaring_.size())
                    Declaring_[node.Symbol] = Common(Declaring_[node.Symbol], function);
                continue;
            }
            NodeId inner = function;
            if (IsFunctionLike(node.Type)) {
                // A function declaration's name is visited with the enclosing unit, so its symbol
                // belongs to the scope around the function; the remaining children get the
                // declaration itself, which is why A is skipped on the next line.
                if (node.Type == Kind::FunctionDecl) Visit(node.A, function);
                inner = id;
                Parent_[id] = function;
                // The root is at depth 0 and each nested unit one deeper, which Common needs to
                // lift the deeper side first.
                Depth_[id] = function == NoNode ? 0 : Depth_[function] + 1;
            }
            if (node.Type != Kind::FunctionDecl) Visit(node.A, inner);
            if (js::HoldsText(node.Type)) continue;
            Visit(node.B, inner);
            Visit(node.C, inner);
            Visit(node.D, inner);
        }
    }

    // Lowest common ancestor on the tree of units: a of NoNode means the symbol's first sighting,
    // so b is taken as it is; otherwise the deeper node climbs to the other's depth, then both
    // climb together until they meet.
    NodeId Common(NodeId a, NodeId b) const {
        if (a == NoNode) return b;
        while (Depth_[a] > Depth_[b]) a = Parent_[a];
        while (Depth_[b] > Depth_[a]) b = Parent_[b];
        while (a != b) {
            a = Parent_[a];
            b = Parent_[b];
        }
        return a;
    }

    const Ast& Ast_;
    std::vector<NodeId> Parent_;
    std::vector<std::uint32_t> Depth_;
    std::vector<NodeId> Declaring_;
};

// The bindings of a classic script's top level, which other scripts of the
// page see by name: its declarations, and var and function declarations
// nested in its blocks.
class GlobalFinder {
public:
    explicit GlobalFinder(const Ast& ast, std::vector<bool>& globals) : Ast_(ast), Globals_(globals) {}

    // Starts at the program's statement list with top set: top-level statements contribute every
    // binding, nested ones only var and function declarations. Function bodies are never entered,
    // so their vars are not counted.
    void Run() { Statements(Ast_[Ast_.Root].A, true); }

private:
    void Statements(NodeId first, bool top) {
        for (NodeId id = first; id != NoNode; id = Ast_[id].Next) Statement(id, top);
    }

    void Statement(NodeId id, bool top) {
        if (id == NoNode) return;
        const Node& node = Ast_[id];
        switch (node.Type) {
            case Kind::VarDecl:
                // let and const count only at the top level; var counts in any nested block
                // because it belongs to the script's top scope.
                if (top || node.Op == js::vkVar)
                    for (NodeId d = node.A; d != NoNode; d = Ast_[d].Next) Pattern(Ast_[d].A);
                break;
            case Kind::FunctionDecl:
            case Kind::ClassDecl:
                if (top || node.Type == Kind::FunctionDecl) Pattern(node.A);
                break;
            case Kind::Block: Statements(node.A, false); break;
            case Kind::If:
                Statement(node.B, false);
                Statement(node.C, false);
                break;
            case Kind::For: case Kind::ForIn: case Kind::ForOf:
                // Only a VarDecl in a loop head is taken, and with top cleared only a var one
                // contributes.
                if (node.A != NoNode && Ast_[node.A].Type == Kind::VarDecl) Statement(node.A, false);
                Statement(node.D, false);
                break;
            case Kind::While: case Kind::DoWhile: case Kind::With: Statement(node.D, false); break;
            case Kind::Try:
                Statement(node.A, false);
                Statement(node.C, false);
                Statement(node.D, false);
                break;
            case Kind::Switch:
                // Each case of the chain in B holds its statements in its own B.
                for (NodeId c = node.B; c != NoNode; c = Ast_[c].Next) Statements(Ast_[c].B, false);
                break;
            case Kind::Labeled: Statement(node.B, false); break;
            default: break;
        }
    }

    // Marks every identifier a binding pattern declares; an object pattern's property declares
    // through its value (B), a rest element through A.
    void Pattern(NodeId id) {
        if (id == NoNode) return;
        const Node& node = Ast_[id];
        switch (node.Type) {
            case Kind::Identifier:
                if (node.Symbol != 0 && node.Symbol < Globals_.size()) Globals_[node.Symbol] = true;
                break;
            case Kind::ArrayPattern:
                for (NodeId e = node.A; e != NoNode; e = Ast_[e].Next) Pattern(e);
                break;
            case Kind::ObjectPattern:
                for (NodeId p = node.A; p != NoNode; p = Ast_[p].Next)
                    Pattern(Ast_[p].Type == Kind::Rest ? Ast_[p].A : Ast_[p].B);
                break;
            case Kind::AssignPattern: case Kind::Rest: Pattern(node.A); break;
            default: break;
        }
    }

    const Ast& Ast_;
    std::vector<bool>& Globals_;
};

// One more than the highest Symbol seen, so vectors indexed by symbol cover them all: symbols up
// to 7 give 8.
std::uint32_t SymbolCount(const Ast& ast) {
    std::uint32_t count = 0;
    for (const Node& node : ast.Nodes) count = std::max(count, node.Symbol + 1);
    return count;
}

// How a field is compared: as code, or as a name that no binding stands
// behind (a property, a label, an imported or exported name).
enum class Slot { Code, Name };

class TreeComparer {
public:
    // OutOf_ is sized by the input's symbols and InOf_ by the output's; Globals_ is filled only
    // when the root lacks nfModule, because a module's top level is not shared with other scripts.
    TreeComparer(const Ast& in, const Ast& out, std::string_view inputText)
        : In_(in), Out_(out), InputText_(inputText), OutOf_(SymbolCount(in), Unmapped),
          InOf_(SymbolCount(out), Unmapped), Globals_(OutOf_.size(), false), EvalReach_(EvalFinder(in).Run()),
          Declaring_(DeclaringFunctions(in, OutOf_.size()).Run()) {
        if (!(in[in.Root].Flags & js::nfModule)) GlobalFinder(in, Globals_).Run();
    }

    // Nothing when the hashbang lines and the trees agree, else the first difference Fail
    // recorded.
    std::optional<std::string> Run() {
        if (In_.Hashbang != Out_.Hashbang) return "the first line \"#!…\" differs";
        if (Same(In_.Root, Out_.Root, Slot::Code)) return std::nullopt;
        return Difference_;
    }

private:
    // Only the first failure is kept, because each enclosing Same returns false up the chain after
    // it; always false so callers can return it. A NoNode position falls back to offset 0.
    bool Fail(NodeId a, const std::string& what) {
        if (Difference_.empty()) Difference_ = SourcePosition(InputText_, a != NoNode ? In_[a].Start : 0) + " of the input: " + what;
        return false;
    }

    // At most 40 bytes of the text, with an ellipsis when it was longer.
    static std::string Quoted(std::string_view text) {
        return "\"" + std::string(text.substr(0, 40)) + (text.size() > 40 ? "…" : "") + "\"";
    }

    NodeId SkipEmpty(const Ast& ast, NodeId id) const {
        while (id != NoNode && ast[id].Type == Kind::Empty) id = ast[id].Next;
        return id;
    }

    // The declarators of the run of var, let or const statements of one
    // kind that begins at id, and the node after the run.
    static NodeId Declarators(const Ast& ast, NodeId id, std::vector<NodeId>& declarators) {
        // kind is the Op of the first statement; Empty statements between statements of the run
        // are skipped, so `var a=1;;var b=2` and `var a=1,b=2` both give [a, b].
        const std::uint8_t kind = ast[id].Op;
        declarators.clear();
        while (id != NoNode && ast[id].Type == Kind::VarDecl && ast[id].Op == kind) {
            for (NodeId d = ast[id].A; d != NoNode; d = ast[d].Next) declarators.push_back(d);
            id = ast[id].Next;
            while (id != NoNode && ast[id].Type == Kind::Empty) id = ast[id].Next;
        }
        return id;
    }

    // Compares two sibling chains in step, skipping Empty nodes on both sides. previous keeps the
    // last input node compared so that an output ending early is reported at a place in the input.
    // Where both sides begin a var, let or const run of the same kind, the runs are flattened and
    // matched declarator by declarator, accepting joined or split statements.
    bool SameList(NodeId a, NodeId b, Slot slot) {
        std::vector<NodeId> left, right;
        NodeId previous = NoNode;
        for (;;) {
            a = SkipEmpty(In_, a);
            b = SkipEmpty(Out_, b);
            if (a == NoNode || b == NoNode) {
                if (a == b) return true;
                return Fail(a != NoNode ? a : previous, a != NoNode ? "missing from the output" : "the output has more");
            }
            previous = a;
            if (In_[a].Type == Kind::VarDecl && Out_[b].Type == Kind::VarDecl && In_[a].Op == Out_[b].Op) {
                const NodeId nextA = Declarators(In_, a, left);
                const NodeId nextB = Declarators(Out_, b, right);
                if (left.size() != right.size()) return Fail(a, "declarations differ in number");
                for (std::size_t i = 0; i < left.size(); ++i)
                    if (!Same(left[i], right[i], Slot::Code)) return false;
                a = nextA;
                b = nextB;
                continue;
            }
            // Any other pair is compared singly under the list's slot.
            if (!Same(a, b, slot)) return false;
            a = In_[a].Next;
            b = Out_[b].Next;
        }
    }

    // One node and its subtree, not its successors.
    bool Same(NodeId a, NodeId b, Slot slot) {
        if (a == NoNode || b == NoNode) return a == b || Fail(a, a == NoNode ? "the output has more" : "missing from the output");
        const Node& x = In_[a];
        const Node& y = Out_[b];
        if (x.Type != y.Type)
            return Fail(a, "a node of kind " + std::to_string(static_cast<int>(x.Type)) + " became one of kind " +
                               std::to_string(static_cast<int>(y.Type)));
        if (x.Op != y.Op) return Fail(a, "an operator or form differs");
        // Parentheses and the legacy octal spelling never count; the shorthand flag is ignored
        // only for Property, New and Spread nodes.
        std::uint16_t ignored = js::nfParenthesized | js::nfLegacyOctal;
        if (x.Type == Kind::Property || x.Type == Kind::New || x.Type == Kind::Spread) ignored |= js::nfShorthand;
        if ((x.Flags & ~ignored) != (y.Flags & ~ignored)) return Fail(a, "a flag differs");
        switch (x.Type) {
            case Kind::Identifier:
                // As a name (property, label) only the text must match; as code the two must
                // resolve to paired bindings.
                return slot == Slot::Name ? SameText(a, b) : SameBinding(a, b);
            case Kind::PrivateName: case Kind::BigInt: case Kind::String: return SameText(a, b);
            case Kind::RegExp:
                if (In_.Text(a) != Out_.Text(b) || In_.Text2(a) != Out_.Text2(b))
                    return Fail(a, "a regular expression differs");
                return true;
            case Kind::Number: {
                const double p = In_.NumberValue(a), q = Out_.NumberValue(b);
                // The values are compared bit for bit, so literals spelled differently with the
                // same value, as 1e3 and 1000, agree.
                if (std::memcmp(&p, &q, sizeof p) != 0) return Fail(a, "a number differs");
                return true;
            }
            case Kind::TemplateElement:
                // The second text is compared only while RawTemplates_ is set, that is, inside a
                // tagged template.
                if (In_.Text(a) != Out_.Text(b) || (RawTemplates_ && In_.Text2(a) != Out_.Text2(b)))
                    return Fail(a, "a template's text differs");
                return true;
            case Kind::ExpressionStmt:
                // A directive's own text is compared as well as its expression.
                if ((x.Flags & js::nfDirective) && In_.Text(a) != Out_.Text(b)) return Fail(a, "a directive differs");
                return Same(x.A, y.A, Slot::Code);
            // The object is code, the property a name, so `a.b` may rename a but must keep b.
            case Kind::Member: return Same(x.A, y.A, Slot::Code) && Same(x.B, y.B, Slot::Name);
            case Kind::Property:
                return Same(x.A, y.A, (x.Flags & js::nfComputed) ? Slot::Code : Slot::Name) &&
                       Same(x.B, y.B, Slot::Code);
            case Kind::Labeled: return Same(x.A, y.A, Slot::Name) && Same(x.B, y.B, Slot::Code);
            case Kind::Break: case Kind::Continue: return Same(x.A, y.A, Slot::Name);
            case Kind::ImportSpecifier: return Same(x.A, y.A, Slot::Name) && Same(x.B, y.B, Slot::Code);
            // A holds an exported declaration, B the specifier list, C the source of a re-export.
            // Each specifier's exported name (B, or A without an alias) must keep its text; the
            // local side is a name on a re-export, since it names the other module's export, and
            // code otherwise, so `export {x as y}` may become `export {a as y}` when x is paired
            // with a.
            case Kind::ExportNamed: {
                if (!SameExportedNames(x.A, y.A)) return Fail(a, "an exported declaration is renamed");
                if (!Same(x.A, y.A, Slot::Code) || !Same(x.C, y.C, Slot::Code) || !Same(x.D, y.D, Slot::Code))
                    return false;
                const bool reexport = x.C != NoNode;
                NodeId p = x.B, q = y.B;
                for (; p != NoNode && q != NoNode; p = In_[p].Next, q = Out_[q].Next) {
                    const NodeId exportedP = In_[p].B != NoNode ? In_[p].B : In_[p].A;
                    const NodeId exportedQ = Out_[q].B != NoNode ? Out_[q].B : Out_[q].A;
                    if (In_[exportedP].Type != Out_[exportedQ].Type || In_.Text(exportedP) != Out_.Text(exportedQ))
                        return Fail(p, "an exported name differs");
                    if (!Same(In_[p].A, Out_[q].A, reexport ? Slot::Name : Slot::Code)) return false;
                }
                // p equals q only when both chains ended together.
                return p == q || Fail(a, "the exports differ in number");
            }
            case Kind::TaggedTemplate: {
                if (!Same(x.A, y.A, Slot::Code)) return false;
                const bool saved = RawTemplates_;
                // The previous value is restored afterwards, so a tagged template nested in a
                // plain one does not leave the flag set.
                RawTemplates_ = true;
                const bool same = Same(x.B, y.B, Slot::Code);
                RawTemplates_ = saved;
                return same;
            }
            case Kind::Template: {
                const bool saved = RawTemplates_;
                const bool quasis = SameList(x.A, y.A, Slot::Code);
                // The quasis use the flag inherited from any tag; the expressions are compared
                // with it cleared, so a plain template inside a tagged one's expression is not
                // held to its second text.
                RawTemplates_ = false;
                const bool same = quasis && SameList(x.B, y.B, Slot::Code);
                RawTemplates_ = saved;
                return same;
            }
            default: break;
        }
        // Any other kind compares its four child chains as lists of code.
        return SameList(x.A, y.A, Slot::Code) && SameList(x.B, y.B, Slot::Code) && SameList(x.C, y.C, Slot::Code) &&
               SameList(x.D, y.D, Slot::Code);
    }

    bool SameText(NodeId a, NodeId b) {
        if (In_.Text(a) == Out_.Text(b)) return true;
        return Fail(a, Quoted(In_.Text(a)) + " became " + Quoted(Out_.Text(b)));
    }

    // Symbol 0 on either side means the name is bound to no declaration, and both sides must
    // agree. Otherwise symbols are paired at their first meeting and every later meeting must
    // match in both directions, so two input bindings cannot merge into one output binding and one
    // cannot split. A changed name fails only for a global, or where the declaring unit's subtree
    // holds eval or with.
    bool SameBinding(NodeId a, NodeId b) {
        const std::uint32_t s = In_[a].Symbol, t = Out_[b].Symbol;
        const std::string_view name = In_.Text(a), newName = Out_.Text(b);
        if (s == 0 || t == 0) {
            if (s != t)
                return Fail(a, Quoted(name) + (s == 0 ? " is global in the input but reads a binding in the output"
                                                      : " reads a binding in the input but is global in the output"));
            return SameText(a, b);
        }
        if (OutOf_[s] == Unmapped && InOf_[t] == Unmapped) {
            OutOf_[s] = t;
            InOf_[t] = s;
        } else if (OutOf_[s] != t || InOf_[t] != s) {
            return Fail(a, Quoted(name) + " (written " + Quoted(newName) + ") reads another declaration in the output");
        }
        if (name == newName) return true;
        if (Globals_[s]) return Fail(a, "the global " + Quoted(name) + " became " + Quoted(newName));
        // EvalReach_ is indexed by node, so the declaring unit's mark covers an eval or with
        // anywhere inside it, nested functions included.
        if (Declaring_[s] != NoNode && EvalReach_[Declaring_[s]])
            return Fail(a, Quoted(name) + " became " + Quoted(newName) + " where eval or with reads names");
        return true;
    }

    // The names an `export var|let|const|function|class` declares stay.
    bool SameExportedNames(NodeId a, NodeId b) {
        // NoNode on either side passes here; the structural comparison that follows catches a
        // declaration present on one side only. The declared names are compared by text, in order.
        if (a == NoNode || b == NoNode) return true;
        std::vector<NodeId> left, right;
        Names(In_, a, left);
        Names(Out_, b, right);
        if (left.size() != right.size()) return false;
        for (std::size_t i = 0; i < left.size(); ++i)
            if (In_.Text(left[i]) != Out_.Text(right[i])) return false;
        return true;
    }

    // Appends the identifiers a declaration or pattern declares, in source order, walking patterns
    // as GlobalFinder::Pattern does.
    static void Names(const Ast& ast, NodeId id, std::vector<NodeId>& names) {
        if (id == NoNode) return;
        const Node& node = ast[id];
        switch (node.Type) {
            case Kind::Identifier: names.push_back(id); break;
            case Kind::VarDecl:
                for (NodeId d = node.A; d != NoNode; d = ast[d].Next) Names(ast, ast[d].A, names);
                break;
            case Kind::FunctionDecl: case Kind::ClassDecl: Names(ast, node.A, names); break;
            case Kind::ArrayPattern:
                for (NodeId e = node.A; e != NoNode; e = ast[e].Next) Names(ast, e, names);
                break;
            case Kind::ObjectPattern:
                for (NodeId p = node.A; p != NoNode; p = ast[p].Next)
                    Names(ast, ast[p].Type == Kind::Rest ? ast[p].A : ast[p].B, names);
                break;
            case Kind::AssignPattern: case Kind::Rest: Names(ast, node.A, names); break;
            default: break;
        }
    }

    const Ast& In_;
    const Ast& Out_;
    std::string_view InputText_;
    // OutOf_ maps input symbols to output symbols and InOf_ maps them back; both hold Unmapped
    // until a pair is first seen.
    std::vector<std::uint32_t> OutOf_, InOf_;
    std::vector<bool> Globals_;
    std::vector<bool> EvalReach_;      // by node: a direct eval or a with statement inside
    std::vector<NodeId> Declaring_;    // by symbol of the input
    // Set while the quasis of a tagged template are compared.
    bool RawTemplates_ = false;
    std::string Difference_;
};

// Parses, then runs scope analysis with Rename off, so names are resolved and scope errors refused
// while every name stays as written; each error carries its position.
bool Parse(std::string_view source, bool module, js::Ast& ast, std::string& error) {
    const js::ParseResult parsed = js::ParseJs(source, module, ast);
    if (!parsed.Ok) {
        error = parsed.Error + " at " + SourcePosition(source, parsed.Offset);
        return false;
    }
    const js::ScopeResult scoped = js::AnalyzeScopes(ast, {.Rename = false});
    if (!scoped.Ok) {
        error = scoped.Error + " at " + SourcePosition(source, scoped.Offset);
        return false;
    }
    return true;
}

// The input parsed as kind says; false when it does not parse.
bool ParseInput(std::string_view input, ScriptKind kind, js::Ast& ast, bool& module, std::string& error) {
    // For Either, the classic parse is tried first; when the module retry also fails, the classic
    // error is the one reported. module tells which goal the input was read with.
    module = kind == ScriptKind::Module;
    if (Parse(input, module, ast, error)) return true;
    if (kind != ScriptKind::Either) return false;
    std::string moduleError;
    module = true;
    return Parse(input, true, ast, moduleError);
}

}  // namespace

namespace {
// The tree comparison; inputParsed tells whether the input parsed at all.
std::optional<std::string> CompareTrees(std::string_view input, std::string_view output, ScriptKind kind,
                                        bool& inputParsed) {
    // The output is parsed with the goal that worked for the input.
    js::Ast in, out;
    bool module = false;
    std::string error;
    inputParsed = ParseInput(input, kind, in, module, error);
    if (!inputParsed) return "the input does not parse: " + error;
    if (!Parse(output, module, out, error)) return "the output does not parse: " + error;
    return TreeComparer(in, out, input).Run();
}
}  // namespace

std::optional<std::string> CompareMinifiedScripts(std::string_view input, std::string_view output, ScriptKind kind) {
    // Whether the input parsed is not needed here; the tree comparison's answer stands alone.
    bool inputParsed = false;
    return CompareTrees(input, output, kind, inputParsed);
}

std::optional<std::string> CompareJavaScripts(std::string_view input, std::string_view output, ScriptKind kind) {
    // The token comparison runs first and its agreement is final. When it finds a difference, the
    // tree result replaces it only if the input parsed; otherwise the token difference is
    // returned.
    std::optional<std::string> tokens = CompareScripts(input, output);
    if (!tokens) return tokens;
    bool inputParsed = false;
    std::optional<std::string> trees = CompareTrees(input, output, kind, inputParsed);
    return inputParsed ? trees : tokens;
}

}  // namespace trimora
