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

} // namespace talvora::pdf::testing
