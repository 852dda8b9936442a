#pragma once

#include "cli/arguments.hpp"
#include "talvora/data/http/session.hpp"
#include "talvora/octet_buffer.hpp"
#include "talvora/registry/settings.hpp"

#include <string>
#include <vector>

// Options the document commands share, and what they turn into.
namespace talvora::cli {

namespace options {
inline option_spec const metadata{"metadata", "FILE",
                                  "add the bytes of FILE as the metadata, exactly as they are"};
inline option_spec const note{"note", "TEXT", "add metadata with this text note"};
inline option_spec const reason{"reason", "TEXT", "add metadata with this reason for signing"};
inline option_spec const place{"place", "TEXT", "add metadata with this place of signing"};
inline option_spec const cert{"cert", "THUMBPRINT",
                              "sign with this certificate of My (default: PreSelectedCertHash)"};
inline option_spec const tsa{"tsa", "URL", "the timestamp authority (default: the TsaUrl setting)"};
inline option_spec const auth_cert{"auth-cert", "THUMBPRINT",
                                   "client certificate of My for an HTTPS authority"};
inline option_spec const tsa_user{"tsa-user", "NAME",
                                  "user name for an authority that asks for a password"};
inline option_spec const timeout{
    "timeout", "SECONDS", "give up on a document whose authority has not answered in SECONDS"};
inline option_spec const quiet{"quiet", "", "print nothing for documents that succeed"};
} // namespace options

// The metadata options of hashing and signing.
std::vector<option_spec> metadata_options();

// The options of commands that ask a timestamp authority: --tsa, --auth-cert, --tsa-user,
// the HTTP password options and --timeout.
std::vector<option_spec> authority_options();

// The metadata of a batch: the bytes of --metadata, or a metadata document made of --note,
// --reason and --place, or none. The largest --metadata file taken is max_metadata_size; a
// --metadata file that cannot be read fails with its path in the details.
inline constexpr std::size_t max_metadata_size = 1u << 20;
octet_buffer metadata_from(parsed_arguments const& arguments);

// --tsa, else the TsaUrl setting; a usage error, saying how to configure one, without
// either.
std::wstring tsa_url(parsed_arguments const& arguments);

// The time limits of --timeout for a session, which bound each document's whole exchange
// with the authority; without it the session keeps its own.
void apply_timeout(parsed_arguments const& arguments, data::http::session& session);

// The documents named by the positional arguments (see documents_from); a usage error when
// there are none.
std::vector<std::filesystem::path> documents_of(parsed_arguments const& arguments);

} // namespace talvora::cli
