#pragma once

#include "talvora/octet_buffer.hpp"

#include <utility>

namespace talvora::pki {

// Where the metadata that hashing and signing add after a document comes from.

// No metadata.
struct empty_metadata_getter {
    octet_buffer operator()() const { return {}; }
};

// One metadata document prepared for the whole batch and shared by all its documents
// (possibly empty, when the user declined to fill one in).
class shared_metadata_getter {
public:
    explicit shared_metadata_getter(octet_buffer metadata) : metadata_{std::move(metadata)} {}
    octet_buffer const& operator()() const noexcept { return metadata_; }

private:
    octet_buffer metadata_;
};

} // namespace talvora::pki
