/*
 * Writes a synthetic PDF to the temporary folder: object 1 is the catalog, object 2 the page tree,
 * and each page takes three objects numbered from 3 (the page, its content, and an object holding
 * the content's length), followed by a classic cross-reference table and trailer. fill makes each
 * page's 64 KiB of content, and stream_object wraps it as a stream with a direct or indirect
 * /Length, or as a font dictionary whose widths array holds the text. The generator is seeded with
 * a fixed value, so the same arguments give the same bytes.
 */
#include "large_pdf.hpp"

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace talvora::bench {
namespace {

constexpr std::size_t content_size = 64 * 1024;

// For indirect_length, /Length refers to object length_object, which is the number object written
// right after the stream (page object number + 2).
std::string stream_object(std::string const& data, content kind, std::size_t length_object) {
    if (kind == content::object_text) {
        return "<</Type/Font/Widths[" + data + "]>>";
    }
    std::string const length = kind == content::indirect_length
                                   ? std::to_string(length_object) + " 0 R"
                                   : std::to_string(data.size());
    return "<</Length " + length + ">>stream\n" + data + "\nendstream";
}

// Random octets, or for object text numbers and names such as a font's widths.
void fill(std::string& data, content kind, std::mt19937_64& random) {
    if (kind != content::object_text) {
        for (auto& byte : data) {
            byte = static_cast<char>(random());
        }
        return;
    }
    data.clear();
    // Stops 16 bytes short of content_size, so each step, at most 11 characters ("999 /Glyph "),
    // keeps the text below 64 KiB.
    while (data.size() < content_size - 16) {
        data += std::to_string(random() % 1000) + (random() % 8 == 0 ? " /Glyph " : " ");
    }
}

} // namespace

std::filesystem::path make_pdf(std::size_t megabytes, content kind) {
    auto const path =
        std::filesystem::temp_directory_path() /
        ("talvora-bench-" + std::to_string(::getpid()) + "-" + std::to_string(megabytes) + "-" +
         std::to_string(static_cast<int>(kind)) + ".pdf");
    // Uses decimal megabytes: 200 gives 200,000,000 / 65,536 = 3051 pages after integer division.
    std::size_t const pages = megabytes * 1000 * 1000 / content_size;
    std::ofstream out{path, std::ios::binary};
    std::vector<std::uint64_t> offsets;
    // Records each object's byte offset before writing it; its object number is its 1-based
    // position in offsets, so objects must be written in numbering order.
    auto const object = [&](std::string const& text) {
        offsets.push_back(static_cast<std::uint64_t>(out.tellp()));
        out << offsets.size() << " 0 obj\n" << text << "\nendobj\n";
    };
    out << "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    object("<</Type/Catalog/Pages 2 0 R>>");
    std::string kids;
    for (std::size_t page = 0; page < pages; ++page) {
        // Page k is object 3 + 3k: pages 0, 1, 2 are objects 3, 6, 9.
        kids += std::to_string(3 + page * 3) + " 0 R ";
    }
    object("<</Type/Pages/Count " + std::to_string(pages) + "/Kids[" + kids + "]>>");
    std::mt19937_64 random{42};
    std::string data(content_size, '\0');
    for (std::size_t page = 0; page < pages; ++page) {
        std::size_t const number = 3 + page * 3;
        object("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents " +
               std::to_string(number + 1) + " 0 R>>");
        // For mixed, even pages get direct-length streams and odd pages object text.
        content const page_kind = kind != content::mixed ? kind
                                  : page % 2 == 0        ? content::direct_length
                                                         : content::object_text;
        fill(data, page_kind, random);
        object(stream_object(data, page_kind, number + 2));
        // The length object is written for every kind, keeping the three-objects-per-page
        // numbering.
        object(std::to_string(data.size()));
    }
    auto const table = static_cast<std::uint64_t>(out.tellp());
    // The count is offsets + 1 for the free entry 0; each entry is 20 bytes (ten-digit offset,
    // space, five-digit generation, space, "n", space, newline), which fits entry[24] with its
    // terminator.
    out << "xref\n0 " << offsets.size() + 1 << "\n0000000000 65535 f \n";
    for (auto const offset : offsets) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(offset));
        out << entry;
    }
    out << "trailer\n<</Size " << offsets.size() + 1 << "/Root 1 0 R>>\nstartxref\n"
        << table << "\n%%EOF\n";
    return path;
}

} // namespace talvora::bench
