// talvora timestamp and signstamp against the local test authority: the batch's shared
// connection, the authority from the flag or the settings, passwords and client
// certificates for it, and what an unreachable or failing authority does.

#include "apps/talvora/cli_fixture.hpp"
#include "support/test_tsa_server.hpp"
#include "talvora/utils/utf.hpp"

#include <regex>

#include <gmock/gmock.h>

namespace talvora::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

class cli_timestamp : public cli_test {
protected:
    cli_timestamp() : thumbprint_{import_signer()} {
        write("a.txt", "first document");
        write("b.txt", "second document");
    }

    static std::string url_of(test_tsa_server const& server) {
        return utils::wide_to_utf8(server.url());
    }

    // A URL nobody answers at: the port of a server that has stopped.
    static std::string closed_url() {
        test_tsa_server gone;
        return url_of(gone);
    }

    std::string thumbprint_;
};

TEST_F(cli_timestamp, a_batch_is_timestamped_over_one_connection_and_verifies_as_trusted) {
    test_tsa_server server;
    auto const stamped = run({"timestamp", "--tsa", url_of(server), "a.txt", "b.txt"});
    ASSERT_EQ(stamped.exit_code, 0) << stamped;
    EXPECT_EQ(stamped.out, "a.txt: timestamped\nb.txt: timestamped\n");
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.connections(), 1u);
    EXPECT_THAT(entry_names(work() / "a.txt.talvora"), ::testing::ElementsAre("a.txt.tvatsp"));

    // The authority is trusted once its certificate is in a store.
    auto const untrusted = run({"verify", "--require", "trusted-timestamp", "a.txt"});
    EXPECT_EQ(untrusted.exit_code, 1) << untrusted;
    EXPECT_THAT(untrusted.out, HasSubstr("  Timestamp status: The file is timestamped but the TSA "
                                         "is not trusted\n"));
    EXPECT_THAT(untrusted.out, HasSubstr("  Result: failed (untrusted-timestamp)\n"));
    write("tsa.pem", to_pem(hierarchy().tsa.cert));
    ASSERT_EQ(run({"cert", "import", "--store", "Trust", "tsa.pem"}).exit_code, 0);

    auto const verified = run({"verify", "--require", "trusted-timestamp", "a.txt", "b.txt"});
    EXPECT_EQ(verified.exit_code, 0) << verified;
    EXPECT_THAT(verified.out,
                HasSubstr("  Timestamp status: The file is timestamped and the TSA is trusted\n"
                          "    Timestamp time (UTC): "));
    EXPECT_THAT(verified.out, HasSubstr("    Timestamp time (local): "));
    EXPECT_THAT(verified.out, HasSubstr("    TSA certificate: Talvora Test TSA\n"));

    auto const json = run({"verify", "--json", "a.txt"});
    EXPECT_EQ(json.exit_code, 0) << json;
    auto const timestamp = std::string{"d['documents'][0]['timestamps'][0]"};
    EXPECT_EQ(json_query(json.out, timestamp + "['trusted']"), "True");
    EXPECT_EQ(json_query(json.out, timestamp + "['reply_status']"), "Timestamp granted");
    EXPECT_EQ(json_query(json.out, timestamp + "['certificate']['name']"), "Talvora Test TSA");
    auto const time = json_query(json.out, timestamp + "['time']");
    EXPECT_TRUE(std::regex_match(time, std::regex{R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"}))
        << time;
    // The time is now, give or take a minute, by Python's clock.
    EXPECT_EQ(json_query(json.out, "abs(__import__('datetime').datetime.strptime(" + timestamp +
                                       "['time'], '%Y-%m-%dT%H:%M:%S.%fZ').replace(tzinfo="
                                       "__import__('datetime').timezone.utc).timestamp() - "
                                       "__import__('time').time()) < 60"),
              "True");
}

// TsaUrl is read from the settings; --tsa overrides it for one run. Without either, the
// user is told how to name one.
TEST_F(cli_timestamp, the_authority_comes_from_the_settings_unless_the_flag_names_one) {
    auto const unconfigured = run({"timestamp", "a.txt"});
    EXPECT_EQ(unconfigured.exit_code, 2) << unconfigured;
    EXPECT_THAT(unconfigured.err,
                HasSubstr("talvora: no timestamp authority is configured: name one with --tsa "
                          "URL, or set TsaUrl = string:\"URL\" under "
                          "[Software\\halvenor\\Talvora\\Sorvane] in " +
                          settings_file().string() + "\n"));
    EXPECT_FALSE(std::filesystem::exists(work() / "a.txt.talvora"));

    test_tsa_server server;
    write_settings({"TsaUrl = string:\"" + url_of(server) + "\""});
    auto const from_settings = run({"timestamp", "a.txt"});
    EXPECT_EQ(from_settings.exit_code, 0) << from_settings;
    EXPECT_EQ(server.requests().size(), 1u);

    auto const overridden = run({"timestamp", "--tsa", closed_url(), "b.txt"});
    EXPECT_EQ(overridden.exit_code, 3) << overridden;
    EXPECT_EQ(server.requests().size(), 1u);
}

// An authority that cannot be reached, fails, or gives a reply that is no valid answer
// leaves every archive as it was; each document is tried and reported. A reply the
// authority refused is kept (verification shows it) and reported as a failure, so the
// document then has no timestamp.
TEST_F(cli_timestamp, failures_of_the_authority_leave_the_archives_alone) {
    struct row {
        tsa_answer answer;
        bool reachable;
        std::string error; // every failing document's line has it
        bool stored;
    };
    std::string const not_a_reply = ": The timestamp authority's reply is not a timestamp reply: ";
    std::string const other_request = ": The timestamp authority's reply answers another request: ";
    for (auto const& c : {
             row{tsa_answer::grant, false, ": Error sending HTTP request: ", false},
             row{tsa_answer::server_error, true, ": HTTP error: ", false},
             row{tsa_answer::not_found, true, ": HTTP error: ", false},
             row{tsa_answer::garbage, true, not_a_reply, false},
             row{tsa_answer::html_page, true, not_a_reply, false},
             row{tsa_answer::other_imprint, true, other_request, false},
             row{tsa_answer::other_nonce, true, other_request, false},
             row{tsa_answer::bad_signature, true,
                 ": The timestamp authority's token is not valid: ", false},
             row{tsa_answer::oversized, true,
                 ": The timestamp authority's reply is too large: Replies larger than 16 MiB "
                 "are refused.\n",
                 false},
             row{tsa_answer::reject, true,
                 ": Timestamp Authority response failure: Timestamp rejected: The time source "
                 "is not available\n",
                 true},
         }) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        std::filesystem::remove(work() / "a.txt.talvora");
        std::filesystem::remove(work() / "b.txt.talvora");
        test_tsa_server server;
        server.set_default_answer(c.answer);
        auto const url = c.reachable ? url_of(server) : closed_url();
        for (std::string const command : {"timestamp", "signstamp"}) {
            std::vector<std::string> arguments{command, "--tsa", url, "--timeout", "20"};
            if (command == "signstamp") {
                arguments.insert(arguments.end(),
                                 {"--cert", thumbprint_, "--passphrase-env", "KEY_PASSPHRASE"});
            }
            arguments.insert(arguments.end(), {"a.txt", "b.txt"});
            auto const stamped = run(arguments, with_passphrase);
            EXPECT_EQ(stamped.exit_code, 3) << command << "\n" << stamped;
            EXPECT_EQ(stamped.out, "") << command;
            EXPECT_THAT(stamped.err, HasSubstr("talvora: a.txt" + c.error)) << stamped;
            EXPECT_THAT(stamped.err, HasSubstr("talvora: b.txt" + c.error)) << stamped;
            EXPECT_EQ(std::filesystem::exists(work() / "a.txt.talvora"), c.stored) << command;
            EXPECT_EQ(std::filesystem::exists(work() / "b.txt.talvora"), c.stored) << command;
        }
        if (c.stored) {
            auto const verified = run({"verify", "--json", "--require", "timestamp", "a.txt"});
            EXPECT_EQ(verified.exit_code, 1) << verified;
            EXPECT_EQ(json_query(verified.out, "d['documents'][0]['failures']"),
                      "['missing-timestamp']");
        }
    }
}

// An authority that does not answer in --timeout seconds fails the document with a
// time-out, whether it is silent or trickles a reply that never ends. Over plain HTTP that
// is no certificate demand: no certificate is chosen and no key unlocked.
TEST_F(cli_timestamp, timeout_bounds_the_exchange_and_asks_for_no_certificate) {
    struct row {
        tsa_answer answer;
        std::string error;
    };
    for (auto const& c : {
             row{tsa_answer::silence, "Error receiving HTTP response: The operation timed out."},
             row{tsa_answer::trickle, "Error getting HTTP data: The operation timed out."},
         }) {
        test_tsa_server server;
        server.set_default_answer(c.answer);
        auto const stamped = run({"timestamp", "--tsa", url_of(server), "--timeout", "2",
                                  "--auth-cert", thumbprint_, "a.txt"});
        EXPECT_EQ(stamped.exit_code, 3) << stamped;
        EXPECT_EQ(stamped.err, "talvora: a.txt: " + c.error + "\n");
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(work() / "a.txt.talvora"));
    }
}

