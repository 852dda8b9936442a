// Reading catalogue files: how their text falls into pairs, and which files are read at all.

#include "support/temp_folder.hpp"
#include "talvora/translation/catalogue_file.hpp"

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace talvora::translation {
namespace {

// Each row pairs a rule with an input text and the catalogue add_catalogue_pairs must build:
// tokens alternate English and translation, so "A", "B", "C" yields A→B and leaves C unpaired.
TEST(catalogue_file, falls_into_english_and_translated_tokens) {
    struct row {
        char const* rule;
        std::string text;
        catalogue pairs;
    };
    // The UTF-8 byte-order mark; the rows show it is kept as U+FEFF, joining an unquoted first
    // token or standing alone before a quote.
    std::string const bom = "\xEF\xBB\xBF";
    for (auto const& [rule, text, pairs] : {
             row{"one quoted text a line",
                 "\"Hash files\"\n\"Hašovať súbory\"\n",
                 {{L"Hash files", L"Hašovať súbory"}}},
             row{"CR LF line ends", "\"Sign\"\r\n\"Podpísať\"\r\n", {{L"Sign", L"Podpísať"}}},
             row{"empty tokens and lines skipped", "\n\n\"\"\"A\"\r\r\n\"\"B\n\n", {{L"A", L"B"}}},
             row{"unquoted tokens count too", "A\nB\n\"C\"\"D\"", {{L"A", L"B"}, {L"C", L"D"}}},
             row{"a text that comes again replaces the earlier translation",
                 "\"A\"\n\"first\"\n\"A\"\n\"second\"\n",
                 {{L"A", L"second"}}},
             row{"a last text without a translation is left out",
                 "\"A\"\n\"B\"\n\"C\"\n",
                 {{L"A", L"B"}}},
             row{"a byte-order mark belongs to the first text",
                 bom + "Hash files\nHašovať súbory\n",
                 {{L"\uFEFFHash files", L"Hašovať súbory"}}},
             row{"a byte-order mark before a quote is a text of its own",
                 bom + "\"Hash files\"\n\"Hašovať súbory\"\n",
                 {{L"\uFEFF", L"Hash files"}}},
             row{"bytes that are not UTF-8 become U+FFFD",
                 "\"A\xFF\"\n\"B\"\n",
                 {{L"A\uFFFD", L"B"}}},
             row{"spaces are part of a token", "\" A \"\n\"B \"", {{L" A ", L"B "}}},
             row{"nothing", "", {}},
         }) {
        // A fresh catalogue for each row, so pairs from one row never carry into the next.
        catalogue read;
        add_catalogue_pairs(text, read);
        EXPECT_EQ(read, pairs) << rule;
    }
}

// Only keys named by the new text are overwritten; B, absent from it, keeps its earlier
// translation.
TEST(catalogue_file, adds_to_what_other_files_gave) {
    catalogue translations{{L"A", L"from the first folder"}, {L"B", L"kept"}};
    add_catalogue_pairs("\"A\"\n\"from the second folder\"\n", translations);
    EXPECT_EQ(translations, (catalogue{{L"A", L"from the second folder"}, {L"B", L"kept"}}));
}

// A missing file, a named pipe, a folder, a file over the limit and an unreadable file all give
// nullopt instead of an error.
TEST(catalogue_file, reads_only_regular_files_within_the_size_limit) {
    testing::temp_folder const folder;
    auto const readable = folder.write("sk_SK.tvaloc", "\"A\"\n\"B\"\n");
    // A named pipe with no writer; an ordinary open for reading would block on it.
    ASSERT_EQ(::mkfifo((folder / "pipe.tvaloc").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder.tvaloc");
    auto const large = folder.write("large.tvaloc", "");
    // One byte over the limit; resize_file extends the file with zero bytes, so no content has to
    // be written.
    std::filesystem::resize_file(large, max_catalogue_file_size + 1);
    auto const unreadable = folder.write("unreadable.tvaloc", "\"A\"\n\"B\"\n");
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);

    EXPECT_EQ(read_catalogue_file(readable), "\"A\"\n\"B\"\n");
    EXPECT_EQ(read_catalogue_file(folder / "missing.tvaloc"), std::nullopt);
    EXPECT_EQ(read_catalogue_file(folder / "pipe.tvaloc"), std::nullopt); // without waiting
    EXPECT_EQ(read_catalogue_file(folder / "folder.tvaloc"), std::nullopt);
    EXPECT_EQ(read_catalogue_file(large), std::nullopt);
    // The superuser ignores permission bits, so the unreadable case is checked only for other
    // users.
    if (::geteuid() != 0) {
        EXPECT_EQ(read_catalogue_file(unreadable), std::nullopt);
    }
    // A file of exactly the limit is read whole, so the bound is inclusive.
    std::filesystem::resize_file(large, max_catalogue_file_size);
    EXPECT_EQ(read_catalogue_file(large)->size(), max_catalogue_file_size);
}

} // namespace
} // namespace talvora::translation
