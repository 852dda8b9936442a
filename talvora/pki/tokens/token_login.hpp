#pragma once

#include "talvora/localisation/translate.hpp"
#include "talvora/pki/passphrase_prompt.hpp"
#include "talvora/pki/tokens/token_session.hpp"

namespace talvora::pki::tokens {

// How far a login reaches: the session's token for as long as the process has a session
// with it, or the one signature operation just started (a key that wants its PIN for every
// signature).
enum class login_scope { token, next_signature };

// Logs in with the PIN the user gives through the passphrase prompt (`request` says for
// which certificate), or with none on a reader that has its own PIN pad. A token already
// logged in is left as it is. Every failure raises `failure`: declined with code 1223; a
// wrong PIN (never tried again here: the next attempt asks again), a locked token or a
// removed one with the code and sentence that say so.
void log_in(session const& open, login_scope scope, passphrase_request request,
            localisation::catalogue_message const& failure);

} // namespace talvora::pki::tokens
