// The catalogue numbers of the core's messages: a representative text of each layer shows
// under its own number in each program, and within one program a number never stands for
// two different texts (a translator keeps one text per number for the whole run).

#include "support/declared_messages.hpp"
#include "support/numbered_catalogue.hpp"
#include "support/temp_folder.hpp"
#include "talvora/asn1/decoding_error.hpp"
#include "talvora/data/file.hpp"
#include "talvora/data/memmap_file.hpp"
#include "talvora/error/system_error_text.hpp"
#include "talvora/pki/crypt_message.hpp"
#include "talvora/pki/timestamp.hpp"
#include "talvora/pki/tsp.hpp"
#include "talvora/pki/tsp/response.hpp"
#include "talvora/pki/utils/verification_results.hpp"
#include "talvora/pki/wintrust.hpp"
#include "talvora/utils/url.hpp"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvora {
namespace {

using testing::declared_message;
using testing::numbered_catalogue;

// The message of the error `action` raises.
std::wstring raised_message(std::function<void()> const& action) {
    // Only the library's runtime_error (the type that has message()) is caught here. Any other
    // exception leaves this function and fails the test. When the action returns normally, the
    // placeholder text comes back, so the comparison shows that nothing was raised.
    try {
        action();
    } catch (runtime_error const& error) {
        return error.message();
    }
    return L"(nothing was raised)";
}

// Where a text is shown, the English text and the numbers it must show under.
struct shown_text {
    // The label printed with a failed comparison.
    char const* site;
    // Runs again for each program, so the text is produced while that program's catalogue is in
    // scope.
    std::function<std::wstring()> show;
    std::wstring english;
    // A program left out of the initialiser keeps the member's default. The declaration test skips
    // a number of 0 as uncatalogued in that program.
    localisation::catalogue_numbers numbers;
};

// The folder is taken by reference because the plug-in case captures it by reference. The folder
// must outlive every call to show(). "missing" is never created, so opening and mapping it fail.
std::vector<shown_text> representative_texts(testing::temp_folder const& folder) {
    auto const missing = folder / "missing";
    // Both formatting cases share this time, so they differ only in which format string is too
    // long. The invalid-time case uses a default timestamp_time instead.
    pki::timestamp_time const valid_time{2009, 3, 0, 15, 10, 30, 0, 0, true};
    return {
        {"a system error code nobody describes",
         [] { return system_error_text(12000); },
         L"Unknown WinHTTP error",
         {.sorvane = 13}},
        {"opening a file",
         [missing] { return raised_message([&] { data::open_input_file(missing); }); },
         L"Error opening file",
         {.sorvane = 85, .dormisk = 158}},
        {"writing to a full device",
         [] {
             // Every write to /dev/full fails for lack of space, so the error comes from the write
             // path.
             return raised_message([] {
                 // The shared pointer owns the descriptor; it closes when the last copy goes.
                 auto const device = std::make_shared<detail::unique_fd const>(
                     ::open("/dev/full", O_WRONLY | O_CLOEXEC));
                 data::write(device, std::vector<std::uint8_t>(16));
             });
         },
         L"Error writing to file",
         {.sorvane = 98, .dormisk = 106}},
        {"mapping a file",
         [missing] { return raised_message([&] { data::memmap_file{missing}; }); },
         L"Error opening file",
         {.dormisk = 158}},
        {"parsing a URL",
         [] { return raised_message([] { utils::url{L"ftp://example.org/"}; }); },
         L"Error parsing url",
         {.sorvane = 125, .dormisk = 151}},
        {"decoding DER",
         [] {
             // Raising the decoding error directly checks its message without building malformed
             // input.
             return raised_message(
                 [] { asn1::raise_decoding_error(asn1::decoding_rule::input_ended); });
         },
         L"Error decoding ASN1 data",
         {.sorvane = 128}},
        {"opening a signed message",
         [] {
             // This case expects localisation::uncatalogued, which stands for no catalogue number
             // in either program.
             return raised_message([] {
                 std::uint8_t const garbage[] = {0x04, 0x01, 0x00};
                 pki::crypto_message::open(garbage, 0, pki::cmsg_signed);
             });
         },
         L"Error opening encoded message", localisation::uncatalogued},
        {"the status of a reply",
         [] { return pki::status_text(0); },
         L"Timestamp granted",
         {.sorvane = 140}},
        {"the failure of a reply",
         [] { return pki::failure_text(std::uint32_t{1} << 25); },
         L"System failure",
         {.sorvane = 152}},
        {"formatting a timestamp date",
         [valid_time] {
             // The overlong string is the date format (second argument). The next case passes it
             // as the time format (third argument), with {} for the date.
             return raised_message(
                 [&] { pki::format_date_time_utc(valid_time, std::wstring(70, L'x')); });
         },
         L"Error formatting timestamp date",
         {.sorvane = 155, .dormisk = 83}},
        {"formatting a timestamp time",
         [valid_time] {
             return raised_message(
                 [&] { pki::format_date_time_utc(valid_time, {}, std::wstring(70, L'x')); });
         },
         L"Error formatting timestamp time",
         {.sorvane = 156, .dormisk = 84}},
        {"formatting an invalid time",
         [] { return raised_message([] { pki::format_date_time_utc(pki::timestamp_time{}); }); },
         L"Error converting time",
         {.sorvane = 157, .dormisk = 85}},
        {"reading a malformed reply",
         [] {
             // Two bytes that the reader is expected to reject as a reply.
             return raised_message([] {
                 std::uint8_t const malformed[] = {0x04, 0x00};
                 pki::tsp::tsa_response_reader(octet_buffer{std::span{malformed}});
             });
         },
         L"Error parsing TSA response",
         {.dormisk = 156}},
        {"requiring a granted reply",
         [] {
             return raised_message([] {
                 // The status is 2, not the 0 that status_text reports as "Timestamp granted".
                 pki::tsp::tsa_response_data rejected;
                 rejected.status = 2;
                 pki::tsp::check_tsa_response(rejected);
             });
         },
         L"Timestamp Authority response failure",
         {.dormisk = 157}},
        {"a check that succeeded",
         [] {
             // A default result carries no message until record_success sets one.
             pki::verification_result result;
             result.record_success();
             return result.message;
         },
         L"Operation completed successfully",
         {.sorvane = 158}},
        {"an unchecked signature",
         [] { return pki::signature_verification_result{}.status_text(); },
         L"Not checked",
         {.sorvane = 329}},
        {"a plug-in without a code signature",
         [&folder] {
             // The written file holds plain text, so it carries no code signature to verify.
             auto const plugin = folder.write("plugin.so", "not signed");
             return raised_message([&] { pki::verify_trust(plugin, false); });
         },
         L"Error verifying signature",
         {.sorvane = 109, .dormisk = 130}},
    };
}

TEST(catalogue_numbers, each_program_shows_a_text_under_its_own_number) {
    testing::temp_folder const folder;
    for (auto const& text : representative_texts(folder)) {
        for (auto const program :
             {localisation::catalogue_program::sorvane, localisation::catalogue_program::dormisk}) {
            // The catalogue is built inside the loop and destroyed after the check, so each
            // program's comparison sees only its own catalogue.
            numbered_catalogue const catalogue{program};
            EXPECT_EQ(text.show(),
                      numbered_catalogue::expected(text.numbers, program, text.english))
                << text.site << " in program " << static_cast<int>(program);
        }
    }
}

// Read once: the sources do not change while the tests run.
std::vector<declared_message> const& core_messages() {
    // A function-local static is initialised once, even when several tests call this first. The
    // sources under TALVORA_SOURCE_DIR/talvora are scanned a single time.
    static std::vector<declared_message> const messages =
        testing::messages_declared_under(std::filesystem::path{TALVORA_SOURCE_DIR} / "talvora");
    return messages;
}

TEST(catalogue_numbers, no_number_stands_for_two_texts_in_one_program) {
    auto const& messages = core_messages();
    for (auto const program :
         {localisation::catalogue_program::sorvane, localisation::catalogue_program::dormisk}) {
        // Rebuilt for each program, because numbers are unique only within one program.
        std::map<int, declared_message const*> first_with;
        for (auto const& message : messages) {
            int const number = message.numbers.in(program);
            if (number == 0) {
                continue;
            }
            // try_emplace keeps the first message for a number. A repeat passes only with the same
            // text. For example, dormisk's 158 is reached from both opening and mapping a file,
            // and both give "Error opening file".
            auto const [known, added] = first_with.try_emplace(number, &message);
            EXPECT_TRUE(added || known->second->text == message.text)
                << "program " << static_cast<int>(program) << ", number " << number << ": \""
                << known->second->text << "\" in " << known->second->file << " and \""
                << message.text << "\" in " << message.file;
        }
    }
}

// Ties the reading of the sources to the compiled messages: each representative text
// is found there with the numbers it showed under.
TEST(catalogue_numbers, the_sources_declare_the_numbers_the_program_shows) {
    testing::temp_folder const folder;
    auto const& messages = core_messages();
    for (auto const& text : representative_texts(folder)) {
        // Copying each wide character into a char keeps the text only for ASCII, which every
        // English text here is.
        std::string const english{text.english.begin(), text.english.end()};
        // Both programs' numbers must match on a single declaration. A text declared elsewhere
        // with other numbers does not satisfy the check.
        bool const declared = std::ranges::any_of(messages, [&](declared_message const& m) {
            return m.text == english && m.numbers.sorvane == text.numbers.sorvane &&
                   m.numbers.dormisk == text.numbers.dormisk;
        });
        EXPECT_TRUE(declared) << text.site;
    }
}

} // namespace
} // namespace talvora
