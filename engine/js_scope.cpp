#include "js_scope.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "js_lexer.h"

namespace trimora::js {

std::string NameCandidate(std::uint32_t n);
bool IsReservedName(std::string_view name);

namespace {

enum class ScopeKind : std::uint8_t { Program, Function, FunctionBody, FunctionName, Block, Catch, Class, With, StaticBlock };

enum class BindKind : std::uint8_t {
    Var, Function, Let, Const, Class, BlockFunction, Param, CatchParam, Import, FunctionName, ClassName
};

bool IsVarScope(ScopeKind kind) {
    return kind == ScopeKind::Program || kind == ScopeKind::Function || kind == ScopeKind::FunctionBody ||
           kind == ScopeKind::StaticBlock;
}

struct ScopeRecord {
    std::uint32_t Parent = 0;
    ScopeKind Kind = ScopeKind::Block;
    bool Strict = false;
    bool Arrow = false;
    bool DirectEval = false;
    std::unordered_map<std::string_view, std::uint32_t> Names;
    std::unordered_set<std::string_view> VarNames;  // var names declared here or hoisted through
    std::vector<std::uint32_t> Symbols;
    std::vector<std::uint32_t> Through;      // outer symbols read in this scope's subtree
    std::vector<std::string_view> Avoid;     // globals read, and pinned names declared, in the subtree
    std::vector<std::string_view> AnnexBNames;  // sloppy block functions hoisted to this var scope
};

struct SymbolRecord {
    std::string_view Name;
    std::uint32_t Scope = 0;
    BindKind Kind = BindKind::Var;
    bool Pinned = false;
    bool SimpleCatch = false;
    bool PlainFunction = false;  // a block function neither async nor a generator
    std::uint32_t Uses = 0;
    std::uint32_t Order = 0;
};

struct Reference {
    NodeId Node;
    std::uint32_t Scope;
    std::string_view Name;  // read while the node is at hand: resolving later touches only this list
};

class Analyzer {
public:
    Analyzer(Ast& ast, const ScopeOptions& options) : Ast_(ast), Options_(options) {}

    ScopeResult Run() {
        Scopes_.reserve(64);
        Symbols_.push_back({});  // symbol 0: none
        const Node& program = Ast_[Ast_.Root];
        Module_ = (program.Flags & nfModule) != 0;
        Current_ = NewScope(ScopeKind::Program, (program.Flags & nfStrict) != 0);
        Scopes_[0].Parent = 0;
        VisitStatements(program.A, true);
        if (Error_.empty() && Module_) CheckExports();
        ScopeResult result;
        if (!Error_.empty()) {
            result.Error = Error_;
            result.Offset = ErrorAt_;
            return result;
        }
        Resolve();
        Pin();
        result.Ok = true;
        result.Bindings = static_cast<std::uint32_t>(Symbols_.size() - 1);
        Ast_.SymbolNames.assign(Symbols_.size(), std::string());
        if (Options_.Rename) result.Renamed = Rename();
        return result;
    }

private:
    void Fail(std::uint32_t offset, std::string message) {
        if (!Error_.empty()) return;
        Error_ = std::move(message);
        ErrorAt_ = offset;
    }

    std::uint32_t NewScope(ScopeKind kind, bool strict) {
        ScopeRecord scope;
        scope.Parent = Current_;
        scope.Kind = kind;
        scope.Strict = strict;
        Scopes_.push_back(std::move(scope));
        return static_cast<std::uint32_t>(Scopes_.size() - 1);
    }

    struct ScopeGuard {
        Analyzer& A;
        std::uint32_t Saved;
        ScopeGuard(Analyzer& analyzer, ScopeKind kind, bool strict) : A(analyzer), Saved(analyzer.Current_) {
            A.Current_ = A.NewScope(kind, strict);
        }
        ~ScopeGuard() { A.Current_ = Saved; }
    };

