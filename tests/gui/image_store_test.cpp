/*
 * Tests where image_store finds a named picture. A table of cases fills up to two searched folders
 * with archives and may add a loose file under the current folder, then checks which colour loads.
 * Each picture is a tiny PNG of a single colour made in memory, so the colour read back names its
 * source. A guard moves into a fresh current folder for each case. A second test opens the archive
 * built beside the programs and checks that each picture decodes at the size it is shown, with
 * alpha.
 */
#include "support/temp_folder.hpp"
#include "support/zip_tools.hpp"
#include "talvora/gui/image_store.hpp"

#include <optional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/mstream.h>

namespace talvora::gui {
namespace {

using testing::temp_folder;

enum class colour { none, red, green, blue, grey };

// A 2 x 2 PNG of one colour, so a test sees which source a picture came from.
std::string png_of(colour shade) {
    // The PNG handler is registered only on the first call; later calls find it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler); // the toolkit owns its handlers
    wxImage picture{2, 2};
    switch (shade) {
    case colour::red:
        picture.SetRGB(wxRect{0, 0, 2, 2}, 255, 0, 0);
        break;
    case colour::green:
        picture.SetRGB(wxRect{0, 0, 2, 2}, 0, 255, 0);
        break;
    case colour::blue:
        picture.SetRGB(wxRect{0, 0, 2, 2}, 0, 0, 255);
        break;
    case colour::grey:
    // `none` names no source, so it is drawn grey; colour_of returns none only for an image that
    // failed to load.
    case colour::none:
        picture.SetRGB(wxRect{0, 0, 2, 2}, 128, 128, 128);
        break;
    }
    wxMemoryOutputStream out;
    picture.SaveFile(out, wxBITMAP_TYPE_PNG);
    // The stream's length is the encoded size, and the bytes are copied into a string the zip
    // helper can store.
    std::string bytes(static_cast<std::size_t>(out.GetLength()), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// Reads only the top-left pixel, which is enough because each PNG here is a single colour.
colour colour_of(wxImage const& picture) {
    if (!picture.IsOk())
        return colour::none;
    auto const red = picture.GetRed(0, 0), green = picture.GetGreen(0, 0),
               blue = picture.GetBlue(0, 0);
    if (red == 255 && green == 0 && blue == 0)
        return colour::red;
    if (red == 0 && green == 255 && blue == 0)
        return colour::green;
    if (red == 0 && green == 0 && blue == 255)
        return colour::blue;
    return colour::grey;
}

// Enters a folder for the life of the guard.
class current_folder_guard {
public:
    // Saves the previous folder before switching, and the destructor restores it when the guard
    // leaves scope, at the end of each loop iteration.
    explicit current_folder_guard(std::filesystem::path const& folder)
        : saved_{std::filesystem::current_path()} {
        std::filesystem::current_path(folder);
    }
    current_folder_guard(current_folder_guard const&) = delete;
    current_folder_guard& operator=(current_folder_guard const&) = delete;
    ~current_folder_guard() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

// What one archive holds under the entry images/exit.png: a picture of a colour, bytes that
// are no PNG, or nothing (the archive holds only another picture).
struct archive_content {
    char const* file_name;
    std::optional<colour> exit_picture; // nullopt: a broken PNG
    // False leaves images/exit.png out, so the archive holds only the grey hash picture and
    // `exit_picture` is ignored.
    bool holds_exit = true;
};

// A row: the archives of the first and second searched folders, an optional loose file, and the
// colour load must return.
struct lookup_case {
    char const* what;
    std::vector<archive_content> first_folder;
    std::vector<archive_content> second_folder;
    std::optional<colour> plain_file; // images/exit.png under the current folder
    colour expected;
};

void make_archive(std::filesystem::path const& folder, archive_content const& content) {
    // Every archive holds a grey images/hash.png, so even one without exit.png has an entry.
    std::vector<testing::zip_listing_entry> entries{{.name = "images/hash.png",
                                                     .time = "2026-01-01 00:00:00",
                                                     .content = png_of(colour::grey)}};
    if (content.holds_exit)
        entries.push_back({.name = "images/exit.png",
                           .time = "2026-01-01 00:00:00",
                           .content = content.exit_picture ? png_of(*content.exit_picture)
                                                           : std::string{"\x89PNG broken"}});
    testing::python_make_zip(folder / content.file_name, entries);
}

TEST(image_store, looks_in_each_folder_for_the_archives_in_order_then_for_a_plain_file) {
    // In the first row, the first folder holds a red .tvares archive and a green .zip archive, and
    // a blue loose file exists. Red is expected, so .tvares wins over both. The last row has no
    // sources and expects none.
    std::vector<lookup_case> const cases{
        {"the .tvares archive before the .zip one",
         {{"talvora.tvares", colour::red}, {"talvora.zip", colour::green}},
         {},
         colour::blue,
         colour::red},
        {"a missing .tvares archive with a present .zip one",
         {{"talvora.zip", colour::green}},
         {},
         {},
         colour::green},
        {"the first folder's .zip archive before the second folder's .tvares one",
         {{"talvora.zip", colour::green}},
         {{"talvora.tvares", colour::red}},
         {},
         colour::green},
        {"the second folder when the first has no archive",
         {},
         {{"talvora.tvares", colour::red}},
         colour::blue,
         colour::red},
        {"the next archive when one lacks the entry",
         {{"talvora.tvares", colour::red, false}, {"talvora.zip", colour::green}},
         {},
         {},
         colour::green},
        {"the next archive when the entry does not decode",
         {{"talvora.tvares", std::nullopt}},
         {{"talvora.zip", colour::green}},
         {},
         colour::green},
        {"the plain file when no archive holds the picture",
         {{"talvora.tvares", colour::red, false}},
         {},
         colour::blue,
         colour::blue},
        {"nothing when the picture is nowhere", {}, {}, {}, colour::none},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.what);
        // Three fresh folders per row, so no archive or loose file from one row is seen by the
        // next.
        temp_folder const first, second, current;
        for (auto const& archive : row.first_folder)
            make_archive(first.path(), archive);
        for (auto const& archive : row.second_folder)
            make_archive(second.path(), archive);
        if (row.plain_file) {
            std::filesystem::create_directory(current / "images");
            current.write("images/exit.png", png_of(*row.plain_file));
        }
        // Declared after the folders, the guard is destroyed first and leaves `current` before the
        // folders themselves are destroyed.
        current_folder_guard const inside{current.path()};
        image_store const store{{first.path(), second.path()}};

        // The store is given the bare name; the archives and the loose file hold it as
        // images/exit.png.
        EXPECT_EQ(colour_of(store.load(L"exit")), row.expected);
    }
}

// The archive the build packs beside the programs: every picture the programs ask for,
// decoded by the toolkit's PNG reader at the size it is shown.
TEST(image_store, the_built_image_archive_holds_every_picture) {
    struct picture {
        wchar_t const* name;
        int size;
    };
    // Most pictures are shown at 48 pixels, talvora at 64, and the overlay pictures at 16.
    picture const pictures[]{
        {L"exit", 48},
        {L"settings", 48},
        {L"signature", 48},
        {L"timestamp", 48},
        {L"signstamp", 48},
        {L"merge", 48},
        {L"verify", 48},
        {L"hash", 48},
        {L"talvora", 64},
        {L"ovl_sig_ok", 16},
        {L"ovl_sig_none", 16},
        {L"ovl_sig_unknown", 16},
        {L"ovl_tsp_trusted", 16},
        {L"ovl_tsp_untrusted", 16},
        {L"ovl_tsp_none", 16},
        {L"ovl_tsp_unknown", 16},
    };
    // An empty current folder makes any picture found come from the archive, not from a loose
    // file.
    temp_folder const elsewhere; // no plain files
    current_folder_guard const inside{elsewhere.path()};
    // The build's program folder, given at compile time, is the only folder searched.
    image_store const store{{TALVORA_PROGRAM_FOLDER}};
    for (auto const& [name, size] : pictures) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring{name}));
        auto const found = store.load(name);
        // An assertion, so a picture that failed to load stops the test before its size is read.
        ASSERT_TRUE(found.IsOk());
        EXPECT_EQ(found.GetWidth(), size);
        EXPECT_EQ(found.GetHeight(), size);
        EXPECT_TRUE(found.HasAlpha()); // drawn on any background
    }
}

} // namespace
} // namespace talvora::gui
