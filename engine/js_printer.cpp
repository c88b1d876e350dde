/*
 * Prints the tree as compact JavaScript text: Printer walks the statement list under the root and
 * builds one output string. Every token goes through Word, which adds a space only between two
 * name bytes, or through Punct, which adds one only where two operator characters would fuse. A
 * statement's semicolon is held as pending and written only if another token follows, so the one
 * before a '}' or at the end of the text is dropped. Each expression is printed against a required
 * Level and put in parentheses when it binds more weakly. NoIn_ and NewNeedsArguments_ are shared
 * flags that each bracketing construct saves, clears and restores around its contents.
 */
#include "js_printer.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "js_lexer.h"

namespace trimora::js {
namespace {

// Binding strength, weakest first: an operand weaker than the level its
// place asks for is written in parentheses.
enum Level : int {
    // Order is meaning here: PrintExpression compares levels as integers, and a left-associative
    // binary prints its right operand at its own level plus one. So LAdd's right operand is held
    // to LMultiply: a-b*c needs nothing, but a-(b-c) keeps its parentheses.
    LLowest, LComma, LSpread, LYield, LAssign, LConditional, LNullish, LLogicalOr, LLogicalAnd,
    LBitOr, LBitXor, LBitAnd, LEquals, LCompare, LShift, LAdd, LMultiply, LExponent,
    LPrefix, LPostfix, LNew, LCall, LMember,
};

struct OperatorInfo {
    const char* Text;
    Level Strength;
};

// The values 0xFE and 0xFF are tested before the token cast because `in` and `instanceof` have no
// punctuation token. An unknown op comes back as "?" at LLowest, so it is wrapped in any place
// that asks for more than LLowest.
OperatorInfo BinaryOperator(std::uint8_t op) {
    if (op == 0xFE) return {"in", LCompare};
    if (op == 0xFF) return {"instanceof", LCompare};
    switch (static_cast<Tok>(op)) {
        case Tok::QuestionQuestion: return {"??", LNullish};
        case Tok::BarBar: return {"||", LLogicalOr};
        case Tok::AmpersandAmpersand: return {"&&", LLogicalAnd};
        case Tok::Bar: return {"|", LBitOr};
        case Tok::Caret: return {"^", LBitXor};
        case Tok::Ampersand: return {"&", LBitAnd};
        case Tok::EqualEqual: return {"==", LEquals};
        case Tok::NotEqual: return {"!=", LEquals};
        case Tok::EqualEqualEqual: return {"===", LEquals};
        case Tok::NotEqualEqual: return {"!==", LEquals};
        case Tok::Less: return {"<", LCompare};
        case Tok::Greater: return {">", LCompare};
        case Tok::LessEqual: return {"<=", LCompare};
        case Tok::GreaterEqual: return {">=", LCompare};
        case Tok::ShiftLeft: return {"<<", LShift};
        case Tok::ShiftRight: return {">>", LShift};
        case Tok::ShiftRightUnsigned: return {">>>", LShift};
        case Tok::Plus: return {"+", LAdd};
        case Tok::Minus: return {"-", LAdd};
        case Tok::Star: return {"*", LMultiply};
        case Tok::Slash: return {"/", LMultiply};
        case Tok::Percent: return {"%", LMultiply};
        case Tok::StarStar: return {"**", LExponent};
        default: return {"?", LLowest};
    }
}

const char* AssignOperator(std::uint8_t op) {
    switch (static_cast<Tok>(op)) {
        case Tok::Equal: return "=";
        case Tok::PlusEqual: return "+=";
        case Tok::MinusEqual: return "-=";
        case Tok::StarEqual: return "*=";
        case Tok::StarStarEqual: return "**=";
        case Tok::SlashEqual: return "/=";
        case Tok::PercentEqual: return "%=";
        case Tok::ShiftLeftEqual: return "<<=";
        case Tok::ShiftRightEqual: return ">>=";
        case Tok::ShiftRightUnsignedEqual: return ">>>=";
        case Tok::AmpersandEqual: return "&=";
        case Tok::BarEqual: return "|=";
        case Tok::CaretEqual: return "^=";
        case Tok::AmpersandAmpersandEqual: return "&&=";
        case Tok::BarBarEqual: return "||=";
        case Tok::QuestionQuestionEqual: return "?\?=";
        default: return "=";
    }
}

// The keyword operators 0xF0 to 0xF2 are tested before the token cast. PrintOperator checks the
// first byte of the result to choose between Word, which spaces `typeof a`, and Punct, which
// spaces `- -a`.
const char* UnaryOperator(std::uint8_t op) {
    switch (op) {
        case 0xF0: return "typeof";
        case 0xF1: return "void";
        case 0xF2: return "delete";
        default: break;
    }
    switch (static_cast<Tok>(op)) {
        case Tok::Bang: return "!";
        case Tok::Tilde: return "~";
        case Tok::Plus: return "+";
        case Tok::Minus: return "-";
        case Tok::PlusPlus: return "++";
        case Tok::MinusMinus: return "--";
        default: return "?";
    }
}

bool IsNameByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '$' || b == '_' ||
           b == '\\' || b >= 0x80;
}

// The shortest text that reads back as the same number.
std::string NumberText(double value) {
    if (std::isnan(value)) return "NaN";
    // Both infinities come out as 1e999, which overflows to infinity when read back.
    if (std::isinf(value)) return "1e999";
    char buffer[64];
    // With no format given, std::to_chars writes the shortest text that round-trips, in fixed or
    // scientific form, such as "1e+21" or "1e-07". The lines below then trim that text further.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // 1e+21 → 1e21, 1e-07 → 1e-7
    if (const auto e = text.find('e'); e != std::string::npos) {
        // Worked case "1e-07": e is 1 and digits is 2; the '-' moves digits to 3; the '0' there is
        // erased, giving "1e-7". The digits + 1 < size test always leaves at least one exponent
        // digit.
        std::size_t digits = e + 1;
        if (text[digits] == '+') text.erase(digits, 1);
        else if (text[digits] == '-') ++digits;
        while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
    }
    // 0.5 → .5
    if (text.rfind("0.", 0) == 0) text.erase(0, 1);
    // Only integer text with no '.' or exponent reaches here. 1000 has three trailing zeros and
    // becomes "1e3". 100 stays as it is, because "1e2" is no shorter.
    if (text.find_first_of(".e") == std::string::npos) {
        // 1000 → 1e3
        std::size_t zeros = 0;
        while (zeros < text.size() && text[text.size() - 1 - zeros] == '0') ++zeros;
        if (zeros > 2) text = text.substr(0, text.size() - zeros) + "e" + std::to_string(zeros);
        // large integers may be shorter in hex
        if (value >= 1e12 && value < 9007199254740992.0) {
            char hex[32];
            // The range check above keeps the value below 2^53, so the uint64 conversion is exact,
            // and to_chars writes lowercase hex. For example, 281474976710655 (15 characters)
            // becomes 0xffffffffffff (14 characters). The hex form is kept only when it is
            // strictly shorter than the text built so far.
            const auto h = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint64_t>(value), 16);
            const std::string hexText = "0x" + std::string(hex, h.ptr);
            if (hexText.size() < text.size()) text = hexText;
        }
    }
    return text;
}