    bool Strict() const { return Scopes_[Current_].Strict; }

    std::uint32_t NewSymbol(std::string_view name, BindKind kind, std::uint32_t scope) {
        SymbolRecord symbol;
        symbol.Name = name;
        symbol.Kind = kind;
        symbol.Scope = scope;
        symbol.Order = static_cast<std::uint32_t>(Symbols_.size());
        Symbols_.push_back(symbol);
        const auto id = static_cast<std::uint32_t>(Symbols_.size() - 1);
        Scopes_[scope].Names.emplace(name, id);
        Scopes_[scope].Symbols.push_back(id);
        return id;
    }

    static bool IsLexical(BindKind kind) {
        return kind == BindKind::Let || kind == BindKind::Const || kind == BindKind::Class ||
               kind == BindKind::BlockFunction || kind == BindKind::Import;
    }

    // Declares the name written at `id` in the current scope (or, for var
    // and var-like functions, the nearest var scope), linking the node to
    // its symbol.
    void Declare(NodeId id, BindKind kind, bool forOfVar = false) {
        if (!Error_.empty()) return;
        Node& node = Ast_[id];
        const std::string_view name = Ast_.Text(id);
        const auto duplicate = [&] { Fail(node.Start, "duplicate declaration of '" + std::string(name) + "'"); };
        if (kind == BindKind::Var || kind == BindKind::Function) {
            bool pinVar = false;
            struct PinAfter {
                Analyzer& A;
                Node& N;
                bool& Pin;
                ~PinAfter() {
                    if (Pin && N.Symbol) A.Symbols_[N.Symbol].Pinned = true;
                }
            } pinAfter{*this, node, pinVar};
            std::uint32_t s = Current_;
            for (;;) {
                ScopeRecord& scope = Scopes_[s];
                if (const auto found = scope.Names.find(name); found != scope.Names.end()) {
                    const SymbolRecord& existing = Symbols_[found->second];
                    if (IsLexical(existing.Kind)) return duplicate();
                    if (existing.Kind == BindKind::CatchParam) {
                        if (!existing.SimpleCatch || forOfVar || kind == BindKind::Function) return duplicate();
                        // catch (e) { var e = 1 } assigns the catch parameter: one name for both
                        Symbols_[found->second].Pinned = true;
                        pinVar = true;
                    }
                }
                if (IsVarScope(scope.Kind)) break;
                scope.VarNames.insert(name);
                s = scope.Parent;
            }
            ScopeRecord& target = Scopes_[s];
            target.VarNames.insert(name);
            if (const auto found = target.Names.find(name); found != target.Names.end()) {
                node.Symbol = found->second;
                return;
            }
            if (target.Kind == ScopeKind::FunctionBody) {
                const ScopeRecord& params = Scopes_[target.Parent];
                if (const auto found = params.Names.find(name); found != params.Names.end()) {
                    node.Symbol = found->second;
                    return;
                }
            }
            node.Symbol = NewSymbol(name, kind, s);
            return;
        }
        ScopeRecord& scope = Scopes_[Current_];
        if (const auto found = scope.Names.find(name); found != scope.Names.end()) {
            const SymbolRecord& existing = Symbols_[found->second];
            const bool sloppyFunctions = existing.Kind == BindKind::BlockFunction && kind == BindKind::BlockFunction &&
                                         !scope.Strict && existing.PlainFunction && PlainFunction_;
            const bool sloppyParams = existing.Kind == BindKind::Param && kind == BindKind::Param;
            if (!sloppyFunctions && !sloppyParams) return duplicate();
            node.Symbol = found->second;
            return;
        }
        if (IsLexical(kind) && scope.VarNames.count(name)) return duplicate();
        if (IsLexical(kind) && scope.Kind == ScopeKind::FunctionBody && Scopes_[scope.Parent].Names.count(name))
            return duplicate();
        node.Symbol = NewSymbol(name, kind, Current_);
        if (kind == BindKind::CatchParam) Symbols_[node.Symbol].SimpleCatch = SimpleCatch_;
        if (kind == BindKind::BlockFunction) Symbols_[node.Symbol].PlainFunction = PlainFunction_;
    }

