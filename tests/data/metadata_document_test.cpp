/*
 * Tests metadata_document. It covers the exact bytes save writes, the round trip of properties in
 * order with duplicates and any text, and the tolerance of unreadable input. It also checks which
 * elements count as properties and the limits checked on the raw bytes before any parsing.
 * Properties are added with add_property, which returns a handle for set_value, and are read back
 * with open and properties.
 */
#include "support/raised_by.hpp"
#include "talvora/data/metadata_document.hpp"
#include "talvora/error/error_codes.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace talvora::data {
namespace {

// Wraps text as bytes for open.
metadata_document open_text(std::string_view text) {
    return metadata_document::open(
        {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()});
}

TEST(metadata_document, a_reason_alone_gives_these_exact_bytes) {
    metadata_document document;
    auto const reason = document.add_property(L"sig_reason", L"Reason for signing");
    document.set_value(reason, L"Approval", L"string");
    EXPECT_EQ(document.save().as_chars(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<talvora><metadata><property id=\"sig_reason\" name=\"Reason for signing\" "
              "domain=\"string\">Approval</property></metadata></talvora>\n");
}

TEST(metadata_document, properties_come_back_in_order_with_duplicates_and_any_text) {
    metadata_document document;
    std::wstring const note = L"Line one\nline <two> & \"three\" \u010D";
    // Newlines, markup characters, quotes and non-ASCII text must survive saving and opening
    // unchanged.
    document.set_value(document.add_property(L"note", L"Text note"), note, L"text");
    document.set_value(document.add_property(L"sig_place", L"Place of signing"), L"Bratislava",
                       L"string");
    // A second property with the same id is added as a new entry, not merged.
    auto const again = document.add_property(L"sig_place", L"Place of signing");
    document.set_value(again, L"first", L"string");
    // Only the last value set through one handle is kept.
    document.set_value(again, L"Ko\u0161ice", L"string"); // replaces the text

    // Three properties in insertion order: the note, the first sig_place and the duplicate holding
    // the replaced text.
    auto const read = metadata_document::open(document.save().span()).properties();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].id, L"note");
    EXPECT_EQ(read[0].domain, L"text");
    EXPECT_EQ(read[0].value, note);
    EXPECT_EQ(read[1].value, L"Bratislava");
    EXPECT_EQ(read[2].id, L"sig_place");
    EXPECT_EQ(read[2].value, L"Ko\u0161ice");
}

TEST(metadata_document, documents_without_our_root_have_no_properties) {
    // Empty input, non-XML, a foreign root and truncated XML all open without raising.
    for (std::string_view const text : {
             "",
             "not xml at all",
             "<?xml version=\"1.0\"?><other><metadata><property id=\"note\" name=\"n\">x</property>"
             "</metadata></other>",
             "<talvora><metadata><property id=\"note\" name=\"Text note\">unclosed",
         }) {
        auto document = open_text(text);
        EXPECT_TRUE(document.properties().empty()) << text;
        // A document opened from bad input still accepts new properties.
        document.add_property(L"note", L"Text note"); // and it can be used as a new one
        EXPECT_EQ(document.properties().size(), 1u);
    }
}

TEST(metadata_document, only_property_elements_with_id_and_name_count) {
    // A property without a name and a non-property element are skipped, and the property in the
    // second metadata element is not read either, so only one counts.
    auto const document =
        open_text("<talvora><metadata>"
                  "<property id=\"note\">no name</property>"
                  "<other id=\"note\" name=\"Text note\">wrong element</other>"
                  "<property id=\"x\" name=\"y\">kept</property>"
                  "</metadata><metadata><property id=\"a\" name=\"b\"/></metadata>"
                  "</talvora>");
    auto const read = document.properties();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].value, L"kept");
}

std::string repeated(std::string_view part, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += part;
    }
    return text;
}

// `levels` elements, each inside the one before.
std::string nested(std::size_t levels) {
    // nested(32) yields talvora around 31 m elements, 32 levels in all.
    return "<talvora>" + repeated("<m>", levels - 1) + repeated("</m>", levels - 1) + "</talvora>";
}

// Adds count attributes a0, a1, and so on, each with an empty value.
std::string attributes(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += " a" + std::to_string(i) + "=\"\"";
    }
    return text;
}

// Building, copying or freeing a tree of deeply nested elements recurses once per level in
// the XML library, and long lists of elements or attributes cost it time by their square;
// metadata beyond the limits is refused before the library sees it.
TEST(metadata_document, metadata_beyond_the_limits_is_refused_before_parsing) {
    std::wstring const too_deep = L"The metadata nests its elements more than 32 levels deep";
    std::wstring const too_many_elements = L"The metadata holds more than 4096 elements";
    std::wstring const too_many_attributes =
        L"The metadata gives an element more than 64 attributes";
    std::wstring const document_type =
        L"The metadata declares a document type, which metadata may not";
    std::string const property = "<property id=\"note\" name=\"n\">v</property>";
    struct row {
        std::string what;
        std::string bytes;
        std::optional<std::wstring> refusal;
        std::size_t properties = 0;
    };
    for (auto const& c : {
             // 32 levels pass and 33 are refused. 100 000 unclosed elements are refused by depth.
             // A "/>" inside quoted attribute values does not close an element, so the 41 levels
             // are too deep.
             row{"32 levels", nested(32), {}},
             row{"33 levels", nested(33), too_deep},
             row{"100 000 levels", repeated("<a>", 100'000), too_deep},
             row{"levels behind a quoted \"/>\"",
                 "<talvora>" + repeated("<m x=\"/>\" y='/>'>", 40) + "</talvora>", too_deep},
             row{"4096 elements",
                 "<talvora><metadata>" + repeated(property, 4094) + "</metadata></talvora>",
                 {},
                 4094},
             row{"4097 elements",
                 "<talvora><metadata>" + repeated(property, 4095) + "</metadata></talvora>",
                 too_many_elements},
             row{"64 attributes", "<talvora" + attributes(64) + "/>", {}},
             row{"65 attributes", "<talvora" + attributes(65) + "/>", too_many_attributes},
             row{"markup that opens nothing",
                 "<?xml version=\"1.0\"?><talvora><!--" + repeated("<a>", 100) + "--><![CDATA[" +
                     repeated("<a>", 100) + "]]><?pi " + repeated("<a>", 100) + "?><metadata>" +
                     property + "</metadata></talvora>",
                 {},
                 1},
             row{"a document type",
                 "<!DOCTYPE talvora [<!ENTITY e \"<a>&f;</a>\">]><talvora>&e;</talvora>",
                 document_type},
             // UTF-16 hides its markup from a scan of bytes; it is not parsed at all.
             row{"100 000 levels in UTF-16", repeated(std::string{"<\0a\0>\0", 6}, 100'000), {}},
             row{"100 000 levels before a zero byte", repeated("<a>", 100'000) + '\0', {}},
         }) {
        // Views the row's bytes, including any zero bytes, for open.
        auto const bytes =
            std::span{reinterpret_cast<std::uint8_t const*>(c.bytes.data()), c.bytes.size()};
        if (c.refusal) {
            auto const error = testing::raised_by([&] { metadata_document::open(bytes); });
            EXPECT_EQ(error.message(), *c.refusal) << c.what;
            EXPECT_EQ(error.code(), error_code::invalid_data) << c.what;
        } else {
            EXPECT_EQ(metadata_document::open(bytes).properties().size(), c.properties) << c.what;
        }
    }
}

} // namespace
} // namespace talvora::data
