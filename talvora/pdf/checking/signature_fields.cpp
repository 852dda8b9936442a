/*
 * Finds the signed signature fields of a PDF form. field_walk reads the catalog's /AcroForm
 * /Fields through a cross-reference built from the update basis. It walks the field tree
 * depth-first with an explicit stack, passing each node's full name and inherited /FT down to its
 * kids. Each node of type Sig with a /V yields one signature_field. Sets of object ids cut loops
 * and repeats, and max_field_nodes bounds the walk.
 */
#include "talvora/pdf/checking/signature_fields.hpp"

#include "talvora/pdf/cross_reference.hpp"
#include "talvora/pdf/damage.hpp"
#include "talvora/pdf/object_reader.hpp"
#include "talvora/pdf/text_string.hpp"

#include <set>

namespace talvora::pdf::checking {
namespace {

constexpr localisation::catalogue_message too_many_fields{
    localisation::uncatalogued, L"The form has more fields than are followed"};

// A field node still to visit, with what it inherits from its parent.
struct pending_node {
    pdf_value value;
    std::string parent_name;
    std::string inherited_type;
};

class field_walk {
public:
    // objects_ is built on xref_, which works because xref_ is declared before it.
    field_walk(byte_source const& source, pdf_update_basis const& basis)
        : xref_{source, basis.previous_xref_offset}, objects_{source, xref_},
          root_{basis.root_object} {}

    std::vector<signature_field> run() {
        pdf_value const catalog = objects_.read(root_);
        pdf_value const* const form = catalog.find("AcroForm");
        if (form == nullptr) {
            return {};
        }
        // /Fields may be an indirect array; when it is absent, the empty value has no items and
        // nothing is walked.
        pdf_value const fields = resolved(*form).find("Fields") != nullptr
                                     ? resolved(*resolved(*form).find("Fields"))
                                     : pdf_value{};
        // Pushed in reverse so that popping from the back visits fields in array order: [A, B, C]
        // is pushed C, B, A, and A comes off first.
        for (auto it = fields.items.rbegin(); it != fields.items.rend(); ++it) {
            pending_.push_back({*it, {}, {}});
        }
        while (!pending_.empty()) {
            pending_node node = std::move(pending_.back());
            pending_.pop_back();
            visit(node);
        }
        return std::move(found_);
    }

private:
    pdf_value resolved(pdf_value const& value) {
        return value.kind == pdf_value::type::reference ? objects_.read(value.reference) : value;
    }

    void visit(pending_node const& node) {
        // Counts every node taken off the stack, repeats and non-dictionaries included.
        if (++visited_nodes_ > max_field_nodes) {
            raise_damaged(too_many_fields, 0);
        }
        // Only indirect nodes have an id to remember; direct dictionaries are visited each time
        // they occur.
        if (node.value.kind == pdf_value::type::reference &&
            !seen_fields_.insert(node.value.reference).second) {
            return; // a field tree that loops, or names a field twice
        }
        located_object located;
        if (node.value.kind == pdf_value::type::reference) {
            located = objects_.locate(node.value.reference);
        } else {
            located.value = node.value;
        }
        pdf_value const& field = located.value;
        if (field.kind != pdf_value::type::dictionary) {
            return;
        }
        std::string name = node.parent_name;
        if (pdf_value const* partial = field.find("T");
            partial != nullptr && partial->kind == pdf_value::type::string) {
            // Partial names join with dots: parent "a" and /T "b" give "a.b", and a node without
            // /T keeps its parent's name.
            name += (name.empty() ? "" : ".") + text_string_utf8(partial->text);
        }
        std::string type = node.inherited_type;
        if (pdf_value const* own = field.find("FT");
            own != nullptr && own->kind == pdf_value::type::name) {
            type = own->text;
        }
        if (pdf_value const* kids = field.find("Kids")) {
            pdf_value const items = resolved(*kids);
            // The stack is bounded too, checked before a large /Kids array is pushed.
            if (pending_.size() + items.items.size() > max_field_nodes) {
                raise_damaged(too_many_fields, 0);
            }
            for (auto it = items.items.rbegin(); it != items.items.rend(); ++it) {
                pending_.push_back({*it, name, type});
            }
        }
        pdf_value const* const value = field.find("V");
        // A node with /Kids can still hold /V itself and is collected as well.
        if (type == "Sig" && value != nullptr) {
            add_signature(name, *value, located);
        }
    }

    void add_signature(std::string const& name, pdf_value const& value,
                       located_object const& field) {
        signature_field signature;
        signature.name = name;
        // A direct /V lies inside the field's own object, so the field's location stands for it.
        located_object const holder =
            value.kind == pdf_value::type::reference ? objects_.locate(value.reference) : field;
        // A signature dictionary reached from two fields is kept once, under the first name met.
        if (value.kind == pdf_value::type::reference &&
            !seen_signatures_.insert(value.reference).second) {
            return;
        }
        signature.dictionary = value.kind == pdf_value::type::reference ? holder.value : value;
        if (signature.dictionary.kind != pdf_value::type::dictionary) {
            return;
        }
        // Positions inside an object stream are not file offsets, so both stay 0.
        if (!holder.object_stream_data) {
            signature.object_begin = holder.begin;
            signature.object_end = holder.end;
        }
        found_.push_back(std::move(signature));
    }

    cross_reference xref_;
    object_reader objects_;
    object_id root_;
    std::vector<pending_node> pending_;
    std::set<object_id> seen_fields_;
    std::set<object_id> seen_signatures_;
    std::size_t visited_nodes_ = 0;
    std::vector<signature_field> found_;
};

} // namespace

std::vector<signature_field> signature_fields(byte_source const& source,
                                              pdf_update_basis const& basis) {
    return field_walk{source, basis}.run();
}

} // namespace talvora::pdf::checking
