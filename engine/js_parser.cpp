/*
 * Builds the syntax tree for a script or module by recursive descent over the lexer's tokens, and
 * reports a syntax or early error through the lexer together with its offset. Parser owns a Lexer
 * and writes nodes into the caller's Ast, and NamePool stores each distinct name once.
 * Per-function state (context flags, labels, loop and switch depth, strictness) is swapped in and
 * out by FunctionGuard, while Depth_ bounds nesting. Code that may turn out to be a pattern is
 * first read as an expression and then converted by ToAssignmentTarget. A pending
 * shorthand-initialiser error waits in CoverErrorAt_ until the surrounding code decides.
 */
#include "js_parser.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "js_lexer.h"
#include "js_regexp.h"

namespace trimora::js {
namespace {

// The largest 32-bit value, standing for "no offset recorded" in CoverErrorAt_ and in the restAt
// and awaitOrYieldAt locals of ParseParenthesizedOrArrow.
constexpr std::uint32_t NoOffset = 0xFFFFFFFFu;

// What the code being read may use; one per function, saved and restored
// around each function body.
struct FunctionContext {
    // Set for async functions and async arrows: there `await` is an operator and may not be a
    // name.
    bool Async = false;
    // Set for generators: there `yield` is an operator. Arrow bodies always clear it.
    bool Generator = false;
    bool Arrow = false;
    // False at the top level, in static blocks and in field initialisers, so `return` fails there.
    bool AllowReturn = false;
    // Lets `super.x` and `super[x]` through; set for methods, field initialisers and static
    // blocks, and copied into arrows.
    bool AllowSuperProperty = false;
    // Lets `super()` through; set only for the constructor of a class with `extends`, and copied
    // into arrows inside it.
    bool AllowSuperCall = false;
    // Lets `new.target` through; set for functions, methods and field initialisers, and copied
    // into arrows.
    bool AllowNewTarget = false;
    // True while a parameter list is read; `yield` and `await` expressions fail while it is set.
    bool InParameters = false;
    bool ClassFieldInit = false;  // `arguments` is refused there
    bool StaticBlock = false;     // `await` is refused there
    bool Method = false;          // parameter names must be unique
};

// One enclosing label of the current function. Loop becomes true when the label stands directly
// over a for, while or do, so `continue label` may name it.
struct Label {
    std::string Name;
    bool Loop;
};

// Binding strength of each binary punctuator, where higher binds tighter and 0 means the token is
// not a binary operator. `in` and `instanceof` arrive as Name tokens and get level 8 in
// ParseBinary. For example, `a | b ^ c` groups as `a | (b ^ c)` because '^' is 5 and '|' is 4.
int BinaryPrecedence(Tok kind, bool allowIn) {
    switch (kind) {
        case Tok::QuestionQuestion: return 1;
        case Tok::BarBar: return 2;
        case Tok::AmpersandAmpersand: return 3;
        case Tok::Bar: return 4;
        case Tok::Caret: return 5;
        case Tok::Ampersand: return 6;
        case Tok::EqualEqual: case Tok::NotEqual: case Tok::EqualEqualEqual: case Tok::NotEqualEqual: return 7;
        case Tok::Less: case Tok::Greater: case Tok::LessEqual: case Tok::GreaterEqual: return 8;
        case Tok::ShiftLeft: case Tok::ShiftRight: case Tok::ShiftRightUnsigned: return 9;
        case Tok::Plus: case Tok::Minus: return 10;
        case Tok::Star: case Tok::Slash: case Tok::Percent: return 11;
        case Tok::StarStar: return 12;
        default: (void)allowIn; return 0;
    }
}

bool IsAssignOperator(Tok kind) {
    switch (kind) {
        case Tok::Equal: case Tok::PlusEqual: case Tok::MinusEqual: case Tok::StarEqual: case Tok::StarStarEqual:
        case Tok::SlashEqual: case Tok::PercentEqual: case Tok::ShiftLeftEqual: case Tok::ShiftRightEqual:
        case Tok::ShiftRightUnsignedEqual: case Tok::AmpersandEqual: case Tok::BarEqual: case Tok::CaretEqual:
        case Tok::AmpersandAmpersandEqual: case Tok::BarBarEqual: case Tok::QuestionQuestionEqual: return true;
        default: return false;
    }
}

// Each distinct name once in the tree's pool: an open-addressing table of
// (hash, offset, size), at most half full.
class NamePool {
public:
    // Sizes the table to a power of two that is at least 64 and at least twice the expected count.
    // For 100 names: 64 → 128 → 256 slots. The masking with size − 1 in Set and Grow depends on
    // the power of two. Existing entries are dropped, so this belongs before the first Set.
    void Reserve(std::size_t names) {
        std::size_t slots = 64;
        while (slots < names * 2) slots *= 2;
        Slots_.assign(slots, Slot{});
    }
    // Stores `name` once and points node `id` at that copy. Linear probing starts at hash & mask
    // and stops either at an empty slot, where the text is appended to ast.Pool, or at a slot with
    // equal hash, size and bytes, whose earlier copy is reused. Growth is tested first: with 64
    // slots the 33rd name gives (32 + 1) · 2 = 66 > 64, which doubles the table. A table never
    // reserved grows from no slots to 64 the same way.
    void Set(Ast& ast, NodeId id, std::string_view name) {
        if ((Size_ + 1) * 2 > Slots_.size()) Grow(ast);
        const std::uint32_t hash = Hash(name);
        const std::size_t mask = Slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = Slots_[i];
            if (slot.Hash == 0) {
                slot = {hash, static_cast<std::uint32_t>(ast.Pool.size()), static_cast<std::uint32_t>(name.size())};
                ast.Pool.append(name);
                ++Size_;
                return ast.SetPooledText(id, slot.Offset, slot.Size);
            }
            if (slot.Hash == hash && slot.Size == name.size() &&
                std::string_view(ast.Pool).substr(slot.Offset, slot.Size) == name)
                return ast.SetPooledText(id, slot.Offset, slot.Size);
        }
    }

private:
    // One entry. Offset and Size locate the text in the tree's pool. Hash is never 0, so a zero
    // Hash marks an empty slot.
    struct Slot {
        std::uint32_t Hash = 0, Offset = 0, Size = 0;
    };
    // never 0, so that an empty slot is all zeros
    static std::uint32_t Hash(std::string_view text) { return static_cast<std::uint32_t>(HashBytes(text) >> 32) | 1; }
    // Doubles the table, to 64 at the least, and re-inserts each live slot by its stored hash. No
    // pool text is read or moved, so offsets into ast.Pool stay valid.
    void Grow(const Ast& ast) {
        std::vector<Slot> slots(std::max<std::size_t>(64, Slots_.size() * 2));
        const std::size_t mask = slots.size() - 1;
        for (const Slot& slot : Slots_) {
            if (slot.Hash == 0) continue;
            std::size_t i = slot.Hash & mask;
            while (slots[i].Hash != 0) i = (i + 1) & mask;
            slots[i] = slot;
        }
        (void)ast;
        Slots_ = std::move(slots);
    }
    std::vector<Slot> Slots_;
    // Number of distinct names stored; it drives the half-full test in Set.
    std::size_t Size_ = 0;
};

// Parser used once: the constructor fixes script or module, and Run reads the whole source. After
// a failure, methods return NoNode and callers test Failed() before going on, so parsing winds
// down without building more of the tree.
class Parser {
public:
    // Module code is strict from the start, so the lexer is told as well and refuses legacy octal
    // literals from the first token on.
    Parser(std::string_view source, bool module, Ast& ast) : Lex_(source, module), Ast_(ast), Module_(module) {
        Strict_ = module;
        Lex_.Strict = module;
    }

    // Resets the tree, reserves storage from the source size, then reads the directive prologue
    // and statement list items until End. On failure the tree is emptied again and only the
    // message and offset come back. On success the kept comments, the hashbang and the byte order
    // mark flag are copied in. For an 80 000-byte script it reserves 10 016 nodes, 5 016 pool
    // bytes and a name table for 312 names, which gives 1024 slots.
    ParseResult Run() {
        Ast_ = Ast{};
        Ast_.Module = Module_;
        // about one node for every eight bytes of ordinary scripts (minified
        // ones have up to three times as many), names and strings a tenth of them
        Ast_.Nodes.reserve(Lex_.Source().size() / 8 + 16);
        Ast_.Pool.reserve(Lex_.Source().size() / 16 + 16);
        Names_.Reserve(std::min<std::size_t>(Lex_.Source().size() / 256, 4096));
        Context_.AllowReturn = false;
        Context_.Async = false;
        // Loads the first token; every parse method expects the current token to be its own first
        // token.
        Lex_.Next();
        const NodeId program = Ast_.Add(Kind::Program, 0);
        if (Module_) Ast_[program].Flags |= nfModule | nfStrict;
        ListBuilder body;
        ParseDirectives(body);
        // A "use strict" directive just read sets Strict_, so a script's program node gets the
        // strict flag too.
        if (Strict_) Ast_[program].Flags |= nfStrict;
        while (!Failed() && Tok_().Kind != Tok::End) body.Add(Ast_, ParseStatementListItem(true));
        Ast_[program].A = body.First;
        Ast_.Root = program;
        ParseResult result;
        if (Failed()) {
            result.Error = Lex_.Error();
            result.Offset = Lex_.ErrorOffset();
            Ast_ = Ast{};
            return result;
        }
        // Offsets are dropped here; the texts keep the order in which the lexer recorded them.
        for (auto& [offset, text] : Lex_.Licences) Ast_.Licences.push_back(std::move(text));
        Ast_.Hashbang = Lex_.Hashbang;
        Ast_.ByteOrderMark = Lex_.Source().starts_with("\xEF\xBB\xBF");
        result.Ok = true;
        return result;
    }

private:
    // ---- tokens ----
    const Token& Tok_() const { return Lex_.Current(); }
    bool Failed() const { return Lex_.Failed(); }
    void Next() { Lex_.Next(); }
    bool Is(Tok kind) const { return Tok_().Kind == kind; }
    bool IsWord(Keyword word) const { return Tok_().Kind == Tok::Name && Tok_().Word == word && !Tok_().Escaped; }
    bool Eat(Tok kind) {
        if (!Is(kind)) return false;
        Next();
        return true;
    }
    bool EatWord(Keyword word) {
        if (!IsWord(word)) return false;
        Next();
        return true;
    }
    // Records the error in the lexer and returns NoNode, so a caller can write `return Fail(...)`
    // from any node-returning method.
    NodeId Fail(const char* message) { return Fail(Tok_().Start, message); }
    NodeId Fail(std::uint32_t offset, const char* message) {
        Lex_.Fail(offset, message);
        return NoNode;
    }
    bool Expect(Tok kind, const char* message) {
        if (Eat(kind)) return true;
        Fail(message);
        return false;
    }
    // Automatic semicolon insertion. An explicit ';' is consumed. A '}', the end of input, or a
    // line break before the next token stands in for it without consuming anything. So `a = 1 b`
    // fails, while `a = 1\nb` is two statements.
    void ConsumeSemicolon() {
        if (Eat(Tok::Semicolon)) return;
        if (Is(Tok::CloseBrace) || Is(Tok::End) || Tok_().NewlineBefore) return;
        Fail("missing ';'");
    }
    // Whether the next token may start with `c`: false when the bytes after
    // the current token, past spaces, show another character. A cheap
    // test before Peek on every name.
    bool MayFollow(char c) const {
        const std::string_view source = Lex_.Source();
        for (std::uint32_t i = Tok_().End; i < source.size(); ++i) {
            const char b = source[i];
            if (b == ' ' || b == '\t' || b == '\n' || b == '\r') continue;
            return b == c || b == '/' || b == '<' || b == '-' || static_cast<unsigned char>(b) >= 0x80;
        }
        return false;
    }

    // One token of lookahead: the token after the current one.
    Token Peek() {
        // Lexes one token ahead from a saved state, then restores both the position and the
        // current token. Callers read the copy's Kind, Word, Escaped and NewlineBefore to decide
        // `async`, `let`, label and arrow cases.
        const auto saved = Lex_.Save();
        Next();
        Token next = Tok_();
        Lex_.Restore(saved);
        return next;
    }

    // Enters a function body (or static block, or field initialiser) and
    // puts the outer state back on every way out, failures included.
    struct FunctionGuard {
        Parser& P;
        FunctionContext Context;
        bool Strict;
        std::vector<Label> Labels;
        int Loop, Switch;
        // Saves the outer context, strictness, labels and loop and switch depths. The inner code
        // then starts with no labels and zero depths, so `break`, `continue` and labels never
        // reach across a function boundary. FunctionDepth_ goes up, which makes IsTopLevel false
        // inside. Strictness is not reset on entry, so an inner function inherits the outer one's.
        FunctionGuard(Parser& parser, const FunctionContext& inner)
            : P(parser), Context(parser.Context_), Strict(parser.Strict_), Labels(std::move(parser.Labels_)),
              Loop(parser.LoopDepth_), Switch(parser.SwitchDepth_) {
            P.Labels_.clear();
            P.LoopDepth_ = P.SwitchDepth_ = 0;
            P.Context_ = inner;
            ++P.FunctionDepth_;
        }
        ~FunctionGuard() {
            P.Context_ = Context;
            // Restores strictness in both the parser and the lexer, undoing any "use strict" found
            // in the inner body.
            P.Strict_ = P.Lex_.Strict = Strict;
            P.Labels_ = std::move(Labels);
            P.LoopDepth_ = Loop;
            P.SwitchDepth_ = Switch;
            --P.FunctionDepth_;
        }
    };

    // Counts one nesting level for the lifetime of a recursive call (none when `counted` is false)
    // and takes it back on return. TooDeep records "too deeply nested" once Depth_ passes
    // MaxNesting, which bounds recursion on deeply nested input.
    struct DepthGuard {
        Parser& P;
        int Step;
        explicit DepthGuard(Parser& parser, bool counted = true) : P(parser), Step(counted ? 1 : 0) { P.Depth_ += Step; }
        ~DepthGuard() { P.Depth_ -= Step; }
        bool TooDeep() {
            if (P.Depth_ <= MaxNesting) return false;
            P.Fail("too deeply nested");
            return true;
        }
    };

    // ---- names ----
    NodeId MakeIdentifier(const Token& token) {
        // The node's text is the token's decoded value, with escapes already resolved, stored once
        // in the pool and shared by every equal name.
        const NodeId id = Ast_.Add(Kind::Identifier, token.Start);
        Names_.Set(Ast_, id, token.Value);
        return id;
    }

    // Whether the current name may be an identifier reference or binding here.
    bool CheckIdentifier(const Token& token, bool binding) {
        // Runs its tests in order, and the first one that hits fails with its message: words
        // reserved everywhere; strict-only words in strict code; `yield` in generators or strict
        // code; `await` in async code, modules or static blocks; binding `eval` or `arguments` in
        // strict code; `arguments` in class field initialisers. `binding` affects only the
        // eval/arguments test: for `eval = 1` that check falls to ToAssignmentTarget.
        const Keyword word = token.Word;
        if (IsReservedWord(word)) return Fail(token.Start, "reserved word used as a name"), false;
        if (Strict_ && IsStrictReservedWord(word)) return Fail(token.Start, "reserved word in strict code"), false;
        if (word == Keyword::Yield && (Context_.Generator || Strict_))
            return Fail(token.Start, "'yield' used as a name"), false;
        if (word == Keyword::Await && (Context_.Async || Module_ || Context_.StaticBlock))
            return Fail(token.Start, "'await' used as a name"), false;
        if (binding && Strict_ && (word == Keyword::Eval || word == Keyword::Arguments))
            return Fail(token.Start, "cannot bind 'eval' or 'arguments' in strict code"), false;
        if (word == Keyword::Arguments && (Context_.ClassFieldInit))
            return Fail(token.Start, "'arguments' in a class field"), false;
        return true;
    }

    // Reads one name being declared. On success the token is consumed and an Identifier node made;
    // otherwise the current token stays.
    NodeId ParseBindingIdentifier() {
        if (!Is(Tok::Name)) return Fail("expected a name");
        const Token token = Tok_();
        if (!CheckIdentifier(token, true)) return NoNode;
        Next();
        return MakeIdentifier(token);
    }