TEST_F(cli_timestamp, signstamp_links_the_signature_to_its_timestamp) {
    test_tsa_server server;
    auto const stamped =
        run({"signstamp", "--tsa", url_of(server), "--cert", thumbprint_, "--passphrase-env",
             "KEY_PASSPHRASE", "--reason", "approved", "a.txt"},
            with_passphrase);
    ASSERT_EQ(stamped.exit_code, 0) << stamped;
    EXPECT_EQ(stamped.out, "a.txt: signed and timestamped\n");
    EXPECT_THAT(
        entry_names(work() / "a.txt.talvora"),
        IsSupersetOf({"alice.signer@example.org.a.txt.tvasigtsp", "alice.signer@example.org.cer"}));

    write("tsa.pem", to_pem(hierarchy().tsa.cert));
    ASSERT_EQ(run({"cert", "import", "--store", "Trust", "tsa.pem"}).exit_code, 0);
    auto const json =
        run({"verify", "--json", "--require", "signature,trusted-timestamp", "a.txt"});
    EXPECT_EQ(json.exit_code, 0) << json;
    auto const document = std::string{"d['documents'][0]"};
    EXPECT_EQ(json_query(json.out, document + "['signatures'][0]['timestamp']"), "0");
    EXPECT_EQ(json_query(json.out, document + "['timestamps'][0]['signature']"), "0");
    EXPECT_NE(json_query(json.out, document + "['signatures'][0]['certificate_at_signing']"),
              "None");
    EXPECT_EQ(json_query(json.out, document + "['signatures'][0]['metadata']['properties'][0]"
                                              "['value']"),
              "approved");

    auto const human = run({"verify", "a.txt"});
    EXPECT_THAT(human.out, HasSubstr("    At signing time: "));
    EXPECT_THAT(human.out, HasSubstr("    Reason for signing: approved\n"));
    EXPECT_THAT(human.out, HasSubstr("    Timestamp of the signature by Alice Signer\n"));
}

