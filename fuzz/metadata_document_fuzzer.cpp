// Metadata comes out of archives anyone can edit and is shown to the user. Any bytes must
// open as a document (an empty one when they are not ours) or be refused with our error,
// and the properties read must survive being written into a new document: the hasher and
// the signer write exactly such documents from what the user typed.

#include "fuzz_support.hpp"
#include "talvora/data/metadata_document.hpp"

#include <algorithm>
#include <vector>

using talvora::data::metadata_document;
using talvora::data::metadata_property;
using talvora::fuzz::completes;
using talvora::fuzz::require;

namespace {

bool same_properties(std::vector<metadata_property> const& a,
                     std::vector<metadata_property> const& b) {
    return std::ranges::equal(a, b, [](metadata_property const& x, metadata_property const& y) {
        return x.id == y.id && x.name == y.name && x.domain == y.domain && x.value == y.value;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    static bool const prepared = (talvora::fuzz::stop_on_wx_assertions(), true);
    (void)prepared;

    std::vector<metadata_property> found;
    completes([&] {
        auto const opened = metadata_document::open({data, size});
        found = opened.properties();
        (void)opened.save();
    });

    metadata_document written;
    for (auto const& property : found) {
        written.set_value(written.add_property(property.id, property.name), property.value,
                          property.domain);
    }
    auto const saved = written.save();
    std::vector<metadata_property> reread;
    require(completes([&] { reread = metadata_document::open(saved.span()).properties(); }),
            "a document we wrote opens");
    require(same_properties(reread, found), "properties read back as they were written");
    return 0;
}
