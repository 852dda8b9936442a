/*
 * Reads and edits the property elements of a metadata XML document held in a wxXmlDocument behind
 * a private implementation. Every access goes through impl::metadata, which makes sure a "talvora"
 * root with a "metadata" child exists, creating either when missing. open checks the limits before
 * wxWidgets sees the bytes and keeps the empty skeleton when parsing fails. Properties are
 * addressed by their position among the elements that carry both id and name, the same counting
 * that add_property, set_value and properties use; save writes the whole tree without indentation.
 */
#include "talvora/data/metadata_document.hpp"

#include "talvora/data/metadata_limits.hpp"
#include "talvora/data/quiet_wx_log.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/localisation/translate.hpp"

#include <wx/mstream.h>
#include <wx/xml/xml.h>

namespace talvora::data {
namespace {

constexpr localisation::catalogue_message error_property{localisation::uncatalogued,
                                                         L"Error editing metadata"};

wxString to_wx(std::wstring const& text) {
    return wxString{text};
}
std::wstring from_wx(wxString const& text) {
    return text.ToStdWstring();
}

// Element children of `parent` named `name`, in order.
template <typename Visit>
void for_each_child(wxXmlNode* parent, wxString const& name, Visit&& visit) {
    // Text, comment and other non-element nodes among the children are passed over.
    for (wxXmlNode* child = parent->GetChildren(); child != nullptr; child = child->GetNext()) {
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == name) {
            visit(child);
        }
    }
}

bool has_identity(wxXmlNode* node) {
    // Elements without either attribute take no position, so positions count complete properties
    // only.
    return node->HasAttribute("id") && node->HasAttribute("name");
}

} // namespace

struct metadata_document::impl {
    wxXmlDocument document;

    // The "talvora" root (a foreign root is replaced) and its first "metadata" child.
    wxXmlNode* metadata() {
        wxXmlNode* root = document.GetRoot();
        // A root with another name is dropped with all its content.
        if (root == nullptr || root->GetName() != "talvora") {
            auto fresh = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, "talvora");
            root = fresh.get();
            document.SetRoot(fresh.release()); // deletes any previous root
        }
        wxXmlNode* found = nullptr;
        // Only the first "metadata" child is used; later ones stay in the tree and are ignored.
        for_each_child(root, "metadata", [&found](wxXmlNode* node) {
            if (found == nullptr) {
                found = node;
            }
        });
        if (found == nullptr) {
            auto fresh = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, "metadata");
            found = fresh.get();
            root->AddChild(fresh.release());
        }
        return found;
    }

    wxXmlNode* property_at(std::size_t position) {
        std::size_t index = 0;
        wxXmlNode* found = nullptr;
        for_each_child(metadata(), "property", [&](wxXmlNode* node) {
            // The post-increment compares before counting, so position 0 matches the first
            // complete property; later nodes push index past position and cannot match again.
            if (has_identity(node) && index++ == position) {
                found = node;
            }
        });
        // A position at or past the number of complete properties raises invalid_parameter.
        if (found == nullptr) {
            throw winapi_error{localisation::translate(error_property),
                               error_code::invalid_parameter};
        }
        return found;
    }
};

metadata_document::metadata_document() : impl_{std::make_unique<impl>()} {
    // The encoding makes save declare UTF-8.
    impl_->document.SetFileEncoding("UTF-8");
    // Builds the talvora/metadata skeleton at once, so a new document saves with it.
    impl_->metadata();
}

metadata_document::metadata_document(metadata_document&&) noexcept = default;
metadata_document& metadata_document::operator=(metadata_document&&) noexcept = default;
metadata_document::~metadata_document() = default;

metadata_document metadata_document::open(std::span<std::uint8_t const> bytes) {
    check_metadata_limits(bytes);
    // Starts as the empty skeleton, which is what the caller gets when parsing fails.
    metadata_document result;
    // Parsed into a document of its own, which then replaces the empty one: copying a
    // tree appends each child by walking its siblings.
    auto parsed = std::make_unique<impl>();
    wxMemoryInputStream input{bytes.data(), bytes.size()};
    quiet_wx_log const quiet; // damaged metadata is expected and simply has no properties
    // Short-circuits: empty bytes and bytes with a zero byte never reach Load, and a failed Load
    // leaves result untouched.
    if (!bytes.empty() && parsable_as_metadata(bytes) && parsed->document.Load(input, "UTF-8") &&
        parsed->document.GetRoot() != nullptr) {
        parsed->document.SetFileEncoding("UTF-8");
        result.impl_ = std::move(parsed);
    }
    // A parsed document with a foreign root has it replaced here, so it ends up with no
    // properties.
    result.impl_->metadata();
    return result;
}

std::size_t metadata_document::add_property(std::wstring const& id, std::wstring const& name) {
    auto node = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, "property");
    node->AddAttribute("id", to_wx(id));
    node->AddAttribute("name", to_wx(name));
    impl_->metadata()->AddChild(node.release());
    // The new element is appended last and has both attributes, so it is the last complete
    // property: with two before it, the result is 2.
    return properties().size() - 1;
}

void metadata_document::set_value(std::size_t position, std::wstring const& value,
                                  std::wstring const& domain) {
    wxXmlNode* const node = impl_->property_at(position);
    // Removes every child, text or element; the unique_ptr deletes each detached node as the
    // iteration ends.
    while (wxXmlNode* child = node->GetChildren()) {
        node->RemoveChild(child);
        std::unique_ptr<wxXmlNode> const removed{child};
    }
    node->AddChild(
        std::make_unique<wxXmlNode>(wxXML_TEXT_NODE, wxString{}, to_wx(value)).release());
    // The old domain attribute is deleted first so the element carries only the new one.
    node->DeleteAttribute("domain");
    node->AddAttribute("domain", to_wx(domain));
}

std::vector<metadata_property> metadata_document::properties() const {
    std::vector<metadata_property> found;
    for_each_child(impl_->metadata(), "property", [&found](wxXmlNode* node) {
        if (has_identity(node)) {
            // A missing domain attribute reads as an empty string.
            found.push_back({from_wx(node->GetAttribute("id")), from_wx(node->GetAttribute("name")),
                             from_wx(node->GetAttribute("domain")),
                             from_wx(node->GetNodeContent())});
        }
    });
    return found;
}

octet_buffer metadata_document::save() const {
    wxMemoryOutputStream output;
    // No indentation keeps the saved bytes in the stored format.
    impl_->document.Save(output, wxXML_NO_INDENTATION);
    // The buffer takes the stream's size, and the whole stream is copied into it at once.
    octet_buffer bytes = octet_buffer::of_size(output.GetSize());
    output.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

} // namespace talvora::data
