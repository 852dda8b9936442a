// Composing metadata: what the document holds after properties are added, edited and removed.
#include "talvora/gui/metadata_composition.hpp"
#include "talvora/gui/metadata_property_texts.hpp"

#include <gtest/gtest.h>

namespace talvora::gui {
namespace {

using data::metadata_property_kinds;

// Kinds 0, 2 and 0 are added in turn, giving three handles. The first note is then edited and the
// place removed, so the two notes remain, in the order they were added, each holding its latest
// text.
TEST(metadata_composition, holds_the_properties_still_there_in_the_order_added) {
    metadata_composition composition;
    EXPECT_TRUE(composition.empty());
    auto const note = composition.add(metadata_property_kinds[0]);
    auto const place = composition.add(metadata_property_kinds[2]);
    auto const second_note = composition.add(metadata_property_kinds[0]);
    // The angle brackets and ampersand show that markup characters in a value survive saving and
    // reopening unchanged.
    composition.set_text(note, L"first <note> & more");
    composition.set_text(place, L"Nitra");
    composition.set_text(second_note, L"second");
    composition.set_text(note, L"first <note> & more, edited");
    composition.remove(place);
    EXPECT_FALSE(composition.empty());

    // Read back from the stored bytes, as the verification shows them.
    auto const stored = data::metadata_document::open(composition.document().save().span());
    // The composition is saved to bytes and reopened, so the checks cover the stored form and not
    // only the document held in memory.
    auto const properties = stored.properties();
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties[0].id, L"note");
    EXPECT_EQ(properties[0].name, L"Text note");
    EXPECT_EQ(properties[0].domain, L"text");
    EXPECT_EQ(properties[0].value, L"first <note> & more, edited");
    EXPECT_EQ(properties[1].value, L"second");

    // Removing the two remaining handles must leave both the composition and its document empty.
    composition.remove(note);
    composition.remove(second_note);
    EXPECT_TRUE(composition.empty());
    EXPECT_TRUE(composition.document().properties().empty());
}

// A stored property with id "sig_reason" is found as kind 1, while one with the id "colour" yields
// null.
TEST(metadata_property_texts, name_each_kind_and_find_the_kind_of_a_stored_property) {
    EXPECT_EQ(property_list_name(metadata_property_kinds[1]), L"Reason for signing");
    EXPECT_EQ(property_caption(metadata_property_kinds[2]), L"Place of signing");
    EXPECT_TRUE(is_long_text(metadata_property_kinds[0]));
    EXPECT_FALSE(is_long_text(metadata_property_kinds[1]));
    EXPECT_EQ(kind_of({L"sig_reason", L"Reason for signing", L"string", L"x"}),
              &metadata_property_kinds[1]);
    EXPECT_EQ(kind_of({L"colour", L"Colour", L"string", L"x"}), nullptr);
}

} // namespace
} // namespace talvora::gui
