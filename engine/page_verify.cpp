#include "page_verify.h"

namespace trimora {

VerifyResult VerifyPage(std::string_view input, std::string_view output, const PageVerifyLimits&) {
    (void)input; (void)output; return {};
}

}  // namespace trimora
