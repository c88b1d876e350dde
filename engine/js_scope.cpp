/*
 * Finds every scope and binding of a parsed tree, links each identifier node to the symbol it
 * names, decides which symbols must keep their names, and gives the rest short names.
 * Analyzer::Run drives this in a fixed order. First a walk of the tree creates ScopeRecords,
 * declares SymbolRecords (raising duplicate-declaration errors) and queues References. Module
 * export lists are then checked and symbols are grouped by scope. Resolve replays the references,
 * Pin marks the names that must stay, and Rename picks new names scope by scope. Names are
 * interned as NameIds, and the (scope, name) maps and per-scope lists are flat tables built for
 * this.
 */
#include "js_scope.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_set>

#include "js_lexer.h"

namespace trimora::js {

// Declared ahead so that Analyzer can generate short names with them.
std::string NameCandidate(std::uint32_t n);
bool IsReservedName(std::string_view name);

namespace {

// Program, Function, FunctionBody and StaticBlock are the var scopes. FunctionBody exists only for
// functions whose parameters are not all plain names, and FunctionName holds a named function
// expression's own name.
enum class ScopeKind : std::uint8_t { Program, Function, FunctionBody, FunctionName, Block, Catch, Class, With, StaticBlock };

// BlockFunction is a function declared inside a block; IsLexical decides which kinds clash with
// var.
enum class BindKind : std::uint8_t {
    Var, Function, Let, Const, Class, BlockFunction, Param, CatchParam, Import, FunctionName, ClassName
};

bool IsVarScope(ScopeKind kind) {
    return kind == ScopeKind::Program || kind == ScopeKind::Function || kind == ScopeKind::FunctionBody ||
           kind == ScopeKind::StaticBlock;
}

// Every distinct name of a tree gets a NameId once; everything after
// compares and hashes those numbers, never the text.
using NameId = std::uint32_t;

// Mixes the whole key into its low bits. ScopedNameMap puts the scope in the high half and the
// slot mask keeps only low bits, so without this step one name in every scope would start probing
// at the same slot.
std::uint64_t HashKey(std::uint64_t key) {
    key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9ull;
    key = (key ^ (key >> 27)) * 0x94D049BB133111EBull;
    return key ^ (key >> 31);
}

// Open addressing over one flat array; a slot holds an index + 1 (0: empty).
// The table stays at most half full.
class NameTable {
public:
    // The slot count is a power of two, at least 16 and at least twice the name count, so `& mask`
    // can replace a modulo. For example, 100 names give 256 slots.
    void Reserve(std::size_t names) {
        Names_.reserve(names);
        std::size_t slots = 16;
        while (slots < names * 2) slots *= 2;
        Slots_.assign(slots, 0);
    }
    // Returns the existing id for a name seen before; otherwise it appends the name. Ids are dense
    // from 0 in first-seen order. Growing first keeps at least one slot empty, so the probe loop
    // always ends.
    NameId Intern(std::string_view name) {
        if ((Names_.size() + 1) * 2 > Slots_.size()) Grow();
        const std::size_t mask = Slots_.size() - 1;
        for (std::size_t i = HashBytes(name) & mask;; i = (i + 1) & mask) {
            const std::uint32_t slot = Slots_[i];
            if (slot == 0) {
                Names_.push_back(name);
                Slots_[i] = static_cast<std::uint32_t>(Names_.size());
                return static_cast<NameId>(Names_.size() - 1);
            }
            if (Names_[slot - 1] == name) return slot - 1;
        }
    }
    // Names_ stores only views, so the text they point to must outlive the table.
    std::string_view Text(NameId id) const { return Names_[id]; }
    std::size_t Size() const { return Names_.size(); }

private:
    // Reinserts every name into a table twice the size. Slots hold indices, so existing ids do not
    // change.
    void Grow() {
        std::vector<std::uint32_t> slots(std::max<std::size_t>(16, Slots_.size() * 2), 0);
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t n = 0; n < Names_.size(); ++n) {
            std::size_t i = HashBytes(Names_[n]) & mask;
            while (slots[i]) i = (i + 1) & mask;
            slots[i] = n + 1;
        }
        Slots_ = std::move(slots);
    }
    std::vector<std::string_view> Names_;
    std::vector<std::uint32_t> Slots_;
};

// (scope, name) → value, for every scope in one table.
class ScopedNameMap {
public:
    // Returned by Find when the pair is absent.
    static constexpr std::uint32_t Missing = ~0u;
    void Reserve(std::size_t entries) {
        std::size_t slots = 16;
        while (slots < entries * 2) slots *= 2;
        Slots_.assign(slots, Slot{});
    }
    // Uses linear probing and never deletes, so an empty slot ends the search: a key is never
    // stored past an empty slot on its own probe path.
    std::uint32_t Find(std::uint32_t scope, NameId name) const {
        if (Slots_.empty()) return Missing;
        const std::uint64_t key = Key(scope, name);
        const std::size_t mask = Slots_.size() - 1;
        for (std::size_t i = HashKey(key) & mask;; i = (i + 1) & mask) {
            if (Slots_[i].Key == key) return Slots_[i].Value;
            if (Slots_[i].Key == EmptyKey) return Missing;
        }
    }
    bool Contains(std::uint32_t scope, NameId name) const { return Find(scope, name) != Missing; }
    // Keeps the value already there.
    void Insert(std::uint32_t scope, NameId name, std::uint32_t value) {
        // Grows before inserting, so the table is never more than half full and a probe always
        // reaches an empty slot.
        if ((Size_ + 1) * 2 > Slots_.size()) Grow();
        const std::uint64_t key = Key(scope, name);
        const std::size_t mask = Slots_.size() - 1;
        for (std::size_t i = HashKey(key) & mask;; i = (i + 1) & mask) {
            if (Slots_[i].Key == key) return;
            if (Slots_[i].Key == EmptyKey) {
                Slots_[i] = {key, value};
                ++Size_;
                return;
            }
        }
    }

private:
    static constexpr std::uint64_t EmptyKey = ~0ull;
    // Puts the scope in the high 32 bits and the name in the low 32 bits, so one 64-bit compare
    // tests both.
    static std::uint64_t Key(std::uint32_t scope, NameId name) { return (std::uint64_t{scope} << 32) | name; }
    struct Slot {
        std::uint64_t Key = EmptyKey;
        std::uint32_t Value = 0;
    };
    void Grow() {
        std::vector<Slot> slots(std::max<std::size_t>(16, Slots_.size() * 2));
        const std::size_t mask = slots.size() - 1;
        for (const Slot& slot : Slots_) {
            if (slot.Key == EmptyKey) continue;
            std::size_t i = HashKey(slot.Key) & mask;
            while (slots[i].Key != EmptyKey) i = (i + 1) & mask;
            slots[i] = slot;
        }
        Slots_ = std::move(slots);
    }
    std::vector<Slot> Slots_;
    std::size_t Size_ = 0;
};

// Lists kept per scope, gathered as (scope, item) pairs in one vector while
// the tree is walked and grouped by scope (stably) when they are read.
struct ScopedList {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Pairs;
    std::vector<std::uint32_t> First;  // by scope: its items are Items[First[s] .. First[s + 1])
    std::vector<std::uint32_t> Items;