    // ---- directives and statements ----

    // Leading string statements: "use strict" makes the rest strict.
    void ParseDirectives(ListBuilder& body, bool* simpleParamsCheck = nullptr, std::uint32_t functionStart = 0) {
        // Directives are string literals standing alone as statements at the start of a program or
        // function body. `octalSeen` stays set once any directive held a legacy octal escape, so
        // `"\07"; "use strict";` fails at the second string: strictness covers the whole prologue,
        // earlier directives included.
        bool octalSeen = false;
        while (!Failed() && Is(Tok::String)) {
            const Token token = Tok_();
            // The saved state lets the loop step back when the string turns out to start an
            // expression; the string is then read again by the normal statement path.
            const auto saved = Lex_.Save();
            Next();
            // a directive is a whole statement: "a" + b is an expression
            if (!(Is(Tok::Semicolon) || Is(Tok::CloseBrace) || Is(Tok::End) || Tok_().NewlineBefore)) {
                Lex_.Restore(saved);
                break;
            }
            // After a line break the directive ends unless the next token could continue the
            // expression, as in `"a"\n(b)`, which is a call. A name other than `in` or
            // `instanceof` starts a new statement.
            if (Tok_().NewlineBefore && !Is(Tok::Semicolon) && !Is(Tok::CloseBrace) && !Is(Tok::End)) {
                // "a"\n+b continues the expression
                const Tok kind = Tok_().Kind;
                const bool continues = kind == Tok::OpenParen || kind == Tok::OpenBracket || kind == Tok::Dot ||
                                       kind == Tok::Template || kind == Tok::TemplateHead ||
                                       kind == Tok::QuestionDot || kind == Tok::Comma || kind == Tok::Question ||
                                       IsAssignOperator(kind) || BinaryPrecedence(kind, true) > 0 ||
                                       (kind == Tok::Name && (Tok_().Word == Keyword::In || Tok_().Word == Keyword::Instanceof));
                if (continues) {
                    Lex_.Restore(saved);
                    break;
                }
            }
            const std::string_view raw = Lex_.Source().substr(token.Start, token.End - token.Start);
            if (token.LegacyOctal) octalSeen = true;
            if (raw.size() == 12 && raw.substr(1, 10) == "use strict") {
                // `simpleParamsCheck` points at the caller's flag for its parameter list, so a
                // function with defaults, a rest parameter or patterns may not turn strict from
                // its body.
                if (simpleParamsCheck && !*simpleParamsCheck)
                    return void(Fail(token.Start, "'use strict' with non-simple parameters"));
                if (!Strict_) {
                    Strict_ = Lex_.Strict = true;
                    (void)functionStart;
                }
            }
            if (octalSeen && Strict_) return void(Fail(token.Start, "octal escape in strict code"));
            const NodeId statement = Ast_.Add(Kind::ExpressionStmt, token.Start);
            Ast_[statement].Flags |= nfDirective;
            const NodeId literal = Ast_.Add(Kind::String, token.Start);
            // The literal keeps both its decoded value and its source text.
            Ast_.SetText(literal, token.Value, raw);
            Ast_[statement].A = literal;
            body.Add(Ast_, statement);
            ConsumeSemicolon();
        }
        // The first token after the prologue was lexed before the strictness was known, so its
        // legacy-octal flag is checked here.
        if (Strict_ && Tok_().LegacyOctal) Fail("legacy octal literal in strict code");
    }

    // Decides whether `let` opens a declaration at statement-list level, judged by the token after
    // it. `let [`, `let {` and `let x` do. `let in` and `let instanceof` do not, and in sloppy
    // code neither does `let` followed by a line break and `of`. Any other next token, such as `=`
    // in `let = 5`, makes a declaration only in strict code, where `let` may not be a name.
    bool LetStartsDeclaration() {
        if (!IsWord(Keyword::Let)) return false;
        const Token next = Peek();
        if (next.Kind == Tok::OpenBracket || next.Kind == Tok::OpenBrace) return true;
        if (next.Kind == Tok::Name) {
            // `let` newline `in`/`instanceof` is an expression in sloppy code
            if (next.Word == Keyword::In || next.Word == Keyword::Instanceof) return false;
            if (next.NewlineBefore && !Strict_ && (next.Word == Keyword::Of)) return false;
            return true;
        }
        return Strict_;
    }

    // Reads an item that may be a declaration: a function, async function, class, let or const,
    // and, only at a module's top level, import or export. `import(` and `import.` remain
    // expressions everywhere; any other import or export found elsewhere fails.
    NodeId ParseStatementListItem(bool topLevel) {
        if (Failed()) return NoNode;
        if (IsWord(Keyword::Function)) return ParseFunction(true, false, Tok_().Start);
        if (IsWord(Keyword::Async)) {
            const Token next = Peek();
            // `async` is a modifier only when an unescaped `function` follows on the same line;
            // otherwise it is a name, and the statement path reads it.
            if (next.Kind == Tok::Name && next.Word == Keyword::Function && !next.Escaped && !next.NewlineBefore) {
                const std::uint32_t start = Tok_().Start;
                Next();
                return ParseFunction(true, true, start);
            }
        }
        if (IsWord(Keyword::Class)) return ParseClass(true);
        if (IsWord(Keyword::Const) || LetStartsDeclaration()) {
            const NodeId declaration = ParseVariableDeclaration(false);
            ConsumeSemicolon();
            return declaration;
        }
        if (Module_ && topLevel && IsWord(Keyword::Import)) {
            const Token next = Peek();
            if (next.Kind != Tok::OpenParen && next.Kind != Tok::Dot) return ParseImportDeclaration();
        }
        if (Module_ && topLevel && IsWord(Keyword::Export)) return ParseExportDeclaration();
        if (IsWord(Keyword::Import) || IsWord(Keyword::Export)) {
            const Token next = Peek();
            if (IsWord(Keyword::Export) || (next.Kind != Tok::OpenParen && next.Kind != Tok::Dot))
                return Fail("import and export only at the top of a module");
        }
        return ParseStatement(Position::List);
    }

    // Where a statement stands. Declarations are refused in bodies, but
    // Annex B lets sloppy code put a plain function declaration directly
    // under `if`, and under labels in a statement list.
    enum class Position { List, IfBody, Body };

    // Reads one statement, refusing declarations except where the Annex B cases allowed by `where`
    // apply. `token` refers to the lexer's current token, so its fields must be read before any
    // Next(). The label test at the end reads Tok_() afresh, which is safe after Peek because Peek
    // restores the token.
    NodeId ParseStatement(Position where) {
        const bool functionAllowed = where != Position::Body;
        DepthGuard guard(*this);
        if (guard.TooDeep() || Failed()) return NoNode;
        const Token& token = Tok_();
        const std::uint32_t start = token.Start;
        // DirectLabels_ counts the labels written immediately above this statement. It is taken
        // and cleared at once, so nested statements start from zero. For `a: b: for (;;) continue
        // a;` the `for` sees two direct labels and marks both as loop labels.
        const int directLabels = DirectLabels_;
        DirectLabels_ = 0;
        if (token.Kind == Tok::Name && !token.Escaped &&
            (token.Word == Keyword::For || token.Word == Keyword::While || token.Word == Keyword::Do))
            for (int i = 0; i < directLabels; ++i) Labels_[Labels_.size() - 1 - i].Loop = true;
        switch (token.Kind) {
            case Tok::OpenBrace: return ParseBlock();
            case Tok::Semicolon: Next(); return Ast_.Add(Kind::Empty, start);
            case Tok::Name: break;
            default: return ParseExpressionStatement();
        }
        // A keyword spelt with escapes may not act as that keyword: an escaped reserved word
        // fails, and any other escaped word is read as an expression name.
        if (token.Escaped) {
            if (IsReservedWord(token.Word)) return Fail("escaped keyword");
            return ParseExpressionStatement();
        }
        switch (token.Word) {
            case Keyword::Var: {
                const NodeId declaration = ParseVariableDeclaration(false);
                ConsumeSemicolon();
                return declaration;
            }
            case Keyword::If: return ParseIf();
            case Keyword::For: return ParseFor();
            case Keyword::While: {
                Next();
                const NodeId node = Ast_.Add(Kind::While, start);
                Ast_[node].A = ParseParenthesizedExpression();
                Ast_[node].D = ParseLoopBody();
                return node;
            }
            case Keyword::Do: {
                Next();
                const NodeId node = Ast_.Add(Kind::DoWhile, start);
                Ast_[node].D = ParseLoopBody();
                if (!EatWord(Keyword::While)) return Fail("expected 'while'");
                Ast_[node].A = ParseParenthesizedExpression();
                Eat(Tok::Semicolon);  // do … while (x) needs no ';' even on one line
                return node;
            }
            case Keyword::Continue:
            case Keyword::Break: {
                // `isBreak` is taken before Next() because `token` refers to the lexer's current
                // token.
                const bool isBreak = token.Word == Keyword::Break;
                Next();
                const NodeId node = Ast_.Add(isBreak ? Kind::Break : Kind::Continue, start);
                // An optional label must be on the same line; after a line break ASI ends the
                // statement. Labels are searched innermost first, within the current function
                // only, and `continue` needs a label marked as a loop. Without a label, `break`
                // needs an enclosing loop or switch and `continue` an enclosing loop.
                if (Is(Tok::Name) && !Tok_().NewlineBefore && !(IsReservedWord(Tok_().Word) && !Tok_().Escaped)) {
                    const Token label = Tok_();
                    const auto found = std::find_if(Labels_.rbegin(), Labels_.rend(),
                                                    [&](const Label& l) { return l.Name == label.Value; });
                    if (found == Labels_.rend()) return Fail("undefined label");
                    if (!isBreak && !found->Loop) return Fail("continue to a label that is not a loop");
                    Ast_[node].A = MakeIdentifier(label);
                    Next();
                } else if (isBreak ? (LoopDepth_ == 0 && SwitchDepth_ == 0) : LoopDepth_ == 0) {
                    return Fail(start, isBreak ? "break outside a loop or switch" : "continue outside a loop");
                }
                ConsumeSemicolon();
                return node;
            }
            case Keyword::Return: {
                // AllowReturn is false at the top level, in static blocks and in field
                // initialisers.
                if (!Context_.AllowReturn) return Fail("return outside a function");
                Next();
                const NodeId node = Ast_.Add(Kind::Return, start);
                // `return` followed by a line break returns nothing, so `return\nx` is two
                // statements.
                if (!Is(Tok::Semicolon) && !Is(Tok::CloseBrace) && !Is(Tok::End) && !Tok_().NewlineBefore)
                    Ast_[node].A = ParseExpression(true);
                ConsumeSemicolon();
                return node;
            }
            case Keyword::Throw: {
                Next();
                // Unlike `return`, a line break right after `throw` is an error rather than an
                // empty throw.
                if (Tok_().NewlineBefore) return Fail("line break after 'throw'");
                const NodeId node = Ast_.Add(Kind::Throw, start);
                Ast_[node].A = ParseExpression(true);
                ConsumeSemicolon();
                return node;
            }
            case Keyword::With: {
                if (Strict_) return Fail("'with' in strict code");
                Next();
                const NodeId node = Ast_.Add(Kind::With, start);
                Ast_[node].A = ParseParenthesizedExpression();
                Ast_[node].D = ParseStatement(Position::Body);
                return node;
            }
            case Keyword::Switch: return ParseSwitch();
            case Keyword::Try: return ParseTry();
            case Keyword::Debugger: {
                Next();
                ConsumeSemicolon();
                return Ast_.Add(Kind::Debugger, start);
            }
            case Keyword::Function:
                // In a plain statement body a function declaration always fails. Under `if`, or
                // under a label at list level, sloppy code accepts a plain function, but never a
                // generator and nothing in strict code.
                if (!functionAllowed || Strict_) return Fail("function declaration in a statement position");
                {
                    const Token next = Peek();
                    if (next.Kind == Tok::Star) return Fail("generator declaration in a statement position");
                }
                return ParseFunction(true, false, start);
            case Keyword::Class: return Fail("class declaration in a statement position");
            case Keyword::Const: return Fail("lexical declaration in a statement position");
            // `let [` never starts an expression statement. `let x` on one line, or `let` followed
            // by any name in strict code, is a declaration in a body position and fails. In sloppy
            // code, `let`, a line break and then `x` is read as the expression `let` followed by
            // `x`.
            case Keyword::Let: {
                const Token next = Peek();
                if (next.Kind == Tok::OpenBracket) return Fail("lexical declaration in a statement position");
                if (Strict_ && next.Kind == Tok::Name) return Fail("lexical declaration in a statement position");
                if (next.Kind == Tok::Name && !next.NewlineBefore) return Fail("lexical declaration in a statement position");
                break;
            }
            case Keyword::Async: {
                const Token next = Peek();
                if (next.Kind == Tok::Name && next.Word == Keyword::Function && !next.NewlineBefore)
                    return Fail("async function in a statement position");
                break;
            }
            case Keyword::Import: {
                const Token next = Peek();
                if (next.Kind != Tok::OpenParen && next.Kind != Tok::Dot)
                    return Fail("import only at the top of a module");
                break;
            }
            case Keyword::Export: return Fail("export only at the top of a module");
            case Keyword::Enum: return Fail("reserved word 'enum'");
            default: break;
        }
        // label: statement
        if (Tok_().Kind == Tok::Name && !IsReservedWord(Tok_().Word) && MayFollow(':')) {
            // MayFollow skips the Peek when no ':' can come next. The label is checked as a name
            // and may not repeat a label enclosing it in this function. Each label is pushed while
            // its body is read and popped afterwards, so `a: { } a: { }` is valid.
            const Token next = Peek();
            if (next.Kind == Tok::Colon) {
                const Token label = Tok_();
                if (!CheckIdentifier(label, false)) return NoNode;
                for (const Label& l : Labels_)
                    if (l.Name == label.Value) return Fail("duplicate label");
                Next();
                // Consumes the label name and the colon.
                Next();
                const NodeId node = Ast_.Add(Kind::Labeled, start);
                Ast_[node].A = MakeIdentifier(label);
                Labels_.push_back({label.Value, false});
                // Passes the count on, so a loop under a chain of labels marks every one of them.
                DirectLabels_ = directLabels + 1;
                // Annex B: a labelled plain function in sloppy code
                Ast_[node].B = ParseStatement(where == Position::List ? Position::List : Position::Body);
                Labels_.pop_back();
                return node;
            }
        }
        return ParseExpressionStatement();
    }

    // LoopDepth_ counts enclosing loops in the current function and is what lets an unlabelled
    // `break` or `continue` through; FunctionGuard saves and zeroes it for nested functions.
    NodeId ParseLoopBody() {
        ++LoopDepth_;
        // a label directly over a loop is a loop label: mark labels stacked just before
        const NodeId body = ParseStatement(Position::Body);
        --LoopDepth_;
        return body;
    }

    NodeId ParseExpressionStatement() {
        const std::uint32_t start = Tok_().Start;
        const NodeId node = Ast_.Add(Kind::ExpressionStmt, start);
        Ast_[node].A = ParseExpression(true);
        ConsumeSemicolon();
        return node;
    }

    // The node is added before Expect, so its start is the '{' offset. Items go through
    // ParseStatementListItem with topLevel false, so import and export declarations fail inside
    // blocks.
    NodeId ParseBlock() {
        const NodeId node = Ast_.Add(Kind::Block, Tok_().Start);
        if (!Expect(Tok::OpenBrace, "expected '{'")) return NoNode;
        ListBuilder body;
        while (!Failed() && !Is(Tok::CloseBrace)) {
            if (Is(Tok::End)) return Fail("missing '}'");
            body.Add(Ast_, ParseStatementListItem(false));
        }
        // Consumes the '}'.
        Next();
        Ast_[node].A = body.First;
        return node;
    }

    NodeId ParseParenthesizedExpression() {
        if (!Expect(Tok::OpenParen, "expected '('")) return NoNode;
        const NodeId expression = ParseExpression(true);
        if (!Expect(Tok::CloseParen, "expected ')'")) return NoNode;
        return expression;
    }