    void AddReference(NodeId id) { References_.push_back({id, Current_, Ast_.Text(id)}); }

    // A var written in a block (or a body with its own scope) passes through
    // the scopes between: their bindings must not take its new name.
    void DeclareVar(NodeId id, BindKind kind, bool forOf) {
        Declare(id, kind, forOf);
        const std::uint32_t symbol = Ast_[id].Symbol;
        if (symbol && Symbols_[symbol].Scope != Current_) Hoisted_.push_back({id, Current_, {}});
    }

    // ---- the walk ----
    void VisitStatements(NodeId first, bool functionTop) {
        for (NodeId id = first; id != NoNode && Error_.empty(); id = Ast_[id].Next) VisitStatement(id, functionTop);
    }

    void DeclareFunction(NodeId id, bool functionTop) {
        const NodeId name = Ast_[id].A;
        if (name == NoNode) return;
        if (functionTop) {
            if (Module_ && Current_ == 0) Declare(name, BindKind::Let);
            else DeclareVar(name, BindKind::Function, false);
            return;
        }
        const Node& function = Ast_[id];
        const bool plain = !(function.Flags & (nfAsync | nfGenerator));
        PlainFunction_ = plain;
        Declare(name, BindKind::BlockFunction);
        PlainFunction_ = false;
        if (!Strict() && plain && Ast_[name].Symbol) {
            // the web hoists it to the function as well: keep its name, and any var of that name
            Symbols_[Ast_[name].Symbol].Pinned = true;
            std::uint32_t s = Current_;
            while (!IsVarScope(Scopes_[s].Kind)) s = Scopes_[s].Parent;
            Scopes_[s].AnnexBNames.push_back(Ast_.Text(name));
        }
    }