    // A stable counting sort by scope. First counts each scope's items, prefix sums turn the
    // counts into start positions, and each pair is copied to the next free place of its scope.
    // Example with scopes = 2 and pairs (1,a), (0,b), (1,c): First becomes [0,1,3] and Items
    // becomes [b,a,c]. Must run before ForEach or Empty, and every pair's scope must be below
    // `scopes`.
    void Group(std::size_t scopes) {
        First.assign(scopes + 1, 0);
        for (const auto& pair : Pairs) ++First[pair.first + 1];
        for (std::size_t s = 0; s < scopes; ++s) First[s + 1] += First[s];
        Items.resize(Pairs.size());
        std::vector<std::uint32_t> next(First.begin(), First.end() - 1);
        for (const auto& pair : Pairs) Items[next[pair.first]++] = pair.second;
    }
    template <typename Visit>
    void ForEach(std::uint32_t scope, Visit visit) const {
        for (std::uint32_t i = First[scope]; i < First[scope + 1]; ++i) visit(Items[i]);
    }
    bool Empty(std::uint32_t scope) const { return First[scope] == First[scope + 1]; }
};

// One record per scope, indexed by its number. A child is always numbered above its parent,
// because NewScope appends and takes the current scope as parent.
struct ScopeRecord {
    std::uint32_t Parent = 0;
    ScopeKind Kind = ScopeKind::Block;
    bool Strict = false;
    bool Arrow = false;
    bool DirectEval = false;
    bool AnnexB = false;  // sloppy block functions were hoisted to this var scope
    // the last entries added to this scope's lists of outer symbols read in its
    // subtree (Through) and of names it must not take (Avoid): a run of reads of
    // one name adds it once
    std::uint32_t LastThrough = 0;
    // Starting LastAvoid at ~0u means a scope's first avoided name is recorded. LastThrough starts
    // at 0, and symbol 0 is never passed to AddThrough.
    NameId LastAvoid = ~0u;
    // one bit a name declared here (a name's bit from its id): most scopes on
    // a reference's way up declare none of it, and say so without a look-up
    std::uint64_t Declared[2] = {0, 0};
    // A 128-bit filter. Multiplying by 0x9E3779B9 scatters the id; the top bit picks the word and
    // the next six bits pick the bit. A clear bit proves the name is not declared here. A set bit
    // may belong to another name, so Binding still looks in Bindings_.
    void MarkDeclared(NameId name) { Declared[(name * 0x9E3779B9u) >> 31] |= std::uint64_t{1} << ((name * 0x9E3779B9u) >> 25 & 63); }
    bool MayDeclare(NameId name) const { return (Declared[(name * 0x9E3779B9u) >> 31] >> ((name * 0x9E3779B9u) >> 25 & 63)) & 1; }
};

struct SymbolRecord {
    NameId Name = 0;
    std::uint32_t Scope = 0;
    BindKind Kind = BindKind::Var;
    // A pinned symbol keeps its source name: Rename leaves it, and the scopes above it avoid that
    // name.
    bool Pinned = false;
    bool SimpleCatch = false;
    bool PlainFunction = false;  // a block function neither async nor a generator
    // Counts resolved reads plus local export-list entries; Rename gives the most-used symbols the
    // shortest names.
    std::uint32_t Uses = 0;
    std::uint32_t Order = 0;
};

// Scope is the scope that was current when the identifier was met.
struct Reference {
    NodeId Node;
    std::uint32_t Scope;
    NameId Name;  // read while the node is at hand: resolving later touches only this list
};

class Analyzer {
public:
    Analyzer(Ast& ast, const ScopeOptions& options) : Ast_(ast), Options_(options) {}