    // A, B and C hold the test, the consequent and the alternative. An `else` attaches to the
    // nearest `if`, because the inner ParseIf takes it first. Both bodies use IfBody, where sloppy
    // code may place a plain function declaration.
    NodeId ParseIf() {
        const NodeId node = Ast_.Add(Kind::If, Tok_().Start);
        Next();
        Ast_[node].A = ParseParenthesizedExpression();
        Ast_[node].B = ParseStatement(Position::IfBody);
        if (EatWord(Keyword::Else)) Ast_[node].C = ParseStatement(Position::IfBody);
        return node;
    }

    // Reads `var`, `let` or `const` and a comma list of declarators, with the node starting at the
    // keyword. In a for head, initialisers are read without `in` as an operator, and missing
    // initialisers are let through, because only the token after the head shows whether a for-in
    // or for-of follows; ParseFor checks them later. Elsewhere, `const` and destructuring patterns
    // need an initialiser.
    NodeId ParseVariableDeclaration(bool inForHead) {
        const NodeId node = Ast_.Add(Kind::VarDecl, Tok_().Start);
        std::uint8_t kind = vkVar;
        if (IsWord(Keyword::Let)) kind = vkLet;
        else if (IsWord(Keyword::Const)) kind = vkConst;
        Ast_[node].Op = kind;
        Next();
        ListBuilder declarators;
        do {
            if (Failed()) return NoNode;
            const NodeId declarator = Ast_.Add(Kind::Declarator, Tok_().Start);
            // `let let` and `const let` fail here. `var let` reaches CheckIdentifier, which
            // accepts it only in sloppy code.
            if (kind != vkVar && IsWord(Keyword::Let)) return Fail("'let' as a lexical name");
            Ast_[declarator].A = ParseBindingTarget();
            if (Eat(Tok::Equal)) {
                Ast_[declarator].B = ParseAssign(!inForHead, false);
            } else if (!inForHead) {
                if (kind == vkConst) return Fail("missing initialiser of const");
                if (Ast_[Ast_[declarator].A].Type != Kind::Identifier) return Fail("missing initialiser of a pattern");
            }
            declarators.Add(Ast_, declarator);
        } while (Eat(Tok::Comma));
        Ast_[node].A = declarators.First;
        return node;
    }

    // Reads every for form: C-style, for-in, for-of and for await-of. The head is read first, as a
    // declaration or as an expression with `in` off, and the token after it (`of`, `in` or ';')
    // decides which node is built. `for await` is accepted in async code and at a module's top
    // level outside arrows, and only together with `of`.
    NodeId ParseFor() {
        const std::uint32_t start = Tok_().Start;
        Next();
        bool isAwait = false;
        if (IsWord(Keyword::Await)) {
            if (!(Context_.Async || (Module_ && !Context_.Arrow && IsTopLevel()))) return Fail("'for await' outside async code");
            isAwait = true;
            Next();
        }
        if (!Expect(Tok::OpenParen, "expected '('")) return NoNode;
        NodeId init = NoNode;
        bool declaration = false;
        bool startsWithLet = false;
        bool startsWithAsync = IsWord(Keyword::Async);
        // `let` opens a declaration when followed by '[', '{', or a name other than `in` and `of`;
        // `let of` does so only in strict code. So in sloppy code `for (let in o)` loops into a
        // variable named `let`.
        if (IsWord(Keyword::Var) || IsWord(Keyword::Const) ||
            (IsWord(Keyword::Let) && [&] {
                const Token next = Peek();
                return next.Kind == Tok::OpenBracket || next.Kind == Tok::OpenBrace ||
                       (next.Kind == Tok::Name && !(next.Word == Keyword::In || next.Word == Keyword::Of) ) ||
                       (next.Kind == Tok::Name && next.Word == Keyword::Of && Strict_);
            }())) {
            init = ParseVariableDeclaration(true);
            declaration = true;
        } else if (!Is(Tok::Semicolon)) {
            startsWithLet = IsWord(Keyword::Let);
            // The head may be a pattern such as `{a = 1}`, whose shorthand initialiser is valid
            // only if `of` or `in` follows. The outer pending offset is saved around the head. The
            // head's own offset is dropped when one of those words follows and raised as an error
            // otherwise.
            const std::uint32_t saved = CoverErrorAt_;
            CoverErrorAt_ = NoOffset;
            init = ParseExpressionNoIn(true);
            if (IsWord(Keyword::Of) || IsWord(Keyword::In)) {
                CoverErrorAt_ = NoOffset;
            } else if (CoverErrorAt_ != NoOffset) {
                return Fail(CoverErrorAt_, "invalid shorthand property initialiser");
            }
            CoverErrorAt_ = saved;
        }
        if (Failed()) return NoNode;
        const bool isOf = IsWord(Keyword::Of);
        if (isOf || IsWord(Keyword::In)) {
            if (isAwait && !isOf) return Fail("'for await' needs 'of'");
            if (declaration) {
                // A for-in or for-of declaration binds exactly one target. An initialiser is
                // tolerated only for Annex B's sloppy `for (var a = 0 in b)` with a plain name.
                const NodeId first = Ast_[init].A;
                if (Ast_[first].Next != NoNode) return Fail("one binding only in a for-in or for-of head");
                if (Ast_[first].B != NoNode) {
                    // Annex B: for (var a = 0 in b) in sloppy code
                    if (isOf || Strict_ || Ast_[init].Op != vkVar || Ast_[Ast_[first].A].Type != Kind::Identifier)
                        return Fail("initialiser in a for-in or for-of head");
                }
            } else {
                // `for (let of x)`, and `for (async of x)` written without parentheses or `await`,
                // are refused. A plain expression head then becomes an assignment target, as in
                // `for ([a, b] of pairs)`.
                if (isOf && startsWithLet) return Fail("'for (let of' is ambiguous");
                if (isOf && startsWithAsync && !isAwait && Ast_[init].Type == Kind::Identifier &&
                    Ast_.Text(init) == "async" && !(Ast_[init].Flags & nfParenthesized))
                    return Fail("'for (async of' is ambiguous");
                init = ToAssignmentTarget(init, false);
                if (Failed()) return NoNode;
            }
            Next();
            const NodeId node = Ast_.Add(isOf ? Kind::ForOf : Kind::ForIn, start);
            if (isAwait) Ast_[node].Flags |= nfAwait;
            Ast_[node].A = init;
            // for-of takes a single AssignmentExpression, so `for (x of a, b)` fails at the comma;
            // for-in takes a full expression.
            Ast_[node].B = isOf ? ParseAssign(true, false) : ParseExpression(true);
            if (!Expect(Tok::CloseParen, "expected ')'")) return NoNode;
            Ast_[node].D = ParseLoopBody();
            return node;
        }
        if (isAwait) return Fail("'for await' needs 'of'");
        // In a classic for, const declarations and pattern declarators need initialisers. This is
        // checked now that it is known no `in` or `of` follows.
        if (declaration) {
            for (NodeId d = Ast_[init].A; d != NoNode; d = Ast_[d].Next) {
                if (Ast_[d].B == NoNode &&
                    (Ast_[init].Op == vkConst || Ast_[Ast_[d].A].Type != Kind::Identifier))
                    return Fail("missing initialiser");
            }
        }
        // A, B, C and D hold init, test, update and body. Empty parts stay NoNode, as do all three
        // in `for (;;)`.
        const NodeId node = Ast_.Add(Kind::For, start);
        Ast_[node].A = init;
        if (!Expect(Tok::Semicolon, "expected ';'")) return NoNode;
        if (!Is(Tok::Semicolon)) Ast_[node].B = ParseExpression(true);
        if (!Expect(Tok::Semicolon, "expected ';'")) return NoNode;
        if (!Is(Tok::CloseParen)) Ast_[node].C = ParseExpression(true);
        if (!Expect(Tok::CloseParen, "expected ')'")) return NoNode;
        Ast_[node].D = ParseLoopBody();
        return node;
    }

    // Each clause is a Case node, with A holding the test (NoNode for default) and B the first
    // statement of its body. A body runs until the next `case`, `default` or '}'. SwitchDepth_
    // lets an unlabelled `break` through inside the clauses, and only one default clause is
    // accepted.
    NodeId ParseSwitch() {
        const NodeId node = Ast_.Add(Kind::Switch, Tok_().Start);
        Next();
        Ast_[node].A = ParseParenthesizedExpression();
        if (!Expect(Tok::OpenBrace, "expected '{'")) return NoNode;
        ++SwitchDepth_;
        ListBuilder cases;
        bool defaultSeen = false;
        while (!Failed() && !Eat(Tok::CloseBrace)) {
            const NodeId clause = Ast_.Add(Kind::Case, Tok_().Start);
            if (EatWord(Keyword::Case)) {
                Ast_[clause].A = ParseExpression(true);
            } else if (EatWord(Keyword::Default)) {
                if (defaultSeen) return Fail("two default clauses");
                defaultSeen = true;
            } else {
                return Fail("expected 'case' or 'default'");
            }
            if (!Expect(Tok::Colon, "expected ':'")) return NoNode;
            ListBuilder body;
            while (!Failed() && !Is(Tok::CloseBrace) && !IsWord(Keyword::Case) && !IsWord(Keyword::Default)) {
                if (Is(Tok::End)) return Fail("missing '}'");
                body.Add(Ast_, ParseStatementListItem(false));
            }
            Ast_[clause].B = body.First;
            cases.Add(Ast_, clause);
        }
        --SwitchDepth_;
        Ast_[node].B = cases.First;
        return node;
    }

    // A holds the block, B the catch binding (NoNode for `catch {`), C the catch block and D the
    // finally block. At least one of catch and finally must follow.
    NodeId ParseTry() {
        const NodeId node = Ast_.Add(Kind::Try, Tok_().Start);
        Next();
        Ast_[node].A = ParseBlock();
        bool handled = false;
        if (EatWord(Keyword::Catch)) {
            handled = true;
            if (Eat(Tok::OpenParen)) {
                Ast_[node].B = ParseBindingTarget();
                if (!Expect(Tok::CloseParen, "expected ')'")) return NoNode;
            }
            Ast_[node].C = ParseBlock();
        }
        if (EatWord(Keyword::Finally)) {
            handled = true;
            Ast_[node].D = ParseBlock();
        }
        if (!handled) return Fail("try without catch or finally");
        return node;
    }

    // ---- functions and classes ----
    bool IsTopLevel() const { return FunctionDepth_ == 0; }

    // Reads `function`, an optional '*', the name and the rest. `start` is the offset of `async`
    // when the caller has already consumed that word. A function expression's name is checked
    // under its own async and generator flags, so `(function* yield() {})` fails, while a sloppy
    // declaration `function* yield() {}` is checked in the outer context. Only `export default`
    // may leave a declaration unnamed, by setting AllowAnonymousDeclaration_, which is cleared
    // here in every case.
    NodeId ParseFunction(bool declaration, bool isAsync, std::uint32_t start) {
        Next();  // 'function'
        const bool generator = Eat(Tok::Star);
        const NodeId node = Ast_.Add(declaration ? Kind::FunctionDecl : Kind::Function, start);
        if (isAsync) Ast_[node].Flags |= nfAsync;
        if (generator) Ast_[node].Flags |= nfGenerator;
        if (Is(Tok::Name)) {
            const Token name = Tok_();
            // the name of a function expression is read in the function's own context
            FunctionContext saved = Context_;
            if (!declaration) {
                Context_.Async = isAsync;
                Context_.Generator = generator;
            }
            const bool ok = CheckIdentifier(name, true);
            Context_ = saved;
            if (!ok) return NoNode;
            Next();
            Ast_[node].A = MakeIdentifier(name);
        } else if (declaration && !AllowAnonymousDeclaration_) {
            return Fail("function declaration without a name");
        }
        AllowAnonymousDeclaration_ = false;
        // The body starts from a fresh context: return and new.target are allowed, and await and
        // yield follow only the new function's own flags. Super access and class-field limits are
        // not inherited from the outer code.
        FunctionContext context;
        context.Async = isAsync;
        context.Generator = generator;
        context.AllowReturn = true;
        context.AllowNewTarget = true;
        ParseFunctionRest(node, context, Ast_[node].A);
        return node;
    }

    // Parameters and body; `context` is the new function's.
    void ParseFunctionRest(NodeId node, FunctionContext context, NodeId name) {
        // Reads the parameter list with InParameters set, then the body. `simple` becomes false
        // for a rest parameter or for any pattern or default, and ParseFunctionBody uses it for
        // the "use strict" test and the duplicate-name rule. A trailing comma after an ordinary
        // parameter is accepted, because the loop then sees ')', but not after a rest parameter.
        if (Failed()) return;
        // Installs the new context here, so every return below, including failures, restores the
        // caller's state.
        FunctionGuard guard(*this, context);
        Context_.InParameters = true;
        if (!Expect(Tok::OpenParen, "expected '('")) return;
        ListBuilder params;
        bool simple = true;
        while (!Failed() && !Is(Tok::CloseParen)) {
            if (Is(Tok::Ellipsis)) {
                const NodeId rest = Ast_.Add(Kind::Rest, Tok_().Start);
                Next();
                Ast_[rest].A = ParseBindingTarget();
                params.Add(Ast_, rest);
                simple = false;
                if (!Is(Tok::CloseParen)) return void(Fail("rest parameter must be last"));
                break;
            }
            const NodeId param = ParseBindingElement();
            if (Ast_[param].Type != Kind::Identifier) simple = false;
            params.Add(Ast_, param);
            if (!Is(Tok::CloseParen) && !Expect(Tok::Comma, "expected ',' or ')'")) return;
        }
        if (!Expect(Tok::CloseParen, "expected ')'")) return;
        Ast_[node].B = params.First;
        Context_.InParameters = false;
        ParseFunctionBody(node, simple, name, false);
    }

    // Reads '{' body '}' (the caller has set the context), then checks the
    // parameters against the strictness the body ended up with.
    void ParseFunctionBody(NodeId node, bool simple, NodeId name, bool arrow) {
        // Directives come first, because a "use strict" there changes how the whole function,
        // parameters included, is checked. CheckParameters runs after the body, while Strict_
        // still holds the function's own strictness. The closing '}' is consumed only after that
        // check.
        const std::uint32_t bodyStart = Tok_().Start;
        if (!Is(Tok::OpenBrace)) return void(Fail("expected '{'"));
        Next();
        ListBuilder body;
        ParseDirectives(body, &simple, bodyStart);
        while (!Failed() && !Is(Tok::CloseBrace)) {
            if (Is(Tok::End)) return void(Fail("missing '}'"));
            body.Add(Ast_, ParseStatementListItem(false));
        }
        if (Failed()) return;
        Ast_[node].C = body.First;
        if (Strict_) Ast_[node].Flags |= nfStrict;
        if (simple) Ast_[node].Flags |= nfSimpleParams;
        CheckParameters(node, simple, name, arrow);
        Next();
    }

    // Appends, in source order, every Identifier that a parameter or pattern binds. Defaults are
    // skipped (only an AssignPattern's target counts), and object properties contribute their
    // value side, never their key. For `{a: [b, c = 1], ...d}` it yields b, c and d.
    void CollectBoundNames(NodeId target, std::vector<NodeId>& names) {
        if (target == NoNode) return;
        const Node& node = Ast_[target];
        switch (node.Type) {
            case Kind::Identifier: names.push_back(target); break;
            case Kind::AssignPattern: CollectBoundNames(node.A, names); break;
            case Kind::Rest: CollectBoundNames(node.A, names); break;
            case Kind::ArrayPattern:
                for (NodeId e = node.A; e != NoNode; e = Ast_[e].Next) CollectBoundNames(e, names);
                break;
            case Kind::ObjectPattern:
                for (NodeId p = node.A; p != NoNode; p = Ast_[p].Next)
                    CollectBoundNames(Ast_[p].Type == Kind::Rest ? p : Ast_[p].B, names);
                break;
            default: break;
        }
    }

