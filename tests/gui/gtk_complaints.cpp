/*
 * Collects GTK's warnings and critical messages while a gtk_complaints object lives. A single
 * writer function, installed once for the whole process by the first constructor, sees every
 * structured log record. It appends the message of those from the Gtk domain to the listening
 * object's list, then hands every record on to GLib's default writer. The `listening` pointer is
 * the only link between writer and object: the constructor sets it and the destructor clears it.
 */
#include "gui/gtk_complaints.hpp"

#include <cstring>
#include <glib.h>
#include <mutex>
#include <string_view>

namespace talvora::testing {
namespace {

gtk_complaints* listening = nullptr;

// A negative length marks a NUL-terminated value; otherwise the view takes exactly `length` bytes.
std::string_view field_text(GLogField const& field) {
    auto const* const text = static_cast<char const*>(field.value);
    return field.length < 0 ? std::string_view{text}
                            : std::string_view{text, static_cast<std::size_t>(field.length)};
}

} // namespace

struct gtk_complaint_writer {
    static GLogWriterOutput write(GLogLevelFlags level, GLogField const* fields, gsize count,
                                  gpointer user_data) {
        bool const complaint = (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0;
        if (complaint && listening != nullptr) {
            std::string_view domain;
            std::string_view message;
            for (gsize i = 0; i < count; ++i) {
                if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0)
                    domain = field_text(fields[i]);
                else if (std::strcmp(fields[i].key, "MESSAGE") == 0)
                    message = field_text(fields[i]);
            }
            // Only records whose domain is exactly Gtk are kept. Warnings from other domains, and
            // every record while no object listens, still go to the default writer below.
            if (domain == "Gtk")
                listening->seen_.emplace_back(message);
        }
        return g_log_writer_default(level, fields, count, user_data);
    }
};

gtk_complaints::gtk_complaints() {
    // A process has one log writer, set once.
    static std::once_flag installed;
    std::call_once(installed,
                   [] { g_log_set_writer_func(gtk_complaint_writer::write, nullptr, nullptr); });
    listening = this;
}

gtk_complaints::~gtk_complaints() {
    listening = nullptr;
}

} // namespace talvora::testing
