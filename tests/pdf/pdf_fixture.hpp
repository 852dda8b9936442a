#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::pdf::testing {

// Writes small PDF files byte by byte, keeping the offset of every object so that the
// cross-reference data can point to them.
class pdf_fixture {
public:
    explicit pdf_fixture(std::string_view eol = "\n") : eol_{eol} { raw("%PDF-1.5" + eol_); }

    pdf_fixture& object(int number, std::string_view body) {
        offsets_[number] = bytes_.size();
        return raw(std::to_string(number) + " 0 obj" + eol_ + std::string{body} + eol_ + "endobj" +
                   eol_);
    }
    pdf_fixture& raw(std::string_view text) {
        bytes_ += text;
        return *this;
    }
    std::size_t offset_of(int number) const { return offsets_.at(number); }
    std::size_t size() const { return bytes_.size(); }
    std::string const& bytes() const { return bytes_; }

    // A table of one subsection per object in `numbers` (objects not written are free),
    // then the trailer with `entries`, startxref and %%EOF.
    pdf_fixture& xref_table(std::vector<int> const& numbers, std::string_view entries) {
        std::size_t const table = bytes_.size();
        raw("xref" + eol_);
        for (int const number : numbers) {
            raw(std::to_string(number) + " 1" + eol_);
            auto const found = offsets_.find(number);
            char entry[32];
            std::snprintf(entry, sizeof entry, "%010zu %05d %c",
                          found == offsets_.end() ? 0 : found->second, number == 0 ? 65535 : 0,
                          found == offsets_.end() ? 'f' : 'n');
            raw(entry + std::string{eol_.size() == 2 ? eol_ : " " + eol_});
        }
        return raw("trailer" + eol_ + "<<" + std::string{entries} + ">>" + eol_).startxref(table);
    }
    pdf_fixture& startxref(std::size_t offset) {
        return raw("startxref" + eol_ + std::to_string(offset) + eol_ + "%%EOF" + eol_);
    }

private:
    std::string eol_;
    std::string bytes_;
    std::map<int, std::size_t> offsets_;
};

// The smallest complete document: a catalog and one empty page, with a classic table.
inline std::string one_page_file() {
    pdf_fixture file;
    file.object(1, "<</Type/Catalog/Pages 2 0 R>>")
        .object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>")
        .object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>");
    return file.xref_table({0, 1, 2, 3}, "/Size 4/Root 1 0 R").bytes();
}

// A hybrid file: a classic table whose trailer names, with /XRefStm, a cross-reference
// stream for the page (object 3), which lies in an object stream (object 4).
inline pdf_fixture hybrid_file(std::string_view catalog, std::string_view pages,
                               std::string_view page) {
    std::string const objects = "3 0 " + std::string{page};
    pdf_fixture file;
    file.object(1, catalog).object(2, pages);
    file.object(4, "<</Type/ObjStm/N 1/First 4/Length " + std::to_string(objects.size()) +
                       ">>stream\n" + objects + "\nendstream");
    std::size_t const stream_at = file.size();
    auto const row = [](int type, std::size_t field, int third) {
        return std::string{static_cast<char>(type), static_cast<char>(field >> 8),
                           static_cast<char>(field & 0xff), static_cast<char>(third)};
    };
    std::string const rows = row(2, 4, 0) + row(1, file.offset_of(4), 0) + row(1, stream_at, 0);
    file.object(5, "<</Type/XRef/Size 6/W[1 2 1]/Index[3 3]/Length 12>>stream\n" + rows +
                       "\nendstream");
    file.xref_table({0, 1, 2, 3, 4, 5}, "/Size 6/Root 1 0 R/XRefStm " + std::to_string(stream_at));
    return file;
}

} // namespace talvora::pdf::testing