    // Applies the early errors that depend on the body. In strict code, neither the function's own
    // name nor any parameter may be `eval`, `arguments` or a strict reserved word. Names must be
    // unique in strict code, in arrows, in methods and in any parameter list that is not simple.
    // `function f(a, a) {}` passes in sloppy code, while `(a, a) => 0` and `function f(a, [a]) {}`
    // fail. Names are compared pairwise, so the cost is quadratic in their number.
    void CheckParameters(NodeId function, bool simple, NodeId name, bool arrow) {
        std::vector<NodeId> names;
        for (NodeId p = Ast_[function].B; p != NoNode; p = Ast_[p].Next) CollectBoundNames(p, names);
        if (Strict_ && name != NoNode) {
            const std::string_view text = Ast_.Text(name);
            if (text == "eval" || text == "arguments") return void(Fail(Ast_[name].Start, "cannot bind 'eval' or 'arguments' in strict code"));
            const Keyword word = KeywordOf(text);
            if (IsStrictReservedWord(word)) return void(Fail(Ast_[name].Start, "reserved word in strict code"));
        }
        const bool uniqueRequired = Strict_ || !simple || arrow || Context_.Method;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string_view text = Ast_.Text(names[i]);
            if (Strict_) {
                if (text == "eval" || text == "arguments")
                    return void(Fail(Ast_[names[i]].Start, "cannot bind 'eval' or 'arguments' in strict code"));
                if (IsStrictReservedWord(KeywordOf(text)))
                    return void(Fail(Ast_[names[i]].Start, "reserved word in strict code"));
            }
            if (!uniqueRequired) continue;
            for (std::size_t j = 0; j < i; ++j)
                if (Ast_.Text(names[j]) == text) return void(Fail(Ast_[names[i]].Start, "duplicate parameter name"));
        }
    }

    // The heritage and body of a class are always strict, and the outer strictness comes back at
    // the end. The name is optional for expressions and for `export default class`, and `class
    // extends B {}` takes no name because `extends` is excluded. A new private-name scope opens
    // for the body and closes after '}'. `derived`, true when there is an `extends` clause, lets
    // the constructor call super().
    NodeId ParseClass(bool declaration) {
        const NodeId node = Ast_.Add(declaration ? Kind::ClassDecl : Kind::Class, Tok_().Start);
        Next();
        const bool savedStrict = Strict_;
        Strict_ = Lex_.Strict = true;
        if (Is(Tok::Name) && !IsWord(Keyword::Extends)) {
            Ast_[node].A = ParseBindingIdentifier();
        } else if (declaration && !AllowAnonymousDeclaration_) {
            return Fail("class declaration without a name");
        }
        AllowAnonymousDeclaration_ = false;
        // The heritage is a left-hand-side expression, so `extends a + b` stops before '+' and
        // then fails to find '{'.
        if (EatWord(Keyword::Extends)) Ast_[node].B = ParseLeftHandSide();
        if (!Expect(Tok::OpenBrace, "expected '{'")) return NoNode;
        ListBuilder members;
        bool constructorSeen = false;
        const bool derived = Ast_[node].B != NoNode;
        Private_.emplace_back();
        while (!Failed() && !Eat(Tok::CloseBrace)) {
            // Stray semicolons between members are allowed and produce no node.
            if (Eat(Tok::Semicolon)) continue;
            const NodeId member = ParseClassMember(derived, constructorSeen);
            members.Add(Ast_, member);
        }
        ClosePrivateNames();
        Ast_[node].C = members.First;
        Strict_ = Lex_.Strict = savedStrict;
        return node;
    }

    // Private names: declared by the members of a class body, used anywhere
    // inside it (nested classes included), checked when the body closes.
    struct PrivateNames {
        // One private declaration in a class body. Since fields and methods share pkMethod,
        // DeclarePrivate lets only a getter and setter pair share a name.
        struct Declared {
            std::string Name;
            std::uint8_t Kind;  // pkGet, pkSet, or pkMethod for fields and methods
            bool Static;
        };
        std::vector<Declared> Names;
        // Uses, each with the offset where it appeared. They are resolved when the body closes,
        // because a name may be used before its declaration, as in a method reading `this.#x`
        // above the `#x` field.
        std::vector<std::pair<std::string, std::uint32_t>> Used;
    };

    // A getter and a setter of one staticness may share a name; nothing else.
    bool DeclarePrivate(std::string name, std::uint8_t kind, bool isStatic) {
        // Compares the new name against every name already declared in the innermost class body.
        // `get #x` followed by `set #x` of the same staticness passes. A second getter, a field
        // together with a getter, or a static getter with an instance setter fail. A third
        // declaration still meets the getter or setter already present and fails.
        auto& names = Private_.back().Names;
        for (const auto& declared : names) {
            if (declared.Name != name) continue;
            const bool pair = declared.Static == isStatic &&
                              ((declared.Kind == pkGet && kind == pkSet) || (declared.Kind == pkSet && kind == pkGet));
            if (!pair) return false;
        }
        names.push_back({std::move(name), kind, isStatic});
        return true;
    }

    // Records the use in the innermost class body; outside any class the use fails at once.
    void UsePrivate(const Token& token) {
        if (Private_.empty()) return void(Fail(token.Start, "private name outside a class"));
        Private_.back().Used.emplace_back(token.Value, token.Start);
    }

    // Each use not declared in the closing body moves out to the enclosing class body, so an inner
    // class may use the outer class's names. When no enclosing body is left, the first such use
    // fails. For `class A { #x; m() { class B { f() { this.#x } } } }`, B's body passes #x up and
    // A finds it.
    void ClosePrivateNames() {
        PrivateNames closing = std::move(Private_.back());
        Private_.pop_back();
        for (auto& [name, offset] : closing.Used) {
            const bool found = std::any_of(closing.Names.begin(), closing.Names.end(),
                                           [&](const PrivateNames::Declared& d) { return d.Name == name; });
            if (found) continue;
            if (Private_.empty()) return void(Fail(offset, "undeclared private name"));
            Private_.back().Used.emplace_back(std::move(name), offset);
        }
    }

    // Reads a property name: identifier, string, number, bigint, private
    // name or [computed]. Sets nfComputed on `owner` for the last.
    NodeId ParsePropertyKey(NodeId owner, bool allowPrivate) {
        // Any name, reserved words included, is a plain key, so `{ if: 1 }` is valid; the
        // identifier check is left to shorthand properties. Numeric keys go through ParsePrimary,
        // which also refuses legacy octal numbers in strict code. A computed key is a full
        // AssignmentExpression with `in` allowed.
        const Token token = Tok_();
        switch (token.Kind) {
            case Tok::Name: {
                Next();
                const NodeId key = Ast_.Add(Kind::Identifier, token.Start);
                Names_.Set(Ast_, key, token.Value);
                return key;
            }
            case Tok::String:
                if (token.LegacyOctal && Strict_) return Fail("octal escape in strict code");
                Next();
                return MakeString(token);
            case Tok::Number:
            case Tok::BigInt:
                return ParsePrimary();
            case Tok::PrivateName: {
                if (!allowPrivate) return Fail("private name outside a class");
                Next();
                const NodeId key = Ast_.Add(Kind::PrivateName, token.Start);
                Names_.Set(Ast_, key, token.Value);
                return key;
            }
            case Tok::OpenBracket: {
                Next();
                Ast_[owner].Flags |= nfComputed;
                const NodeId key = ParseAssign(true, false);
                if (!Expect(Tok::CloseBracket, "expected ']'")) return NoNode;
                return key;
            }
            default: return Fail("expected a property name");
        }
    }

    // With an invalid escape, the source text is stored next to the decoded value and the node is
    // flagged, so the string can be written as it stood.
    NodeId MakeString(const Token& token) {
        const NodeId node = Ast_.Add(Kind::String, token.Start);
        if (token.InvalidEscape) {
            Ast_[node].Flags |= nfInvalidEscape;
            Ast_.SetText(node, token.Value, Lex_.Source().substr(token.Start, token.End - token.Start));
        } else {
            Ast_.SetText(node, token.Value);
        }
        return node;
    }

    // True for a non-computed key spelt as a name or a string whose decoded text is exactly
    // `name`: `constructor` and `"constructor"` match, while `["constructor"]` and numeric keys
    // never do.
    bool KeyIs(NodeId property, std::string_view name) {
        const Node& node = Ast_[property];
        if (node.Flags & nfComputed) return false;
        const Kind keyType = Ast_[node.A].Type;
        return (keyType == Kind::Identifier || keyType == Kind::String) && Ast_.Text(node.A) == name;
    }

    // Reads one member: a static block, a field, or a method, getter or setter, with modifiers in
    // the order static, async, '*', get/set. A modifier word counts only when the next token is
    // not '(' '=' ';' '}' or the end, so `static() {}` is a method named static and `get = 1` is a
    // field named get. Op on the returned Property tells field or method kind, and B holds the
    // initialiser or the function.
    NodeId ParseClassMember(bool derived, bool& constructorSeen) {
        const NodeId member = Ast_.Add(Kind::Property, Tok_().Start);
        Node* m = &Ast_[member];
        // modifiers: static, async, get, set, '*' — each is a plain name
        // when followed by '(' '=' ';' or '}'
        const auto modifierFollows = [&]() {
            const Token next = Peek();
            return !(next.Kind == Tok::OpenParen || next.Kind == Tok::Equal || next.Kind == Tok::Semicolon ||
                     next.Kind == Tok::CloseBrace || next.Kind == Tok::End);
        };
        bool isStatic = false;
        if (IsWord(Keyword::Static) && modifierFollows()) {
            Next();
            isStatic = true;
            // `static {` opens a static block: a statement list in its own context where super
            // properties are allowed and `arguments`, `await` and `return` fail.
            if (Is(Tok::OpenBrace)) {
                Ast_[member].Type = Kind::StaticBlock;
                FunctionContext context;
                context.AllowSuperProperty = true;
                context.StaticBlock = true;
                context.ClassFieldInit = true;
                FunctionGuard guard(*this, context);
                Next();
                ListBuilder body;
                while (!Failed() && !Is(Tok::CloseBrace)) {
                    if (Is(Tok::End)) return Fail("missing '}'");
                    body.Add(Ast_, ParseStatementListItem(false));
                }
                Next();
                Ast_[member].A = body.First;
                return member;
            }
        }
        bool isAsync = false, generator = false;
        std::uint8_t kind = pkMethod;
        // `async` followed by a line break is a member name rather than a modifier.
        if (IsWord(Keyword::Async) && modifierFollows() && !Peek().NewlineBefore) {
            Next();
            isAsync = true;
        }
        if (Eat(Tok::Star)) generator = true;
        // get and set are not modifiers after async or '*', so `async get() {}` is an async method
        // named get.
        if (!isAsync && !generator && (IsWord(Keyword::Get) || IsWord(Keyword::Set)) && modifierFollows()) {
            kind = IsWord(Keyword::Get) ? pkGet : pkSet;
            Next();
        }
        const std::uint32_t keyStart = Tok_().Start;
        const NodeId key = ParsePropertyKey(member, true);
        if (Failed()) return NoNode;
        // Takes the node's address again, because parsing the key may add nodes.
        m = &Ast_[member];
        m->A = key;
        if (isStatic) m->Flags |= nfStatic;
        const bool computed = (m->Flags & nfComputed) != 0;
        const bool isPrivate = Ast_[key].Type == Kind::PrivateName;
        // `#constructor` is refused in every member form.
        if (isPrivate && Ast_.Text(key) == "constructor") return Fail(keyStart, "#constructor");
        if (isPrivate) {
            // A private getter or setter is declared as an accessor only when '(' follows.
            // Otherwise pkMethod is recorded, and `get #x = 1` then fails below as a field with a
            // modifier.
            const bool accessor = Is(Tok::OpenParen) && (kind == pkGet || kind == pkSet);
            if (!DeclarePrivate(std::string(Ast_.Text(key)), accessor ? kind : static_cast<std::uint8_t>(pkMethod), isStatic))
                return Fail(keyStart, "duplicate private name");
        }
        if (!Is(Tok::OpenParen)) {
            // a field
            if (isAsync || generator || kind != pkMethod) return Fail("expected '('");
            if (!computed && (KeyIs(member, "constructor") || (isStatic && KeyIs(member, "prototype"))))
                return Fail(keyStart, "invalid field name");
            Ast_[member].Op = pkField;
            // The initialiser is read in its own context: super properties and new.target are
            // allowed, `arguments` fails, and there is no return, await or yield. The guard ends
            // with this block, so ConsumeSemicolon runs under the class's state again.
            if (Eat(Tok::Equal)) {
                FunctionContext context;
                context.AllowSuperProperty = true;
                context.ClassFieldInit = true;
                context.AllowNewTarget = true;
                FunctionGuard guard(*this, context);
                Ast_[member].B = ParseAssign(true, false);
            }
            ConsumeSemicolon();
            return member;
        }
        // Only a non-static, non-computed, public key named constructor is the constructor. It
        // must be a plain method and may appear once, while `static constructor() {}` is an
        // ordinary static method.
        const bool isConstructor = !isStatic && !computed && !isPrivate && KeyIs(member, "constructor");
        if (isConstructor) {
            if (kind != pkMethod || isAsync || generator) return Fail(keyStart, "special constructor");
            if (constructorSeen) return Fail(keyStart, "two constructors");
            constructorSeen = true;
        }
        if (isStatic && !computed && KeyIs(member, "prototype")) return Fail(keyStart, "static prototype method");
        Ast_[member].Op = kind;
        const NodeId function = Ast_.Add(Kind::Function, Tok_().Start);
        if (isAsync) Ast_[function].Flags |= nfAsync;
        if (generator) Ast_[function].Flags |= nfGenerator;
        FunctionContext context;
        context.Async = isAsync;
        context.Generator = generator;
        context.AllowReturn = true;
        context.AllowNewTarget = true;
        context.AllowSuperProperty = true;
        // super() is allowed only in the constructor of a class that has `extends`.
        context.AllowSuperCall = isConstructor && derived;
        ParseMethodRest(function, context, kind);
        Ast_[member].B = function;
        return member;
    }

    // Methods require unique parameter names even in sloppy code. After the body, a getter must
    // have no parameters, and a setter exactly one that is not a rest parameter, so `set x(...v)`
    // fails.
    void ParseMethodRest(NodeId function, FunctionContext context, std::uint8_t kind) {
        context.Method = true;
        ParseFunctionRest(function, context, NoNode);
        if (Failed()) return;
        int count = 0;
        bool rest = false;
        for (NodeId p = Ast_[function].B; p != NoNode; p = Ast_[p].Next) {
            ++count;
            if (Ast_[p].Type == Kind::Rest) rest = true;
        }
        if (kind == pkGet && count != 0) Fail(Ast_[function].Start, "a getter takes no parameters");
        if (kind == pkSet && (count != 1 || rest)) Fail(Ast_[function].Start, "a setter takes one parameter");
    }

    // ---- modules ----
    NodeId ParseModuleExportName() {
        // An export name is any name token, reserved words included as in `export { x as default
        // }`, or a string literal. Strings are checked for lone surrogates before they are
        // accepted.
        if (Is(Tok::String)) {
            const Token token = Tok_();
            // must be well-formed: no lone surrogates
            const std::string& v = token.Value;
            // In UTF-8 a surrogate code point takes three bytes beginning with 0xED followed by a
            // byte of 0xA0 or above, so that pair marks a lone surrogate in the decoded value.
            for (std::size_t i = 0; i + 1 < v.size(); ++i)
                if (static_cast<unsigned char>(v[i]) == 0xED && static_cast<unsigned char>(v[i + 1]) >= 0xA0)
                    return Fail("lone surrogate in a module name");
            Next();
            return MakeString(token);
        }
        if (!Is(Tok::Name)) return Fail("expected a name");
        const Token token = Tok_();
        Next();
        return MakeIdentifier(token);
    }

    // The module specifier must be a string literal, so `from x` fails.
    NodeId ParseFromClause() {
        if (!EatWord(Keyword::From)) return Fail("expected 'from'");
        if (!Is(Tok::String)) return Fail("expected a module name");
        const Token token = Tok_();
        Next();
        return MakeString(token);
    }

