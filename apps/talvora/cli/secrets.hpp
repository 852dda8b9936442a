#pragma once

#include "cli/arguments.hpp"
#include "talvora/localisation/translate.hpp"
#include "talvora/utils/secret_buffer.hpp"

#include <string_view>
#include <vector>

namespace talvora::cli {

// Where a kind of secret comes from: the first line of a file named by one option, the
// value of an environment variable named by another, else a no-echo prompt on the
// terminal. Secrets are never taken from the command line itself.
struct secret_options {
    option_spec from_file;
    option_spec from_environment;
    localisation::catalogue_message failure;  // why nothing could be read
    localisation::catalogue_message too_long; // a secret the buffer cannot hold
};
inline secret_options const passphrase_options{
    {"passphrase-file", "FILE", "read key passphrases and token PINs from the first line of FILE"},
    {"passphrase-env", "NAME", "read key passphrases and token PINs from the variable NAME"},
    {localisation::uncatalogued, L"Error reading passphrase"},
    {localisation::uncatalogued, L"The passphrase is longer than 1023 characters."}};
inline secret_options const password_options{
    {"password-file", "FILE", "read the password from the first line of FILE"},
    {"password-env", "NAME", "read the password from the environment variable NAME"},
    {localisation::uncatalogued, L"Error reading password"},
    {localisation::uncatalogued, L"The password is longer than 1023 characters."}};

// Reads the secret; false when it was to be asked for and could not be (no terminal, or
// the input ended). A file that cannot be read, a variable that is not set and a secret
// longer than a secret_buffer holds raise `failure` naming the file or variable.
bool read_secret(parsed_arguments const& arguments, secret_options const& kind,
                 std::string_view prompt, utils::secret_buffer& secret);

// Lets private keys be unlocked with passphrases from the passphrase options.
void install_passphrase_prompt(parsed_arguments const& arguments);

} // namespace talvora::cli