    void VisitStatement(NodeId id, bool functionTop) {
        const Node& node = Ast_[id];
        switch (node.Type) {
            case Kind::ExpressionStmt: VisitExpression(node.A); break;
            case Kind::Block: {
                ScopeGuard scope(*this, ScopeKind::Block, Strict());
                VisitStatements(node.A, false);
                break;
            }
            case Kind::VarDecl: VisitVarDecl(id, false); break;
            case Kind::If:
                VisitExpression(node.A);
                VisitSubStatement(node.B);
                if (node.C) VisitSubStatement(node.C);
                break;
            case Kind::For: {
                ScopeGuard scope(*this, ScopeKind::Block, Strict());
                if (node.A) {
                    if (Ast_[node.A].Type == Kind::VarDecl) VisitVarDecl(node.A, false);
                    else VisitExpression(node.A);
                }
                if (node.B) VisitExpression(node.B);
                if (node.C) VisitExpression(node.C);
                VisitSubStatement(node.D);
                break;
            }
            case Kind::ForIn:
            case Kind::ForOf: {
                ScopeGuard scope(*this, ScopeKind::Block, Strict());
                if (Ast_[node.A].Type == Kind::VarDecl) VisitVarDecl(node.A, node.Type == Kind::ForOf);
                else VisitTarget(node.A);
                VisitExpression(node.B);
                VisitSubStatement(node.D);
                break;
            }
            case Kind::While:
            case Kind::DoWhile:
                VisitExpression(node.A);
                VisitSubStatement(node.D);
                break;
            case Kind::Return:
            case Kind::Throw:
                if (node.A) VisitExpression(node.A);
                break;
            case Kind::Try: {
                VisitStatement(node.A, false);
                if (node.C) {
                    ScopeGuard scope(*this, ScopeKind::Catch, Strict());
                    if (node.B) {
                        SimpleCatch_ = Ast_[node.B].Type == Kind::Identifier;
                        VisitPattern(node.B, BindKind::CatchParam);
                        SimpleCatch_ = false;
                    }
                    VisitStatements(Ast_[node.C].A, false);
                }
                if (node.D) VisitStatement(node.D, false);
                break;
            }
            case Kind::Switch: {
                VisitExpression(node.A);
                ScopeGuard scope(*this, ScopeKind::Block, Strict());
                for (NodeId clause = node.B; clause != NoNode; clause = Ast_[clause].Next) {
                    if (Ast_[clause].A) VisitExpression(Ast_[clause].A);
                    VisitStatements(Ast_[clause].B, false);
                }
                break;
            }
            case Kind::Labeled: VisitStatement(node.B, functionTop); break;
            case Kind::With: {
                VisitExpression(node.A);
                ScopeGuard scope(*this, ScopeKind::With, Strict());
                VisitSubStatement(node.D);
                break;
            }
            case Kind::FunctionDecl:
                DeclareFunction(id, functionTop);
                VisitFunction(id);
                break;
            case Kind::ClassDecl:
                if (node.A) Declare(node.A, BindKind::Class);
                VisitClass(id, false);
                break;
            case Kind::Import:
                for (NodeId s = node.A; s != NoNode; s = Ast_[s].Next) Declare(Ast_[s].B, BindKind::Import);
                break;
            case Kind::ExportNamed:
                if (node.A) {
                    ExportedDeclarations_.push_back(node.A);
                    VisitStatement(node.A, functionTop);
                }
                if (!node.C) ExportLists_.push_back(id);
                for (NodeId s = node.B; s != NoNode; s = Ast_[s].Next) AddExportName(Ast_[s].B ? Ast_[s].B : Ast_[s].A);
                break;
            case Kind::ExportDefault: {
                const Kind type = Ast_[node.A].Type;
                AddExportName(NoNode);
                if (type == Kind::FunctionDecl || type == Kind::ClassDecl) VisitStatement(node.A, functionTop);
                else VisitExpression(node.A);
                break;
            }
            case Kind::ExportAll:
                if (node.A) AddExportName(node.A);
                break;
            default: break;
        }
    }

    // The body of if, loops, with and labels: a sloppy function there
    // stands in a block of its own.
    void VisitSubStatement(NodeId id) {
        if (Ast_[id].Type == Kind::FunctionDecl) {
            ScopeGuard scope(*this, ScopeKind::Block, Strict());
            VisitStatement(id, false);
            return;
        }
        VisitStatement(id, false);
    }

    void AddExportName(NodeId name) {
        const std::string text = name == NoNode ? std::string("default") : std::string(Ast_.Text(name));
        if (!ExportNames_.insert(text).second)
            Fail(name == NoNode ? 0 : Ast_[name].Start, "duplicate export of '" + text + "'");
    }

    void CheckExports() {
        const ScopeRecord& top = Scopes_[0];
        for (NodeId list : ExportLists_) {
            for (NodeId s = Ast_[list].B; s != NoNode; s = Ast_[s].Next) {
                const NodeId local = Ast_[s].A;
                const auto found = top.Names.find(Ast_.Text(local));
                if (found == top.Names.end()) return Fail(Ast_[local].Start, "export of an undeclared name");
                // exported under its own name: `export {a as name}` lets the binding be renamed
                Ast_[local].Symbol = found->second;
                Symbols_[found->second].Uses++;
            }
        }
        for (NodeId declaration : ExportedDeclarations_) {
            std::vector<NodeId> names;
            const Node& d = Ast_[declaration];
            if (d.Type == Kind::VarDecl) {
                for (NodeId declarator = d.A; declarator != NoNode; declarator = Ast_[declarator].Next)
                    CollectNames(Ast_[declarator].A, names);
            } else if (d.A) {
                names.push_back(d.A);
            }
            for (NodeId n : names) {
                AddExportName(n);
                if (Ast_[n].Symbol) Symbols_[Ast_[n].Symbol].Pinned = true;
            }
        }
    }