    // Reads an optional `with { key: "value", ... }` after a specifier and returns NoNode when
    // `with` is absent. Keys are names or strings compared by decoded value, so `{ type: "a",
    // "type": "b" }` is a duplicate. Every value must be a string literal, and a trailing comma is
    // accepted.
    NodeId ParseImportAttributes() {
        if (!IsWord(Keyword::With)) return NoNode;
        Next();
        const NodeId object = Ast_.Add(Kind::Object, Tok_().Start);
        if (!Expect(Tok::OpenBrace, "expected '{'")) return NoNode;
        ListBuilder properties;
        std::vector<std::string> keys;
        while (!Failed() && !Eat(Tok::CloseBrace)) {
            const NodeId property = Ast_.Add(Kind::Property, Tok_().Start);
            if (!Is(Tok::Name) && !Is(Tok::String)) return Fail("expected an attribute name");
            const Token keyToken = Tok_();
            for (const std::string& k : keys)
                if (k == keyToken.Value) return Fail("duplicate import attribute");
            keys.push_back(keyToken.Value);
            Next();
            Ast_[property].A = keyToken.Kind == Tok::Name ? MakeIdentifier(keyToken) : MakeString(keyToken);
            if (!Expect(Tok::Colon, "expected ':'")) return NoNode;
            if (!Is(Tok::String)) return Fail("expected a string");
            Ast_[property].B = MakeString(Tok_());
            Next();
            properties.Add(Ast_, property);
            if (!Is(Tok::CloseBrace) && !Expect(Tok::Comma, "expected ','")) return NoNode;
        }
        Ast_[object].A = properties.First;
        return object;
    }

    // Accepts `import "m"`, a default binding, a namespace `* as ns`, a braced named list, or a
    // default followed by a comma and one of the latter two. A lone source string goes to B with
    // no specifiers. Otherwise the specifiers (A) are followed by the from clause (B). Attributes
    // (C) may follow either form, and each specifier's Op tells default, namespace or named.
    NodeId ParseImportDeclaration() {
        const NodeId node = Ast_.Add(Kind::Import, Tok_().Start);
        Next();
        ListBuilder specifiers;
        if (Is(Tok::String)) {
            Ast_[node].B = MakeString(Tok_());
            Next();
        } else {
            if (Is(Tok::Name)) {
                const NodeId specifier = Ast_.Add(Kind::ImportSpecifier, Tok_().Start);
                Ast_[specifier].Op = ikDefault;
                Ast_[specifier].B = ParseBindingIdentifier();
                specifiers.Add(Ast_, specifier);
                // A default binding without a comma goes straight to the from clause.
                if (!Eat(Tok::Comma)) goto from;
            }
            if (Is(Tok::Star)) {
                const NodeId specifier = Ast_.Add(Kind::ImportSpecifier, Tok_().Start);
                Next();
                Ast_[specifier].Op = ikNamespace;
                if (!EatWord(Keyword::As)) return Fail("expected 'as'");
                Ast_[specifier].B = ParseBindingIdentifier();
                specifiers.Add(Ast_, specifier);
            } else if (Eat(Tok::OpenBrace)) {
                while (!Failed() && !Eat(Tok::CloseBrace)) {
                    const NodeId specifier = Ast_.Add(Kind::ImportSpecifier, Tok_().Start);
                    const Token first = Tok_();
                    const NodeId imported = ParseModuleExportName();
                    if (Failed()) return NoNode;
                    if (EatWord(Keyword::As)) {
                        Ast_[specifier].A = imported;
                        Ast_[specifier].B = ParseBindingIdentifier();
                    } else {
                        // Without `as`, the imported name is also the local binding, so it must be
                        // usable as one: `import { default } from "m"` fails, while `import {
                        // default as d } from "m"` passes.
                        if (first.Kind != Tok::Name) return Fail("expected 'as'");
                        if (!CheckIdentifier(first, true)) return NoNode;
                        Ast_[specifier].A = imported;
                        Ast_[specifier].B = MakeIdentifier(first);
                    }
                    specifiers.Add(Ast_, specifier);
                    if (!Is(Tok::CloseBrace) && !Expect(Tok::Comma, "expected ','")) return NoNode;
                }
            } else if (specifiers.First == NoNode) {
                return Fail("expected an import");
            }
        from:
            Ast_[node].B = ParseFromClause();
        }
        Ast_[node].A = specifiers.First;
        Ast_[node].C = ParseImportAttributes();
        ConsumeSemicolon();
        return node;
    }

    // Handles `export * [as name] from`, `export default`, braced lists with or without a from
    // clause, and exported declarations. Declarations consume their own ending. `export default`
    // of an expression reads one AssignmentExpression and then needs a semicolon.
    NodeId ParseExportDeclaration() {
        const std::uint32_t start = Tok_().Start;
        Next();
        if (Is(Tok::Star)) {
            const NodeId node = Ast_.Add(Kind::ExportAll, start);
            Next();
            if (EatWord(Keyword::As)) Ast_[node].A = ParseModuleExportName();
            Ast_[node].B = ParseFromClause();
            Ast_[node].C = ParseImportAttributes();
            ConsumeSemicolon();
            return node;
        }
        if (EatWord(Keyword::Default)) {
            const NodeId node = Ast_.Add(Kind::ExportDefault, start);
            if (IsWord(Keyword::Function)) {
                // Only here may a function or class declaration have no name. ParseFunction or
                // ParseClass clears the flag, and it is cleared again below.
                AllowAnonymousDeclaration_ = true;
                Ast_[node].A = ParseFunction(true, false, Tok_().Start);
            } else if (IsWord(Keyword::Async) && [&] {
                           const Token next = Peek();
                           return next.Kind == Tok::Name && next.Word == Keyword::Function && !next.NewlineBefore;
                       }()) {
                const std::uint32_t functionStart = Tok_().Start;
                Next();
                AllowAnonymousDeclaration_ = true;
                Ast_[node].A = ParseFunction(true, true, functionStart);
            } else if (IsWord(Keyword::Class)) {
                AllowAnonymousDeclaration_ = true;
                Ast_[node].A = ParseClass(true);
            } else {
                Ast_[node].A = ParseAssign(true, false);
                ConsumeSemicolon();
            }
            AllowAnonymousDeclaration_ = false;
            return node;
        }
        const NodeId node = Ast_.Add(Kind::ExportNamed, start);
        if (Eat(Tok::OpenBrace)) {
            Ast_[node].Flags |= nfHasSpecifiers;
            ListBuilder specifiers;
            std::vector<Token> locals;
            while (!Failed() && !Eat(Tok::CloseBrace)) {
                const NodeId specifier = Ast_.Add(Kind::ExportSpecifier, Tok_().Start);
                // The first token of each specifier is kept for a check once it is known whether a
                // from clause turns the list into re-exports.
                locals.push_back(Tok_());
                Ast_[specifier].A = ParseModuleExportName();
                Ast_[specifier].B = EatWord(Keyword::As) ? ParseModuleExportName() : NoNode;
                specifiers.Add(Ast_, specifier);
                if (!Is(Tok::CloseBrace) && !Expect(Tok::Comma, "expected ','")) return NoNode;
            }
            Ast_[node].B = specifiers.First;
            if (IsWord(Keyword::From)) {
                Ast_[node].C = ParseFromClause();
                Ast_[node].D = ParseImportAttributes();
            } else {
                // local names must be references, not strings or reserved words
                for (const Token& local : locals) {
                    // Without a from clause, `export { "a" }` and `export { if }` fail, while
                    // `export { "a" } from "m"` passes.
                    if (local.Kind != Tok::Name) return Fail(local.Start, "a string names no local binding");
                    if (IsReservedWord(local.Word) || IsStrictReservedWord(local.Word) || local.Word == Keyword::Await)
                        return Fail(local.Start, "reserved word exported");
                }
            }
            ConsumeSemicolon();
            return node;
        }
        if (IsWord(Keyword::Var) || IsWord(Keyword::Let) || IsWord(Keyword::Const)) {
            Ast_[node].A = ParseVariableDeclaration(false);
            ConsumeSemicolon();
        } else if (IsWord(Keyword::Function)) {
            Ast_[node].A = ParseFunction(true, false, Tok_().Start);
        } else if (IsWord(Keyword::Async)) {
            const std::uint32_t functionStart = Tok_().Start;
            Next();
            // `export async` must be followed by `function` on the same line.
            if (!IsWord(Keyword::Function) || Tok_().NewlineBefore) return Fail("expected 'function'");
            Ast_[node].A = ParseFunction(true, true, functionStart);
        } else if (IsWord(Keyword::Class)) {
            Ast_[node].A = ParseClass(true);
        } else {
            return Fail("expected a declaration to export");
        }
        return node;
    }

    // ---- expressions ----
    // allowCover: the first expression may be a pattern whose shorthand
    // initialisers wait for what follows (a for head's `of`/`in`).
    NodeId ParseExpression(bool allowIn, bool allowCover = false) {
        // A comma list becomes one Sequence node linking every item, and a single item is returned
        // as it is. Only the first item is read with allowCover.
        const NodeId first = ParseAssign(allowIn, allowCover);
        if (!Is(Tok::Comma) || Failed()) return first;
        const NodeId sequence = Ast_.Add(Kind::Sequence, Ast_[first].Start);
        ListBuilder items;
        items.Add(Ast_, first);
        while (!Failed() && Eat(Tok::Comma)) items.Add(Ast_, ParseAssign(allowIn, false));
        Ast_[sequence].A = items.First;
        return sequence;
    }

    // A for head's first part: `in` is not an operator there.
    NodeId ParseExpressionNoIn(bool allowCover) { return ParseExpression(false, allowCover); }

    // True when the token after the current name is '=>' on the same line. An arrow begins with
    // '=', so MayFollow spares the Peek for most names.
    bool IsArrowAhead() {
        if (!MayFollow('=')) return false;
        const Token next = Peek();
        return next.Kind == Tok::Arrow && !next.NewlineBefore;
    }

    // Wraps ParseAssignInner in the shorthand-initialiser protocol. CoverErrorAt_ is cleared for
    // this expression. If the expression leaves an offset and no pattern context was granted,
    // parsing fails there. If it leaves none, the outer value is put back, so an offset recorded
    // by an enclosing literal survives a nested expression such as the `1` in `{a = 1}`. `f({a =
    // 1})` fails at '=', while `[{a = 1}] = x` passes.
    NodeId ParseAssign(bool allowIn, bool allowCover) {
        DepthGuard guard(*this);
        if (guard.TooDeep() || Failed()) return NoNode;
        const std::uint32_t savedCover = CoverErrorAt_;
        CoverErrorAt_ = NoOffset;
        NodeId result = ParseAssignInner(allowIn);
        if (CoverErrorAt_ != NoOffset && !allowCover && !Failed()) return Fail(CoverErrorAt_, "invalid shorthand property initialiser");
        if (CoverErrorAt_ == NoOffset) CoverErrorAt_ = savedCover;
        return result;
    }

    // Tries, in order, a `yield` expression, a single-name arrow, and a conditional expression
    // that may be the target of an assignment operator. Assignment groups to the right through the
    // recursive ParseAssign for its right side.
    NodeId ParseAssignInner(bool allowIn) {
        const Token& token = Tok_();
        const std::uint32_t start = token.Start;
        // yield
        if (token.Kind == Tok::Name && token.Word == Keyword::Yield && Context_.Generator) {
            // In a generator, `yield` is always the operator, and it fails when escaped or inside
            // parameters. Its operand is optional: there is none after a line break, or before a
            // closing token, ',', ':', '?', `in` or the end. So `yield\nx` yields nothing and `x`
            // becomes the next statement.
            if (token.Escaped) return Fail("escaped 'yield'");
            if (Context_.InParameters) return Fail("'yield' in parameters");
            Next();
            const NodeId node = Ast_.Add(Kind::Yield, start);
            if (!Tok_().NewlineBefore) {
                if (Eat(Tok::Star)) {
                    Ast_[node].Flags |= nfDelegate;
                    Ast_[node].A = ParseAssign(allowIn, false);
                } else if (!(Is(Tok::CloseParen) || Is(Tok::CloseBracket) || Is(Tok::CloseBrace) || Is(Tok::Comma) ||
                             Is(Tok::Semicolon) || Is(Tok::Colon) || Is(Tok::End) ||
                             (IsWord(Keyword::In)) || Is(Tok::Question))) {
                    Ast_[node].A = ParseAssign(allowIn, false);
                }
            }
            return node;
        }
        // async x => …, async (…) => … are taken in ParsePrimary; x => … here
        if (token.Kind == Tok::Name && IsArrowAhead()) {
            // `x => ...`: the name is checked as a binding, then both the name and '=>' are
            // consumed.
            const Token name = token;
            if (!CheckIdentifier(name, true)) return NoNode;
            Next();
            Next();  // =>
            const NodeId param = MakeIdentifier(name);
            return ParseArrowBody(start, param, false, allowIn);
        }
        const NodeId left = ParseConditional(allowIn);
        if (Failed()) return NoNode;
        if (!IsAssignOperator(Tok_().Kind)) return left;
        const Tok op = Tok_().Kind;
        NodeId target = left;
        // A plain `=` turns the left side into a pattern where needed, as in `[a, b] = [b, a]`,
        // and ends any pending shorthand error because the literal has become a pattern. Compound
        // operators, `&&=` included, take only a name, member or index: `[a] += 1` and `a?.b += 1`
        // fail, as do `eval` and `arguments` in strict code.
        if (op == Tok::Equal) {
            target = ToAssignmentTarget(left, false);
            CoverErrorAt_ = NoOffset;
        } else {
            const Kind type = Ast_[left].Type;
            const bool simple = (type == Kind::Identifier && !(Strict_ && (Ast_.Text(left) == "eval" || Ast_.Text(left) == "arguments"))) ||
                                type == Kind::Member || type == Kind::Index;
            if (!simple) return Fail("invalid assignment target");
        }
        if (Failed()) return NoNode;
        Next();
        const NodeId node = Ast_.Add(Kind::Assign, start);
        // Op holds the operator's Tok value.
        Ast_[node].Op = static_cast<std::uint8_t>(op);
        Ast_[node].A = target;
        Ast_[node].B = ParseAssign(allowIn, false);
        return node;
    }