// Each Printer is used once: Run moves Out_ out, and every other member serves the recursive walk
// below it.
class Printer {
public:
    Printer(const Ast& ast, const PrintOptions& options) : Ast_(ast), Options_(options) {}

    std::string Run() {
        Out_.reserve(Ast_.Pool.size() + Ast_.Nodes.size() * 2);
        // the mark goes first, though no token may be spaced from it
        if (Ast_.ByteOrderMark) Out_ += "\xEF\xBB\xBF";
        const std::size_t textStart = Out_.size();
        // The hashbang and each licence line end in '\n', so Last() then returns the newline and
        // the first token needs no space.
        if (!Ast_.Hashbang.empty()) {
            Out_ += Ast_.Hashbang;
            Out_ += '\n';
        }
        if (Options_.KeepLicences) {
            for (const std::string& licence : Ast_.Licences) {
                Out_ += licence;
                Out_ += '\n';
            }
        }
        TextStart_ = textStart;
        // prologue is true so that directives at the top of the program are recognised. Run never
        // calls Flush afterwards, so the last statement's pending semicolon is never written.
        PrintStatements(Ast_[Ast_.Root].A, true);
        return std::move(Out_);
    }

private:
    // ---- output with the separators tokens need ----
    void Flush() {
        // The only place a pending ';' becomes text. Word, StringLiteral, RawText's callers and
        // every Punct except '}' call it first.
        if (PendingSemicolon_) {
            Out_ += ';';
            PendingSemicolon_ = false;
        }
    }

    // Returns '\0' until something follows TextStart_. That byte is neither a name byte nor an
    // operator, so the first token never gets a space before it.
    char Last() const { return Out_.size() <= TextStart_ ? '\0' : Out_.back(); }

    void Word(std::string_view word) {
        Flush();
        // The space is added only if both bytes are name bytes: `return a` keeps its space, while
        // `return"x"` and `return.5` need none.
        if (!word.empty() && IsNameByte(Last()) && IsNameByte(word[0])) Out_ += ' ';
        Out_ += word;
    }

    // The spacing test looks only at the last byte written and the first byte of the new text.
    // That suffices for the cases listed below, because each one fuses at that single boundary.
    void Punct(std::string_view text) {
        if (text == "}") PendingSemicolon_ = false;  // a '}' ends the statement before it
        else Flush();
        const char last = Last();
        const char first = text[0];
        const bool space = ((last == '+' || last == '-') && first == last) ||     // a+ +b, a- -b, a- --b
                           (last == '/' && (first == '/' || first == '*')) ||     // a/ /re/
                           (last == '<' && (first == '!' || first == '/')) ||     // a< !--b, a< /script/
                           (first == '>' && Out_.size() >= 2 && last == '-' && Out_[Out_.size() - 2] == '-');  // a-- >b
        if (space) Out_ += ' ';
        Out_ += text;
    }

    void Semicolon() { PendingSemicolon_ = true; }

    // When the scope stage gave the symbol a short name, that name is used. Symbol 0, an index out
    // of range or an empty name falls back to the identifier as written.
    std::string_view NameOf(NodeId id) const {
        const Node& node = Ast_[id];
        if (node.Symbol && node.Symbol < Ast_.SymbolNames.size() && !Ast_.SymbolNames[node.Symbol].empty())
            return Ast_.SymbolNames[node.Symbol];
        return Ast_.Text(id);
    }