    // The walk stops at the first error, and resolution and renaming run only on a tree without
    // errors. ScopeSymbols_ must be grouped before Resolve opens any scope. SymbolNames gets one
    // empty string per symbol, and Rename fills in only those it changes.
    ScopeResult Run() {
        // about one scope and two names a hundred nodes
        const std::size_t nodes = Ast_.Nodes.size();
        Scopes_.reserve(nodes / 16 + 16);
        Names_.Reserve(nodes / 64 + 64);
        NameAt_.Reserve(nodes / 64 + 64);
        Bindings_.Reserve(nodes / 16 + 64);
        VarNames_.Reserve(nodes / 64 + 64);
        References_.reserve(nodes / 4 + 16);
        Arguments_ = Names_.Intern("arguments");
        // Index 0 means no binding: Node::Symbol 0 marks a global, an unresolved name or a
        // function's own `arguments`.
        Symbols_.push_back({});  // symbol 0: none
        const Node& program = Ast_[Ast_.Root];
        Module_ = (program.Flags & nfModule) != 0;
        Current_ = NewScope(ScopeKind::Program, (program.Flags & nfStrict) != 0);
        // The program scope is its own parent; every upward walk stops by testing for 0.
        Scopes_[0].Parent = 0;
        VisitStatements(program.A, true);
        if (Error_.empty() && Module_) CheckExports();
        ScopeResult result;
        if (!Error_.empty()) {
            result.Error = Error_;
            result.Offset = ErrorAt_;
            return result;
        }
        ScopeSymbols_.Pairs.reserve(Symbols_.size());
        // Symbol ids rise in declaration order, so after the stable Group each scope's list comes
        // out in that order.
        for (std::uint32_t symbol = 1; symbol < Symbols_.size(); ++symbol)
            ScopeSymbols_.Pairs.emplace_back(Symbols_[symbol].Scope, symbol);
        ScopeSymbols_.Group(Scopes_.size());
        Resolve();
        Pin();
        result.Ok = true;
        result.Bindings = static_cast<std::uint32_t>(Symbols_.size() - 1);
        Ast_.SymbolNames.assign(Symbols_.size(), std::string());
        if (Options_.Rename) result.Renamed = Rename();
        return result;
    }

private:
    // Keeps the first error and its source offset. Callers test Error_ to cut the walk short.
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

    // Enters a new scope under the current one, and restores the previous scope when the guard is
    // destroyed, on every return path.
    struct ScopeGuard {
        Analyzer& A;
        std::uint32_t Saved;
        ScopeGuard(Analyzer& analyzer, ScopeKind kind, bool strict) : A(analyzer), Saved(analyzer.Current_) {
            A.Current_ = A.NewScope(kind, strict);
        }
        ~ScopeGuard() { A.Current_ = Saved; }
    };

    bool Strict() const { return Scopes_[Current_].Strict; }

    // Records the binding in Bindings_ and in the scope's Declared filter; Order is set to the
    // symbol's own index.
    std::uint32_t NewSymbol(NameId name, BindKind kind, std::uint32_t scope) {
        SymbolRecord symbol;
        symbol.Name = name;
        symbol.Kind = kind;
        symbol.Scope = scope;
        symbol.Order = static_cast<std::uint32_t>(Symbols_.size());
        Symbols_.push_back(symbol);
        const auto id = static_cast<std::uint32_t>(Symbols_.size() - 1);
        Bindings_.Insert(scope, name, id);
        Scopes_[scope].MarkDeclared(name);
        return id;
    }

    // The parser keeps each distinct name once in the pool: its offset names it.
    NameId NameOf(NodeId id) {
        const std::uint32_t offset = Ast_[id].Value;
        const std::uint32_t known = NameAt_.Find(0, offset);
        if (known != ScopedNameMap::Missing) return known;
        const NameId name = Names_.Intern(Ast_.Text(id));
        NameAt_.Insert(0, offset, name);
        return name;
    }

