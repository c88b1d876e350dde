#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace trimora::js {

// One syntax tree in one arena: nodes are fixed-size records of 32 bytes in
// a vector, addressed by index (0 is "none"); lists are chains through Next;
// names, strings and other text live in one byte pool addressed by (offset,
// size), each distinct name once (so two names are the same name exactly
// when their offsets are). Building a tree allocates only when a vector
// grows, and the parser reserves them from the source's size.
using NodeId = std::uint32_t;
inline constexpr NodeId NoNode = 0;

enum class Kind : std::uint8_t {
    None,
    // statements               fields
    Program,           // A: body; Flags: nfModule
    ExpressionStmt,    // A: expression; nfDirective keeps the raw text (Text)
    Block,             // A: body
    Empty,
    VarDecl,           // Op: VarKind; A: declarators
    Declarator,        // A: target; B: initialiser
    If,                // A: test; B: then; C: else
    For,               // A: init; B: test; C: update; D: body
    ForIn,             // A: left; B: right; D: body
    ForOf,             // A: left; B: right; D: body; nfAwait
    While,             // A: test; D: body
    DoWhile,           // A: test; D: body
    Return,            // A: argument
    Break,             // A: label
    Continue,          // A: label
    Throw,             // A: argument
    Try,               // A: block; B: catch parameter; C: catch body; D: finally body
    Switch,            // A: discriminant; B: cases
    Case,              // A: test (none for default); B: body
    Labeled,           // A: label; B: body
    Debugger,
    With,              // A: object; D: body
    FunctionDecl,      // A: name; B: params; C: body; nfAsync, nfGenerator
    ClassDecl,         // A: name; B: superclass; C: members
    Import,            // A: specifiers; B: source; C: attributes (object)
    ImportSpecifier,   // Op: ImportKind; A: imported (name or string); B: local
    ExportNamed,       // A: declaration; B: specifiers; C: source; D: attributes; nfHasSpecifiers
    ExportSpecifier,   // A: local; B: exported
    ExportDefault,     // A: declaration or expression
    ExportAll,         // A: exported name (or none); B: source; C: attributes
    // expressions
    Identifier,        // Text: name; Symbol: binding
    PrivateName,       // Text: name without '#'
    This,
    Super,
    Null,
    Boolean,           // Op: 0 false, 1 true
    Number,            // Value: the number; nfLegacyOctal
    BigInt,            // Text: digits with their prefix
    String,            // Text: the decoded value
    RegExp,            // Text: body; Text2: flags
    Template,          // A: quasis (TemplateElement); B: expressions
    TemplateElement,   // Text: cooked; Text2: raw; nfInvalidEscape
    TaggedTemplate,    // A: tag; B: template
    Array,             // A: elements (Hole for elisions)
    Hole,
    Object,            // A: properties
    Property,          // Op: PropKind; A: key; B: value; nfComputed nfShorthand nfStatic nfAsync nfGenerator
    StaticBlock,       // A: body
    Function,          // A: name; B: params; C: body; nfArrow nfAsync nfGenerator nfExpressionBody
    Class,             // A: name; B: superclass; C: members
    Unary,             // Op: Tok of the operator; A: operand
    Update,            // Op: Tok; A: operand; nfPrefix
    Binary,            // Op: Tok; A, B
    Assign,            // Op: Tok; A: target; B: value
    Conditional,       // A: test; B: then; C: else
    Call,              // A: callee; B: arguments; nfOptional
    New,               // A: callee; B: arguments
    Member,            // A: object; B: property (Identifier or PrivateName); nfOptional
    Index,             // A: object; B: property expression; nfOptional
    Chain,             // A: an optional chain (?. inside), ends its short-circuit
    Sequence,          // A: expressions
    Spread,            // A: argument
    Yield,             // A: argument; nfDelegate
    Await,             // A: argument
    ImportCall,        // A: source; B: options
    MetaProperty,      // Op: 0 new.target, 1 import.meta
    Paren,             // A: expression; kept only where it changes meaning: (a?.b).c, (a,b)=>… never
    // patterns
    ArrayPattern,      // A: elements
    ObjectPattern,     // A: properties (Property with value a pattern, or Rest)
    AssignPattern,     // A: target; B: default value
    Rest,              // A: target
};

enum VarKind : std::uint8_t { vkVar, vkLet, vkConst, vkUsing, vkAwaitUsing };
enum PropKind : std::uint8_t { pkInit, pkGet, pkSet, pkMethod, pkField, pkAccessor };
enum ImportKind : std::uint8_t { ikNamed, ikDefault, ikNamespace };