    void CollectNames(NodeId target, std::vector<NodeId>& names) {
        const Node& node = Ast_[target];
        switch (node.Type) {
            case Kind::Identifier: names.push_back(target); break;
            case Kind::AssignPattern:
            case Kind::Rest: CollectNames(node.A, names); break;
            case Kind::ArrayPattern:
                for (NodeId e = node.A; e != NoNode; e = Ast_[e].Next) CollectNames(e, names);
                break;
            case Kind::ObjectPattern:
                for (NodeId p = node.A; p != NoNode; p = Ast_[p].Next)
                    CollectNames(Ast_[p].Type == Kind::Rest ? p : Ast_[p].B, names);
                break;
            default: break;
        }
    }

    void VisitVarDecl(NodeId id, bool forOf) {
        const Node& node = Ast_[id];
        const BindKind kind = node.Op == vkVar ? BindKind::Var : node.Op == vkConst ? BindKind::Const : BindKind::Let;
        for (NodeId d = node.A; d != NoNode && Error_.empty(); d = Ast_[d].Next) {
            VisitPattern(Ast_[d].A, kind, forOf);
            if (Ast_[d].B) VisitExpression(Ast_[d].B);
        }
    }

    // A binding pattern: names are declared, defaults and computed keys read.
    void VisitPattern(NodeId id, BindKind kind, bool forOf = false) {
        if (id == NoNode || !Error_.empty()) return;
        const Node& node = Ast_[id];
        switch (node.Type) {
            case Kind::Identifier:
                if (kind == BindKind::Var) DeclareVar(id, kind, forOf);
                else Declare(id, kind, forOf);
                break;
            case Kind::AssignPattern:
                VisitPattern(node.A, kind, forOf);
                VisitExpression(node.B);
                break;
            case Kind::Rest: VisitPattern(node.A, kind, forOf); break;
            case Kind::ArrayPattern:
                for (NodeId e = node.A; e != NoNode; e = Ast_[e].Next) VisitPattern(e, kind, forOf);
                break;
            case Kind::ObjectPattern:
                for (NodeId p = node.A; p != NoNode; p = Ast_[p].Next) {
                    if (Ast_[p].Type == Kind::Rest) {
                        VisitPattern(p, kind, forOf);
                        continue;
                    }
                    if (Ast_[p].Flags & nfComputed) VisitExpression(Ast_[p].A);
                    VisitPattern(Ast_[p].B, kind, forOf);
                }
                break;
            default: break;
        }
    }

    // An assignment target: names are references.
    void VisitTarget(NodeId id) {
        if (id == NoNode) return;
        const Node& node = Ast_[id];
        switch (node.Type) {
            case Kind::Identifier: AddReference(id); break;
            case Kind::AssignPattern:
                VisitTarget(node.A);
                VisitExpression(node.B);
                break;
            case Kind::Rest: VisitTarget(node.A); break;
            case Kind::ArrayPattern:
                for (NodeId e = node.A; e != NoNode; e = Ast_[e].Next) VisitTarget(e);
                break;
            case Kind::ObjectPattern:
                for (NodeId p = node.A; p != NoNode; p = Ast_[p].Next) {
                    if (Ast_[p].Type == Kind::Rest) {
                        VisitTarget(p);
                        continue;
                    }
                    if (Ast_[p].Flags & nfComputed) VisitExpression(Ast_[p].A);
                    VisitTarget(Ast_[p].B);
                }
                break;
            default: VisitExpression(id); break;
        }
    }