    // Turns an expression read before '=' (or `of`/`in`, or '=>') into the
    // pattern it spells. `binding`: only names may be bound (parameters).
    NodeId ToAssignmentTarget(NodeId id, bool binding) {
        // Converts in place: Array becomes ArrayPattern, Object becomes ObjectPattern, a spread
        // becomes Rest and `=` becomes AssignPattern, recursing into elements. It adds no nodes,
        // so node references held across it stay valid. A parenthesized name or member may be
        // assigned, as in `(a) = 1`, but a parenthesized literal or pattern may not, as in `([a])
        // = 1`. With `binding` set, members and parenthesized names fail, since parameters only
        // bind names.
        if (Failed() || id == NoNode) return NoNode;
        Node& node = Ast_[id];
        const bool parenthesized = (node.Flags & nfParenthesized) != 0;
        switch (node.Type) {
            case Kind::Identifier: {
                const std::string_view text = Ast_.Text(id);
                if (Strict_ && (text == "eval" || text == "arguments")) return Fail(node.Start, "cannot assign to 'eval' or 'arguments'");
                if (binding && parenthesized) return Fail(node.Start, "parenthesized parameter");
                return id;
            }
            case Kind::Member:
            case Kind::Index:
                if (binding) return Fail(node.Start, "invalid parameter");
                if (node.Flags & nfOptional) return Fail(node.Start, "invalid assignment target");
                return id;
            case Kind::Array: {
                if (parenthesized) return Fail(node.Start, "invalid assignment target");
                node.Type = Kind::ArrayPattern;
                for (NodeId e = Ast_[id].A; e != NoNode; e = Ast_[e].Next) {
                    Node& element = Ast_[e];
                    if (element.Type == Kind::Spread) {
                        // A spread becomes a rest element only when it is last and no comma
                        // followed it: `[...a] = b` is valid, `[...a, ] = b` fails.
                        if (element.Next != NoNode || (element.Flags & nfShorthand))
                            return Fail(element.Start, "rest element must be last");
                        element.Type = Kind::Rest;
                        const NodeId inner = element.A;
                        if (Ast_[inner].Type == Kind::Assign) return Fail(element.Start, "rest with a default");
                        Ast_[e].A = ToAssignmentTarget(inner, binding);
                        continue;
                    }
                    if (element.Type == Kind::Hole) continue;
                    const NodeId converted = ToAssignmentTarget(e, binding);
                    if (Failed()) return NoNode;
                    (void)converted;
                }
                return id;
            }
            case Kind::Object: {
                if (parenthesized) return Fail(node.Start, "invalid assignment target");
                node.Type = Kind::ObjectPattern;
                for (NodeId p = Ast_[id].A; p != NoNode; p = Ast_[p].Next) {
                    Node& property = Ast_[p];
                    if (property.Type == Kind::Spread) {
                        if (property.Next != NoNode) return Fail(property.Start, "rest element must be last");
                        property.Type = Kind::Rest;
                        const Kind inner = Ast_[property.A].Type;
                        // An object rest targets a name or a member, never a nested pattern, so
                        // `({...[a]} = o)` fails.
                        if (inner != Kind::Identifier && !(inner == Kind::Member || inner == Kind::Index) )
                            return Fail(property.Start, "invalid rest element");
                        ToAssignmentTarget(property.A, binding);
                        continue;
                    }
                    // Methods, getters and setters cannot become pattern properties. Only `key:
                    // value` and shorthand properties convert, through their value in B.
                    if (property.Op != pkInit) return Fail(property.Start, "invalid destructuring target");
                    ToAssignmentTarget(Ast_[p].B, binding);
                    if (Failed()) return NoNode;
                }
                return id;
            }
            case Kind::Assign: {
                // Only a plain `=` can be a default, as in `[a = 1] = b`; `[a += 1] = b` fails.
                if (node.Op != static_cast<std::uint8_t>(Tok::Equal) || parenthesized)
                    return Fail(node.Start, "invalid assignment target");
                node.Type = Kind::AssignPattern;
                ToAssignmentTarget(Ast_[id].A, binding);
                return id;
            }
            case Kind::AssignPattern:
            case Kind::ArrayPattern:
            case Kind::ObjectPattern:
                if (parenthesized) return Fail(node.Start, "invalid assignment target");
                return id;
            default: return Fail(node.Start, "invalid assignment target");
        }
    }

    // `in` is always an operator in the middle branch, because '?' and ':' delimit it, while the
    // last branch keeps the caller's allowIn. Both branches are AssignmentExpressions, so `a ? b =
    // 1 : c = 2` parses.
    NodeId ParseConditional(bool allowIn) {
        const NodeId test = ParseBinary(0, allowIn);
        if (Failed() || !Is(Tok::Question)) return test;
        Next();
        const NodeId node = Ast_.Add(Kind::Conditional, Ast_[test].Start);
        Ast_[node].A = test;
        Ast_[node].B = ParseAssign(true, false);
        if (!Expect(Tok::Colon, "expected ':'")) return NoNode;
        Ast_[node].C = ParseAssign(allowIn, false);
        return node;
    }

    // An arrow function may not be the operand of a unary, binary or postfix operator unless it is
    // parenthesized: `() => {} + 1` fails, while `(() => {}) + 1` passes.
    bool IsUnparenthesizedArrow(NodeId id) const {
        const Node& node = Ast_[id];
        return node.Type == Kind::Function && (node.Flags & nfArrow) && !(node.Flags & nfParenthesized);
    }

    // Binary operators by precedence climbing; `minimum` is the weakest
    // operator this call may take.
    NodeId ParseBinary(int minimum, bool allowIn) {
        // only the right side of a ** b ** c … recurses without bound here
        DepthGuard guard(*this, minimum == 11);
        // Precedence climbing: operators stronger than `minimum` are taken here, and each right
        // operand is read by a recursive call at the operator's own level, so equal levels group
        // to the left. In `a - b * c`, '-' (10) recurses with 10, where '*' (11) is taken, giving
        // a - (b * c). In `a - b - c`, the inner call stops at the second '-' (10 ≤ 10), and the
        // loop builds (a - b) - c. `**` recurses one level lower, so it groups to the right.
        if (guard.TooDeep()) return NoNode;
        NodeId left;
        // #x in obj
        if (Is(Tok::PrivateName)) {
            // A private name is an operand only as the left side of `in`, where `in` is allowed
            // and the level is below relational: `#x in o` passes, while `#x + 1` and `a < #x in
            // o` fail.
            const Token token = Tok_();
            Next();
            if (!IsWord(Keyword::In) || !allowIn || minimum >= 8) return Fail(token.Start, "unexpected private name");
            UsePrivate(token);
            left = Ast_.Add(Kind::PrivateName, token.Start);
            Names_.Set(Ast_, left, token.Value);
        } else {
            left = ParseUnary();
        }
        bool sawLogical = false, sawCoalesce = false;
        // each operator deepens the tree by one: a+b+c+… counts as nesting
        const int depthAtStart = Depth_;
        struct Restore {
            int& Depth;
            int Value;
            ~Restore() { Depth = Value; }
        } restore{Depth_, depthAtStart};
        while (!Failed()) {
            if (++Depth_ > MaxNesting) return Fail("too deeply nested");
            Tok kind = Tok_().Kind;
            int precedence = BinaryPrecedence(kind, allowIn);
            // `in` and `instanceof` arrive as names. `in` is an operator only where allowed, so in
            // a for head `for (a in b)` stops before it.
            if (kind == Tok::Name && !Tok_().Escaped) {
                if (Tok_().Word == Keyword::Instanceof) precedence = 8;
                else if (Tok_().Word == Keyword::In && allowIn) precedence = 8;
            }
            if (precedence == 0 || precedence <= minimum) break;
            if (IsUnparenthesizedArrow(left)) return Fail("arrow function as an operand");
            // An unparenthesized unary or await operand of `**` fails: `-a ** b` fails, while
            // `(-a) ** b` and `a ** -b` pass.
            if (kind == Tok::StarStar) {
                const Node& base = Ast_[left];
                if ((base.Type == Kind::Unary || base.Type == Kind::Await) && !(base.Flags & nfParenthesized))
                    return Fail("unary operand of '**' needs parentheses");
            }
            if (kind == Tok::QuestionQuestion) {
                if (sawLogical) return Fail("nullish coalescing mixed with '||' or '&&'");
                sawCoalesce = true;
            } else if (kind == Tok::BarBar || kind == Tok::AmpersandAmpersand) {
                if (sawCoalesce) return Fail("nullish coalescing mixed with '||' or '&&'");
                sawLogical = true;
            }
            std::uint8_t op = static_cast<std::uint8_t>(kind);
            // `in` and `instanceof` get codes 0xFE and 0xFF, which lie above every Tok value, so
            // Op can hold them next to punctuator kinds.
            if (kind == Tok::Name) op = Tok_().Word == Keyword::In ? 0xFE : 0xFF;
            Next();
            const NodeId right = ParseBinary(kind == Tok::StarStar ? precedence - 1 : precedence, allowIn);
            if (Failed()) return NoNode;
            if (IsUnparenthesizedArrow(right)) return Fail("arrow function as an operand");
            const Node& r = Ast_[right];
            if (kind == Tok::QuestionQuestion && r.Type == Kind::Binary && !(r.Flags & nfParenthesized) &&
                (r.Op == static_cast<std::uint8_t>(Tok::BarBar) || r.Op == static_cast<std::uint8_t>(Tok::AmpersandAmpersand)))
                return Fail("nullish coalescing mixed with '||' or '&&'");
            if ((kind == Tok::BarBar || kind == Tok::AmpersandAmpersand) && r.Type == Kind::Binary &&
                !(r.Flags & nfParenthesized) && r.Op == static_cast<std::uint8_t>(Tok::QuestionQuestion))
                return Fail("nullish coalescing mixed with '||' or '&&'");
            const NodeId node = Ast_.Add(Kind::Binary, Ast_[left].Start);
            Ast_[node].Op = op;
            Ast_[node].A = left;
            Ast_[node].B = right;
            left = node;
        }
        if (Ast_[left].Type == Kind::PrivateName) return Fail(Ast_[left].Start, "unexpected private name");
        return left;
    }

    // `await` is listed so that ParseUnary looks at it; whether it acts as an operator there
    // depends on the context.
    bool AtPrefixOperator() const {
        const Token& token = Tok_();
        switch (token.Kind) {
            case Tok::Bang: case Tok::Tilde: case Tok::Plus: case Tok::Minus: case Tok::PlusPlus: case Tok::MinusMinus:
                return true;
            case Tok::Name:
                return !token.Escaped && (token.Word == Keyword::Typeof || token.Word == Keyword::Void ||
                                          token.Word == Keyword::Delete || token.Word == Keyword::Await);
            default: return false;
        }
    }

    // Prefix operators nest through recursion, with each level counted by DepthGuard, as in `!!x`,
    // `-typeof x` or `++a`. typeof, void and delete become Unary nodes with codes 0xF0, 0xF1 and
    // 0xF2, while the punctuators keep their Tok value.
    NodeId ParseUnary() {
        if (!AtPrefixOperator()) return ParsePostfix();
        DepthGuard guard(*this);
        if (guard.TooDeep() || Failed()) return NoNode;
        const Token& token = Tok_();
        const std::uint32_t start = token.Start;
        Kind kind = Kind::None;
        std::uint8_t op = 0;
        switch (token.Kind) {
            case Tok::Bang: case Tok::Tilde: case Tok::Plus: case Tok::Minus:
                kind = Kind::Unary;
                op = static_cast<std::uint8_t>(token.Kind);
                break;
            case Tok::PlusPlus: case Tok::MinusMinus: {
                op = static_cast<std::uint8_t>(token.Kind);
                Next();
                const NodeId operand = ParseUnary();
                if (Failed()) return NoNode;
                CheckSimpleTarget(operand);
                const NodeId node = Ast_.Add(Kind::Update, start);
                Ast_[node].Op = op;
                Ast_[node].Flags |= nfPrefix;
                Ast_[node].A = operand;
                return node;
            }
            case Tok::Name:
                if (token.Escaped) break;
                // An escaped keyword was passed over above, so only a plain typeof, void or delete
                // reaches this branch.
                if (token.Word == Keyword::Typeof || token.Word == Keyword::Void || token.Word == Keyword::Delete) {
                    kind = Kind::Unary;
                    op = static_cast<std::uint8_t>(token.Word == Keyword::Typeof ? 0xF0 : token.Word == Keyword::Void ? 0xF1 : 0xF2);
                } else if (token.Word == Keyword::Await && (Context_.Async || (Module_ && IsTopLevel() && !Context_.StaticBlock))) {
                    // Reached only where `await` is the operator: async code, or a module's top
                    // level outside static blocks. Elsewhere the word falls through and is read as
                    // a name, for CheckIdentifier to judge. Inside parameters or class-body
                    // contexts the operator form fails.
                    if (Context_.InParameters) return Fail("'await' in parameters");
                    if (Context_.StaticBlock || Context_.ClassFieldInit) return Fail("'await' in a class body");
                    Next();
                    const NodeId node = Ast_.Add(Kind::Await, start);
                    Ast_[node].A = ParseUnary();
                    return node;
                }
                break;
            default: break;
        }
        if (kind == Kind::None) return ParsePostfix();
        Next();
        const NodeId node = Ast_.Add(kind, start);
        Ast_[node].Op = op;
        const NodeId operand = ParseUnary();
        if (Failed()) return NoNode;
        if (IsUnparenthesizedArrow(operand)) return Fail("arrow function as an operand");
        Ast_[node].A = operand;
        // `delete x` fails in strict code, and `delete a.#p` fails always; the private test looks
        // only at a direct Member.
        if (op == 0xF2) {
            if (Strict_ && Ast_[operand].Type == Kind::Identifier) return Fail(start, "delete of a name in strict code");
            if (Ast_[operand].Type == Kind::Member && Ast_[Ast_[operand].B].Type == Kind::PrivateName)
                return Fail(start, "delete of a private field");
        }
        return node;
    }

    // An update operand must be a name (not `eval` or `arguments` in strict code) or a
    // non-optional member or index. `++a.b` and `(a)++` pass, while `++f()` and `++[a]` fail.
    void CheckSimpleTarget(NodeId operand) {
        const Kind type = Ast_[operand].Type;
        if (type == Kind::Identifier) {
            const std::string_view text = Ast_.Text(operand);
            if (Strict_ && (text == "eval" || text == "arguments")) Fail(Ast_[operand].Start, "cannot assign to 'eval' or 'arguments'");
            return;
        }
        if ((type == Kind::Member || type == Kind::Index) && !(Ast_[operand].Flags & nfOptional)) return;
        Fail(Ast_[operand].Start, "invalid update target");
    }

    // A postfix `++` or `--` must be on the operand's line. After a line break it belongs to the
    // next statement, so `a\n++b` increments b.
    NodeId ParsePostfix() {
        const NodeId operand = ParseLeftHandSide();
        if (Failed()) return NoNode;
        if ((Is(Tok::PlusPlus) || Is(Tok::MinusMinus)) && !Tok_().NewlineBefore) {
            if (IsUnparenthesizedArrow(operand)) return Fail("arrow function as an operand");
            CheckSimpleTarget(operand);
            const NodeId node = Ast_.Add(Kind::Update, Ast_[operand].Start);
            Ast_[node].Op = static_cast<std::uint8_t>(Tok_().Kind);
            Ast_[node].A = operand;
            Next();
            return node;
        }
        return operand;
    }

    // Returns the first argument of the linked list, or NoNode for `()`. Spread arguments and a
    // trailing comma are accepted, and the closing ')' is consumed.
    NodeId ParseArguments() {
        // current token is '('
        Next();
        ListBuilder arguments;
        while (!Failed() && !Is(Tok::CloseParen)) {
            if (Is(Tok::Ellipsis)) {
                const NodeId spread = Ast_.Add(Kind::Spread, Tok_().Start);
                Next();
                Ast_[spread].A = ParseAssign(true, false);
                arguments.Add(Ast_, spread);
            } else {
                arguments.Add(Ast_, ParseAssign(true, false));
            }
            if (!Is(Tok::CloseParen) && !Expect(Tok::Comma, "expected ',' or ')'")) return NoNode;
        }
        Next();
        return arguments.First;
    }

    // A template alternates strings and expressions. A TemplateHead carries the first string;
    // after each expression the parser sees '}' and asks the lexer to read it again as the next
    // piece; a Template token ends the loop. `` `a${x}b${y}c` `` gives quasis a, b, c and
    // expressions x, y. An invalid escape is allowed only when the template is tagged, and then
    // the cooked text is left empty and the raw text kept.
    NodeId ParseTemplate(bool tagged) {
        const NodeId node = Ast_.Add(Kind::Template, Tok_().Start);
        ListBuilder quasis, expressions;
        for (;;) {
            if (Failed()) return NoNode;
            const Token& token = Tok_();
            const NodeId element = Ast_.Add(Kind::TemplateElement, token.Start);
            if (token.InvalidEscape) {
                if (!tagged) return Fail("invalid escape in a template");
                Ast_[element].Flags |= nfInvalidEscape;
            }
            Ast_.SetText(element, token.InvalidEscape ? std::string_view{} : std::string_view(token.Value), token.Raw);
            quasis.Add(Ast_, element);
            if (token.Kind == Tok::Template) {
                Next();
                break;
            }
            Next();
            expressions.Add(Ast_, ParseExpression(true));
            if (Failed()) return NoNode;
            if (!Is(Tok::CloseBrace)) return Fail("expected '}' in a template");
            Lex_.RescanTemplateContinuation();
        }
        Ast_[node].A = quasis.First;
        Ast_[node].B = expressions.First;
        return node;
    }