enum NodeFlag : std::uint16_t {
    nfModule = 1 << 0,
    nfDirective = 1 << 1,
    nfAsync = 1 << 2,
    nfGenerator = 1 << 3,
    nfArrow = 1 << 4,
    nfExpressionBody = 1 << 5,
    nfComputed = 1 << 6,
    nfShorthand = 1 << 7,
    nfStatic = 1 << 8,
    nfOptional = 1 << 9,
    nfPrefix = 1 << 10,
    nfDelegate = 1 << 11,
    nfAwait = 1 << 12,
    nfLegacyOctal = 1 << 13,
    nfInvalidEscape = 1 << 14,
    nfParenthesized = 1 << 15,  // written in parentheses in the source (for early errors only)
};
// Flag bits reused where they cannot clash.
inline constexpr std::uint16_t nfHasSpecifiers = nfShorthand;
inline constexpr std::uint16_t nfStrict = nfStatic;          // a function or program with "use strict" (own or inherited)
inline constexpr std::uint16_t nfSimpleParams = nfComputed;  // a function whose parameters are plain names

// A node with text has no B, C or D: those fields hold the sizes of its
// text and an identifier's binding.
struct Node {
    Kind Type = Kind::None;
    std::uint8_t Op = 0;
    std::uint16_t Flags = 0;
    std::uint32_t Start = 0;  // source offset of the first byte
    NodeId A = NoNode;
    union {
        NodeId B = NoNode;
        std::uint32_t TextSize;
    };
    union {
        NodeId C = NoNode;
        std::uint32_t Text2Size;  // Text2 follows Text in the pool
    };
    union {
        NodeId D = NoNode;
        std::uint32_t Symbol;  // an identifier's binding (0: none / global)
    };
    NodeId Next = NoNode;
    // a number's index in Numbers, or the pool offset of Text
    std::uint32_t Value = 0;
};
static_assert(sizeof(Node) == 32);

// A name's hash, a word at a time.
inline std::uint64_t HashBytes(std::string_view text) noexcept {
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ text.size();
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    }
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, text.size() - i);
    hash = (hash ^ word) * 0x94D049BB133111EBull;
    return hash ^ (hash >> 29);
}

// Whether a node's B, C and D hold its text sizes and binding, not children.
inline bool HoldsText(Kind type) noexcept {
    switch (type) {
        case Kind::Identifier: case Kind::PrivateName: case Kind::BigInt: case Kind::String: case Kind::RegExp:
        case Kind::TemplateElement:
            return true;
        default:
            return false;
    }
}

struct Ast {
    std::vector<Node> Nodes{Node{}};
    std::string Pool;
    std::vector<double> Numbers;
    NodeId Root = NoNode;
    bool Module = false;
    // licence comments (/*! …, @license, @preserve) in source order
    std::vector<std::string> Licences;
    std::string Hashbang;  // a first line "#!…", kept as it was
    bool ByteOrderMark = false;  // the source began with EF BB BF: the output does too (it names the encoding)
    // new names by symbol, filled by AnalyzeScopes; empty: the name stays
    std::vector<std::string> SymbolNames;

    Node& operator[](NodeId id) noexcept { return Nodes[id]; }
    const Node& operator[](NodeId id) const noexcept { return Nodes[id]; }
    NodeId Add(Kind type, std::uint32_t start) {
        // past the parser's estimate, grow by halves rather than doubling
        if (Nodes.size() == Nodes.capacity()) Nodes.reserve(Nodes.capacity() + Nodes.capacity() / 2 + 64);
        Nodes.push_back(Node{});
        Nodes.back().Type = type;
        Nodes.back().Start = start;
        return static_cast<NodeId>(Nodes.size() - 1);
    }
    // A name's text where the pool already holds it (see NamePool).
    void SetPooledText(NodeId id, std::uint32_t offset, std::uint32_t size) {
        Node& node = Nodes[id];
        node.Value = offset;
        node.TextSize = size;
    }
    void SetText(NodeId id, std::string_view text, std::string_view text2 = {}) {
        Node& node = Nodes[id];
        node.Value = static_cast<std::uint32_t>(Pool.size());
        node.TextSize = static_cast<std::uint32_t>(text.size());
        node.Text2Size = static_cast<std::uint32_t>(text2.size());
        Pool.append(text);
        Pool.append(text2);
    }
    std::string_view Text(NodeId id) const noexcept {
        const Node& node = Nodes[id];
        return std::string_view(Pool).substr(node.Value, node.TextSize);
    }
    std::string_view Text2(NodeId id) const noexcept {
        const Node& node = Nodes[id];
        return std::string_view(Pool).substr(node.Value + node.TextSize, node.Text2Size);
    }
    double NumberValue(NodeId id) const noexcept { return Numbers[Nodes[id].Value]; }
    // What the tree holds: its arena at its peak (the vectors' capacity).
    std::size_t ArenaBytes() const noexcept {
        std::size_t bytes = Nodes.capacity() * sizeof(Node) + Pool.capacity() + Numbers.capacity() * sizeof(double) +
                            SymbolNames.capacity() * sizeof(std::string);
        for (const std::string& name : SymbolNames) bytes += name.capacity() > 15 ? name.capacity() : 0;
        return bytes;
    }
};

// Appends to a chain through Next, keeping its tail.
struct ListBuilder {
    NodeId First = NoNode;
    NodeId Last = NoNode;
    void Add(Ast& ast, NodeId id) {
        if (id == NoNode) return;
        if (Last == NoNode) First = id;
        else ast[Last].Next = id;
        Last = id;
    }
};

}  // namespace trimora::js
