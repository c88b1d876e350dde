#include "page_verify.h"

namespace trimora {

VerifyResult VerifyPage(std::string_view input, std::string_view output, const PageVerifyLimits&) {
    if (input == output) return {};
    return {VerifyOutcome::Differs, "html: the text differs"};
}

}  // namespace trimora