    void VisitFunction(NodeId id) {
        const Node& node = Ast_[id];
        const bool strict = (node.Flags & nfStrict) || Strict();
        const bool isExpression = node.Type == Kind::Function;
        std::uint32_t saved = Current_;
        if (isExpression && node.A != NoNode && !(node.Flags & nfArrow)) {
            Current_ = NewScope(ScopeKind::FunctionName, strict);
            Declare(node.A, BindKind::FunctionName);
        }
        const std::uint32_t outer = Current_;
        Current_ = NewScope(ScopeKind::Function, strict);
        Scopes_[Current_].Arrow = (node.Flags & nfArrow) != 0;
        const bool simple = (node.Flags & nfSimpleParams) != 0;
        for (NodeId p = node.B; p != NoNode; p = Ast_[p].Next) VisitPattern(p, BindKind::Param);
        if (!simple) Current_ = NewScope(ScopeKind::FunctionBody, strict);
        if (node.Flags & nfExpressionBody) VisitExpression(node.C);
        else VisitStatements(node.C, true);
        (void)outer;
        Current_ = saved;
    }

    void VisitClass(NodeId id, bool expression) {
        const Node& node = Ast_[id];
        const std::uint32_t saved = Current_;
        Current_ = NewScope(ScopeKind::Class, true);
        if (expression && node.A) Declare(node.A, BindKind::ClassName);
        if (node.B) VisitExpression(node.B);
        for (NodeId m = node.C; m != NoNode && Error_.empty(); m = Ast_[m].Next) {
            const Node& member = Ast_[m];
            if (member.Type == Kind::StaticBlock) {
                ScopeGuard scope(*this, ScopeKind::StaticBlock, true);
                VisitStatements(member.A, true);
                continue;
            }
            if (member.Flags & nfComputed) VisitExpression(member.A);
            if (!member.B) continue;
            if (member.Op == pkField) {
                ScopeGuard scope(*this, ScopeKind::Function, true);
                VisitExpression(member.B);
            } else {
                VisitFunction(member.B);
            }
        }
        Current_ = saved;
    }

    void VisitExpression(NodeId id) {
        if (id == NoNode || !Error_.empty()) return;
        const Node& node = Ast_[id];
        switch (node.Type) {
            case Kind::Identifier: AddReference(id); break;
            case Kind::Function: VisitFunction(id); break;
            case Kind::Class: VisitClass(id, true); break;
            case Kind::Template:
                for (NodeId e = node.B; e != NoNode; e = Ast_[e].Next) VisitExpression(e);
                break;
            case Kind::TaggedTemplate:
                VisitExpression(node.A);
                VisitExpression(node.B);
                break;
            case Kind::Array:
            case Kind::Sequence:
                for (NodeId e = node.A; e != NoNode; e = Ast_[e].Next) VisitExpression(e);
                break;
            case Kind::Object:
                for (NodeId p = node.A; p != NoNode; p = Ast_[p].Next) {
                    const Node& property = Ast_[p];
                    if (property.Type == Kind::Spread) {
                        VisitExpression(property.A);
                        continue;
                    }
                    if (property.Flags & nfComputed) VisitExpression(property.A);
                    VisitExpression(property.B);
                }
                break;
            case Kind::Member: VisitExpression(node.A); break;
            case Kind::Call: {
                const Node& callee = Ast_[node.A];
                if (callee.Type == Kind::Identifier && !(node.Flags & nfOptional) && Ast_.Text(node.A) == "eval")
                    Scopes_[Current_].DirectEval = true;
                VisitExpression(node.A);
                for (NodeId e = node.B; e != NoNode; e = Ast_[e].Next) VisitExpression(e);
                break;
            }
            case Kind::New:
                VisitExpression(node.A);
                for (NodeId e = node.B; e != NoNode; e = Ast_[e].Next) VisitExpression(e);
                break;
            case Kind::Assign:
                VisitTarget(node.A);
                VisitExpression(node.B);
                break;
            case Kind::ArrayPattern:
            case Kind::ObjectPattern:
            case Kind::AssignPattern: VisitTarget(id); break;
            case Kind::Unary: case Kind::Update: case Kind::Spread: case Kind::Yield: case Kind::Await:
            case Kind::Chain: case Kind::Paren: case Kind::Rest:
                VisitExpression(node.A);
                break;
            case Kind::Binary: case Kind::Index: case Kind::ImportCall:
                VisitExpression(node.A);
                VisitExpression(node.B);
                break;
            case Kind::Conditional:
                VisitExpression(node.A);
                VisitExpression(node.B);
                VisitExpression(node.C);
                break;
            default: break;
        }
    }