    // Member access, calls, tagged templates and `new`, with optional
    // chains closed by a Chain node where their short-circuit ends.
    NodeId ParseLeftHandSide() {
        // Reads the head (`new`, `super`, `import` or a primary expression) and hands it to
        // ParseCallTail for member, call and template suffixes. `super` must be followed by '(' in
        // a derived constructor, or by '.' or '[' where super properties are allowed; a bare
        // `super` fails.
        NodeId expression;
        const std::uint32_t start = Tok_().Start;
        if (IsWord(Keyword::New)) {
            expression = ParseNew();
        } else if (IsWord(Keyword::Super)) {
            Next();
            expression = Ast_.Add(Kind::Super, start);
            if (Is(Tok::OpenParen)) {
                if (!Context_.AllowSuperCall) return Fail(start, "'super()' outside a derived constructor");
            } else if (Is(Tok::Dot) || Is(Tok::OpenBracket)) {
                if (!Context_.AllowSuperProperty) return Fail(start, "'super' outside a method");
            } else {
                return Fail(start, "unexpected 'super'");
            }
        } else if (IsWord(Keyword::Import)) {
            // Handles `import.meta` (a MetaProperty with Op 1, only in modules) or a dynamic
            // `import(source)` with an optional second argument and trailing comma; `import()`
            // with nothing inside fails.
            Next();
            if (Eat(Tok::Dot)) {
                if (!IsWord(Keyword::Meta)) return Fail("expected 'import.meta'");
                if (!Module_) return Fail("'import.meta' outside a module");
                Next();
                expression = Ast_.Add(Kind::MetaProperty, start);
                Ast_[expression].Op = 1;
            } else if (Is(Tok::OpenParen)) {
                Next();
                expression = Ast_.Add(Kind::ImportCall, start);
                if (Is(Tok::CloseParen)) return Fail("import() needs a source");
                Ast_[expression].A = ParseAssign(true, false);
                if (Eat(Tok::Comma) && !Is(Tok::CloseParen)) {
                    Ast_[expression].B = ParseAssign(true, false);
                    Eat(Tok::Comma);
                }
                if (!Expect(Tok::CloseParen, "expected ')'")) return NoNode;
            } else {
                return Fail("unexpected 'import'");
            }
        } else {
            expression = ParsePrimary();
        }
        return ParseCallTail(expression, false);
    }

    // Loops over suffixes until none follows. The first `?.` sets inChain, and the finished
    // expression is wrapped in a single Chain node, so the short-circuit covers every suffix after
    // it: `a?.b.c()` becomes Chain(Call(Member(Member(a, b, optional), c))). With noCalls, used
    // for a `new` callee, '(' ends the loop so the arguments go to `new`, and `?.` fails.
    NodeId ParseCallTail(NodeId expression, bool noCalls) {
        bool inChain = false;
        const int depthAtStart = Depth_;
        struct Restore {
            int& Depth;
            int Value;
            ~Restore() { Depth = Value; }
        } restore{Depth_, depthAtStart};
        while (!Failed()) {
            if (++Depth_ > MaxNesting) return Fail("too deeply nested");
            // A finished unparenthesized arrow takes no suffix, so a '(' or '.' after `() => {}`
            // is not applied to it.
            if (IsUnparenthesizedArrow(expression)) break;
            const Tok kind = Tok_().Kind;
            if (kind == Tok::Dot) {
                Next();
                const NodeId member = Ast_.Add(Kind::Member, Ast_[expression].Start);
                Ast_[member].A = expression;
                if (Is(Tok::PrivateName)) {
                    if (Ast_[expression].Type == Kind::Super) return Fail("'super.#x'");
                    UsePrivate(Tok_());
                    Ast_[member].B = Ast_.Add(Kind::PrivateName, Tok_().Start);
                    Names_.Set(Ast_, Ast_[member].B, Tok_().Value);
                } else if (Is(Tok::Name)) {
                    Ast_[member].B = MakeIdentifier(Tok_());
                } else {
                    return Fail("expected a property name");
                }
                Next();
                expression = member;
            } else if (kind == Tok::QuestionDot) {
                if (noCalls) return Fail("optional chain after 'new'");
                inChain = true;
                Next();
                if (Is(Tok::OpenParen)) {
                    const NodeId call = Ast_.Add(Kind::Call, Ast_[expression].Start);
                    Ast_[call].Flags |= nfOptional;
                    Ast_[call].A = expression;
                    Ast_[call].B = ParseArguments();
                    expression = call;
                } else if (Eat(Tok::OpenBracket)) {
                    const NodeId index = Ast_.Add(Kind::Index, Ast_[expression].Start);
                    Ast_[index].Flags |= nfOptional;
                    Ast_[index].A = expression;
                    Ast_[index].B = ParseExpression(true);
                    if (!Expect(Tok::CloseBracket, "expected ']'")) return NoNode;
                    expression = index;
                } else if (Is(Tok::Name) || Is(Tok::PrivateName)) {
                    const NodeId member = Ast_.Add(Kind::Member, Ast_[expression].Start);
                    Ast_[member].Flags |= nfOptional;
                    Ast_[member].A = expression;
                    if (Is(Tok::PrivateName)) {
                        UsePrivate(Tok_());
                        Ast_[member].B = Ast_.Add(Kind::PrivateName, Tok_().Start);
                        Names_.Set(Ast_, Ast_[member].B, Tok_().Value);
                    } else {
                        Ast_[member].B = MakeIdentifier(Tok_());
                    }
                    Next();
                    expression = member;
                } else if (Is(Tok::Template) || Is(Tok::TemplateHead)) {
                    return Fail("template after '?.'");
                } else {
                    return Fail("expected a property name");
                }
            } else if (kind == Tok::OpenBracket) {
                Next();
                const NodeId index = Ast_.Add(Kind::Index, Ast_[expression].Start);
                Ast_[index].A = expression;
                Ast_[index].B = ParseExpression(true);
                if (!Expect(Tok::CloseBracket, "expected ']'")) return NoNode;
                expression = index;
            } else if (kind == Tok::OpenParen && !noCalls) {
                const NodeId call = Ast_.Add(Kind::Call, Ast_[expression].Start);
                Ast_[call].A = expression;
                Ast_[call].B = ParseArguments();
                expression = call;
            } else if (kind == Tok::Template || kind == Tok::TemplateHead) {
                // Tagged templates fail anywhere in an optional chain, whether right after `?.` or
                // further along.
                if (inChain) return Fail("template in an optional chain");
                const NodeId tagged = Ast_.Add(Kind::TaggedTemplate, Ast_[expression].Start);
                Ast_[tagged].A = expression;
                Ast_[tagged].B = ParseTemplate(true);
                expression = tagged;
            } else {
                break;
            }
        }
        if (inChain) {
            const NodeId chain = Ast_.Add(Kind::Chain, Ast_[expression].Start);
            Ast_[chain].A = expression;
            return chain;
        }
        return expression;
    }

    // `new.target` needs AllowNewTarget. Otherwise the callee is a nested `new`, `super.x` or
    // `super[x]`, or a primary expression with member suffixes, and its arguments are optional.
    // `new a.b(1)` gives New(Member(a, b), 1), and `new new X()()` resolves the inner `new` first.
    // nfShorthand marks a `new X` written without parentheses.
    NodeId ParseNew() {
        DepthGuard guard(*this);
        if (guard.TooDeep()) return NoNode;
        const std::uint32_t start = Tok_().Start;
        Next();
        if (Eat(Tok::Dot)) {
            if (!IsWord(Keyword::Target)) return Fail("expected 'new.target'");
            if (!Context_.AllowNewTarget) return Fail(start, "'new.target' outside a function");
            Next();
            const NodeId meta = Ast_.Add(Kind::MetaProperty, start);
            Ast_[meta].Op = 0;
            return meta;
        }
        NodeId callee;
        if (IsWord(Keyword::New)) {
            callee = ParseNew();
        } else if (IsWord(Keyword::Import)) {
            return Fail("'new import(…)'");
        } else if (IsWord(Keyword::Super)) {
            Next();
            if (!Context_.AllowSuperProperty || !(Is(Tok::Dot) || Is(Tok::OpenBracket))) return Fail(start, "unexpected 'super'");
            callee = Ast_.Add(Kind::Super, start);
        } else {
            callee = ParsePrimary();
        }
        callee = ParseCallTail(callee, true);
        if (Failed()) return NoNode;
        const NodeId node = Ast_.Add(Kind::New, start);
        Ast_[node].A = callee;
        if (Is(Tok::OpenParen)) Ast_[node].B = ParseArguments();
        else Ast_[node].Flags |= nfShorthand;  // written without an argument list
        return node;
    }

    // Builds the arrow Function node from parameters that are already converted. `await` may not
    // be a parameter name of an async arrow, in a module or inside async code, and `yield` may not
    // be one in strict code or generators. For pattern parameters, every bound name is checked,
    // reserved words included. The body inherits super, new.target and class-field permissions
    // from the enclosing code, but not the generator flag. An expression body keeps the caller's
    // allowIn, so in a for head `in` ends it.
    NodeId ParseArrowBody(std::uint32_t start, NodeId params, bool isAsync, bool allowIn) {
        const NodeId function = Ast_.Add(Kind::Function, start);
        Ast_[function].Flags |= nfArrow;
        if (isAsync) Ast_[function].Flags |= nfAsync;
        Ast_[function].B = params;
        bool simple = true;
        for (NodeId p = params; p != NoNode; p = Ast_[p].Next) {
            if (Ast_[p].Type != Kind::Identifier) simple = false;
            // await/yield in arrow parameters
            if (Ast_[p].Type == Kind::Identifier) {
                const std::string_view text = Ast_.Text(p);
                if (text == "await" && (isAsync || Module_ || Context_.Async)) return Fail(Ast_[p].Start, "'await' as a parameter");
                if (text == "yield" && (Strict_ || Context_.Generator)) return Fail(Ast_[p].Start, "'yield' as a parameter");
            }
        }
        if (!simple) {
            std::vector<NodeId> names;
            for (NodeId p = params; p != NoNode; p = Ast_[p].Next) CollectBoundNames(p, names);
            for (NodeId n : names) {
                const std::string_view text = Ast_.Text(n);
                if (text == "await" && (isAsync || Module_ || Context_.Async)) return Fail(Ast_[n].Start, "'await' as a parameter");
                if (text == "yield" && (Strict_ || Context_.Generator)) return Fail(Ast_[n].Start, "'yield' as a parameter");
                const Keyword word = KeywordOf(text);
                if (IsReservedWord(word)) return Fail(Ast_[n].Start, "reserved word as a parameter");
            }
        }
        FunctionContext context;
        context.Async = isAsync;
        context.Generator = false;
        context.Arrow = true;
        context.AllowReturn = true;
        context.AllowSuperProperty = Context_.AllowSuperProperty;
        context.AllowSuperCall = Context_.AllowSuperCall;
        context.AllowNewTarget = Context_.AllowNewTarget;
        context.ClassFieldInit = Context_.ClassFieldInit;
        FunctionGuard guard(*this, context);
        // A block body goes through ParseFunctionBody like any function, with `arrow` set so
        // parameter names must be unique.
        if (Is(Tok::OpenBrace)) {
            ParseFunctionBody(function, simple, NoNode, true);
        } else {
            Ast_[function].Flags |= nfExpressionBody;
            if (simple) Ast_[function].Flags |= nfSimpleParams;
            Ast_[function].C = ParseAssign(allowIn, false);
            CheckParameters(function, simple, NoNode, true);
        }
        return function;
    }

    // '(' … ')' : a parenthesized expression or an arrow's parameters.
    NodeId ParseParenthesizedOrArrow(std::uint32_t start, bool isAsync, NodeId asyncName) {
        // Reads the contents once as expressions with cover allowed, because only the token after
        // ')' tells whether they were an arrow's parameters, a parenthesized expression or, with
        // isAsync, the arguments of a call to `async`. A spread is read as a binding target in
        // plain parentheses, where it can only be a rest parameter, and as an expression for
        // `async(...)`, where it may be a spread argument.
        Next();  // (
        ListBuilder items;
        bool trailingComma = false;
        std::uint32_t restAt = NoOffset;
        std::uint32_t awaitOrYieldAt = NoOffset;
        const std::uint32_t savedCover = CoverErrorAt_;
        CoverErrorAt_ = NoOffset;
        const std::size_t nodesBefore = Ast_.Nodes.size();
        const bool savedInParams = Context_.InParameters;
        while (!Failed() && !Is(Tok::CloseParen)) {
            if (Is(Tok::Ellipsis)) {
                const NodeId spread = Ast_.Add(Kind::Spread, Tok_().Start);
                if (restAt == NoOffset) restAt = Tok_().Start;
                Next();
                Ast_[spread].A = isAsync ? ParseAssign(true, true) : ParseBindingTarget();
                items.Add(Ast_, spread);
            } else {
                items.Add(Ast_, ParseAssign(true, true));
            }
            trailingComma = false;
            if (Is(Tok::Comma)) {
                Next();
                trailingComma = true;
            } else if (!Is(Tok::CloseParen)) {
                return Fail("expected ',' or ')'");
            }
        }
        if (Failed()) return NoNode;
        Context_.InParameters = savedInParams;
        Next();  // )
        // Scans every node created since '(' for await or yield expressions, which the parameters
        // of an arrow may not contain.
        for (std::size_t i = nodesBefore; i < Ast_.Nodes.size(); ++i) {
            const Kind type = Ast_.Nodes[i].Type;
            if ((type == Kind::Await || type == Kind::Yield) && awaitOrYieldAt == NoOffset) awaitOrYieldAt = Ast_.Nodes[i].Start;
        }
        if (Is(Tok::Arrow) && !Tok_().NewlineBefore) {
            if (awaitOrYieldAt != NoOffset) return Fail(awaitOrYieldAt, "'await' or 'yield' in arrow parameters");
            // await as a name inside async arrow parameters
            if (isAsync) {
                // Any identifier spelt await anywhere in the parameters of an async arrow fails,
                // including a default such as `async (a = await) => 0`.
                for (std::size_t i = nodesBefore; i < Ast_.Nodes.size(); ++i)
                    if (Ast_.Nodes[i].Type == Kind::Identifier && Ast_.Text(static_cast<NodeId>(i)) == "await")
                        return Fail(Ast_.Nodes[i].Start, "'await' in async arrow parameters");
            }
            Next();
            // Each item is converted into a binding pattern, and a spread becomes the rest
            // parameter, which must be last with no trailing comma.
            for (NodeId p = items.First; p != NoNode; p = Ast_[p].Next) {
                if (Ast_[p].Type == Kind::Spread) {
                    if (Ast_[p].Next != NoNode || trailingComma) return Fail(Ast_[p].Start, "rest parameter must be last");
                    Ast_[p].Type = Kind::Rest;
                    if (Ast_[Ast_[p].A].Type == Kind::Assign) return Fail(Ast_[p].Start, "rest with a default");
                    ToAssignmentTarget(Ast_[p].A, true);
                } else {
                    ToAssignmentTarget(p, true);
                }
                if (Failed()) return NoNode;
            }
            CoverErrorAt_ = savedCover;
            return ParseArrowBody(start, items.First, isAsync, true);
        }
        // Not an arrow, so a pending shorthand initialiser such as the one in `({a = 1})` is an
        // error now.
        if (CoverErrorAt_ != NoOffset) return Fail(CoverErrorAt_, "invalid shorthand property initialiser");
        CoverErrorAt_ = savedCover;
        if (isAsync) {
            // async(…) was a call
            const NodeId call = Ast_.Add(Kind::Call, start);
            Ast_[call].A = asyncName;
            Ast_[call].B = items.First;
            return call;
        }
        // `()`, a spread and a trailing comma are valid only before '=>', so `()`, `(...a)` and
        // `(a,)` fail as expressions.
        if (items.First == NoNode) return Fail(start, "empty parentheses");
        if (restAt != NoOffset) return Fail(restAt, "unexpected '...'");
        if (trailingComma) return Fail(start, "trailing comma in parentheses");
        NodeId expression = items.First;
        if (Ast_[expression].Next != NoNode) {
            const NodeId sequence = Ast_.Add(Kind::Sequence, Ast_[expression].Start);
            Ast_[sequence].A = expression;
            expression = sequence;
        }
        // nfParenthesized lets later checks tell `(a) = 1` from `([a]) = 1`, `(-a) ** 2` from `-a
        // ** 2`, and a parenthesized arrow from a bare one.
        Ast_[expression].Flags |= nfParenthesized;
        // (a?.b).c must keep its parentheses: the chain ends there
        if (Ast_[expression].Type == Kind::Chain) {
            const NodeId paren = Ast_.Add(Kind::Paren, start);
            Ast_[paren].A = expression;
            Ast_[paren].Flags |= nfParenthesized;
            return paren;
        }
        return expression;
    }