    // Returns Missing without touching the hash table when the filter rules the name out.
    std::uint32_t Binding(std::uint32_t scope, NameId name) const {
        return Scopes_[scope].MayDeclare(name) ? Bindings_.Find(scope, name) : ScopedNameMap::Missing;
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
        const NameId name = NameOf(id);
        const auto duplicate = [&] { Fail(node.Start, "duplicate declaration of '" + std::string(Ast_.Text(id)) + "'"); };
        // Var and function declarations walk from the current scope up to the nearest var scope.
        // In each scope crossed, a lexical binding of the same name is a duplicate (`{ let x; {
        // var x } }`), and the name goes into VarNames_ so that a later let there fails too. A
        // second var of a name reuses the symbol in the var scope. In the body scope of a function
        // with non-simple parameters, a var reuses the parameter's symbol.
        if (kind == BindKind::Var || kind == BindKind::Function) {
            bool pinVar = false;
            // Pins the var's symbol when Declare returns by any path, after node.Symbol is set,
            // but only if the var shared its name with a simple catch parameter.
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
                const ScopeRecord& scope = Scopes_[s];
                if (const std::uint32_t found = Binding(s, name); found != ScopedNameMap::Missing) {
                    const SymbolRecord& existing = Symbols_[found];
                    if (IsLexical(existing.Kind)) return duplicate();
                    // `catch ({e}) { var e }`, `for (var e of …)` and a function named e in the
                    // catch all fail; a plain `var e` is allowed.
                    if (existing.Kind == BindKind::CatchParam) {
                        if (!existing.SimpleCatch || forOfVar || kind == BindKind::Function) return duplicate();
                        // catch (e) { var e = 1 } assigns the catch parameter: one name for both
                        Symbols_[found].Pinned = true;
                        pinVar = true;
                    }
                }
                if (IsVarScope(scope.Kind)) break;
                VarNames_.Insert(s, name, 1);
                s = scope.Parent;
            }
            const ScopeRecord& target = Scopes_[s];
            VarNames_.Insert(s, name, 1);
            if (const std::uint32_t found = Binding(s, name); found != ScopedNameMap::Missing) {
                node.Symbol = found;
                return;
            }
            if (target.Kind == ScopeKind::FunctionBody) {
                if (const std::uint32_t found = Binding(target.Parent, name); found != ScopedNameMap::Missing) {
                    node.Symbol = found;
                    return;
                }
            }
            node.Symbol = NewSymbol(name, kind, s);
            return;
        }
        // Every other kind binds in the current scope. A second binding of the same name there is
        // allowed only for two plain sloppy block functions (`{ function f(){} function f(){} }`)
        // or for two parameters, and both share one symbol.
        const ScopeRecord& scope = Scopes_[Current_];
        if (const std::uint32_t found = Binding(Current_, name); found != ScopedNameMap::Missing) {
            const SymbolRecord& existing = Symbols_[found];
            const bool sloppyFunctions = existing.Kind == BindKind::BlockFunction && kind == BindKind::BlockFunction &&
                                         !scope.Strict && existing.PlainFunction && PlainFunction_;
            const bool sloppyParams = existing.Kind == BindKind::Param && kind == BindKind::Param;
            if (!sloppyFunctions && !sloppyParams) return duplicate();
            node.Symbol = found;
            return;
        }
        // Catches `{ var x; let x }`. The var left its name in VarNames_ of every scope it
        // crossed, which covers the order that the var branch above does not.
        if (IsLexical(kind) && VarNames_.Contains(Current_, name)) return duplicate();
        // With non-simple parameters the body is a scope of its own, so `function f(a = 1) { let a
        // }` is checked against the parameter scope.
        if (IsLexical(kind) && scope.Kind == ScopeKind::FunctionBody && Binding(scope.Parent, name) != ScopedNameMap::Missing)
            return duplicate();
        node.Symbol = NewSymbol(name, kind, Current_);
        // SimpleCatch_ and PlainFunction_ are set by the caller only around this call.
        if (kind == BindKind::CatchParam) Symbols_[node.Symbol].SimpleCatch = SimpleCatch_;
        if (kind == BindKind::BlockFunction) Symbols_[node.Symbol].PlainFunction = PlainFunction_;
    }

    void AddReference(NodeId id) { References_.push_back({id, Current_, NameOf(id)}); }

    // A var written in a block (or a body with its own scope) passes through
    // the scopes between: their bindings must not take its new name.
    void DeclareVar(NodeId id, BindKind kind, bool forOf) {
        Declare(id, kind, forOf);
        const std::uint32_t symbol = Ast_[id].Symbol;
        // Recorded when the var was hoisted past the current scope. Pin later lists the var in
        // Through_ of each scope it crossed, so bindings there avoid its final name.
        if (symbol && Symbols_[symbol].Scope != Current_) Hoisted_.push_back({id, Current_, 0});
    }

