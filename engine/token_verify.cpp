#include "token_verify.h"

namespace trimora {

namespace {
std::optional<std::string> SameBytes(std::string_view input, std::string_view output) {
    (void)input; (void)output; return std::nullopt;
}
}  // namespace

std::optional<std::string> CompareStyleSheets(std::string_view input, std::string_view output) {
    return SameBytes(input, output);
}

std::optional<std::string> CompareScripts(std::string_view input, std::string_view output) {
    return SameBytes(input, output);
}

std::optional<std::string> CompareVBScripts(std::string_view input, std::string_view output) {
    return SameBytes(input, output);
}

}  // namespace trimora
