// Expandable settings ("%NAME%" references) are typed by users into the settings file. Any
// text must expand without failing and exactly by the rule: each %NAME% naming a variable
// that is set becomes its value, which is not expanded again; anything else, a lone % and
// a reference to a variable that is not set included, stays as it is, and the second % of
// such a reference may open the next one. The rule is checked against the environment's
// own list of variables, so a name that no variable can have (one with "=", or with a
// zero character) never expands.

#include "fuzz_support.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/utils/environment.hpp"
#include "talvora/utils/utf.hpp"

#include <optional>
#include <string>
#include <unistd.h>

using talvora::fuzz::require;

namespace {

// Variables that the seeds refer to: plain, empty, a value with references of its own, a
// value with "=" and text that is not all ASCII.
void set_variables() {
    for (auto const& [name, value] : {
             std::pair{"TALVORA_FUZZ_A", "alpha"},
             std::pair{"TALVORA_FUZZ_EMPTY", ""},
             std::pair{"TALVORA_FUZZ_PERCENT", "%TALVORA_FUZZ_A%"},
             std::pair{"TALVORA_FUZZ_EQUALS", "a=b"},
             std::pair{"TALVORA_FUZZ_TEXT", "\xc3\xbc\xe2\x82\xac\xf0\x9d\x84\x9e"},
         }) {
        require(::setenv(name, value, 1) == 0, "the variables can be set");
    }
}

// The value of the variable with exactly this name, from the environment's list.
std::optional<std::wstring> variable(std::wstring_view name) {
    std::string const wanted = talvora::utils::wide_to_utf8(name) + "=";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view const line{*entry};
        if (line.starts_with(wanted) && line.find('=') == wanted.size() - 1) {
            return talvora::text::utf8_to_wide_lenient(line.substr(wanted.size()));
        }
    }
    return std::nullopt;
}

std::wstring expanded_by_rule(std::wstring_view text) {
    std::wstring out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t const open = text.find(L'%', at);
        std::size_t const close = open == text.npos ? open : text.find(L'%', open + 1);
        if (close == text.npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        if (auto const value = variable(text.substr(open + 1, close - open - 1))) {
            out += *value;
            at = close + 1;
        } else {
            out += L'%';
            at = open + 1;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static bool const prepared = (set_variables(), true);
    (void)prepared;
    std::wstring const text =
        talvora::text::utf8_to_wide_lenient({reinterpret_cast<char const*>(data), size});
    require(talvora::utils::expand_environment_strings(text) == expanded_by_rule(text),
            "references expand by the rule");
    return 0;
}
