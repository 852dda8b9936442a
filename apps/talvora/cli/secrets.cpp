#include "cli/secrets.hpp"

#include "cli/terminal.hpp"
#include "talvora/detail/posix_handles.hpp"
#include "talvora/pki/passphrase_prompt.hpp"
#include "talvora/text/utf.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace talvora::cli {
namespace {

// The first line of a file, read straight into the secret buffer.
bool read_first_line(std::string const& path, utils::secret_buffer& secret) {
    detail::unique_fd const file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (!file) {
        return false;
    }
    std::size_t length = 0;
    char c = 0;
    while (length < utils::secret_buffer::capacity && ::read(file.get(), &c, 1) == 1 && c != '\n') {
        secret.data()[length++] = c;
    }
    if (length > 0 && secret.data()[length - 1] == '\r') {
        --length;
    }
    secret.set_size(length);
    return true;
}

} // namespace

bool read_secret(parsed_arguments const& arguments, secret_options kind, std::string_view prompt,
                 utils::secret_buffer& secret) {
    if (auto const file = arguments.value(kind.from_file.name)) {
        return read_first_line(*file, secret);
    }
    if (auto const variable = arguments.value(kind.from_environment.name)) {
        char const* const value = std::getenv(variable->c_str());
        return value != nullptr && secret.assign(value);
    }
    return read_hidden(prompt, secret);
}

void install_passphrase_prompt(parsed_arguments const& arguments) {
    pki::set_passphrase_prompt([arguments](pki::passphrase_request const& request,
                                           utils::secret_buffer& passphrase) {
        std::string const prompt = "Passphrase for the key of \"" +
                                   text::wide_to_utf8_lenient(request.certificate_name) + "\": ";
        return read_secret(arguments, passphrase_options, prompt, passphrase);
    });
}

} // namespace talvora::cli
