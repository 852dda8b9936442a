#pragma once

#include <filesystem>
#include <string_view>

namespace talvora::gui {

// Serialises the starts of a program across the user's processes: an exclusive flock on
// the file NAME.lock in the runtime folder, taken by the constructor (waiting as long as it
// takes) and given up by `release` or the destructor. The lock also ends with the process,
// however it ends, so a crashed start never blocks the next one.
class startup_lock {
public:
    // Fails with "Error creating mutex" when the lock file cannot be opened or made, and
    // with "Error locking mutex" when the lock cannot be taken.
    explicit startup_lock(std::string_view name);
    startup_lock(startup_lock const&) = delete;
    startup_lock& operator=(startup_lock const&) = delete;
    ~startup_lock();

    // Gives the lock up; fails with "Error unlocking mutex". Nothing to do when given up.
    void release();

    std::filesystem::path const& file() const noexcept { return file_; }

private:
    std::filesystem::path file_;
    int descriptor_ = -1;
};

} // namespace talvora::gui
