// What a program registers at start-up, and that it goes again with its owner.

#include "support/temp_folder.hpp"
#include "talvora/translation/started_translators.hpp"

#include <string>

#include <gtest/gtest.h>

namespace talvora::translation {
namespace {

TEST(started_translators, register_the_catalogues_once_and_unregister_them_when_they_go) {
    testing::temp_folder const folder;
    folder.write("sk_SK.tvaloc", "\"Hash files\"\n\"Hašovať súbory\"\n");
    testing::temp_folder const other;
    other.write("sk_SK.tvaloc", "\"Hash files\"\n\"from a second start\"\n");
    translator_registry registry{L"sk_SK"};
    {
        started_translators const started{{folder.path()}, registry};
        {
            // The identifier is taken: the second start registers nothing, and so takes
            // nothing away when it goes.
            started_translators const again{{other.path()}, registry};
            EXPECT_EQ(registry.translate(1, 0, L"Hash files"), L"Hašovať súbory");
        }
        EXPECT_EQ(registry.translate(2, 0, L"Hash files"), L"Hašovať súbory");
    }
    EXPECT_EQ(registry.translate(3, 0, L"Hash files"), L"Hash files");
}

} // namespace
} // namespace talvora::translation