    // ---- resolution ----
    void Resolve() {
        for (const auto& [id, from, name] : References_) {
            std::uint32_t s = from;
            std::uint32_t symbol = 0;
            bool throughWith = false;
            for (;;) {
                ScopeRecord& scope = Scopes_[s];
                if (const auto found = scope.Names.find(name); found != scope.Names.end()) {
                    symbol = found->second;
                    break;
                }
                if (scope.Kind == ScopeKind::Function && !scope.Arrow && name == "arguments") break;
                if (scope.Kind == ScopeKind::With) throughWith = true;
                if (s == 0) break;
                s = scope.Parent;
            }
            Ast_[id].Symbol = symbol;
            if (symbol == 0) {
                // a global (or `arguments`): every scope up to the top avoids its name
                for (std::uint32_t t = from;; t = Scopes_[t].Parent) {
                    Scopes_[t].Avoid.push_back(name);
                    if (t == 0) break;
                }
                continue;
            }
            SymbolRecord& record = Symbols_[symbol];
            record.Uses++;
            if (throughWith) record.Pinned = true;
            AddThrough(symbol, from);
        }
    }

    void AddThrough(std::uint32_t symbol, std::uint32_t from) {
        for (std::uint32_t t = from; t != Symbols_[symbol].Scope; t = Scopes_[t].Parent) {
            std::vector<std::uint32_t>& through = Scopes_[t].Through;
            if (through.empty() || through.back() != symbol) through.push_back(symbol);
            if (t == 0) break;
        }
    }

    void Pin() {
        for (const auto& [id, from, name] : Hoisted_) AddThrough(Ast_[id].Symbol, from);
        for (std::uint32_t s = 0; s < Scopes_.size(); ++s) {
            ScopeRecord& scope = Scopes_[s];
            for (std::string_view name : scope.AnnexBNames)
                if (const auto found = scope.Names.find(name); found != scope.Names.end()) Symbols_[found->second].Pinned = true;
            if (scope.DirectEval) {
                for (std::uint32_t t = s;; t = Scopes_[t].Parent) {
                    for (std::uint32_t symbol : Scopes_[t].Symbols) Symbols_[symbol].Pinned = true;
                    if (t == 0) break;
                }
            }
        }
        for (std::uint32_t symbol = 1; symbol < Symbols_.size(); ++symbol) {
            SymbolRecord& record = Symbols_[symbol];
            if (record.Scope == 0 && !Module_) record.Pinned = true;  // other scripts share the global scope
            if (record.Kind == BindKind::Param && Options_.KeepParameterNames) record.Pinned = true;
        }
        // a pinned name declared below: outer bindings must not take it
        for (std::uint32_t symbol = 1; symbol < Symbols_.size(); ++symbol) {
            const SymbolRecord& record = Symbols_[symbol];
            if (!record.Pinned || record.Scope == 0) continue;
            for (std::uint32_t t = Scopes_[record.Scope].Parent;; t = Scopes_[t].Parent) {
                Scopes_[t].Avoid.push_back(record.Name);
                if (t == 0) break;
            }
        }
    }