// The user name from --tsa-user, the password from a variable; without a password (and
// no terminal to ask on) the request is given up.
TEST_F(cli_timestamp, an_authority_that_asks_for_a_password_gets_it_from_the_options) {
    test_tsa_server server{{.authentication = tsa_auth::basic}};
    auto const stamped = run({"timestamp", "--tsa", url_of(server), "--tsa-user", "tsa-user",
                              "--password-env", "TSA_PASSWORD", "a.txt", "b.txt"},
                             {{"TSA_PASSWORD", "tsa-secret"}});
    EXPECT_EQ(stamped.exit_code, 0) << stamped;
    EXPECT_THAT(stamped.out + stamped.err, Not(HasSubstr("tsa-secret")));
    EXPECT_TRUE(server.requests().back().authorization.starts_with("Basic "));

    auto const without =
        run({"timestamp", "--tsa", url_of(server), "--tsa-user", "tsa-user", "a.txt"});
    EXPECT_EQ(without.exit_code, 3) << without;
    EXPECT_THAT(without.err, HasSubstr("talvora: a.txt: Error querying username and password"));

    // A password the authority refuses is not sent again.
    auto const before = server.requests().size();
    auto const wrong = run({"timestamp", "--tsa", url_of(server), "--tsa-user", "tsa-user",
                            "--password-env", "TSA_PASSWORD", "a.txt"},
                           {{"TSA_PASSWORD", "wrong"}});
    EXPECT_EQ(wrong.exit_code, 3) << wrong;
    EXPECT_EQ(wrong.err, "talvora: a.txt: The server refused the user name and password (HTTP "
                         "status 401): Authorization required\n");
    EXPECT_EQ(server.requests().size() - before, 2u);
}

// Over HTTPS, an authority that demands a client certificate gets the one of --auth-cert,
// whose key is unlocked with the passphrase options only then.
TEST_F(cli_timestamp, an_authority_that_demands_a_client_certificate_gets_auth_cert) {
    write("https-root.pem", to_pem(test_tsa_server::https_root().cert));
    ASSERT_EQ(run({"cert", "import", "--store", "ROOT", "https-root.pem"}).exit_code, 0);
    test_tsa_server server{{.https = true, .require_client_certificate = true}};
    auto const stamped = run({"timestamp", "--tsa", url_of(server), "--auth-cert", thumbprint_,
                              "--passphrase-env", "KEY_PASSPHRASE", "a.txt"},
                             with_passphrase);
    EXPECT_EQ(stamped.exit_code, 0) << stamped;
    EXPECT_THAT(server.client_certificates(), ::testing::Contains(thumbprint_));

    auto const unknown =
        run({"timestamp", "--tsa", url_of(server), "--auth-cert", "AB12", "a.txt"});
    EXPECT_EQ(unknown.exit_code, 3) << unknown;
    EXPECT_THAT(unknown.err, HasSubstr("talvora: Certificate not found"));
}

} // namespace
} // namespace talvora::testing
