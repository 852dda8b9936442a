#include "talvora/data/metadata_document.hpp"

#include <gtest/gtest.h>

namespace talvora::data {
namespace {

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
    document.set_value(document.add_property(L"note", L"Text note"), note, L"text");
    document.set_value(document.add_property(L"sig_place", L"Place of signing"), L"Bratislava",
                       L"string");
    auto const again = document.add_property(L"sig_place", L"Place of signing");
    document.set_value(again, L"first", L"string");
    document.set_value(again, L"Ko\u0161ice", L"string"); // replaces the text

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
    for (std::string_view const text : {
             "",
             "not xml at all",
             "<?xml version=\"1.0\"?><other><metadata><property id=\"note\" name=\"n\">x</property>"
             "</metadata></other>",
             "<talvora><metadata><property id=\"note\" name=\"Text note\">unclosed",
         }) {
        auto document = open_text(text);
        EXPECT_TRUE(document.properties().empty()) << text;
        document.add_property(L"note", L"Text note"); // and it can be used as a new one
        EXPECT_EQ(document.properties().size(), 1u);
    }
}

TEST(metadata_document, only_property_elements_with_id_and_name_count) {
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

} // namespace
} // namespace talvora::data
