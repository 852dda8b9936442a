#pragma once

#include "signing_failure.hpp"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

class wxWindow;

namespace talvora::gui {
class progress_starter;
}
namespace talvora::pdf::signing {
class pdf_file_signer;
}

namespace talvora::dormisk {

class file_list;

// One run of the sign command over the list: passes over the files not yet signed until
// none is left or the user cancels. Each pass reads the settings and gets the certificates
// once, then signs its files in list order, each on a thread of its own while the window
// keeps answering; a file's failure is shown and the file leaves the list, a signed file
// stays, shown as signed. Files added while it runs are signed by the next pass.
class signing_batch {
public:
    signing_batch(wxWindow& parent, file_list& files);
    signing_batch(signing_batch const&) = delete;
    signing_batch& operator=(signing_batch const&) = delete;
    ~signing_batch();

    void run();

private:
    // False when the pass was cancelled.
    bool pass();
    std::optional<signing_failure> sign(pdf::signing::pdf_file_signer const& signer,
                                        std::filesystem::path const& file, std::size_t index,
                                        std::size_t total);
    void show_progress(std::size_t index, std::size_t total, std::filesystem::path const& file);
    // False when the user asked to stop the batch.
    bool show(signing_failure const& failure, std::filesystem::path const& file);

    wxWindow& parent_;
    file_list& files_;
    std::unique_ptr<gui::progress_starter> progress_;
    std::atomic<bool> cancelled_ = false;
};

} // namespace talvora::dormisk
