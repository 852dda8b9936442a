/*
 * Runs the sign command over the file list in passes. run keeps calling pass while unsigned files
 * remain and no pass was cancelled. Each pass copies the unsigned paths, builds one
 * pdf_file_signer from a new settings object and signs the copy in order. sign puts each file on
 * its own thread and dispatches window events while it waits, opening the progress display only
 * when a file outlasts progress_step. A failure becomes a signing_failure and is shown, and its
 * file leaves the list; progress_ and cancelled_ are shared by all of these steps.
 */
#include "signing_batch.hpp"

#include "details_message_dialog.hpp"
#include "file_list.hpp"
#include "talvora/gui/certificate_pick_dialog.hpp"
#include "talvora/gui/path_text.hpp"
#include "talvora/gui/progress/dispatching_wait.hpp"
#include "talvora/gui/progress/progress_starter.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/pdf/signing/pdf_file_signer.hpp"
#include "talvora/pki/client_certificate_getter.hpp"
#include "talvora/registry/settings.hpp"
#include "talvora/text/utf.hpp"

#include <chrono>
#include <thread>

#include <wx/msgdlg.h>
// The generic message box builds on the base that wx/msgdlg.h declares.
#include <wx/generic/msgdlgg.h>

namespace talvora::dormisk {
namespace {

using localisation::catalogue_message;
using namespace std::chrono_literals;

constexpr catalogue_message signing_files{{.dormisk = 211}, L"Signing files"};
constexpr catalogue_message error_signing_file{{.dormisk = 212}, L"Error signing file"};
constexpr catalogue_message cancelling{{.dormisk = 210}, L"Cancelling current action"};

// How long a file may take before the progress display shows it.
constexpr auto progress_step = 100ms;

// The one settings flag picks the digest: true gives SHA-256, false SHA-1.
pdf::signing::signature_digest digest_of(registry::dormisk_settings const& settings) {
    return settings.sha256_signatures() ? pdf::signing::signature_digest::sha256
                                        : pdf::signing::signature_digest::sha1;
}

// The signer: the pre-selected certificate, else the one the user picks. Its key is
// unlocked here, on the window's thread, once for the pass.
pdf::signing::signing_identity signer_of(wxWindow& parent,
                                         registry::dormisk_settings const& settings) {
    auto picked = gui::pick_certificate(&parent, pki::cert_store::open_system(L"My"),
                                        {.purpose = localisation::translate(signing_files),
                                         .preselected = settings.preselected_cert_hash()},
                                        true, settings);
    auto key = picked.certificate.context(false, true);
    // The key and the chain are taken from the picked certificate before the return moves that
    // certificate into the identity.
    auto chain = pdf::signing::certificate_chain(picked.certificate);
    return {std::move(picked.certificate), std::move(key), std::move(chain)};
}

// The certificate offered when the authority asks for one: the one pre-selected for that,
// else the signer's.
pki::certificate authentication_certificate(wxWindow& parent,
                                            registry::dormisk_settings const& settings,
                                            pki::certificate const& signer) {
    auto const hash = settings.preselected_auth_cert_hash();
    // An empty stored hash means nothing was pre-selected for authentication, so the signer's
    // certificate is offered without asking.
    if (hash.empty()) {
        return signer;
    }
    return gui::pick_certificate(
               &parent, pki::cert_store::open_system(L"My"),
               {.purpose = localisation::translate(pki::client_authentication_purpose),
                .preselected = hash},
               true, settings)
        .certificate;
}

std::unique_ptr<pdf::signing::pdf_file_signer> pass_signer(wxWindow& parent) {
    // A new settings object is made for every pass, so each pass's signer is built from it rather
    // than from one the batch keeps.
    registry::dormisk_settings const settings;
    auto identity = signer_of(parent, settings);
    // With timestamping off the URL is empty, and an empty URL, from either cause, means no
    // authentication certificate is sought.
    std::wstring const url = settings.timestamping_enabled() ? settings.tsa_url() : L"";
    std::optional<pki::certificate> client;
    if (!url.empty()) {
        client = authentication_certificate(parent, settings, identity.cert);
    }
    // Location, reason and contact info are converted from wide strings to UTF-8 leniently, in
    // that order, for the signature.
    return std::make_unique<pdf::signing::pdf_file_signer>(
        std::move(identity), url, std::move(client),
        pdf::signing::signature_texts{text::wide_to_utf8_lenient(settings.signing_location()),
                                      text::wide_to_utf8_lenient(settings.signing_reason()),
                                      text::wide_to_utf8_lenient(settings.signing_contact_info())},
        digest_of(settings));
}

} // namespace

signing_batch::signing_batch(wxWindow& parent, file_list& files) : parent_{parent}, files_{files} {}

signing_batch::~signing_batch() = default;

void signing_batch::run() {
    // The loop body is empty and the condition does the work: it stops when no unsigned file is
    // left or a pass returns false after a cancel. Files added during a pass are still unsigned,
    // so they cause another pass.
    while (!files_.unsigned_paths().empty() && pass()) {
    }
}

bool signing_batch::pass() {
    // A copy, so that files marked, removed or added during the pass change neither which files it
    // walks nor its count.
    auto const snapshot = files_.unsigned_paths();
    // Built once before the loop, so the certificate questions come once per pass and not once per
    // file.
    auto const signer = pass_signer(parent_);
    // The cancel flag is checked before each file: a cancel lets the current file finish and skips
    // the rest.
    for (std::size_t index = 0; index < snapshot.size() && !cancelled_; ++index) {
        auto const& file = snapshot[index];
        auto const failure = sign(*signer, file, index, snapshot.size());
        // The progress display's own answer can also cancel. The display exists only once some
        // file of this pass took longer than progress_step.
        if (progress_ && !progress_->after(index, file)) {
            cancelled_ = true;
        }
        // A signed file stays in the list, marked. A failed one is shown and then removed, whether
        // or not the user chose to go on.
        if (!failure) {
            files_.mark_signed(file);
            continue;
        }
        if (!show(*failure, file)) {
            cancelled_ = true;
        }
        files_.remove(file);
    }
    // The display is closed at the end of every pass, cancelled or not.
    progress_.reset();
    return !cancelled_;
}

std::optional<signing_failure> signing_batch::sign(pdf::signing::pdf_file_signer const& signer,
                                                   std::filesystem::path const& file,
                                                   std::size_t index, std::size_t total) {
    // The thread writes error and done. done is atomic because the loop below polls it while the
    // thread runs; error is read only after the join.
    std::exception_ptr error;
    std::atomic<bool> done = false;
    // The output path given to sign_file is the input's own path made absolute.
    std::filesystem::path const output = std::filesystem::absolute(file);
    // The thread touches no window; what it leaves is read once it has ended.
    std::jthread signing{[&] {
        try {
            signer.sign_file(file, output);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    }};
    // Each round waits at most progress_step while dispatching window events. Example: a file
    // taking about 250 ms ends two rounds unfinished, so show_progress runs twice, and the third
    // round sees done; a file done within 100 ms never opens the display.
    while (!done) {
        auto const step_ends = std::chrono::steady_clock::now() + progress_step;
        gui::wait_dispatching(
            [&] { return done || std::chrono::steady_clock::now() >= step_ends; });
        if (!done) {
            show_progress(index, total, file);
        }
    }
    // Joined here, before error is read, so the thread's write to it has completed; otherwise the
    // jthread would join only at scope end.
    signing.join();
    if (!error) {
        return std::nullopt;
    }
    return failure_of(error);
}

void signing_batch::show_progress(std::size_t index, std::size_t total,
                                  std::filesystem::path const& file) {
    // Created lazily with the pass's file count as its range. Its cancel callback only sets
    // cancelled_, which the pass loop reads.
    if (!progress_) {
        progress_ = std::make_unique<gui::progress_starter>(
            &parent_, translate(signing_files), total, 0, true, wxNullBitmap,
            [this] { cancelled_ = true; }, translate(cancelling));
    }
    // Called on every unfinished round, so before() is repeated for the same file while that file
    // takes long.
    progress_->before(index, file);
}

bool signing_batch::show(signing_failure const& failure, std::filesystem::path const& file) {
    // The progress display goes first: it would hold the window disabled under the box.
    progress_.reset();
    // A failure with HTML details gets the details dialog. OK there continues the batch, as OK
    // does in the plain box.
    if (!failure.html_details.empty()) {
        return details_message_dialog{&parent_, failure.caption, failure.message,
                                      failure.html_details}
                   .ShowModal() == wxID_OK;
    }
    // Example: for a.pdf with the message "Access denied" the box reads the translated "Error
    // signing file", then " - ", the displayed path of a.pdf, ": Access denied".
    std::wstring const text = translate(error_signing_file) + L" - " +
                              gui::path_text(file).ToStdWstring() + L": " + failure.message;
    wxGenericMessageDialog box{&parent_, text, failure.caption, wxOK | wxCANCEL | wxICON_ERROR};
    return box.ShowModal() == wxID_OK;
}

} // namespace talvora::dormisk
