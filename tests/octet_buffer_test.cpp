#include "talvora/octet_buffer.hpp"

#include <gtest/gtest.h>

namespace talvora {
namespace {

TEST(octet_buffer, copies_share_bytes_and_clone_does_not) {
    octet_buffer original{1, 2, 3};
    octet_buffer shared = original;
    octet_buffer independent = original.clone();

    shared[0] = 9;
    shared.push_back(4);

    EXPECT_EQ(original, (octet_buffer{9, 2, 3, 4}));
    EXPECT_EQ(independent, (octet_buffer{1, 2, 3}));
}

TEST(octet_buffer, appending_its_own_bytes_doubles_them) {
    octet_buffer buffer{1, 2, 3};
    for (int i = 0; i < 4; ++i) { // enough rounds to force reallocation mid-append
        buffer.append(buffer.span());
    }
    ASSERT_EQ(buffer.size(), 48u);
    EXPECT_EQ(buffer[45], 1);
    EXPECT_EQ(buffer[47], 3);
}

} // namespace
} // namespace talvora
