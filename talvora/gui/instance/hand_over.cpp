/*
 * Collects what one connection of a later start sends and replays it on a target. An execute of
 * "merge" only arms a flag, and the next poke then becomes the merge target. Other pokes add
 * files, and known flag commands are kept once each. deliver runs after the connection ends: files
 * first, then the request for attention, then the commands.
 */
#include "talvora/gui/instance/hand_over.hpp"

#include <algorithm>

namespace talvora::gui {

bool hand_over::execute(std::wstring_view command) {
    // Arming here and clearing in poke means "merge" sent twice before a poke still names a single
    // target.
    if (names_->accepts_merge && command == merge_command) {
        merge_pending_ = true;
        return true;
    }
    if (std::ranges::find(names_->flag_commands, command) == names_->flag_commands.end()) {
        return false;
    }
    // Repeats are dropped: "verify", "sign", "verify" leaves two entries, each run once.
    if (std::ranges::find(commands_, command) == commands_.end()) {
        commands_.emplace_back(command);
    }
    return true;
}

bool hand_over::poke(std::wstring_view topic, std::filesystem::path item) {
    if (topic != hand_over_topic) {
        return false;
    }
    if (merge_pending_) {
        merge_target_ = std::move(item);
        merge_pending_ = false;
    } else {
        files_.push_back(std::move(item));
    }
    return true;
}

void hand_over::deliver(hand_over_target& target) const {
    // When only a merge target was poked and no file came, nothing is merged and no attention is
    // asked.
    if (!files_.empty()) {
        if (merge_target_) {
            target.merge_to(*merge_target_, files_);
        } else {
            target.add_files(files_);
        }
        target.request_attention();
    }
    for (auto const& command : commands_) {
        target.run_command(command);
    }
}

} // namespace talvora::gui
