#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trimora::js {

// Why a regular expression body is refused at load time (nothing when it is
// not): a group left open, nothing to repeat, a range out of order, a
// reference to a group that does not exist in unicode mode … Without the u
// and v flags the web's lenient reading applies (`]`, `{`, `\8`, octal
// escapes are plain characters). Unicode property names (\p{…}) are taken
// without looking them up.
std::optional<std::string> RegExpError(std::string_view pattern, std::string_view flags);

}  // namespace trimora::js
