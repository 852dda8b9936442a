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

// TsaUrl is read from the settings; --tsa overrides it for one run.
TEST_F(cli_timestamp, the_authority_comes_from_the_settings_unless_the_flag_names_one) {
    test_tsa_server server;
    write_settings({"TsaUrl = string:\"" + url_of(server) + "\""});
    auto const from_settings = run({"timestamp", "a.txt"});
    EXPECT_EQ(from_settings.exit_code, 0) << from_settings;
    EXPECT_EQ(server.requests().size(), 1u);

    auto const overridden = run({"timestamp", "--tsa", closed_url(), "b.txt"});
    EXPECT_EQ(overridden.exit_code, 3) << overridden;
    EXPECT_EQ(server.requests().size(), 1u);
}

// An authority that cannot be reached or fails leaves every archive as it was; each
// document is tried and reported. A reply the authority refused is kept (it is judged at
// verification), so the document then has no timestamp.
TEST_F(cli_timestamp, failures_of_the_authority_leave_the_archives_alone) {
    struct row {
        tsa_answer answer;
        bool reachable;
        int exit_code;
        std::string error; // every failing document's line has it
    };
    for (auto const& c : {
             row{tsa_answer::grant, false, 3, ": Error sending HTTP request: "},
             row{tsa_answer::server_error, true, 3, ": HTTP error: "},
             row{tsa_answer::not_found, true, 3, ": HTTP error: "},
             row{tsa_answer::reject, true, 0, ""},
         }) {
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
            EXPECT_EQ(stamped.exit_code, c.exit_code) << command << "\n" << stamped;
            if (c.exit_code != 0) {
                EXPECT_THAT(stamped.err, HasSubstr("talvora: a.txt" + c.error)) << stamped;
                EXPECT_THAT(stamped.err, HasSubstr("talvora: b.txt" + c.error)) << stamped;
                EXPECT_FALSE(std::filesystem::exists(work() / "a.txt.talvora"));
                EXPECT_FALSE(std::filesystem::exists(work() / "b.txt.talvora"));
            }
        }
        if (c.exit_code == 0) {
            auto const verified = run({"verify", "--json", "--require", "timestamp", "a.txt"});
            EXPECT_EQ(verified.exit_code, 1) << verified;
            EXPECT_EQ(json_query(verified.out, "d['documents'][0]['failures']"),
                      "['missing-timestamp']");
        }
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
