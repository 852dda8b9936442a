/*
 * Maps each token class to the fixed wide name that diagnostics show for it. The three keyword
 * classes read as their keyword text (null, true, false), and every other class reads as its
 * enumerator's name.
 */
#include "talvora/pdf/token.hpp"

namespace talvora::pdf::parsing::octet {

std::wstring_view name(token_class kind) noexcept {
    // Each of the thirty enumerators has its own case, so the names stay in step with token_class
    // only while a case is added for every new class.
    switch (kind) {
    case token_class::whitespace:
        return L"whitespace";
    case token_class::comment:
        return L"comment";
    case token_class::integer:
        return L"integer";
    case token_class::floating_point:
        return L"floating_point";
    case token_class::string:
        return L"string";
    case token_class::name:
        return L"name";
    case token_class::null_keyword:
        return L"null";
    case token_class::true_keyword:
        return L"true";
    case token_class::false_keyword:
        return L"false";
    case token_class::eof:
        return L"eof";
    case token_class::obj:
        return L"obj";
    case token_class::endobj:
        return L"endobj";
    case token_class::stream:
        return L"stream";
    case token_class::endstream:
        return L"endstream";
    case token_class::xref:
        return L"xref";
    case token_class::startxref:
        return L"startxref";
    case token_class::trailer:
        return L"trailer";
    case token_class::ref:
        return L"ref";
    case token_class::in_use_ent:
        return L"in_use_ent";
    case token_class::free_ent:
        return L"free_ent";
    case token_class::array_begin:
        return L"array_begin";
    case token_class::array_end:
        return L"array_end";
    case token_class::dictionary_begin:
        return L"dictionary_begin";
    case token_class::dictionary_end:
        return L"dictionary_end";
    case token_class::reference:
        return L"reference";
    case token_class::object:
        return L"object";
    case token_class::in_use_entry:
        return L"in_use_entry";
    case token_class::free_entry:
        return L"free_entry";
    case token_class::xref_section:
        return L"xref_section";
    case token_class::xref_pointer:
        return L"xref_pointer";
    }
    // Reached only for a value outside the enumerators, such as one cast from an arbitrary
    // uint8_t. The empty view lets the function stay noexcept with no error path.
    return L"";
}

} // namespace talvora::pdf::parsing::octet
