/*
 * Gets a secret such as a passphrase or PIN, always into a utils::secret_buffer, from the first
 * source that applies: a file named by an option, an environment variable named by another option,
 * or a hidden prompt on the terminal. Failures are thrown as winapi_error with the kind's
 * translated failure text and the source as file details. install_passphrase_prompt makes this the
 * pki passphrase prompt, and the callback holds its own copy of the parsed arguments.
 */
#include "cli/secrets.hpp"

#include "cli/terminal.hpp"
#include "talvora/detail/posix_handles.hpp"
#include "talvora/error/error_codes.hpp"
#include "talvora/error/file_details.hpp"
#include "talvora/error/system_error_text.hpp"
#include "talvora/pki/passphrase_prompt.hpp"
#include "talvora/text/utf.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace talvora::cli {
namespace {

// `source` is the file or variable the secret was to come from.
[[noreturn]] void raise_about(secret_options const& kind, std::string_view source,
                              std::wstring const& what_happened, std::uint32_t code) {
    throw winapi_error{localisation::translate(kind.failure),
                       file_details(std::filesystem::path{source}, what_happened), code};
}

[[noreturn]] void raise_system_error(secret_options const& kind, std::string_view source,
                                     int errno_value) {
    auto const code = error_code_from_errno(errno_value);
    raise_about(kind, source, system_error_text(code), code);
}

[[noreturn]] void raise_too_long(secret_options const& kind, std::string_view source) {
    raise_about(kind, source, localisation::translate(kind.too_long),
                error_code::insufficient_buffer);
}

// One byte of the file; false at its end. Read byte by byte so that nothing beyond the
// first line is ever read into memory.
bool next_byte(int fd, char& c, secret_options const& kind, std::string_view path) {
    for (;;) {
        // A read interrupted by a signal (EINTR) is retried and any other error is thrown; 0 bytes
        // read means the end of the file.
        ssize_t const got = ::read(fd, &c, 1);
        if (got >= 0) {
            return got == 1;
        }
        if (errno != EINTR) {
            raise_system_error(kind, path, errno);
        }
    }
}

// The first line of a file (without "\n" or "\r\n"), read straight into the secret buffer.
// Pipes are welcome ("--passphrase-file <(pass show key)"); folders are not.
void read_first_line(std::string const& path, secret_options const& kind,
                     utils::secret_buffer& secret) {
    // O_NOCTTY stops a terminal named as the file from becoming the controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of child processes.
    detail::unique_fd const file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
    if (!file) {
        raise_system_error(kind, path, errno);
    }
    // Cleared first so that nothing of an earlier secret remains if reading fails midway.
    secret.clear();
    std::size_t length = 0;
    char c = 0;
    while (next_byte(file.get(), c, kind, path) && c != '\n') {
        // A full buffer is accepted only when the line ends right there, with '\n', the end of the
        // file, or '\r' followed by '\n' or the end. Capacity bytes followed by "\r\n" pass; one
        // content byte more wipes the partial secret and fails.
        if (length == utils::secret_buffer::capacity) {
            bool const line_ends =
                c == '\r' && (!next_byte(file.get(), c, kind, path) || c == '\n');
            if (!line_ends) {
                secret.clear();
                raise_too_long(kind, path);
            }
            break;
        }
        secret.data()[length++] = c;
    }
    // Drops a trailing CR so that files with "\r\n" line ends give the same secret.
    if (length > 0 && secret.data()[length - 1] == '\r') {
        --length;
    }
    secret.set_size(length);
}

void read_variable(std::string const& name, secret_options const& kind,
                   utils::secret_buffer& secret) {
    char const* const value = std::getenv(name.c_str());
    if (value == nullptr) {
        raise_about(kind, name, system_error_text(error_code::envvar_not_found),
                    error_code::envvar_not_found);
    }
    // assign fails when the value does not fit, and the buffer is wiped before the error is
    // raised.
    if (!secret.assign(value)) {
        secret.clear();
        raise_too_long(kind, name);
    }
}

// "PIN of token "T" for the key of "C": ", after the token's warning on a line of its own.
std::string prompt_for(pki::passphrase_request const& request) {
    std::string const certificate = text::wide_to_utf8_lenient(request.certificate_name);
    if (request.kind == pki::secret_kind::key_passphrase) {
        return "Passphrase for the key of \"" + certificate + "\": ";
    }
    std::string prompt;
    if (auto const warning = pki::pin_warning_text(request.warning); !warning.empty()) {
        prompt = text::wide_to_utf8_lenient(warning) + "\n";
    }
    return prompt + "PIN of token \"" + text::wide_to_utf8_lenient(request.token_label) +
           "\" for the key of \"" + certificate + "\": ";
}

} // namespace

bool read_secret(parsed_arguments const& arguments, secret_options const& kind,
                 std::string_view prompt, utils::secret_buffer& secret) {
    // The file option is checked before the environment option, so when both are given the file
    // wins.
    if (auto const file = arguments.value(kind.from_file.name)) {
        read_first_line(*file, kind, secret);
        return true;
    }
    if (auto const variable = arguments.value(kind.from_environment.name)) {
        read_variable(*variable, kind, secret);
        return true;
    }
    switch (read_hidden(prompt, secret)) {
    case hidden_answer::given:
        return true;
    case hidden_answer::too_long:
        // raise_too_long never returns, so this case cannot fall into the next one; the error
        // names the terminal as its source.
        raise_too_long(kind, "/dev/tty");
    case hidden_answer::none:
        // With no answer the caller gets false.
        break;
    }
    return false;
}

void install_passphrase_prompt(parsed_arguments const& arguments) {
    pki::set_passphrase_prompt(
        [arguments](pki::passphrase_request const& request, utils::secret_buffer& passphrase) {
            return read_secret(arguments, passphrase_options, prompt_for(request), passphrase);
        });
}

} // namespace talvora::cli
