// The about box of each program as a user meets it: name and version, what the program is
// for with the licence notice, where the licence is, the maker's web site; Escape closes it.
#include "gui/gui_fixture.hpp"
#include "talvora/gui/about_box.hpp"
#include "talvora/version.hpp"

#include <gtest/gtest.h>
#include <wx/generic/aboutdlgg.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

namespace talvora::gui {
namespace {

using localisation::catalogue_program;

std::vector<wxGenericAboutDialog*> open_about_boxes() {
    std::vector<wxGenericAboutDialog*> open;
    for (auto* const window : wxTopLevelWindows)
        if (auto* const box = dynamic_cast<wxGenericAboutDialog*>(window);
            box && !box->IsBeingDeleted())
            open.push_back(box);
    return open;
}

// Every text of the window and the windows in it (the licence sits in a folding pane).
void collect_texts(wxWindow& window, std::vector<std::wstring>& texts) {
    for (auto* const child : window.GetChildren()) {
        if (auto* const text = dynamic_cast<wxStaticText*>(child))
            texts.push_back(text->GetLabel().ToStdWstring());
        collect_texts(*child, texts);
    }
}

wxHyperlinkCtrl* link_in(wxWindow& window) {
    for (auto* const child : window.GetChildren())
        if (auto* const link = dynamic_cast<wxHyperlinkCtrl*>(child))
            return link;
    return nullptr;
}

class about_box_test : public ::testing::Test {
protected:
    ~about_box_test() override {
        for (auto* const box : open_about_boxes())
            box->Destroy();
    }
};

TEST_F(about_box_test, tells_name_version_purpose_licence_and_web_site_and_escape_closes_it) {
    struct program_case {
        catalogue_program program;
        std::wstring version;
        std::wstring name;
        std::wstring purpose;
    };
    for (auto const& c : {
             program_case{catalogue_program::sorvane, L"0.4.000", L"Talvora Signer and Timestamper",
                          L"This application can be used to digitally sign and timestamp files."},
             program_case{catalogue_program::dormisk, L"0.4.002", L"Talvora PDF file signer",
                          L"This application can be used to digitally sign PDF files."},
         }) {
        SCOPED_TRACE(c.name);
        show_about_box(nullptr, c.program, c.version);
        show_about_box(nullptr, c.program, c.version); // the open one comes to the front
        auto const open = open_about_boxes();
        ASSERT_EQ(open.size(), 1u);
        auto& box = *open[0];
        testing::show_and_wait(box);

        std::vector<std::wstring> texts;
        collect_texts(box, texts);
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[0], c.name + L" " + c.version);
        EXPECT_EQ(texts[1].substr(0, c.purpose.size() + 2), c.purpose + L"\n\n");
        EXPECT_NE(texts[1].find(L"WARRANTY"), std::wstring::npos) << texts[1];
        EXPECT_EQ(texts.back(), std::wstring{L"License available at: "} + web::licence);
        auto* const link = link_in(box);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->GetURL(), web::home_page);

        box.Raise();
        box.SetFocus();
        wxUIActionSimulator{}.Char(WXK_ESCAPE);
        EXPECT_TRUE(testing::process_events_until([] { return open_about_boxes().empty(); }));
    }
}

} // namespace
} // namespace talvora::gui
