// Script files and blocks through the JavaScript minifier (tfScriptMinify):
// parsed, names shortened, printed again, and the result checked against
// its source before it is taken. Whatever the minifier refuses or the check
// finds different goes through the token compressor as before, with a note.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "char_class.h"
#include "js_minify.h"
#include "js_verify.h"
#include "markup_pass.h"
#include "page_verify.h"

namespace trimora {

namespace {

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool NamedAt(std::string_view text, std::size_t at, std::string_view name) {
    const std::size_t after = at + name.size();
    return after < text.size() && EqualsNoCase(text.substr(at, name.size()), name) &&
           (IsHtmlSpace(text[after]) || text[after] == '/' || text[after] == '>');
}

// The first "</script" followed by whitespace, '/' or '>': where the pass
// ends a block.
std::size_t FirstClosingTag(std::string_view text) {
    for (std::size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 1))
        if (NamedAt(text, at + 2, "script")) return at;
    return text.size();
}

}  // namespace

// Where a browser ends a script block's text: at "</script" followed by
// whitespace, '/' or '>', unless "<!--" and then "<script" put it in the
// double-escaped state, where a "</script" only leaves that state.
std::size_t ScriptDataEnd(std::string_view text) {
    enum { Data, Escaped, DoubleEscaped } state = Data;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '<') {
            const bool closing = at + 1 < text.size() && text[at + 1] == '/' && NamedAt(text, at + 2, "script");
            if (state != DoubleEscaped && closing) return at;
            if (state == Data && text.compare(at, 4, "<!--") == 0) {
                state = Escaped;
                ++at;  // "<!-->" ends it at once
            } else if (state == Escaped && NamedAt(text, at + 1, "script")) {
                state = DoubleEscaped;
            } else if (state == DoubleEscaped && closing) {
                state = Escaped;
            }
        } else if (c == '-' && state != Data && text.compare(at, 3, "-->") == 0) {
            state = Data;
            at += 2;
        }
    }
    return text.size();
}

// How a script tag's attributes (the rest of the tag, as the pass keeps it)
// ask its text to be read: no type, an empty one or a classic JavaScript
// type is a classic script, "module" a module; any other type, or a tag
// cut off before a type was seen, is not minified.
std::optional<ScriptKind> ScriptKindOfTag(std::string_view attributes, bool cutOff) {
    std::size_t at = 0;
    const std::size_t size = attributes.size();
    while (at < size) {
        while (at < size && (IsHtmlSpace(attributes[at]) || attributes[at] == '/')) ++at;
        const std::size_t nameStart = at;
        while (at < size && !IsHtmlSpace(attributes[at]) && attributes[at] != '=' && attributes[at] != '>') ++at;
        const std::string_view name = attributes.substr(nameStart, at - nameStart);
        while (at < size && IsHtmlSpace(attributes[at])) ++at;
        std::string_view value;
        bool valued = false;
        if (at < size && attributes[at] == '=') {
            ++at;
            while (at < size && IsHtmlSpace(attributes[at])) ++at;
            valued = true;
            if (at < size && (attributes[at] == '"' || attributes[at] == '\'')) {
                const char quote = attributes[at++];
                const std::size_t close = attributes.find(quote, at);
                if (close == std::string_view::npos) return std::nullopt;  // cut off inside the value
                value = attributes.substr(at, close - at);
                at = close + 1;
            } else {
                const std::size_t start = at;
                while (at < size && !IsHtmlSpace(attributes[at]) && attributes[at] != '>') ++at;
                value = attributes.substr(start, at - start);
            }
        }
        if (name.empty()) {
            if (at < size && attributes[at] == '>') break;
            if (!valued) ++at;
            continue;
        }
        if (!EqualsNoCase(name, "type")) continue;
        while (!value.empty() && IsHtmlSpace(value.front())) value.remove_prefix(1);
        while (!value.empty() && IsHtmlSpace(value.back())) value.remove_suffix(1);
        if (value.empty() || IsClassicJavaScriptType(value)) return ScriptKind::Script;
        if (EqualsNoCase(value, "module")) return ScriptKind::Module;
        return std::nullopt;
    }
    if (cutOff) return std::nullopt;
    return ScriptKind::Script;
}

void TMarkupPass::MinifyScript(bool block) {
    if ((contentFlags_ & tfScriptMinify) == 0 || MaxLength > 0) return CompressJavaScript();
    ScriptKind kind = moduleFile_ ? ScriptKind::Module : ScriptKind::Either;
    std::int64_t end = InputSize;
    const std::string_view rest(reinterpret_cast<const char*>(input_ + inPos_), static_cast<std::size_t>(InputSize - inPos_));
    if (block) {
        if (NormalizeTagName(TagText.Stored()).View() != "SCRIPT") return CompressJavaScript();
        const std::optional<ScriptKind> tagKind = ScriptKindOfTag(AttrText.View(), AttrText.Full());
        if (!tagKind) return CompressJavaScript();
        kind = *tagKind;
        // The pass ends the block at its first closing tag; where the
        // escapes of "<!--" make a browser read further, it stays as it was.
        const std::size_t browserEnd = ScriptDataEnd(rest);
        if (browserEnd != FirstClosingTag(rest)) return CompressJavaScript();
        end = inPos_ + static_cast<std::int64_t>(browserEnd);
    }
    const std::string_view source = rest.substr(0, static_cast<std::size_t>(end - inPos_));
    const auto fallBack = [&](const std::string& reason) {
        if (note_.empty()) {
            const std::int64_t line = 1 + std::count(input_, input_ + inPos_, static_cast<std::uint8_t>('\n'));
            note_ = (block ? "script at line " + std::to_string(line) : std::string("script")) +
                    " compressed without minifying: " + reason;
        }
        CompressJavaScript();
    };
    JsMinifyOptions options;
    options.Kind = kind;
    options.KeepParameterNames = (contentFlags_ & tfKeepParameterNames) != 0;
    options.KeepLicences = (contentFlags_ & tfKeepLicense) != 0;
    JsMinifyResult result = MinifyJavaScript(source, options);
    if (!result.Ok()) return fallBack(result.Reason);
    if (block && ScriptDataEnd(result.Output + "</script>") != result.Output.size())
        return fallBack("the minified text would end the block elsewhere");
    if (auto difference =
            CompareMinifiedScripts(source, result.Output, result.Module ? ScriptKind::Module : ScriptKind::Script))
        return fallBack("the minified text failed its check: " + *difference);
    WriteBytes(reinterpret_cast<const std::uint8_t*>(result.Output.data()), result.Output.size());
    inPos_ = end;
    CurChar = PrevChar = Nul;
}

}  // namespace trimora
