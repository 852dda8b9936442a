// What a core dump of a process that held secrets could show. The process is kept out of
// core dumps, and once a key was used and let go no copy of its passphrase, of the
// PKCS#12 file's password or of the key's secret numbers is left anywhere in its memory.
// Each scenario runs in a child process that then searches its own memory; the test's own
// process only ever holds those secrets masked, so it cannot plant what is searched for.

#include "support/command.hpp"
#include "support/env_guard.hpp"
#include "support/memory_scan.hpp"
#include "support/temp_folder.hpp"
#include "talvora/detail/openssl_memory.hpp"
#include "talvora/detail/posix_handles.hpp"
#include "talvora/error/exceptions.hpp"
#include "talvora/pki/cert_store.hpp"
#include "talvora/pki/passphrase_prompt.hpp"
#include "talvora/text/utf.hpp"
#include "talvora/utils/secret_buffer.hpp"
#include "talvora/utils/secret_protection.hpp"

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace talvora::pki {
namespace {

using testing::masked_bytes;
using testing::occurrences_in_memory;
using testing::run_command;
using testing::shell_quote;

// The part of a secret that is looked for. The allocators write their own bookkeeping over
// the first 16 bytes of a block they take back, so a copy at the start of a freed block
// keeps only what follows them.
masked_bytes searched_part(masked_bytes const& secret) {
    return secret.first(std::min<std::size_t>(secret.size(), 48)).last(32);
}

// The numbers of an RSA key that must stay secret, as `openssl pkey -text` prints them.
std::vector<std::pair<std::string, masked_bytes>> key_numbers(std::string const& text) {
    std::vector<std::pair<std::string, masked_bytes>> numbers;
    for (std::string const name : {"privateExponent", "prime1", "prime2"}) {
        auto const start = text.find(name + ":\n");
        if (start == std::string::npos) {
            throw std::runtime_error{"openssl printed no " + name};
        }
        auto const digits = start + name.size() + 2;
        auto end = digits;
        while (end < text.size() && text[end] == ' ') {
            end = text.find('\n', end) + 1;
        }
        auto const number =
            masked_bytes::from_hex(text.substr(digits, end - digits)).without_leading_zeros();
        // In OpenSSL's numbers the bytes lie least significant first; in encodings, most.
        numbers.emplace_back(name + " (most significant bytes first)", searched_part(number));
        numbers.emplace_back(name + " (least significant bytes first)",
                             searched_part(number.reversed()));
    }
    return numbers;
}

// Runs `scenario` in a child process and gives what the child reported; the child's
// memory is what it inherited plus what the scenario left.
std::string in_child(std::function<std::string()> const& scenario) {
    int report[2];
    if (::pipe(report) != 0) {
        throw std::runtime_error{"no pipe"};
    }
    pid_t const child = ::fork();
    if (child < 0) {
        throw std::runtime_error{"no child process"};
    }
    if (child == 0) {
        ::close(report[0]);
        std::string text;
        try {
            text = scenario();
        } catch (winapi_error const& error) {
            text = "raised: " + text::wide_to_utf8_lenient(error.message());
        } catch (std::exception const& error) {
            text = std::string{"raised: "} + error.what();
        }
        auto const written = ::write(report[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(report[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        text += "the child process failed";
    }
    return text;
}

// One line per secret found, and one if the process could still dump core.
std::string leftovers(std::vector<std::pair<std::string, masked_bytes>> const& secrets) {
    std::vector<masked_bytes> patterns;
    for (auto const& secret : secrets) {
        patterns.push_back(secret.second);
    }
    auto const copies = occurrences_in_memory(patterns);
    std::string found;
    for (std::size_t i = 0; i < secrets.size(); ++i) {
        if (copies[i] != 0) {
            found += secrets[i].first + ": " + std::to_string(copies[i]) + " copies\n";
        }
    }
    rlimit core{};
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) {
        found += "the process can still dump core\n";
    }
    if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0) {
        found += "the core size limit is not zero\n";
    }
    return found;
}

// A secret in a buffer of the code under test, revealed only there.
utils::secret_buffer revealed(masked_bytes const& secret) {
    utils::secret_buffer buffer;
    secret.reveal_into({buffer.data(), utils::secret_buffer::capacity});
    buffer.set_size(secret.size());
    return buffer;
}

// (In a child, so that this process does not wipe before the code under test asks it to.)
TEST(secret_memory, openssl_allocates_through_functions_that_can_wipe) {
    EXPECT_EQ(
        in_child([] { return std::string{detail::start_wiping_openssl_memory() ? "" : "no"}; }),
        "");
}

// The search itself finds what it looks for (else the tests below could never fail).
TEST(secret_memory, the_search_finds_a_copy_that_was_left_behind) {
    auto const secret = masked_bytes::random_letters(24);
    auto const found = in_child([&] {
        std::string left(secret.size(), ' ');
        secret.reveal_into(left);
        return leftovers({{"secret", secret}});
    });
    EXPECT_EQ(found.substr(0, found.find(':')), "secret");
}

// A buffer that takes another's storage wipes what it held before.
TEST(secret_memory, a_secret_buffer_given_new_storage_leaves_no_copy) {
    auto const secret = masked_bytes::random_letters(48);
    auto const found = in_child([&] {
        auto held = revealed(secret);
        held = utils::secret_buffer{};
        utils::disable_core_dumps();
        return leftovers({{"secret", searched_part(secret)}});
    });
    EXPECT_EQ(found, "");
}

// Writes a secret to a file through a buffer that is wiped at once.
void write_revealed(std::filesystem::path const& file, masked_bytes const& secret) {
    utils::secret_buffer clear;
    secret.reveal_into({clear.data(), utils::secret_buffer::capacity});
    detail::unique_fd const fd{
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    ASSERT_TRUE(fd);
    ASSERT_EQ(::write(fd.get(), clear.data(), secret.size()), static_cast<ssize_t>(secret.size()));
}

class secret_residue : public ::testing::Test {
protected:
    secret_residue() : store_dir_{"TALVORA_STORE_DIR", (folder_ / "stores").string()} {
        // The identity is made by the openssl tool; only its password file is written here.
        write_revealed(folder_ / "p12.pass", p12_password_);
        auto const in = [this](char const* name) { return shell_quote((folder_ / name).string()); };
        auto const made =
            run_command("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " +
                        in("key.pem") + " 2>/dev/null && openssl req -new -x509 -key " +
                        in("key.pem") + " -subj /CN=Residue -days 2 -out " + in("cert.pem") +
                        " && openssl pkcs12 -export -in " + in("cert.pem") + " -inkey " +
                        in("key.pem") + " -passout file:" + in("p12.pass") + " -out " +
                        in("identity.p12") + " && openssl pkey -noout -text -in " + in("key.pem"));
        EXPECT_EQ(made.exit_code, 0);
        numbers_ = key_numbers(made.output);
    }

    // Imports the identity in a child process.
    std::string import_identity() const {
        return in_child([this] {
            {
                auto const password = revealed(p12_password_);
                auto const passphrase = revealed(key_passphrase_);
                import_pkcs12(folder_ / "identity.p12", password.view(), passphrase.view());
            }
            return leftovers(secrets());
        });
    }

    std::vector<std::pair<std::string, masked_bytes>> secrets() const {
        auto all = numbers_;
        all.emplace_back("PKCS#12 password", searched_part(p12_password_));
        all.emplace_back("key passphrase", searched_part(key_passphrase_));
        return all;
    }

    testing::temp_folder folder_;
    testing::env_guard store_dir_;
    masked_bytes const p12_password_ = masked_bytes::random_letters(48);
    masked_bytes const key_passphrase_ = masked_bytes::random_letters(48);
    std::vector<std::pair<std::string, masked_bytes>> numbers_;
};

// The identity is imported, as `cert import` does, and then its key is unlocked, used for
// a signature and let go, as `sign` does: neither leaves a secret behind.
TEST_F(secret_residue, an_import_and_an_unlocked_key_leave_no_secret_behind) {
    EXPECT_EQ(import_identity(), "");
    auto const found = in_child([this] {
        set_passphrase_prompt([this](passphrase_request const&, utils::secret_buffer& answer) {
            key_passphrase_.reveal_into({answer.data(), utils::secret_buffer::capacity});
            answer.set_size(key_passphrase_.size());
            return true;
        });
        {
            auto const signer = cert_store::open_system(L"My").certificates().at(0);
            auto const digest = sha1_hash(signer.context(false, true));
            std::uint8_t const document[] = {'d', 'o', 'c'};
            add(digest, document);
            if (sign(digest).size() != 256) {
                return std::string{"no signature"};
            }
        }
        set_passphrase_prompt({});
        return leftovers(secrets());
    });
    EXPECT_EQ(found, "");
}

} // namespace
} // namespace talvora::pki