    std::uint32_t Rename() {
        std::uint32_t renamed = 0;
        std::unordered_set<std::string_view> taken;
        std::vector<std::uint32_t> order;
        for (std::uint32_t s = 0; s < Scopes_.size(); ++s) {
            ScopeRecord& scope = Scopes_[s];
            if (scope.Symbols.empty()) continue;
            taken.clear();
            for (std::string_view name : scope.Avoid) taken.insert(name);
            for (std::uint32_t symbol : scope.Through) taken.insert(FinalName(symbol));
            // `let x` in a body is refused when a parameter is named x, read or not
            if (scope.Kind == ScopeKind::FunctionBody)
                for (std::uint32_t symbol : Scopes_[scope.Parent].Symbols) taken.insert(FinalName(symbol));
            order.clear();
            for (std::uint32_t symbol : scope.Symbols) {
                if (Symbols_[symbol].Pinned) taken.insert(Symbols_[symbol].Name);
                else order.push_back(symbol);
            }
            std::stable_sort(order.begin(), order.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return Symbols_[a].Uses > Symbols_[b].Uses; });
            std::uint32_t next = 0;
            for (std::uint32_t symbol : order) {
                for (;; ++next) {
                    const std::string& candidate = CachedShortName(next);
                    if (!taken.count(candidate)) break;
                }
                const std::string& chosen = CachedShortName(next++);
                taken.insert(chosen);
                if (chosen != Symbols_[symbol].Name) {
                    Ast_.SymbolNames[symbol] = chosen;
                    ++renamed;
                }
            }
        }
        return renamed;
    }

    std::string_view FinalName(std::uint32_t symbol) const {
        const std::string& renamed = Ast_.SymbolNames[symbol];
        return renamed.empty() ? Symbols_[symbol].Name : std::string_view(renamed);
    }

    const std::string& CachedShortName(std::uint32_t index) {
        while (Names_.size() <= index) {
            std::string name;
            do name = NameCandidate(NextCandidate_++);
            while (IsReservedName(name));
            Names_.push_back(std::move(name));
        }
        return Names_[index];
    }

    Ast& Ast_;
    ScopeOptions Options_;
    bool Module_ = false;
    bool SimpleCatch_ = false;
    bool PlainFunction_ = false;
    std::vector<ScopeRecord> Scopes_;
    std::vector<SymbolRecord> Symbols_;
    std::vector<Reference> References_;
    std::vector<Reference> Hoisted_;
    std::vector<NodeId> ExportLists_;
    std::vector<NodeId> ExportedDeclarations_;
    std::unordered_set<std::string> ExportNames_;
    std::deque<std::string> Names_;  // a deque: `taken` holds views of these names while it grows
    std::uint32_t NextCandidate_ = 0;
    std::uint32_t Current_ = 0;
    std::string Error_;
    std::uint32_t ErrorAt_ = 0;
};

}  // namespace

// The n-th name of a b … Z $ _ aa ba … (reserved words included).
std::string NameCandidate(std::uint32_t n) {
    static constexpr std::string_view first = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ$_";
    static constexpr std::string_view rest = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ$_0123456789";
    std::string name;
    name += first[n % first.size()];
    n /= static_cast<std::uint32_t>(first.size());
    while (n > 0) {
        --n;
        name += rest[n % rest.size()];
        n /= static_cast<std::uint32_t>(rest.size());
    }
    return name;
}

bool IsReservedName(std::string_view name) {
    const Keyword word = KeywordOf(name);
    return IsReservedWord(word) || IsStrictReservedWord(word) || word == Keyword::Await || word == Keyword::Eval ||
           word == Keyword::Arguments;
}

ScopeResult AnalyzeScopes(Ast& ast, const ScopeOptions& options) {
    if (ast.Root == NoNode) return {false, "nothing parsed", 0, 0, 0};
    Analyzer analyzer(ast, options);
    return analyzer.Run();
}

std::string ShortName(std::uint32_t index) {
    std::uint32_t candidate = 0;
    for (std::uint32_t seen = 0;; ++candidate) {
        std::string name = NameCandidate(candidate);
        if (!IsReservedName(name) && seen++ == index) return name;
    }
}

}  // namespace trimora::js
