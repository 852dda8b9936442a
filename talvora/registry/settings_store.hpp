#pragma once

#include "talvora/localisation/translate.hpp"
#include "talvora/registry/settings_document.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace talvora::registry {

// The settings file of the user, shared by both programs. Reads come from a copy kept in
// memory that is read again whenever the file has changed; every write re-reads the file
// under an exclusive lock, changes the one value and replaces the file atomically, so
// programs writing at the same time never lose each other's values or tear the file.
class settings_store {
public:
    explicit settings_store(std::filesystem::path file);

    // The store of the current user: $XDG_CONFIG_HOME/halvenor/Talvora/settings, where
    // XDG_CONFIG_HOME defaults to ~/.config.
    static std::shared_ptr<settings_store> const& user();
    static std::filesystem::path user_file();

    std::filesystem::path const& file() const noexcept { return file_; }

    // A missing file reads as an empty store. Fails with "Error querying registry value"
    // when the file exists but cannot be read.
    value_lookup read(key_path const& key, std::wstring_view name);

    // Fails with "Error setting registry value".
    void write(key_path const& key, std::wstring_view name, stored_value const& value);

    // Erasing a value that does not exist succeeds. Fails with "Error erasing registry value".
    void erase(key_path const& key, std::wstring_view name);

private:
    struct file_identity {
        dev_t device;
        ino_t inode;
        off_t size;
        timespec modified;
        timespec changed;
        bool same_as(file_identity const& other) const noexcept;
    };
    struct snapshot {
        settings_document document;
        std::optional<file_identity> identity; // empty when the file does not exist
    };

    snapshot load(localisation::catalogue_message const& failure) const;
    void refresh();
    template <typename Change>
    void change(Change&& apply, localisation::catalogue_message const& failure);

    std::filesystem::path file_;
    std::mutex mutex_;
    snapshot cache_;
    bool cached_ = false;
};

} // namespace talvora::registry
