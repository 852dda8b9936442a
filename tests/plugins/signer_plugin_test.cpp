// Signer plug-ins in a batch: who is asked, who signs, what is made once, what is let go in
// which order, and how a plug-in's error reaches the host.

#include "plugins/test_plugin_folder.hpp"
#include "support/raised_by.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/plugins/pluggable_signer.hpp"
#include "talvora/plugins/signer_plugin.hpp"

#include <exception>
#include <new>
#include <typeinfo>

#include <gmock/gmock.h>

namespace talvora::plugins {
namespace {

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::raised_by;

using signer_plugins = testing::plugin_folder_test;

// The log's lines about signing: asking, making the file signer, signing.
std::vector<std::string> signing_lines(std::vector<std::string> const& lines) {
    std::vector<std::string> kept;
    for (auto const& line : lines) {
        // Each word is matched with a space on both sides, so a word only counts as a whole log
        // word, not as part of a longer name.
        if (line.find(" can_sign ") != std::string::npos ||
            line.find(" create ") != std::string::npos ||
            line.find(" sign ") != std::string::npos) {
            kept.push_back(line);
        }
    }
    return kept;
}

TEST_F(signer_plugins, a_batch_makes_one_file_signer_and_lets_go_in_order) {
    approve_by_publisher(install(TEST_PLUGIN_FIRST_SIGNER, "first.tvaplgsig"));
    std::vector<std::filesystem::path> documents;
    for (int i = 0; i < 10; ++i) {
        documents.push_back(folder_.write("document" + std::to_string(i) + ".txt", "text"));
    }
    {
        // The signer lives only in this block. Leaving the block writes the destroy, cleanup and
        // unloaded lines before the log is read.
        pluggable_signer signer{signer_plugin::load_all({plugins_})};
        for (auto const& document : documents) {
            signer.sign(document);
        }
    }

    auto const lines = log();
    auto const context = context_of("first");
    auto const handle = handle_of("first");
    // Loading and initialising come first, once for the batch.
    std::vector<std::string> expected{"first loaded", "first initialize -> " + context};
    for (auto const& document : documents) {
        expected.push_back("first can_sign " + document.string());
        if (document == documents.front()) {
            // create appears only before the first document. The same handle then signs all ten
            // documents.
            expected.push_back("first create " + context + " -> " + handle);
        }
        expected.push_back("first sign " + handle + " " + document.string());
    }
    // When the signer is let go, the order is: destroy the file signer, clean up the context,
    // unload the library.
    expected.insert(expected.end(), {"first destroy " + context + " " + handle,
                                     "first cleanup " + context, "first unloaded"});
    EXPECT_THAT(lines, ElementsAreArray(expected));
}

TEST_F(signer_plugins, every_accepting_plugin_signs_in_order_and_a_refusing_one_makes_nothing) {
    approve_by_publisher(install(TEST_PLUGIN_FIRST_SIGNER, "a-first.tvaplgsig"));
    approve_by_publisher(install(TEST_PLUGIN_REFUSING_SIGNER, "b-refusing.tvaplgsig"));
    approve_by_publisher(install(TEST_PLUGIN_SECOND_SIGNER, "c-second.tvaplgsig"));
    auto const one = folder_.write("one.txt", "text").string();
    auto const two = folder_.write("two.txt", "text").string();
    {
        pluggable_signer signer{signer_plugin::load_all({plugins_})};
        signer.sign(one);
        signer.sign(two);
    }

    auto const lines = log();
    auto const first = handle_of("first");
    auto const second = handle_of("second");
    // For each file every plug-in is asked, in file-name order. One that accepts makes its file
    // signer on its first accepted file and reuses it afterwards. The refusing plug-in only
    // answers and is never asked to create.
    EXPECT_THAT(signing_lines(lines), ElementsAreArray({
                                          "first can_sign " + one,
                                          "first create " + context_of("first") + " -> " + first,
                                          "first sign " + first + " " + one,
                                          "refusing can_sign " + one,
                                          "second can_sign " + one,
                                          "second create " + context_of("second") + " -> " + second,
                                          "second sign " + second + " " + one,
                                          "first can_sign " + two,
                                          "first sign " + first + " " + two,
                                          "refusing can_sign " + two,
                                          "second can_sign " + two,
                                          "second sign " + second + " " + two,
                                      }));
    // A plug-in that made no file signer is never asked to destroy one, but its context is still
    // cleaned up.
    EXPECT_THAT(lines, Not(Contains(HasSubstr("refusing destroy"))));
    EXPECT_THAT(lines, Contains("refusing cleanup " + context_of("refusing")));
}

TEST_F(signer_plugins, a_file_no_plugin_accepts_is_not_signed) {
    approve_by_publisher(install(TEST_PLUGIN_REFUSING_SIGNER, "refusing.tvaplgsig"));
    auto const document = folder_.write("document.txt", "text");
    // First with no plug-ins at all, then with only the refusing one. Both must fail as not
    // supported.
    for (auto const* folder : {"empty", "plugins"}) {
        std::filesystem::create_directories(folder_ / folder);
        pluggable_signer signer{signer_plugin::load_all({folder_ / folder})};
        auto const error = raised_by([&] { signer.sign(document); });
        EXPECT_EQ(error.message(), L"Error signing file") << folder;
        EXPECT_EQ(error.code(), error_code::not_supported) << folder;
    }
}

// What the host raises when the throwing plug-in fails on `document`, caught while the
// plug-in was loaded and handed on after it was unloaded.
std::exception_ptr raised_by_plugin_then_unloaded(std::filesystem::path const& folder,
                                                  std::filesystem::path const& document) {
    // Keeping the exception as an exception_ptr past the block lets it be examined after the
    // signer and the plug-in's library are gone.
    std::exception_ptr raised;
    {
        pluggable_signer signer{signer_plugin::load_all({folder})};
        try {
            signer.sign(document);
        } catch (...) {
            raised = std::current_exception();
        }
    }
    return raised;
}

TEST_F(signer_plugins, a_plugins_error_arrives_as_the_cores_class_and_outlives_the_plugin) {
    approve_by_publisher(install(TEST_PLUGIN_THROWING_SIGNER, "throwing.tvaplgsig"));
    struct row {
        char const* document; // chooses what the plug-in raises
        std::type_info const& type;
        std::wstring message;
        std::wstring details;
        std::uint32_t code;
    };
    // Each document makes the plug-in raise a different error. The host must raise the matching
    // class of its own. The standard error becomes runtime_error, and the unknown one becomes the
    // base exception.
    for (auto const& r : {
             row{"winapi.txt", typeid(winapi_error), L"Plug-in message", L"Plug-in details",
                 0x8009000D},
             row{"http.txt", typeid(http_error), L"Plug-in HTTP message", L"Plug-in body", 404},
             row{"detailed.txt", typeid(detailed_runtime_error), L"Plug-in detailed",
                 L"Plug-in more", 0},
             row{"runtime.txt", typeid(runtime_error), L"Plug-in runtime", L"", 0},
             row{"standard.txt", typeid(runtime_error), L"plug-in logic error", L"", 0},
             row{"other.txt", typeid(exception), L"", L"", 0},
         }) {
        // Cleared for each row, so the unloaded check below sees only this row's load and unload.
        clear_log();
        auto const raised =
            raised_by_plugin_then_unloaded(plugins_, folder_.write(r.document, "text"));
        ASSERT_THAT(log(), Contains("throwing unloaded")) << r.document;
        try {
            std::rethrow_exception(raised);
        } catch (exception const& error) {
            EXPECT_EQ(typeid(error), r.type) << r.document;
            // Raised by the host: where it was raised names the host's own source.
            EXPECT_THAT(std::string{error.file()}, EndsWith("plugin_boundary.cpp"));
            // Each field is checked only on a class that has it. The type check above already
            // decides which of these casts succeed.
            if (auto const* with_message = dynamic_cast<runtime_error const*>(&error)) {
                EXPECT_EQ(with_message->message(), r.message) << r.document;
            }
            if (auto const* with_details = dynamic_cast<detailed_runtime_error const*>(&error)) {
                EXPECT_EQ(with_details->details(), r.details) << r.document;
            }
            if (auto const* system = dynamic_cast<winapi_error const*>(&error)) {
                EXPECT_EQ(system->code(), r.code) << r.document;
            }
            if (auto const* http = dynamic_cast<http_error const*>(&error)) {
                EXPECT_EQ(http->status(), r.code) << r.document;
            }
        } catch (...) {
            // Anything not derived from the core's exception fails the row.
            ADD_FAILURE() << r.document << ": not an error of the core's classes";
        }
    }
    // Running out of memory in the plug-in comes back as std::bad_alloc, not as one of the core's
    // classes.
    auto const out_of_memory =
        raised_by_plugin_then_unloaded(plugins_, folder_.write("memory.txt", "text"));
    EXPECT_THROW(std::rethrow_exception(out_of_memory), std::bad_alloc);
}

} // namespace
} // namespace talvora::plugins
