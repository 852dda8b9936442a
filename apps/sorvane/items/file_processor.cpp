/*
 * Runs an action's per-item work on a worker thread while the calling thread keeps dispatching
 * window events until the worker ends. process_items sets up a cancel token whose cancel is wired
 * to the progress dialog's Cancel, builds a worker_run over the items, starts the thread and waits
 * for it. worker_run runs the optional begin step, then each item after checking its file, then
 * the optional finish step. A step's exception ends the run, shown either as the single cancel
 * message when the token was cancelled or through guarded.
 */
#include "apps/sorvane/items/file_processor.hpp"

#include "apps/sorvane/items/user_messages.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/gui/message_boxes.hpp"
#include "talvora/gui/progress/dispatching_wait.hpp"
#include "talvora/gui/progress/progress_dialog.hpp"
#include "talvora/gui/progress/progress_dialog_thread.hpp"
#include "talvora/gui/progress/progress_starter.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/utils/cancellation.hpp"

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

namespace talvora::sorvane {
namespace {

using localisation::catalogue_message;
constexpr catalogue_message error_creating_thread{{.sorvane = 188},
                                                  L"Error creating worker thread"};
constexpr catalogue_message unknown_error{{.sorvane = 189}, L"Unknown error"};
constexpr catalogue_message action_cancelled{{.sorvane = 190}, L"Action cancelled by user"};
constexpr catalogue_message message_title{localisation::uncatalogued, L"Message"};

// One run of the worker: the items in order, each inside the per-item guard.
class worker_run {
public:
    worker_run(wxWindow* parent, std::wstring const& title, item_vector const& items,
               item_work const& work, gui::progress_starter& progress, utils::cancel_token token)
        : parent_{parent}, title_{title}, items_{items}, work_{work}, progress_{progress},
          token_{std::move(token)} {}

    // True when every item was done. The batch's archives are put in place outside the
    // cancel token's reach: what was done before a cancel is kept.
    bool operator()() {
        bool completed = false;
        {
            // The cancellation scope covers only begin and the items. finish runs after it closes,
            // so a cancel cannot interrupt putting the batch's archives in place.
            utils::cancellation_scope const scope{token_};
            completed = process_all();
        }
        // guarded is evaluated before `completed` so that finish runs even when the items stopped
        // early. With the operands swapped, a failed run would short-circuit and skip finish.
        if (work_.finish)
            return guarded(box_parent(), work_.finish, localisation::translate(unknown_error),
                           title_) &&
                   completed;
        return completed;
    }

private:
    bool process_all() {
        if (work_.begin && !guarded_step([&] { work_.begin(item_paths()); }))
            return false;
        for (std::size_t index = 0; index < items_.size(); ++index) {
            auto const item = items_[index];
            progress_.before(index, item->path());
            if (!guarded_step([&] {
                    item->check_unchanged();
                    work_.run(*item);
                }))
                return false;
            // A false return from after is how Cancel is seen between items. For example, with
            // three items and Cancel pressed during the second, after(1) fails, the third never
            // starts, and the cancel message is shown here.
            if (!progress_.after(index, item->path())) {
                say_cancelled();
                return false;
            }
        }
        return true;
    }

    std::vector<std::filesystem::path> item_paths() const {
        std::vector<std::filesystem::path> paths;
        paths.reserve(items_.size());
        for (auto const& item : items_)
            paths.push_back(item->path());
        return paths;
    }

    // An error that a cancel caused is the cancel: it is told as such, once.
    template <typename Step>
    bool guarded_step(Step step) {
        std::exception_ptr failure;
        try {
            step();
            return true;
        } catch (...) {
            failure = std::current_exception();
        }
        // Once the token is cancelled, whatever the step threw is taken as the cancel and reported
        // only by the cancel message.
        if (token_.cancelled()) {
            say_cancelled();
            return false;
        }
        // Rethrowing inside guarded lets it report the original error under the action's title,
        // and its result becomes the step's.
        return guarded(
            box_parent(), [&] { std::rethrow_exception(failure); },
            localisation::translate(unknown_error), title_);
    }

    void say_cancelled() {
        gui::show_message(box_parent(), localisation::translate(action_cancelled),
                          localisation::translate(message_title));
    }

    // Message boxes are parented to the progress dialog while it is shown, otherwise to the
    // caller's window.
    wxWindow* box_parent() const {
        if (auto* const shown = progress_.shown())
            return &shown->dialog();
        return parent_;
    }

    wxWindow* parent_;
    std::wstring const& title_;
    item_vector const& items_;
    item_work const& work_;
    gui::progress_starter& progress_;
    utils::cancel_token token_;
};

} // namespace

bool process_items(wxWindow* parent, std::wstring const& title, wxBitmap const& icon,
                   item_vector const& items, item_work const& work) {
    utils::cancel_token const token;
    gui::progress_starter progress{
        parent, title, items.size(), 0, true, icon, [token] { token.cancel(); }};
    worker_run run{parent, title, items, work, progress, token};
    std::atomic<bool> ended = false;
    bool completed = false;
    std::thread worker;
    try {
        worker = std::thread{[&] {
            completed = run();
            ended = true;
        }};
    } catch (std::system_error const&) {
        throw winapi_error{localisation::translate(error_creating_thread),
                           error_code::too_many_threads};
    }
    // The main thread pumps events until the worker sets ended. completed is read only after join,
    // which orders the worker's write before the read.
    gui::wait_dispatching([&] { return ended.load(); });
    worker.join();
    return completed;
}

} // namespace talvora::sorvane