    // A string literal with the quote that needs fewer escapes.
    void StringLiteral(std::string_view value) {
        // The output uses a single quote only when the value has strictly fewer single quotes than
        // double quotes; on a tie it uses double quotes. For the value it's "x", with one single
        // and two double quotes, the output is 'it\'s "x"'.
        std::size_t doubles = 0, singles = 0;
        for (char c : value) {
            if (c == '"') ++doubles;
            if (c == '\'') ++singles;
        }
        const char quote = singles < doubles ? '\'' : '"';
        Flush();
        std::string& out = Out_;
        out += quote;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const auto c = static_cast<unsigned char>(value[i]);
            switch (c) {
                // value is the decoded string, so every backslash in it is a real character and
                // must be escaped.
                case '\\': out += "\\\\"; continue;
                case '\n': out += "\\n"; continue;
                case '\r': out += "\\r"; continue;
                case '\0': {
                    // A NUL followed by a digit cannot be written as \0, because \0 followed by,
                    // say, 1 reads back as the octal escape \01, a different character. Without a
                    // following digit, \0 is the shorter form.
                    const bool digitNext = i + 1 < value.size() && value[i + 1] >= '0' && value[i + 1] <= '9';
                    out += digitNext ? "\\x00" : "\\0";
                    continue;
                }
                default: break;
            }
            // Only the chosen quote is escaped; the other kind is written bare.
            if (c == static_cast<unsigned char>(quote)) {
                out += '\\';
                out += static_cast<char>(c);
                continue;
            }
            // EndsScriptAt has already matched the '/' at i+1. The written "<\/" covers it, so ++i
            // skips it.
            if (c == '<' && EndsScriptAt(value, i)) {
                out += "<\\/";
                ++i;
                continue;
            }
            if (c == '<' && value.substr(i, 4) == "<!--") {
                // Written as an escaped '<', so the output string never contains the "<!--"
                // sequence.
                out += "\\x3C";
                continue;
            }
            // U+2028 and U+2029 as escapes
            if (c == 0xE2 && i + 2 < value.size() && static_cast<unsigned char>(value[i + 1]) == 0x80 &&
                (static_cast<unsigned char>(value[i + 2]) & 0xFE) == 0xA8) {
                // The & 0xFE test above matches both third bytes, A8 and A9, of the UTF-8
                // encodings of these two characters; i += 2 then skips their continuation bytes.
                out += static_cast<unsigned char>(value[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
                continue;
            }
            out += static_cast<char>(c);
        }
        out += quote;
    }

    // A string literal node: as written when its value is not plain UTF-8.
    void PrintString(NodeId id) {
        // The stored source text (Text2) is printed unchanged, still through RawText. Flush comes
        // first because RawText appends to Out_ directly and bypasses Punct and Word.
        if (Ast_[id].Flags & nfInvalidEscape) {
            Flush();
            RawText(Ast_.Text2(id));
            return;
        }
        StringLiteral(Ast_.Text(id));
    }

    // "</script" in any letter case
    static bool EndsScriptAt(std::string_view text, std::size_t i) {
        // Eight bytes are needed starting at i, since the last one read is text[i+7]. OR-ing with
        // 0x20 folds ASCII capitals to lower case; only the two cases of each letter pass the
        // compare, so SCRIPT and Script both match.
        if (i + 8 > text.size() || text[i + 1] != '/') return false;
        static constexpr char script[] = "script";
        for (int k = 0; k < 6; ++k) {
            const char c = text[i + 2 + k];
            if ((c | 0x20) != script[k]) return false;
        }
        return true;
    }

    // Raw text (template parts, regular expressions) with "</script" broken.
    void RawText(std::string_view text) {
        // Appends to Out_ with no spacing or semicolon handling, so each caller has either flushed
        // or just written a delimiter. For example, "</script>" comes out as "<\/script>".
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '<' && EndsScriptAt(text, i)) {
                Out_ += "<\\/";
                ++i;
                continue;
            }
            Out_ += text[i];
        }
    }

    // ---- statements ----
    void PrintStatements(NodeId first, bool prologue) {
        // Empty statements are skipped entirely. PrologueStatement_ is set again before every
        // statement, so PrintStatement knows whether a bare string there would be read back as a
        // directive.
        bool inPrologue = prologue;
        for (NodeId id = first; id != NoNode;) {
            const Node& node = Ast_[id];
            if (node.Type == Kind::Empty) {
                id = node.Next;
                continue;
            }
            // a string statement after directives only would read as one
            PrologueStatement_ = inPrologue;
            // Only directive expression statements keep the prologue open. For example, after "use
            // strict" a string statement that was not a directive is printed wrapped as ("x"), so
            // that it does not become a second directive.
            if (!(node.Type == Kind::ExpressionStmt && (node.Flags & nfDirective))) inPrologue = false;
            // adjacent var, let or const statements of one kind become one
            if (node.Type == Kind::VarDecl) {
                Word(node.Op == vkVar ? "var" : node.Op == vkLet ? "let" : "const");
                bool firstDeclarator = true;
                NodeId next = id;
                while (next != NoNode && Ast_[next].Type == Kind::VarDecl && Ast_[next].Op == node.Op) {
                    for (NodeId d = Ast_[next].A; d != NoNode; d = Ast_[d].Next) {
                        if (!firstDeclarator) Punct(",");
                        firstDeclarator = false;
                        PrintDeclarator(d);
                    }
                    next = Ast_[next].Next;
                    while (next != NoNode && Ast_[next].Type == Kind::Empty) next = Ast_[next].Next;
                }
                Semicolon();
                id = next;
                continue;
            }
            PrintStatement(id);
            id = node.Next;
        }
        PrologueStatement_ = false;
    }

    void PrintDeclarator(NodeId d) {
        PrintPattern(Ast_[d].A);
        // The initializer is printed at LAssign, so a comma sequence used as the value keeps its
        // parentheses: var a=(1,2).
        if (Ast_[d].B) {
            Punct("=");
            PrintExpression(Ast_[d].B, LAssign);
        }
    }

    // No semicolon is written here. A statement caller adds one, while a for-loop head follows it
    // with its own ';', `in` or `of`.
    void PrintVarDecl(NodeId id) {
        const Node& node = Ast_[id];
        Word(node.Op == vkVar ? "var" : node.Op == vkLet ? "let" : "const");
        bool first = true;
        for (NodeId d = node.A; d != NoNode; d = Ast_[d].Next) {
            if (!first) Punct(",");
            first = false;
            PrintDeclarator(d);
        }
    }

    void PrintBlock(NodeId first) {
        Punct("{");
        PrintStatements(first, false);
        // Clearing the pending semicolon gives `{a();b()}` rather than `{a();b();}`.
        PendingSemicolon_ = false;
        Punct("}");
    }

    // An if without else at the end of a statement would take a following else.
    bool EndsWithDanglingIf(NodeId id) const {
        // Follows the statement that would be printed last: the else branch of an if, the body of
        // a loop or with, the body of a label. A Block stops the walk, because its '}' already
        // closes the inner if. Example: in if(a)for(;;)if(b)c();else d(), the inner if would take
        // the else.
        for (;;) {
            const Node& node = Ast_[id];
            switch (node.Type) {
                case Kind::If:
                    if (!node.C) return true;
                    id = node.C;
                    break;
                case Kind::For: case Kind::ForIn: case Kind::ForOf: case Kind::While: case Kind::With: id = node.D; break;
                case Kind::Labeled: id = node.B; break;
                default: return false;
            }
        }
    }

    void PrintBody(NodeId id) {
        // The ';' is written immediately rather than left pending. A following '}' would otherwise
        // drop it and turn {for(;;);} into an invalid {for(;;)}.
        if (Ast_[id].Type == Kind::Empty) {
            Flush();
            Out_ += ';';
            return;
        }
        PrintStatement(id);
    }

    void PrintStatement(NodeId id) {
        const Node& node = Ast_[id];
        switch (node.Type) {
            case Kind::ExpressionStmt: {
                // A directive is reproduced from its source text, because whether it counts as
                // "use strict" depends on its exact spelling, not on its value.
                if (node.Flags & nfDirective) {
                    Flush();
                    RawText(Ast_.Text2(node.A));
                    Semicolon();
                    break;
                }
                const bool stringOnly = Ast_[node.A].Type == Kind::String && PrologueStatement_;
                // Wrapping the whole expression in parentheses keeps a statement such as ({a}=b)
                // or (function(){})() from being read as a block or a declaration.
                const bool wrap = stringOnly || StartsAmbiguously(node.A, false);
                if (wrap) Punct("(");
                PrintExpression(node.A, LLowest);
                if (wrap) Punct(")");
                Semicolon();
                break;
            }
            case Kind::Block: PrintBlock(node.A); break;
            case Kind::Empty:
                Flush();
                Out_ += ';';
                break;
            case Kind::VarDecl:
                PrintVarDecl(id);
                Semicolon();
                break;
            case Kind::If: {
                Word("if");
                Punct("(");
                PrintExpression(node.A, LLowest);
                Punct(")");
                // When there is an else and the then-branch ends in an if without an else, the
                // then-branch is braced so the else stays with the outer if.
                if (node.C && EndsWithDanglingIf(node.B)) {
                    Punct("{");
                    PrintStatement(node.B);
                    PendingSemicolon_ = false;
                    Punct("}");
                } else {
                    PrintBody(node.B);
                }
                if (node.C) {
                    // Word flushes the then-branch's pending semicolon, which is required here:
                    // if(a)b();else c().
                    Word("else");
                    PrintBody(node.C);
                }
                break;
            }
            case Kind::For: {
                Word("for");
                Punct("(");
                if (node.A) {
                    // While NoIn_ is set, any `in` binary in the initializer is wrapped, so for((a
                    // in b);;) is not read as a for-in. A leading `let` is wrapped as well, so the
                    // head is not read as a declaration.
                    NoIn_ = true;
                    if (Ast_[node.A].Type == Kind::VarDecl) {
                        PrintVarDecl(node.A);
                    } else {
                        const bool wrap = StartsWithLet(node.A);
                        if (wrap) Punct("(");
                        PrintExpression(node.A, LLowest);
                        if (wrap) Punct(")");
                    }
                    NoIn_ = false;
                }
                // Both separators are written with Punct, not Semicolon, because the loop head
                // always needs them.
                Punct(";");
                if (node.B) PrintExpression(node.B, LLowest);
                Punct(";");
                if (node.C) PrintExpression(node.C, LLowest);
                Punct(")");
                PrintBody(node.D);
                break;
            }
            case Kind::ForIn:
            case Kind::ForOf: {
                Word("for");
                if (node.Flags & nfAwait) Word("await");
                Punct("(");
                if (Ast_[node.A].Type == Kind::VarDecl) {
                    NoIn_ = true;
                    PrintVarDecl(node.A);
                    NoIn_ = false;
                } else {
                    const Node& left = Ast_[node.A];
                    const bool wrap = StartsWithLet(node.A) ||
                                      (node.Type == Kind::ForOf && left.Type == Kind::Identifier && NameOf(node.A) == "async");
                    if (wrap) Punct("(");
                    PrintPattern(node.A);
                    if (wrap) Punct(")");
                }
                Word(node.Type == Kind::ForOf ? "of" : "in");
                // The right side of for-of is a single assignment expression, so a comma sequence
                // there gets parentheses; for-in accepts the whole expression.
                PrintExpression(node.B, node.Type == Kind::ForOf ? LAssign : LLowest);
                Punct(")");
                PrintBody(node.D);
                break;
            }
            case Kind::While:
                Word("while");
                Punct("(");
                PrintExpression(node.A, LLowest);
                Punct(")");
                PrintBody(node.D);
                break;
            case Kind::DoWhile:
                Word("do");
                PrintBody(node.D);
                // Word flushes the body's semicolon here, as in do a();while(b).
                Word("while");
                Punct("(");
                PrintExpression(node.A, LLowest);
                Punct(")");
                Semicolon();
                break;
            case Kind::Return:
            case Kind::Throw:
                Word(node.Type == Kind::Return ? "return" : "throw");
                if (node.A) PrintExpression(node.A, LLowest);
                Semicolon();
                break;
            case Kind::Break:
            case Kind::Continue:
                Word(node.Type == Kind::Break ? "break" : "continue");
                // Labels are printed as written; NameOf's short names are never applied to them.
                if (node.A) Word(Ast_.Text(node.A));
                Semicolon();
                break;
            case Kind::Try:
                Word("try");
                // The try, catch and finally parts are block nodes whose A is the first statement.
                // A catch with no B is printed in the parameterless form catch{...}.
                PrintBlock(Ast_[node.A].A);
                if (node.C) {
                    Word("catch");
                    if (node.B) {
                        Punct("(");
                        PrintPattern(node.B);
                        Punct(")");
                    }
                    PrintBlock(Ast_[node.C].A);
                }
                if (node.D) {
                    Word("finally");
                    PrintBlock(Ast_[node.D].A);
                }
                break;
            case Kind::Switch:
                Word("switch");
                Punct("(");
                PrintExpression(node.A, LLowest);
                Punct(")");
                Punct("{");
                // A case body leaves its semicolon pending; the next case or default keyword
                // flushes it, and the closing '}' drops the last one.
                for (NodeId c = node.B; c != NoNode; c = Ast_[c].Next) {
                    if (Ast_[c].A) {
                        Word("case");
                        PrintExpression(Ast_[c].A, LLowest);
                    } else {
                        Word("default");
                    }
                    Punct(":");
                    PrintStatements(Ast_[c].B, false);
                }
                PendingSemicolon_ = false;
                Punct("}");
                break;
            case Kind::Labeled:
                Word(Ast_.Text(node.A));
                Punct(":");
                PrintBody(node.B);
                break;
            case Kind::Debugger:
                Word("debugger");
                Semicolon();
                break;
            case Kind::With:
                Word("with");
                Punct("(");
                PrintExpression(node.A, LLowest);
                Punct(")");
                PrintBody(node.D);
                break;
            case Kind::FunctionDecl: PrintFunction(id); break;
            case Kind::ClassDecl: PrintClass(id); break;
            case Kind::Import: PrintImport(id); break;
            case Kind::ExportNamed:
            case Kind::ExportDefault:
            case Kind::ExportAll: PrintExport(id); break;
            // Kinds not listed print nothing.
            default: break;
        }
    }

    // Module export names are never renamed, so they come from the identifier's text or are
    // printed as string literals.
    void PrintModuleName(NodeId id) {
        if (Ast_[id].Type == Kind::String) PrintString(id);
        else Word(Ast_.Text(id));
    }

    void PrintAttributes(NodeId object) {
        if (!object) return;
        Word("with");
        PrintExpression(object, LLowest);
    }

    // The default binding is written with no comma before it; a namespace import or the opening
    // brace adds a comma only after something has already been printed. With no specifiers at all,
    // `from` is omitted and the result is import"m".
    void PrintImport(NodeId id) {
        const Node& node = Ast_[id];
        Word("import");
        bool any = false, braces = false;
        for (NodeId s = node.A; s != NoNode; s = Ast_[s].Next) {
            const Node& spec = Ast_[s];
            if (spec.Op == ikDefault) {
                Word(NameOf(spec.B));
            } else if (spec.Op == ikNamespace) {
                if (any) Punct(",");
                Punct("*");
                Word("as");
                Word(NameOf(spec.B));
            } else {
                if (!braces) {
                    if (any) Punct(",");
                    Punct("{");
                    braces = true;
                } else {
                    Punct(",");
                }
                const std::string_view local = NameOf(spec.B);
                // `as` is kept when the imported name is a string, or when the local name differs
                // from it, for example after renaming: {x as a}.
                if (Ast_[spec.A].Type == Kind::String || Ast_.Text(spec.A) != local) {
                    PrintModuleName(spec.A);
                    Word("as");
                }
                Word(local);
            }
            any = true;
        }
        if (braces) Punct("}");
        if (any) Word("from");
        PrintString(node.B);
        PrintAttributes(node.C);
        Semicolon();
    }

    void PrintExport(NodeId id) {
        const Node& node = Ast_[id];
        Word("export");
        if (node.Type == Kind::ExportAll) {
            Punct("*");
            if (node.A) {
                Word("as");
                PrintModuleName(node.A);
            }
            Word("from");
            PrintString(node.B);
            PrintAttributes(node.C);
            Semicolon();
            return;
        }
        if (node.Type == Kind::ExportDefault) {
            Word("default");
            const Kind type = Ast_[node.A].Type;
            // Function and class declarations end in '}', so they are printed as statements and
            // take no semicolon.
            if (type == Kind::FunctionDecl || type == Kind::ClassDecl) {
                PrintStatement(node.A);
                return;
            }
            // With exportDefault true, only a leading class or non-arrow function is wrapped:
            // after export default such a start would be read as a declaration, while an object
            // literal is fine there.
            const bool wrap = StartsAmbiguously(node.A, true);
            if (wrap) Punct("(");
            PrintExpression(node.A, LAssign);
            if (wrap) Punct(")");
            Semicolon();
            return;
        }
        if (node.A) {
            PrintStatement(node.A);
            return;
        }
        Punct("{");
        bool first = true;
        for (NodeId s = node.B; s != NoNode; s = Ast_[s].Next) {
            if (!first) Punct(",");
            first = false;
            const Node& spec = Ast_[s];
            // a local binding may have a new name; the exported name never changes
            const bool renamed = !node.C && Ast_[spec.A].Type == Kind::Identifier && NameOf(spec.A) != Ast_.Text(spec.A);
            if (renamed) Word(NameOf(spec.A));
            else PrintModuleName(spec.A);
            if (spec.B) {
                Word("as");
                PrintModuleName(spec.B);
            } else if (renamed) {
                Word("as");
                Word(Ast_.Text(spec.A));
            }
        }
        Punct("}");
        if (node.C) {
            Word("from");
            PrintString(node.C);
            PrintAttributes(node.D);
        }
        Semicolon();
    }

    // ---- functions and classes ----
    void PrintParams(NodeId first) {
        Punct("(");
        bool any = false;
        for (NodeId p = first; p != NoNode; p = Ast_[p].Next) {
            if (any) Punct(",");
            any = true;
            PrintPattern(p);
        }
        Punct(")");
    }

    void PrintFunctionBody(NodeId id) {
        const bool savedNoIn = NoIn_;
        // The body is delimited by braces, so `in` is unrestricted inside it even when the
        // function appears in a for head. The outer NoIn_ value is restored afterwards.
        NoIn_ = false;
        Punct("{");
        PrintStatements(Ast_[id].C, true);
        PendingSemicolon_ = false;
        Punct("}");
        NoIn_ = savedNoIn;
    }

    void PrintFunction(NodeId id) {
        const Node& node = Ast_[id];
        if (node.Flags & nfAsync) Word("async");
        Word("function");
        if (node.Flags & nfGenerator) Punct("*");
        if (node.A) Word(NameOf(node.A));
        PrintParams(node.B);
        PrintFunctionBody(id);
    }

    void PrintArrow(NodeId id) {
        const Node& node = Ast_[id];
        if (node.Flags & nfAsync) Word("async");
        const NodeId first = node.B;
        // A single plain identifier parameter is printed without parentheses, as in a=>a. A
        // default value, rest element or pattern fails the checks and keeps them.
        if (first && !Ast_[first].Next && Ast_[first].Type == Kind::Identifier) {
            Word(NameOf(first));
        } else {
            PrintParams(first);
        }
        Punct("=>");
        if (node.Flags & nfExpressionBody) {
            // An expression body whose first token is '{' would be read as a block, so it is
            // wrapped: ()=>({a:1}). Because the body is printed at LAssign, a comma sequence is
            // wrapped too.
            const bool wrap = StartsWithBrace(node.C);
            if (wrap) Punct("(");
            PrintExpression(node.C, LAssign);
            if (wrap) Punct(")");
        } else {
            PrintFunctionBody(id);
        }
    }

    void PrintPropertyKey(NodeId property) {
        const Node& node = Ast_[property];
        // A computed key is enclosed by its brackets, so NoIn_ is cleared while it prints.
        if (node.Flags & nfComputed) {
            Punct("[");
            const bool savedNoIn = NoIn_;
            NoIn_ = false;
            PrintExpression(node.A, LAssign);
            NoIn_ = savedNoIn;
            Punct("]");
            return;
        }
        const Node& key = Ast_[node.A];
        switch (key.Type) {
            // Property names are printed as written, never with NameOf's short names; a private
            // name is written right after its '#'.
            case Kind::Identifier: Word(Ast_.Text(node.A)); break;
            case Kind::PrivateName:
                Punct("#");
                Out_ += Ast_.Text(node.A);
                break;
            case Kind::String: PrintString(node.A); break;
            // Other keys, such as numbers, go through PrintExpression at LAssign. That level is
            // below LCall, so an integer key gets no trailing dot.
            default: PrintExpression(node.A, LAssign); break;
        }
    }

    void PrintMethod(NodeId property) {
        const Node& node = Ast_[property];
        const Node& function = Ast_[node.B];
        // Prints get, set, async, '*' and then the key; `static` is written by PrintClass. node.B
        // is the function node, which holds the parameters (B) and the body (C).
        if (node.Op == pkGet) Word("get");
        if (node.Op == pkSet) Word("set");
        if (function.Flags & nfAsync) Word("async");
        if (function.Flags & nfGenerator) Punct("*");
        PrintPropertyKey(property);
        PrintParams(function.B);
        PrintFunctionBody(node.B);
    }

    void PrintClass(NodeId id) {
        const Node& node = Ast_[id];
        Word("class");
        if (node.A) Word(NameOf(node.A));
        if (node.B) {
            Word("extends");
            // The heritage is printed at LCall, so anything weaker is parenthesized, for example
            // extends(a?b:c). A new with no argument list has strength LNew and is wrapped as
            // well.
            PrintExpression(node.B, LCall);
        }
        const bool savedNoIn = NoIn_;
        NoIn_ = false;
        Punct("{");
        for (NodeId m = node.C; m != NoNode; m = Ast_[m].Next) {
            const Node& member = Ast_[m];
            if (member.Type == Kind::StaticBlock) {
                Word("static");
                PrintBlock(member.A);
                continue;
            }
            if (member.Flags & nfStatic) Word("static");
            if (member.Op == pkField) {
                PrintPropertyKey(m);
                if (member.B) {
                    Punct("=");
                    PrintExpression(member.B, LAssign);
                }
                // The field's semicolon stays pending. A following member flushes it, as in
                // class{a=1;b(){}}, and the closing '}' drops it after the last member.
                Semicolon();
                continue;
            }
            PrintMethod(m);
        }
        PendingSemicolon_ = false;
        Punct("}");
        NoIn_ = savedNoIn;
    }

    // ---- what an expression starts with ----
    NodeId Leftmost(NodeId id) const {
        // Descends through each left operand to the node whose text is printed first. A postfix
        // update starts with its operand and is followed down, while a prefix update starts with
        // its operator and stops the walk.
        for (;;) {
            const Node& node = Ast_[id];
            switch (node.Type) {
                case Kind::Binary: case Kind::Assign: case Kind::Conditional: case Kind::Call: case Kind::Member:
                case Kind::Index: case Kind::TaggedTemplate: case Kind::Chain:
                    id = node.A;
                    break;
                case Kind::Sequence: id = node.A; break;
                case Kind::Update:
                    if (node.Flags & nfPrefix) return id;
                    id = node.A;
                    break;
                default: return id;
            }
        }
    }

    // An expression statement may not start with {, function, class,
    // `let [` or `async function`; `export default` likewise.
    bool StartsAmbiguously(NodeId id, bool exportDefault) const {
        // The check for a non-arrow Function also covers `async function`. A leading ObjectPattern
        // catches destructuring assignments such as ({a}=b).
        const NodeId left = Leftmost(id);
        const Node& node = Ast_[left];
        if (node.Type == Kind::Class) return true;
        if (!exportDefault && (node.Type == Kind::Object || node.Type == Kind::ObjectPattern)) return true;
        if (node.Type == Kind::Function && !(node.Flags & nfArrow)) return true;
        if (!exportDefault && StartsWithLet(id)) return true;
        return false;
    }

    // Any leading identifier printed as let counts, not only one followed by '['.
    bool StartsWithLet(NodeId id) const {
        const NodeId left = Leftmost(id);
        return Ast_[left].Type == Kind::Identifier && NameOf(left) == "let";
    }

    // Used only for arrow expression bodies, where a leading '{' would open a block.
    bool StartsWithBrace(NodeId id) const {
        const Kind type = Ast_[Leftmost(id)].Type;
        return type == Kind::Object || type == Kind::ObjectPattern;
    }

    // If a callee's member chain contains a call, new must wrap the callee. Otherwise that call's
    // parentheses would be read as new's arguments, and new a().b would mean (new a()).b.
    static bool HasCallInChain(const Ast& ast, NodeId id) {
        for (;;) {
            const Node& node = ast[id];
            switch (node.Type) {
                case Kind::Call: return true;
                case Kind::Member: case Kind::Index: case Kind::TaggedTemplate: id = node.A; break;
                default: return false;
            }
        }
    }

    // ---- patterns ----
    void PrintPattern(NodeId id) {
        const Node& node = Ast_[id];
        switch (node.Type) {
            // Binding identifiers take their short names from NameOf.
            case Kind::Identifier: Word(NameOf(id)); break;
            case Kind::AssignPattern:
                PrintPattern(node.A);
                Punct("=");
                PrintExpression(node.B, LAssign);
                break;
            case Kind::Rest:
                Punct("...");
                PrintPattern(node.A);
                break;
            case Kind::ArrayPattern: {
                Punct("[");
                bool lastHole = false;
                for (NodeId e = node.A; e != NoNode; e = Ast_[e].Next) {
                    if (e != node.A) Punct(",");
                    lastHole = Ast_[e].Type == Kind::Hole;
                    if (!lastHole) PrintPattern(e);
                }
                // A trailing hole needs one extra comma, because a single trailing comma is
                // dropped when the text is read back: elements a and a hole print as [a,,],
                // keeping length 2.
                if (lastHole) Punct(",");
                Punct("]");
                break;
            }
            case Kind::ObjectPattern: {
                Punct("{");
                for (NodeId p = node.A; p != NoNode; p = Ast_[p].Next) {
                    if (p != node.A) Punct(",");
                    if (Ast_[p].Type == Kind::Rest) {
                        PrintPattern(p);
                        continue;
                    }
                    PrintPatternProperty(p);
                }
                Punct("}");
                break;
            }
            // Other targets, such as a.b in [a.b]=c, are printed as expressions at LPostfix.
            default: PrintExpression(id, LPostfix); break;
        }
    }

    // {a}, {a = 1}, {a: b}: shorthand only while the name is unchanged.
    void PrintPatternProperty(NodeId p) {
        const Node& property = Ast_[p];
        if (property.Flags & nfShorthand) {
            NodeId target = property.B;
            // The default value is unwrapped to reach the name. Both the pattern form and the
            // Assign form that the cover grammar {a=1} leaves behind are handled.
            if (Ast_[target].Type == Kind::AssignPattern || Ast_[target].Type == Kind::Assign) target = Ast_[target].A;
            // The shorthand form is kept only when the binding still has its key's name. After a
            // rename, {a} becomes {a:c}.
            if (Ast_[target].Type == Kind::Identifier && NameOf(target) == Ast_.Text(property.A)) {
                PrintPattern(property.B);
                return;
            }
        }
        PrintPropertyKey(p);
        Punct(":");
        PrintPattern(property.B);
    }

    // ---- expressions ----
    void PrintArguments(NodeId first) {
        const bool savedNoIn = NoIn_;
        NoIn_ = false;
        Punct("(");
        for (NodeId a = first; a != NoNode; a = Ast_[a].Next) {
            if (a != first) Punct(",");
            // Each argument is printed at LSpread, so a comma sequence used as one argument stays
            // wrapped: f((a,b)).
            PrintExpression(a, LSpread);
        }
        Punct(")");
        NoIn_ = savedNoIn;
    }

    void PrintExpression(NodeId id, int level) {
        const Node& node = Ast_[id];
        switch (node.Type) {
            case Kind::Identifier: Word(NameOf(id)); return;
            case Kind::PrivateName:
                Punct("#");
                Out_ += Ast_.Text(id);
                return;
            case Kind::This: Word("this"); return;
            case Kind::Super: Word("super"); return;
            case Kind::Null: Word("null"); return;
            case Kind::Boolean: Word(node.Op ? "true" : "false"); return;
            case Kind::Number: {
                const std::string text = NumberText(Ast_.NumberValue(id));
                Word(text);
                // 1..toString(): a member access needs a second dot after an integer
                if (level >= LCall && text.find_first_of(".ex") == std::string::npos) Out_ += '.';
                return;
            }
            case Kind::BigInt:
                Word(Ast_.Text(id));
                Out_ += 'n';
                return;
            case Kind::String: PrintString(id); return;
            case Kind::RegExp:
                // Punct is used so that a '/' just written gets a space before the regular
                // expression. The flags come from Text2.
                Punct("/");
                RawText(Ast_.Text(id));
                Out_ += '/';
                Out_ += Ast_.Text2(id);
                return;
            case Kind::Template: PrintTemplate(id); return;
            case Kind::TaggedTemplate:
                // The tag is printed at LMember, so weaker tags are wrapped. This includes an
                // optional chain, since a template may not follow one directly: (a?.b)`x`.
                PrintExpression(node.A, LMember);
                PrintTemplate(node.B);
                return;
            case Kind::Array: {
                const bool savedNoIn = NoIn_;
                NoIn_ = false;
                Punct("[");
                bool lastHole = false;
                for (NodeId e = node.A; e != NoNode; e = Ast_[e].Next) {
                    if (e != node.A) Punct(",");
                    lastHole = Ast_[e].Type == Kind::Hole;
                    if (!lastHole) PrintExpression(e, LSpread);
                }
                if (lastHole) Punct(",");
                Punct("]");
                NoIn_ = savedNoIn;
                return;
            }
            case Kind::Object: {
                const bool savedNoIn = NoIn_;
                NoIn_ = false;
                Punct("{");
                for (NodeId p = node.A; p != NoNode; p = Ast_[p].Next) {
                    if (p != node.A) Punct(",");
                    PrintObjectProperty(p);
                }
                Punct("}");
                NoIn_ = savedNoIn;
                return;
            }
            case Kind::ArrayPattern: case Kind::ObjectPattern: case Kind::AssignPattern: case Kind::Rest:
                PrintPattern(id);
                return;
            case Kind::Spread:
                Punct("...");
                // The spread operand is printed at LYield, so yield needs no parentheses there but
                // a comma sequence does.
                PrintExpression(node.A, LYield);
                return;
            case Kind::Paren: {
                // A node that was parenthesized in the source is always printed with its
                // parentheses.
                const bool savedNoIn = NoIn_;
                NoIn_ = false;
                Punct("(");
                PrintExpression(node.A, LLowest);
                Punct(")");
                NoIn_ = savedNoIn;
                return;
            }
            default: break;
        }
        const int strength = Strength(id);
        // Example: in (a+b)*c the left operand of * is printed at LMultiply, and + has strength
        // LAdd, which is lower, so it is wrapped. Inside the new parentheses NoIn_ is cleared,
        // because they already keep `in` from reaching a for head.
        const bool wrap = strength < level || (NoIn_ && node.Type == Kind::Binary && node.Op == 0xFE);
        const bool savedNoIn = NoIn_;
        if (wrap) {
            Punct("(");
            NoIn_ = false;
        }
        PrintOperator(id);
        if (wrap) {
            Punct(")");
            NoIn_ = savedNoIn;
        }
    }

    int Strength(NodeId id) const {
        const Node& node = Ast_[id];
        switch (node.Type) {
            case Kind::Sequence: return LComma;
            case Kind::Yield: return LYield;
            case Kind::Assign: return LAssign;
            // A non-arrow function is an ordinary primary expression. An arrow ranks as low as an
            // assignment, so (()=>a)() keeps its parentheses.
            case Kind::Function: return (node.Flags & nfArrow) ? LAssign : LMember;
            case Kind::Conditional: return LConditional;
            case Kind::Binary: return BinaryOperator(node.Op).Strength;
            case Kind::Unary: case Kind::Await: return LPrefix;
            case Kind::Update: return (node.Flags & nfPrefix) ? LPrefix : LPostfix;
            // A new printed without an argument list binds at only LNew, so it is wrapped in any
            // place that needs a callee. PrintCallee avoids that by setting NewNeedsArguments_,
            // which makes the arguments get printed and the strength LMember.
            case Kind::New: return node.B || !(node.Flags & nfShorthand) || NewNeedsArguments_ ? LMember : LNew;
            case Kind::Call: case Kind::Chain: return LCall;
            default: return LMember;
        }
    }

    void PrintOperator(NodeId id) {
        const Node& node = Ast_[id];
        switch (node.Type) {
            case Kind::Sequence:
                for (NodeId e = node.A; e != NoNode; e = Ast_[e].Next) {
                    if (e != node.A) Punct(",");
                    PrintExpression(e, LAssign);
                }
                break;
            case Kind::Yield:
                Word("yield");
                if (node.Flags & nfDelegate) Punct("*");
                // A yield operand is printed at LYield, so yield yield a needs nothing while a
                // comma sequence is wrapped; Punct("*") gives yield*a.
                if (node.A) PrintExpression(node.A, LYield);
                break;
            case Kind::Assign:
                PrintPattern(node.A);
                Punct(AssignOperator(node.Op));
                PrintExpression(node.B, LYield);  // x=yield needs no parentheses
                break;
            case Kind::Function:
                if (node.Flags & nfArrow) PrintArrow(id);
                else PrintFunction(id);
                break;
            case Kind::Class: PrintClass(id); break;
            case Kind::Conditional: {
                // The test is printed at LNullish, so a nested conditional or an assignment as the
                // test is wrapped: (a?b:c)?d:e. The grammar always allows `in` in the middle
                // branch, so NoIn_ is cleared only there.
                PrintExpression(node.A, LNullish);
                Punct("?");
                const bool savedNoIn = NoIn_;
                NoIn_ = false;
                PrintExpression(node.B, LYield);
                NoIn_ = savedNoIn;
                Punct(":");
                PrintExpression(node.C, LYield);
                break;
            }
            case Kind::Binary: {
                const OperatorInfo info = BinaryOperator(node.Op);
                const bool rightAssociative = info.Strength == LExponent;
                // ** is right-associative. Its left operand is held to LPostfix, which wraps -a,
                // as (-a)**b requires, and also wraps a left-hand ** such as (a**b)**c. The right
                // operand is held to LExponent, so a**b**c needs nothing.
                int leftLevel = rightAssociative ? LPostfix : info.Strength;
                int rightLevel = rightAssociative ? info.Strength : info.Strength + 1;
                // ?? never mixes with || or && without parentheses
                const auto isLogical = [&](NodeId child) {
                    const Node& c = Ast_[child];
                    if (c.Type != Kind::Binary) return false;
                    const Tok op = static_cast<Tok>(c.Op);
                    return info.Strength == LNullish ? (op == Tok::BarBar || op == Tok::AmpersandAmpersand)
                                                     : op == Tok::QuestionQuestion;
                };
                const bool logicalParent = info.Strength == LNullish || info.Strength == LLogicalOr || info.Strength == LLogicalAnd;
                if (logicalParent && isLogical(node.A)) leftLevel = LPrefix;
                if (logicalParent && isLogical(node.B)) rightLevel = LPrefix;
                if (Ast_[node.A].Type == Kind::PrivateName) {
                    PrintExpression(node.A, LMember);
                } else {
                    PrintExpression(node.A, leftLevel);
                }
                // Operators whose first byte is at or above 'a' go through Word. That covers in
                // and instanceof, which need a space before a name, and also | and ||, which Word
                // never spaces because '|' is not a name byte.
                if (info.Text[0] >= 'a') Word(info.Text);
                else Punct(info.Text);
                PrintExpression(node.B, rightLevel);
                break;
            }
            case Kind::Unary: {
                const char* text = UnaryOperator(node.Op);
                if (text[0] >= 'a') Word(text);
                else Punct(text);
                // The operand is printed at LPrefix, so -(-a) is written without parentheses, and
                // Punct separates the two minus signs: - -a.
                PrintExpression(node.A, LPrefix);
                break;
            }
            case Kind::Await:
                Word("await");
                PrintExpression(node.A, LPrefix);
                break;
            case Kind::Update:
                if (node.Flags & nfPrefix) {
                    // Punct spaces a prefix ++ after a '+', as in a+ ++b.
                    Punct(UnaryOperator(node.Op));
                    PrintExpression(node.A, LPrefix);
                } else {
                    PrintExpression(node.A, LPostfix);
                    Punct(UnaryOperator(node.Op));
                }
                break;
            case Kind::New: {
                const bool needArguments = NewNeedsArguments_;
                // The flag is read and cleared at once, so it governs only this new and not any
                // new nested in its callee or arguments.
                NewNeedsArguments_ = false;
                Word("new");
                const NodeId callee = node.A;
                // An optional chain may not be the callee of new either, so it is wrapped:
                // new(a?.b).
                const bool wrap = HasCallInChain(Ast_, callee) || Ast_[callee].Type == Kind::Chain;
                if (wrap) Punct("(");
                // A nested new without arguments has exactly LNew and is not wrapped: new new a.
                PrintExpression(callee, wrap ? LLowest : LNew);
                if (wrap) Punct(")");
                if (node.B || !(node.Flags & nfShorthand) || needArguments) PrintArguments(node.B);
                break;
            }
            case Kind::Call: {
                PrintCallee(node.A);
                if (node.Flags & nfOptional) Punct("?.");
                PrintArguments(node.B);
                break;
            }
            case Kind::Member: {
                PrintCallee(node.A);
                // The property name is written as it is in the source, straight after the dot, and
                // is never renamed.
                Punct(node.Flags & nfOptional ? "?." : ".");
                if (Ast_[node.B].Type == Kind::PrivateName) {
                    Out_ += '#';
                    Out_ += Ast_.Text(node.B);
                } else {
                    Out_ += Ast_.Text(node.B);
                }
                break;
            }
            case Kind::Index: {
                PrintCallee(node.A);
                if (node.Flags & nfOptional) Punct("?.");
                const bool savedNoIn = NoIn_;
                NoIn_ = false;
                Punct("[");
                PrintExpression(node.B, LLowest);
                Punct("]");
                NoIn_ = savedNoIn;
                break;
            }
            // A chain is printed at the level its place asks for, through its LCall strength;
            // everything inside it prints at LLowest.
            case Kind::Chain: PrintExpression(node.A, LLowest); break;
            case Kind::ImportCall: {
                const bool savedNoIn = NoIn_;
                NoIn_ = false;
                Word("import");
                Punct("(");
                PrintExpression(node.A, LAssign);
                // The second argument, when present, is printed after a comma, also at LAssign.
                if (node.B) {
                    Punct(",");
                    PrintExpression(node.B, LAssign);
                }
                Punct(")");
                NoIn_ = savedNoIn;
                break;
            }
            // A nonzero Op prints import.meta; zero prints new.target.
            case Kind::MetaProperty: Word(node.Op ? "import.meta" : "new.target"); break;
            default: break;
        }
    }

    // The object of a member access or call: `new a` there needs its ().
    void PrintCallee(NodeId id) {
        const bool saved = NewNeedsArguments_;
        // A new used as a callee must keep its (): without it, new a().b would become new a.b,
        // which means new applied to a.b. The outer flag is restored so that nesting works.
        NewNeedsArguments_ = Ast_[id].Type == Kind::New;
        PrintExpression(id, LCall);
        NewNeedsArguments_ = saved;
    }

    void PrintObjectProperty(NodeId p) {
        const Node& property = Ast_[p];
        if (property.Type == Kind::Spread) {
            Punct("...");
            PrintExpression(property.A, LAssign);
            return;
        }
        // Any property whose kind is not a plain initializer is printed as a get, set or method
        // form.
        if (property.Op != pkInit) {
            PrintMethod(p);
            return;
        }
        if (property.Flags & nfShorthand) {
            const NodeId value = property.B;
            if (Ast_[value].Type == Kind::Identifier && NameOf(value) == Ast_.Text(property.A)) {
                Word(NameOf(value));
                return;
            }
            // The shorthand {a=1} is valid only as a destructuring target, and is printed with the
            // same rules as a pattern property.
            if (Ast_[value].Type == Kind::Assign) {
                PrintPatternProperty(p);
                return;
            }
        }
        PrintPropertyKey(p);
        Punct(":");
        PrintExpression(property.B, LAssign);
    }

    void PrintTemplate(NodeId id) {
        const Node& node = Ast_[id];
        // The backtick and the ${...} delimiters are appended directly, so any pending semicolon
        // is flushed first. Source texts are chained from A and expressions from B, and the loop
        // stops after the last text: a${b}c prints "a", then b, then "c".
        Flush();
        Out_ += '`';
        NodeId expression = node.B;
        for (NodeId q = node.A; q != NoNode; q = Ast_[q].Next) {
            RawText(Ast_.Text2(q));
            if (Ast_[q].Next == NoNode) break;
            Out_ += "${";
            const bool savedNoIn = NoIn_;
            NoIn_ = false;
            PrintExpression(expression, LLowest);
            NoIn_ = savedNoIn;
            Out_ += '}';
            expression = Ast_[expression].Next;
        }
        Out_ += '`';
    }

    // The printer holds a reference to the tree, so the tree must outlive it; the options are held
    // as a copy.
    const Ast& Ast_;
    PrintOptions Options_;
    std::string Out_;
    bool PendingSemicolon_ = false;
    // Set while a for head is printed, so that a bare `in` there is wrapped. Each bracketing
    // construct saves it, clears it and restores it afterwards.
    bool NoIn_ = false;
    bool PrologueStatement_ = false;
    bool NewNeedsArguments_ = false;
    std::size_t TextStart_ = 0;
};

}  // namespace

std::string PrintJs(const Ast& ast, const PrintOptions& options) {
    // A tree with no root prints as an empty string, without any byte-order mark, hashbang or
    // licence text.
    if (ast.Root == NoNode) return {};
    Printer printer(ast, options);
    return printer.Run();
}

}  // namespace trimora::js