    // Reads literals, names, function and class expressions, templates, regular expressions,
    // parenthesized forms, and array and object literals. A Number node stores in Value an index
    // into the tree's number table rather than the double itself.
    NodeId ParsePrimary() {
        const Token& token = Tok_();
        const std::uint32_t start = token.Start;
        switch (token.Kind) {
            case Tok::Name: {
                if (!token.Escaped) {
                    switch (token.Word) {
                        case Keyword::This: Next(); return Ast_.Add(Kind::This, start);
                        case Keyword::Null: Next(); return Ast_.Add(Kind::Null, start);
                        case Keyword::True:
                        case Keyword::False: {
                            const NodeId node = Ast_.Add(Kind::Boolean, start);
                            Ast_[node].Op = token.Word == Keyword::True;
                            Next();
                            return node;
                        }
                        case Keyword::Function: return ParseFunction(false, false, start);
                        case Keyword::Class: return ParseClass(false);
                        // `async` is a modifier only with no line break after it, and only before
                        // `function`, '(' or a name, in which case '=>' must follow the name.
                        // Otherwise it is an ordinary name, as in `async = 1`.
                        case Keyword::Async: {
                            const Token next = Peek();
                            if (next.NewlineBefore) break;
                            if (next.Kind == Tok::Name && next.Word == Keyword::Function && !next.Escaped) {
                                Next();
                                return ParseFunction(false, true, start);
                            }
                            if (next.Kind == Tok::OpenParen) {
                                const NodeId name = MakeIdentifier(token);
                                Next();
                                return ParseParenthesizedOrArrow(start, true, name);
                            }
                            if (next.Kind == Tok::Name) {
                                // async x => …
                                Next();
                                const Token param = Tok_();
                                // The parameter is checked as though inside an async function, so
                                // `async await => 0` fails.
                                const FunctionContext saved = Context_;
                                Context_.Async = true;
                                const bool ok = CheckIdentifier(param, true);
                                Context_ = saved;
                                if (!ok) return NoNode;
                                Next();
                                if (!Is(Tok::Arrow) || Tok_().NewlineBefore) return Fail("expected '=>'");
                                Next();
                                return ParseArrowBody(start, MakeIdentifier(param), true, true);
                            }
                            break;
                        }
                        case Keyword::New: return ParseNew();
                        case Keyword::Let:
                            if (Strict_) return Fail("'let' as a name in strict code");
                            break;
                        default: break;
                    }
                }
                if (!CheckIdentifier(token, false)) return NoNode;
                const NodeId node = MakeIdentifier(token);
                Next();
                return node;
            }
            case Tok::Number: {
                if (token.LegacyOctal && Strict_) return Fail("legacy octal literal in strict code");
                const NodeId node = Ast_.Add(Kind::Number, start);
                Ast_[node].Value = static_cast<std::uint32_t>(Ast_.Numbers.size());
                Ast_.Numbers.push_back(token.Number);
                if (token.LegacyOctal) Ast_[node].Flags |= nfLegacyOctal;
                Next();
                return node;
            }
            case Tok::BigInt: {
                const NodeId node = Ast_.Add(Kind::BigInt, start);
                Ast_.SetText(node, token.Value);
                Next();
                return node;
            }
            case Tok::String: {
                if (token.LegacyOctal && Strict_) return Fail("octal escape in strict code");
                const NodeId node = MakeString(token);
                Next();
                return node;
            }
            case Tok::Template:
            case Tok::TemplateHead: return ParseTemplate(false);
            case Tok::Slash:
            // A '/' or '/=' where an operand is expected starts a regular expression: the lexer
            // reads it again, and the pattern and flags are validated before the node is made.
            case Tok::SlashEqual: {
                Lex_.RescanRegExp();
                if (Failed()) return NoNode;
                if (const auto error = RegExpError(Tok_().Value, Tok_().Raw)) return Fail(start, error->c_str());
                const NodeId node = Ast_.Add(Kind::RegExp, start);
                Ast_.SetText(node, Tok_().Value, Tok_().Raw);
                Next();
                return node;
            }
            case Tok::OpenParen: return ParseParenthesizedOrArrow(start, false, NoNode);
            case Tok::OpenBracket: return ParseArrayLiteral();
            case Tok::OpenBrace: return ParseObjectLiteral();
            case Tok::PrivateName: return Fail("unexpected private name");
            case Tok::End: return Fail("unexpected end of input");
            default: return Fail("unexpected token");
        }
        return Fail("unexpected token");
    }

    // Each comma with no element before it becomes a Hole, and a trailing comma adds nothing: `[,
    // a]` is Hole, a; `[a, , b]` is a, Hole, b; `[a,]` is just a. Elements are read with cover
    // allowed, since the array may become a pattern.
    NodeId ParseArrayLiteral() {
        const NodeId node = Ast_.Add(Kind::Array, Tok_().Start);
        Next();
        ListBuilder elements;
        while (!Failed() && !Is(Tok::CloseBracket)) {
            if (Is(Tok::Comma)) {
                elements.Add(Ast_, Ast_.Add(Kind::Hole, Tok_().Start));
                Next();
                continue;
            }
            if (Is(Tok::Ellipsis)) {
                const NodeId spread = Ast_.Add(Kind::Spread, Tok_().Start);
                Next();
                Ast_[spread].A = ParseAssign(true, true);
                elements.Add(Ast_, spread);
                if (Is(Tok::Comma)) Ast_[spread].Flags |= nfShorthand;  // a comma after it: not a rest element
            } else {
                elements.Add(Ast_, ParseAssign(true, true));
            }
            if (!Is(Tok::CloseBracket) && !Expect(Tok::Comma, "expected ',' or ']'")) return NoNode;
        }
        Next();
        Ast_[node].A = elements.First;
        return node;
    }

    // Properties and spreads are read with cover allowed, in case the object becomes a pattern.
    NodeId ParseObjectLiteral() {
        const NodeId node = Ast_.Add(Kind::Object, Tok_().Start);
        Next();
        ListBuilder properties;
        bool protoSeen = false;
        while (!Failed() && !Is(Tok::CloseBrace)) {
            if (Is(Tok::Ellipsis)) {
                const NodeId spread = Ast_.Add(Kind::Spread, Tok_().Start);
                Next();
                Ast_[spread].A = ParseAssign(true, true);
                properties.Add(Ast_, spread);
            } else {
                const NodeId property = ParseObjectProperty();
                if (Failed()) return NoNode;
                const Node& p = Ast_[property];
                // A repeated `__proto__: value` is recorded as a pending cover error, so
                // `({__proto__: a, __proto__: b})` fails while `({__proto__: a, __proto__: b} =
                // o)` passes. Shorthand, computed and method forms are not counted.
                if (p.Op == pkInit && !(p.Flags & (nfShorthand | nfComputed)) && KeyIs(property, "__proto__")) {
                    // two __proto__: values are refused unless this becomes a pattern
                    if (protoSeen && CoverErrorAt_ == NoOffset) CoverErrorAt_ = p.Start;
                    protoSeen = true;
                }
                properties.Add(Ast_, property);
            }
            if (!Is(Tok::CloseBrace) && !Expect(Tok::Comma, "expected ',' or '}'")) return NoNode;
        }
        Next();
        Ast_[node].A = properties.First;
        return node;
    }

    // Reads a method, getter, setter, `key: value` or shorthand property. A modifier word counts
    // only when the next token is not '(' ':' ',' '}' or '=', so `{ get: 1 }` and `{ async() {} }`
    // use the word as a key. A shorthand property must be a non-computed name that is valid as a
    // reference.
    NodeId ParseObjectProperty() {
        const NodeId property = Ast_.Add(Kind::Property, Tok_().Start);
        const auto modifierFollows = [&]() {
            const Token next = Peek();
            return !(next.Kind == Tok::OpenParen || next.Kind == Tok::Colon || next.Kind == Tok::Comma ||
                     next.Kind == Tok::CloseBrace || next.Kind == Tok::Equal);
        };
        bool isAsync = false, generator = false;
        std::uint8_t kind = pkInit;
        if (IsWord(Keyword::Async) && modifierFollows() && !Peek().NewlineBefore) {
            Next();
            isAsync = true;
        }
        if (Eat(Tok::Star)) generator = true;
        if (!isAsync && !generator && (IsWord(Keyword::Get) || IsWord(Keyword::Set)) && modifierFollows()) {
            kind = IsWord(Keyword::Get) ? pkGet : pkSet;
            Next();
        }
        const Token keyToken = Tok_();
        const NodeId key = ParsePropertyKey(property, false);
        if (Failed()) return NoNode;
        Ast_[property].A = key;
        // '(' or any modifier makes the property a method, read like a class method, with unique
        // parameter names and the getter and setter parameter counts checked.
        if (Is(Tok::OpenParen) || isAsync || generator || kind != pkInit) {
            if (kind == pkInit) kind = pkMethod;
            Ast_[property].Op = kind;
            const NodeId function = Ast_.Add(Kind::Function, Tok_().Start);
            if (isAsync) Ast_[function].Flags |= nfAsync;
            if (generator) Ast_[function].Flags |= nfGenerator;
            FunctionContext context;
            context.Async = isAsync;
            context.Generator = generator;
            context.AllowReturn = true;
            context.AllowNewTarget = true;
            context.AllowSuperProperty = true;
            ParseMethodRest(function, context, kind);
            Ast_[property].B = function;
            return property;
        }
        Ast_[property].Op = pkInit;
        if (Eat(Tok::Colon)) {
            Ast_[property].B = ParseAssign(true, true);
            return property;
        }
        // shorthand: a, or a = 1 (only valid once this is a pattern)
        if (keyToken.Kind != Tok::Name || (Ast_[property].Flags & nfComputed)) return Fail("expected ':'");
        if (!CheckIdentifier(keyToken, false)) return NoNode;
        Ast_[property].Flags |= nfShorthand;
        const NodeId value = MakeIdentifier(keyToken);
        // `{ a = 1 }` is valid only as a pattern: the offset of '=' becomes the pending cover
        // error, which is cleared if the object later becomes a target.
        if (Is(Tok::Equal)) {
            if (CoverErrorAt_ == NoOffset) CoverErrorAt_ = Tok_().Start;
            Next();
            const NodeId assign = Ast_.Add(Kind::Assign, keyToken.Start);
            Ast_[assign].Op = static_cast<std::uint8_t>(Tok::Equal);
            Ast_[assign].A = value;
            Ast_[assign].B = ParseAssign(true, false);
            Ast_[property].B = assign;
            return property;
        }
        Ast_[property].B = value;
        return property;
    }

    // Binding patterns read directly (declarations, parameters, catch).
    NodeId ParseBindingTarget() {
        // Reads a pattern directly where only a binding can appear, so no conversion is needed.
        // Array patterns take holes, defaults and a final rest with no comma after it. Object
        // patterns take `key: element`, shorthand names with optional defaults, and a final
        // `...name` rest, which must be a plain name here.
        DepthGuard guard(*this);
        if (guard.TooDeep() || Failed()) return NoNode;
        const std::uint32_t start = Tok_().Start;
        if (Is(Tok::OpenBracket)) {
            Next();
            const NodeId node = Ast_.Add(Kind::ArrayPattern, start);
            ListBuilder elements;
            while (!Failed() && !Is(Tok::CloseBracket)) {
                if (Is(Tok::Comma)) {
                    elements.Add(Ast_, Ast_.Add(Kind::Hole, Tok_().Start));
                    Next();
                    continue;
                }
                if (Is(Tok::Ellipsis)) {
                    const NodeId rest = Ast_.Add(Kind::Rest, Tok_().Start);
                    Next();
                    Ast_[rest].A = ParseBindingTarget();
                    elements.Add(Ast_, rest);
                    if (!Is(Tok::CloseBracket)) return Fail("rest element must be last");
                    break;
                }
                elements.Add(Ast_, ParseBindingElement());
                if (!Is(Tok::CloseBracket) && !Expect(Tok::Comma, "expected ',' or ']'")) return NoNode;
            }
            Next();
            Ast_[node].A = elements.First;
            return node;
        }
        if (Is(Tok::OpenBrace)) {
            Next();
            const NodeId node = Ast_.Add(Kind::ObjectPattern, start);
            ListBuilder properties;
            while (!Failed() && !Is(Tok::CloseBrace)) {
                if (Is(Tok::Ellipsis)) {
                    const NodeId rest = Ast_.Add(Kind::Rest, Tok_().Start);
                    Next();
                    Ast_[rest].A = ParseBindingIdentifier();
                    properties.Add(Ast_, rest);
                    if (!Is(Tok::CloseBrace)) return Fail("rest element must be last");
                    break;
                }
                const NodeId property = Ast_.Add(Kind::Property, Tok_().Start);
                const Token keyToken = Tok_();
                const NodeId key = ParsePropertyKey(property, false);
                if (Failed()) return NoNode;
                Ast_[property].A = key;
                if (Eat(Tok::Colon)) {
                    Ast_[property].B = ParseBindingElement();
                } else {
                    if (keyToken.Kind != Tok::Name || (Ast_[property].Flags & nfComputed)) return Fail("expected ':'");
                    if (!CheckIdentifier(keyToken, true)) return NoNode;
                    Ast_[property].Flags |= nfShorthand;
                    NodeId value = MakeIdentifier(keyToken);
                    if (Eat(Tok::Equal)) {
                        const NodeId assign = Ast_.Add(Kind::AssignPattern, keyToken.Start);
                        Ast_[assign].A = value;
                        Ast_[assign].B = ParseAssign(true, false);
                        value = assign;
                    }
                    Ast_[property].B = value;
                }
                properties.Add(Ast_, property);
                if (!Is(Tok::CloseBrace) && !Expect(Tok::Comma, "expected ',' or '}'")) return NoNode;
            }
            Next();
            Ast_[node].A = properties.First;
            return node;
        }
        return ParseBindingIdentifier();
    }

    // A binding target with an optional `= default`, read as an AssignmentExpression with `in`
    // allowed.
    NodeId ParseBindingElement() {
        const std::uint32_t start = Tok_().Start;
        const NodeId target = ParseBindingTarget();
        if (!Is(Tok::Equal) || Failed()) return target;
        Next();
        const NodeId node = Ast_.Add(Kind::AssignPattern, start);
        Ast_[node].A = target;
        Ast_[node].B = ParseAssign(true, false);
        return node;
    }

    Lexer Lex_;
    Ast& Ast_;
    NamePool Names_;
    bool Module_;
    // Strictness of the code being read now. It is kept in step with Lex_.Strict so the lexer
    // refuses legacy octal in strict code.
    bool Strict_ = false;
    FunctionContext Context_;
    // Labels of the current function, innermost last; FunctionGuard swaps them out while a nested
    // function is read.
    std::vector<Label> Labels_;
    // Enclosing loops in the current function, for unlabelled break and continue; SwitchDepth_
    // does the same for switches and break.
    int LoopDepth_ = 0;
    int SwitchDepth_ = 0;
    // Number of function bodies, static blocks and field initialisers being read; 0 means top
    // level for `await` and `for await`.
    int FunctionDepth_ = 0;
    // Current nesting level, checked against MaxNesting by DepthGuard, ParseBinary and
    // ParseCallTail.
    int Depth_ = 0;
    // Offset of the first shorthand initialiser or repeated __proto__ still waiting to learn
    // whether its literal becomes a pattern; NoOffset when there is none.
    std::uint32_t CoverErrorAt_ = NoOffset;
    // Set by export default just before its function or class, and cleared once that declaration
    // starts.
    bool AllowAnonymousDeclaration_ = false;
    int DirectLabels_ = 0;  // labels written directly over the statement being read
    std::vector<PrivateNames> Private_;  // one for each class body being read
};

}  // namespace

// Builds a parser for this call only; the tree is usable only when the result's Ok is set.
ParseResult ParseJs(std::string_view source, bool module, Ast& ast) {
    Parser parser(source, module, ast);
    return parser.Run();
}

}  // namespace trimora::js