    // ---- the walk ----
    void VisitStatements(NodeId first, bool functionTop) {
        for (NodeId id = first; id != NoNode && Error_.empty(); id = Ast_[id].Next) VisitStatement(id, functionTop);
    }

    // At the top of a function or script a function declaration is var-like. At a module's top
    // level it is declared as Let, so it clashes with vars and with other lexical names there. In
    // a block it is a BlockFunction; a sloppy plain one is pinned, and its var scope is noted so
    // that Pin can pin a binding of the same name there.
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
        // Declare reads this to allow a repeated plain block function and to set PlainFunction; it
        // is cleared right after.
        PlainFunction_ = plain;
        Declare(name, BindKind::BlockFunction);
        PlainFunction_ = false;
        if (!Strict() && plain && Ast_[name].Symbol) {
            // the web hoists it to the function as well: keep its name, and any var of that name
            Symbols_[Ast_[name].Symbol].Pinned = true;
            std::uint32_t s = Current_;
            while (!IsVarScope(Scopes_[s].Kind)) s = Scopes_[s].Parent;
            Scopes_[s].AnnexB = true;
            AnnexBNames_.emplace_back(s, NameOf(name));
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
                // The loop head gets its own block scope, so a `let` there is not visible after
                // the loop.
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
                    // The catch parameter and the catch body's statements share one scope, so
                    // `catch (e) { let e }` is a duplicate.
                    ScopeGuard scope(*this, ScopeKind::Catch, Strict());
                    if (node.B) {
                        // Only a plain identifier parameter lets a same-named var in the body
                        // share its symbol.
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
                // The discriminant is read outside the one block scope that all case clauses
                // share.
                VisitExpression(node.A);
                ScopeGuard scope(*this, ScopeKind::Block, Strict());
                for (NodeId clause = node.B; clause != NoNode; clause = Ast_[clause].Next) {
                    if (Ast_[clause].A) VisitExpression(Ast_[clause].A);
                    VisitStatements(Ast_[clause].B, false);
                }
                break;
            }
            // A label keeps functionTop, so a labelled function at the top of a function stays
            // var-like.
            case Kind::Labeled: VisitStatement(node.B, functionTop); break;
            case Kind::With: {
                VisitExpression(node.A);
                // The object is read outside the with scope; names in the body count as inside one
                // more `with`.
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
                    // Saved so that CheckExports can register and pin the declared names. A list
                    // without a source (C) names local bindings, and it is checked after the whole
                    // module is walked, since the bindings may be declared later. The exported
                    // name is the alias (B) when one is given.
                    ExportedDeclarations_.push_back(node.A);
                    VisitStatement(node.A, functionTop);
                }
                if (!node.C) ExportLists_.push_back(id);
                for (NodeId s = node.B; s != NoNode; s = Ast_[s].Next) AddExportName(Ast_[s].B ? Ast_[s].B : Ast_[s].A);
                break;
            case Kind::ExportDefault: {
                const Kind type = Ast_[node.A].Type;
                // `default` is one more exported name, so two default exports fail.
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
        // `if (x) function f(){}` gets a block scope, so f is declared there as a block function.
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

    // Runs after the walk, when every top-level binding exists. Each entry of a local export list
    // must name a binding of the program scope; it is linked to that symbol and counted as a use,
    // but not pinned. Names of exported declarations are pinned and added to ExportNames_, so
    // `export let a; export { b as a }` fails.
    void CheckExports() {
        for (NodeId list : ExportLists_) {
            for (NodeId s = Ast_[list].B; s != NoNode; s = Ast_[s].Next) {
                const NodeId local = Ast_[s].A;
                const std::uint32_t found = Binding(0, NameOf(local));
                if (found == ScopedNameMap::Missing) return Fail(Ast_[local].Start, "export of an undeclared name");
                // exported under its own name: `export {a as name}` lets the binding be renamed
                Ast_[local].Symbol = found;
                Symbols_[found].Uses++;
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

    // Gathers the identifier nodes that a binding pattern declares, skipping defaults and computed
    // keys.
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
        // vkVar gives Var, vkConst gives Const, and any other Op gives Let.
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
                // Only var goes through DeclareVar; parameters, let, const and catch names bind in
                // the current scope.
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
            // Member and index targets are ordinary expressions, and the names in them are reads.
            default: VisitExpression(id); break;
        }
    }

    // A named function expression (not an arrow) gets a FunctionName scope around the function, so
    // its name is seen only inside and a parameter or var may shadow it. Parameters bind in a
    // Function scope, which is marked Arrow for arrows so that Open gives them no `arguments`.
    // With non-simple parameters the body gets a FunctionBody scope under it. A declaration's name
    // was already bound in the outer scope by DeclareFunction.
    void VisitFunction(NodeId id) {
        const Node& node = Ast_[id];
        // A function is strict when its own flag says so or when its surroundings are strict.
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

    // Class bodies are strict. A class expression's name is bound in the class scope and seen only
    // inside; a declaration's name was bound outside by VisitStatement. The heritage expression is
    // read inside the class scope. Each field initializer gets a Function scope of its own, and
    // static blocks are var scopes read like function bodies.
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
            // The property name after '.' is not a reference.
            case Kind::Member: VisitExpression(node.A); break;
            case Kind::Call: {
                const Node& callee = Ast_[node.A];
                // Only a call to a plain identifier eval is marked direct, not `eval?.()`. Pin
                // then keeps every name declared in this scope and in every scope above it.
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
    // References are replayed in the order they were read, with the chain
    // of scopes around each open: every name's innermost binding on the
    // chain is at hand in Bound_ (no search up the scopes). Scopes are
    // numbered in the order they were entered, so a scope's subtree is the
    // range [s, SubtreeEnd[s]).
    static constexpr std::uint32_t Unbound = ~0u;
    // What Bind overwrote, so that Close can put it back.
    struct Shadowed {
        NameId Name;
        std::uint32_t Symbol;
        std::uint32_t Withs;
    };
    struct OpenScope {
        std::uint32_t Scope;
        std::uint32_t Mark;  // Shadowed_'s size when it opened
    };

    // Saves the old binding first; Close undoes the binds in reverse order.
    void Bind(NameId name, std::uint32_t symbol) {
        Shadowed_.push_back({name, Bound_[name], BoundWiths_[name]});
        Bound_[name] = symbol;
        BoundWiths_[name] = Withs_;
    }

    // The bind of `arguments` to 0 runs before the scope's own symbols are bound. So a parameter
    // or var named arguments overrides it, while an outer binding of that name is hidden.
    void Open(std::uint32_t s) {
        Chain_.push_back({s, static_cast<std::uint32_t>(Shadowed_.size())});
        const ScopeRecord& scope = Scopes_[s];
        if (scope.Kind == ScopeKind::With) ++Withs_;
        // a function's own `arguments`, unless a binding of its scope takes the name
        if (scope.Kind == ScopeKind::Function && !scope.Arrow) Bind(Arguments_, 0);
        ScopeSymbols_.ForEach(s, [&](std::uint32_t symbol) { Bind(Symbols_[symbol].Name, symbol); });
    }

    void Close() {
        const OpenScope open = Chain_.back();
        Chain_.pop_back();
        while (Shadowed_.size() > open.Mark) {
            const Shadowed& shadowed = Shadowed_.back();
            Bound_[shadowed.Name] = shadowed.Symbol;
            BoundWiths_[shadowed.Name] = shadowed.Withs;
            Shadowed_.pop_back();
        }
        if (Scopes_[open.Scope].Kind == ScopeKind::With) --Withs_;
    }

    // subtreeEnd is computed from the last scope backwards, since a child's number is always above
    // its parent's. Example with scopes 1 and 3 under 0 and scope 2 under 1: the ends for scopes 0
    // to 3 are 4, 3, 3, 4. For each reference, the chain is closed down to the innermost open
    // scope that contains the reference's scope, then the scopes in between are opened outermost
    // first.
    void Resolve() {
        std::vector<std::uint32_t> subtreeEnd(Scopes_.size(), 0);
        for (std::uint32_t s = static_cast<std::uint32_t>(Scopes_.size()); s-- > 0;) {
            subtreeEnd[s] = std::max(subtreeEnd[s], s + 1);
            if (s) subtreeEnd[Scopes_[s].Parent] = std::max(subtreeEnd[Scopes_[s].Parent], subtreeEnd[s]);
        }
        Bound_.assign(Names_.Size(), Unbound);
        BoundWiths_.assign(Names_.Size(), 0);
        std::vector<std::uint32_t> path;
        for (const auto& [id, from, name] : References_) {
            while (!Chain_.empty() && !(Chain_.back().Scope <= from && from < subtreeEnd[Chain_.back().Scope])) Close();
            path.clear();
            // The walk up stops at the innermost open scope, or at the root when nothing is open.
            for (std::uint32_t t = from; Chain_.empty() || t != Chain_.back().Scope; t = Scopes_[t].Parent) {
                path.push_back(t);
                if (t == 0) break;
            }
            for (auto t = path.rbegin(); t != path.rend(); ++t) Open(*t);
            const std::uint32_t bound = Bound_[name];
            const std::uint32_t symbol = bound == Unbound ? 0 : bound;
            Ast_[id].Symbol = symbol;
            if (symbol == 0) {
                // a global (or `arguments`): every scope up to the top avoids its name
                AvoidUpward(from, name);
                continue;
            }
            SymbolRecord& record = Symbols_[symbol];
            record.Uses++;
            // BoundWiths_ holds the `with` count from when the binding's scope opened. A higher
            // count now means the name may resolve to a property of a with object instead.
            if (Withs_ > BoundWiths_[name]) record.Pinned = true;  // read inside a `with` body
            AddThrough(symbol, from);
        }
        while (!Chain_.empty()) Close();
    }

    // Lists the symbol in each scope from the reference's scope up to the declaring scope, which
    // is itself left out. LastThrough drops a repeat when consecutive reads use the same symbol.
    // Rename uses these lists so those scopes never give another binding this symbol's final name.
    void AddThrough(std::uint32_t symbol, std::uint32_t from) {
        for (std::uint32_t t = from; t != Symbols_[symbol].Scope; t = Scopes_[t].Parent) {
            ScopeRecord& scope = Scopes_[t];
            if (scope.LastThrough != symbol) {
                scope.LastThrough = symbol;
                Through_.Pairs.emplace_back(t, symbol);
            }
            if (t == 0) break;
        }
    }

    // `from` and every scope around it must not give `name` to a binding.
    void AvoidUpward(std::uint32_t from, NameId name) {
        for (std::uint32_t t = from;; t = Scopes_[t].Parent) {
            ScopeRecord& scope = Scopes_[t];
            // Only an immediate repeat is skipped; a repeat after another name is listed again,
            // and Rename then just marks it twice.
            if (scope.LastAvoid != name) {
                scope.LastAvoid = name;
                Avoid_.Pairs.emplace_back(t, name);
            }
            if (t == 0) break;
        }
    }

    // Runs after Resolve, which sets Uses and the `with` pins, and before Rename. Hoisted vars are
    // listed in Through_ of the scopes they crossed, and bindings that share a sloppy block
    // function's name in its var scope are pinned. A direct eval pins every symbol of its scope
    // and of each scope above it. In a script every program-scope symbol is pinned, and parameters
    // are pinned too when KeepParameterNames is set.
    void Pin() {
        for (const auto& [id, from, name] : Hoisted_) AddThrough(Ast_[id].Symbol, from);
        for (const auto& [s, name] : AnnexBNames_)
            if (const std::uint32_t found = Binding(s, name); found != ScopedNameMap::Missing)
                Symbols_[found].Pinned = true;
        for (std::uint32_t s = 0; s < Scopes_.size(); ++s) {
            if (!Scopes_[s].DirectEval) continue;
            for (std::uint32_t t = s;; t = Scopes_[t].Parent) {
                ScopeSymbols_.ForEach(t, [&](std::uint32_t symbol) { Symbols_[symbol].Pinned = true; });
                if (t == 0) break;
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
            // Starts from the parent: an outer symbol read inside this scope would be shadowed if
            // it were given the pinned name.
            AvoidUpward(Scopes_[record.Scope].Parent, record.Name);
        }
    }

    // Scopes are named in number order, so a parent's symbols have their final names before any
    // child is named, and Through_ can read them. In each scope the names to avoid are marked
    // first, and pinned symbols keep their names. The rest take the lowest free short names, most
    // used first, with ties in declaration order. next restarts at 0 in every scope, so sibling
    // scopes reuse the same short names.
    std::uint32_t Rename() {
        Through_.Group(Scopes_.size());
        Avoid_.Group(Scopes_.size());
        FinalNames_.resize(Symbols_.size());
        for (std::uint32_t symbol = 1; symbol < Symbols_.size(); ++symbol) FinalNames_[symbol] = Symbols_[symbol].Name;
        // taken in the scope being named: TakenIn_[name] == that scope + 1
        std::vector<std::uint32_t> order;
        std::uint32_t renamed = 0;
        for (std::uint32_t s = 0; s < Scopes_.size(); ++s) {
            if (ScopeSymbols_.Empty(s)) continue;
            // Stamps make clearing TakenIn_ between scopes unnecessary: a name is taken only if
            // its entry equals this scope's stamp.
            const std::uint32_t stamp = s + 1;
            const auto take = [&](NameId name) {
                // ShortNameId interns new names as it goes, so TakenIn_ may need to grow past its
                // first size.
                if (name >= TakenIn_.size()) TakenIn_.resize(std::max<std::size_t>(name + 1, Names_.Size()), 0);
                TakenIn_[name] = stamp;
            };
            const auto isTaken = [&](NameId name) { return name < TakenIn_.size() && TakenIn_[name] == stamp; };
            Avoid_.ForEach(s, take);
            Through_.ForEach(s, [&](std::uint32_t symbol) { take(FinalNames_[symbol]); });
            // The body of a function with parameters that are not plain names:
            // a declaration there must not take a parameter's name, read or not
            // (a let would be an early error, a var would start as its value).
            if (Scopes_[s].Kind == ScopeKind::FunctionBody)
                ScopeSymbols_.ForEach(Scopes_[s].Parent, [&](std::uint32_t symbol) { take(FinalNames_[symbol]); });
            order.clear();
            ScopeSymbols_.ForEach(s, [&](std::uint32_t symbol) {
                if (Symbols_[symbol].Pinned) take(Symbols_[symbol].Name);
                else order.push_back(symbol);
            });
            std::stable_sort(order.begin(), order.end(),
                             [&](std::uint32_t a, std::uint32_t b) { return Symbols_[a].Uses > Symbols_[b].Uses; });
            std::uint32_t next = 0;
            for (std::uint32_t symbol : order) {
                while (isTaken(ShortNameId(next))) ++next;
                const NameId chosen = ShortNameId(next++);
                take(chosen);
                FinalNames_[symbol] = chosen;
                // A symbol whose chosen name equals its own keeps an empty SymbolNames entry and
                // is not counted.
                if (chosen != Symbols_[symbol].Name) {
                    Ast_.SymbolNames[symbol] = Names_.Text(chosen);
                    ++renamed;
                }
            }
        }
        return renamed;
    }

    // The index-th short name, interned.
    NameId ShortNameId(std::uint32_t index) {
        while (ShortNames_.size() <= index) {
            std::string name;
            do name = NameCandidate(NextCandidate_++);
            while (IsReservedName(name));
            // A deque's push_back leaves earlier strings where they are, so the views already
            // interned stay valid.
            ShortNameText_.push_back(std::move(name));
            ShortNames_.push_back(Names_.Intern(ShortNameText_.back()));
        }
        return ShortNames_[index];
    }

    Ast& Ast_;
    ScopeOptions Options_;
    bool Module_ = false;
    // Set only around the one Declare call for a catch parameter.
    bool SimpleCatch_ = false;
    bool PlainFunction_ = false;
    std::vector<ScopeRecord> Scopes_;
    std::vector<SymbolRecord> Symbols_;
    std::vector<Reference> References_;
    // Vars declared outside the scope they were written in; the Name field is left 0.
    std::vector<Reference> Hoisted_;
    NameTable Names_;
    std::vector<std::uint32_t> Bound_;       // by name: its innermost binding on the open chain (Unbound: none)
    std::vector<std::uint32_t> BoundWiths_;  // by name: the `with` scopes open when that binding's scope opened
    // Undo log for Bind, popped back to an OpenScope's Mark by Close.
    std::vector<Shadowed> Shadowed_;
    // Scopes open during Resolve, outermost first.
    std::vector<OpenScope> Chain_;
    // Number of `with` scopes on the open chain.
    std::uint32_t Withs_ = 0;
    ScopedNameMap NameAt_;  // (0, pool offset) → name
    NameId Arguments_ = 0;
    ScopedNameMap Bindings_;  // (scope, name) → symbol
    ScopedNameMap VarNames_;  // (scope, name) of var names declared there or hoisted through it
    ScopedList ScopeSymbols_;  // by scope, in the order declared
    ScopedList Through_;      // outer symbols read in a scope's subtree
    ScopedList Avoid_;        // globals read, and pinned names declared, in a scope's subtree
    std::vector<std::pair<std::uint32_t, NameId>> AnnexBNames_;  // sloppy block functions by var scope
    std::vector<NameId> FinalNames_;  // by symbol
    std::vector<std::uint32_t> TakenIn_;  // by name
    std::vector<NodeId> ExportLists_;
    std::vector<NodeId> ExportedDeclarations_;
    std::unordered_set<std::string> ExportNames_;
    std::deque<std::string> ShortNameText_;  // a deque: Names_ holds views of these
    std::vector<NameId> ShortNames_;
    std::uint32_t NextCandidate_ = 0;
    // The scope the walk is in; NewScope makes it the parent of the next scope.
    std::uint32_t Current_ = 0;
    std::string Error_;
    std::uint32_t ErrorAt_ = 0;
};

}  // namespace

// The n-th name of a b … Z $ _ aa ba … (reserved words included).
std::string NameCandidate(std::uint32_t n) {
    // The first character cycles through the 54 characters of `first`. n / 54 then picks further
    // characters from `rest` in a bijective base-64 count (hence --n), so each string appears
    // exactly once. Example: 0 gives a and 53 gives _. 54 gives aa (first[0], then n = 1, --n = 0,
    // rest[0]), and 55 gives ba.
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

// Refuses reserved words, strict-mode reserved words, await, eval and arguments, so a generated
// name is never one that strict or module code treats specially.
bool IsReservedName(std::string_view name) {
    const Keyword word = KeywordOf(name);
    return IsReservedWord(word) || IsStrictReservedWord(word) || word == Keyword::Await || word == Keyword::Eval ||
           word == Keyword::Arguments;
}

ScopeResult AnalyzeScopes(Ast& ast, const ScopeOptions& options) {
    // An empty tree fails before any analysis.
    if (ast.Root == NoNode) return {false, "nothing parsed", 0, 0, 0};
    Analyzer analyzer(ast, options);
    return analyzer.Run();
}

// Counts only candidates that are not reserved: index 0 is the first one that IsReservedName lets
// through.
std::string ShortName(std::uint32_t index) {
    std::uint32_t candidate = 0;
    for (std::uint32_t seen = 0;; ++candidate) {
        std::string name = NameCandidate(candidate);
        if (!IsReservedName(name) && seen++ == index) return name;
    }
}

}  // namespace trimora::js
