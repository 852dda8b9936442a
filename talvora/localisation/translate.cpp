/*
 * Keeps two process-wide settings, the running program and the installed lookup, and uses them to
 * turn catalogue messages into text. A message resolves to its number in the running program, and
 * that number goes to the lookup; without a program or a lookup, the English text is returned.
 */
#include "talvora/localisation/translate.hpp"

#include "talvora/process_hook.hpp"

#include <atomic>

namespace talvora::localisation {
namespace {

// Atomic so the identity can be read while another thread replaces it; it stays empty until set.
std::atomic<std::optional<catalogue_program>>& running_program() {
    static std::atomic<std::optional<catalogue_program>> program;
    return program;
}

process_hook<catalogue_lookup>& installed_lookup() {
    static process_hook<catalogue_lookup> lookup;
    return lookup;
}

} // namespace

std::optional<catalogue_program> set_catalogue_program(std::optional<catalogue_program> program) {
    return running_program().exchange(program);
}

std::wstring translate(int number, int entry, std::wstring_view default_text) {
    // Number 0 never reaches the lookup, so uncatalogued texts stay English even when a lookup is
    // installed.
    if (number != 0) {
        if (auto const lookup = installed_lookup().get()) {
            return lookup(number, entry, default_text);
        }
    }
    return std::wstring{default_text};
}

std::wstring translate(catalogue_message const& message) {
    auto const program = running_program().load();
    // With no running program the number is 0, which yields the English text.
    return translate(program ? message.numbers.in(*program) : 0, 0, message.text);
}

catalogue_lookup set_catalogue_lookup(catalogue_lookup lookup) {
    return installed_lookup().set(std::move(lookup));
}

} // namespace talvora::localisation
