// Cross-checks with an implementation we did not write. A timestamp authority run by the
// openssl command line answers queries; every reply must decode to exactly what
// `openssl ts -reply -text` prints for it, and every request we write must be read by
// `openssl ts -query -text` as what we meant and be answered by the authority.

#include "der_octets.hpp"
#include "support/command.hpp"
#include "support/temp_folder.hpp"
#include "talvora/asn1/byte_source.hpp"
#include "talvora/asn1/tsp/time_stamp_req.hpp"
#include "talvora/asn1/tsp/time_stamp_resp.hpp"
#include "talvora/utils/utf.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace talvora::asn1 {
namespace {

using talvora::testing::read_file;
using talvora::testing::shell_quote;
using talvora::testing::temp_folder;
using testing::bytes;
using testing::hex;

// ---- What openssl prints ---------------------------------------------------------------------

// "Key: value" lines, and the octets of hex dumps that follow a "Key:" line.
struct printed {
    // Values keyed by the text before the first ": "; emplace keeps the first line when a key
    // repeats.
    std::map<std::string, std::string> fields;
    // Octets gathered from the hex-dump lines under a bare "Key:" line, keyed by that key.
    std::map<std::string, bytes> dumps;

    // Throws instead of inserting, so a field openssl did not print fails the test with its name
    // rather than comparing as empty.
    std::string const& operator[](std::string const& key) const {
        auto const found = fields.find(key);
        if (found == fields.end()) {
            throw std::runtime_error{"openssl printed no " + key};
        }
        return found->second;
    }
};

printed parse_printed(std::string const& text) {
    printed result;
    std::istringstream lines{text};
    std::string line;
    std::string dump_key;
    // `dump_key` is non-empty only while the lines just read belong to a dump; any other line
    // clears it and is parsed as a field.
    while (std::getline(lines, line)) {
        auto const dash = line.find(" - ");
        // A dump line is indented four spaces and has " - " after its offset. The 48 characters
        // after that hold up to 16 octets of two digits plus a separator each, and any dash among
        // them becomes a space so hex() accepts the area.
        if (!dump_key.empty() && line.starts_with("    ") && dash != std::string::npos) {
            auto area = line.substr(dash + 3, 48);
            std::replace(area.begin(), area.end(), '-', ' ');
            auto const octets = hex(area);
            auto& dump = result.dumps[dump_key];
            dump.insert(dump.end(), octets.begin(), octets.end());
            continue;
        }
        dump_key.clear();
        auto const colon = line.find(": ");
        if (colon != std::string::npos) {
            result.fields.emplace(line.substr(0, colon), line.substr(colon + 2));
        } else if (line.ends_with(":")) {
            // A bare "Key:" opens a dump and also records an empty field, so operator[] finds the
            // key and reads an empty value.
            dump_key = line.substr(0, line.size() - 1);
            result.fields.emplace(dump_key, "");
        }
    }
    return result;
}

// "0x01F4" or "0x-7F" as octets of the magnitude, or nothing for "unspecified".
std::optional<bytes> printed_integer(std::string const& text) {
    if (text == "unspecified") {
        return std::nullopt;
    }
    if (!text.starts_with("0x")) {
        throw std::runtime_error{"not a printed integer: " + text};
    }
    auto digits = text.substr(2);
    // An odd digit count gets a leading zero so hex() sees whole octets: "0x7" becomes 07.
    if (digits.size() % 2 != 0) {
        digits = "0" + digits;
    }
    return hex(digits);
}

std::optional<std::int32_t> printed_small_integer(std::string const& text) {
    auto const octets = printed_integer(text);
    if (!octets) {
        return std::nullopt;
    }
    // Big-endian accumulation: "0x01F4" gives 1 × 256 + 0xF4 = 500.
    std::int32_t value = 0;
    for (auto const octet : *octets) {
        value = value * 256 + octet;
    }
    return value;
}

// ---- The same values, from what we decoded -----------------------------------------------------

std::string narrow(std::wstring const& text) {
    return utils::wide_to_utf8(text);
}

std::string status_text(std::int32_t status) {
    // Texts for status values 0 to 5; at() throws for any other value, failing the test.
    static std::map<std::int32_t, std::string> const texts{
        {0, "Granted."}, {1, "Granted with modifications."}, {2, "Rejected."},
        {3, "Waiting."}, {4, "Revocation warning."},         {5, "Revoked."},
    };
    return texts.at(status);
}

std::string failure_text(bit_string const& fail_info) {
    static std::map<std::size_t, std::string> const texts{
        {pki_failure_info::bad_alg, "unrecognized or unsupported algorithm identifier"},
        {pki_failure_info::bad_request, "transaction not permitted or supported"},
        {pki_failure_info::bad_data_format, "the data submitted has the wrong format"},
        {pki_failure_info::time_not_available, "the TSA's time source is not available"},
        {pki_failure_info::unaccepted_policy,
         "the requested TSA policy is not supported by the TSA"},
        {pki_failure_info::unaccepted_extension,
         "the requested extension is not supported by the TSA"},
        {pki_failure_info::system_failure, "the request cannot be handled due to system failure"},
    };
    // Names are appended in ascending bit order with no separator; only the seven listed bits are
    // looked at, and none set gives an empty string.
    std::string text;
    for (auto const& [bit, name] : texts) {
        if (fail_info.test(bit)) {
            text += name;
        }
    }
    return text;
}

std::string digest_name(object_identifier const& algorithm) {
    static std::map<std::string, std::string> const names{
        {"1.3.14.3.2.26", "sha1"},
        {"2.16.840.1.101.3.4.2.1", "sha256"},
        {"2.16.840.1.101.3.4.2.2", "sha384"},
        {"2.16.840.1.101.3.4.2.3", "sha512"},
    };
    // at() throws for an algorithm other than the four listed.
    return names.at(algorithm.to_string());
}

// "20261214060428.187Z" as openssl prints it: "Dec 14 06:04:28.187 2026 GMT".
std::string printed_time(std::wstring const& generalized) {
    static char const* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // GeneralizedTime positions: year 0–3, month 4–5, day 6–7, hours 8–9, minutes 10–11, seconds
    // 12–13.
    auto const text = narrow(generalized);
    auto const month = std::stoi(text.substr(4, 2));
    auto const day = std::stoi(text.substr(6, 2));
    std::string fraction;
    // Index 14 holds either the final Z or a dot; the fraction runs from the dot up to, but not
    // including, the trailing character.
    if (text[14] == '.') {
        fraction = text.substr(14, text.size() - 15);
    }
    // Days below 10 get two spaces, so the day fills a two-character field.
    return std::string{months[month - 1]} + (day < 10 ? "  " : " ") + std::to_string(day) + " " +
           text.substr(8, 2) + ":" + text.substr(10, 2) + ":" + text.substr(12, 2) + fraction +
           " " + text.substr(0, 4) + " GMT";
}

std::string printed_name(name const& value) {
    static std::map<std::string, std::string> const short_names{
        {"2.5.4.3", "CN"}, {"2.5.4.6", "C"}, {"2.5.4.10", "O"}, {"2.5.4.11", "OU"}};
    // Only CN, C, O and OU are known, and at() throws for any other type; each attribute becomes
    // "/short=value" in the order the RDNs come.
    std::string text = "DirName:";
    for (auto const& rdn : value) {
        for (auto const& attribute : rdn) {
            text +=
                "/" + short_names.at(attribute.type.to_string()) + "=" + narrow(attribute.value);
        }
    }
    return text;
}

bytes without_leading_zeros(octet_buffer const& octets) {
    // Drops leading zero octets so a DER INTEGER's sign octet, as in 00 80 01, compares equal to
    // the magnitude openssl prints; all zeros give an empty result.
    auto const first = std::find_if(octets.begin(), octets.end(), [](auto o) { return o != 0; });
    return bytes{first, octets.end()};
}

// ---- The authority -----------------------------------------------------------------------------

class openssl_tsa : public ::testing::Test {
protected:
    // Runs once for the suite, and folder_ must exist before the first run(), which changes into
    // it. One CA signs two certificates for the same TSA key: one with the default UTF8String
    // names, one whose printable.cnf string mask yields PrintableString. This way both string
    // types reach the decoder.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<temp_folder>();
        folder_->write("document.txt", "The document being timestamped.\n");
        folder_->write("tsa.ext", "basicConstraints = CA:FALSE\n"
                                  "keyUsage = critical, digitalSignature\n"
                                  "extendedKeyUsage = critical, timeStamping\n");
        folder_->write("printable.cnf", "[req]\ndistinguished_name = dn\nprompt = no\n"
                                        "string_mask = nombstr\n[dn]\nCN = unused\n");
        run("openssl ecparam -name prime256v1 -genkey -noout -out ca.key");
        run("openssl req -new -x509 -key ca.key -subj '/CN=Talvora Test Root' -days 3650 "
            "-out ca.crt");
        run("openssl ecparam -name prime256v1 -genkey -noout -out tsa.key");
        // Names in UTF8String (openssl's default) and in PrintableString.
        run("openssl req -new -key tsa.key -subj '/C=CZ/O=Talvora Test/CN=UTF8 TSA' "
            "-out utf8.csr");
        run("openssl req -new -key tsa.key -config printable.cnf "
            "-subj '/C=CZ/O=Talvora Test/CN=Printable TSA' -out printable.csr");
        // -CAcreateserial creates the CA's serial file if it is missing, so both signings can run
        // in any state of the folder.
        for (auto const* const cert : {"utf8", "printable"}) {
            run(std::string{"openssl x509 -req -in "} + cert +
                ".csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 3650 -extfile tsa.ext "
                "-out " +
                cert + ".crt");
        }
        // Three authority sections. "full" has accuracy, ordering, a TSA name and three clock
        // precision digits. "plain" has none of them. "millis" signs with the PrintableString
        // certificate and gives only a milliseconds accuracy.
        folder_->write(
            "tsa.cnf",
            "[tsa]\ndefault_tsa = full\n" +
                section("full", "utf8.crt",
                        "accuracy = secs:1, millisecs:500, microsecs:100\n"
                        "ordering = yes\ntsa_name = yes\n"
                        "clock_precision_digits = 3\n") +
                section("plain", "utf8.crt", "ordering = no\ntsa_name = no\n") +
                section("millis", "printable.crt", "accuracy = millisecs:500\ntsa_name = yes\n"));
    }

    static void TearDownTestSuite() { folder_.reset(); }

    static std::string section(std::string const& name, std::string const& cert,
                               std::string const& options) {
        // Each section reads its serial from the file "serial" that reply() rewrites. It accepts
        // only sha1, sha256 and sha384 imprints and the two listed policies, which the rejection
        // rows rely on; the section-specific options follow.
        return "[" + name + "]\n" +
               "serial = serial\ncrypto_device = builtin\nsigner_cert = " + cert +
               "\ncerts = ca.crt\nsigner_key = tsa.key\nsigner_digest = sha256\n"
               "default_policy = 1.3.6.1.4.1.57264.9.1\n"
               "other_policies = 1.3.6.1.4.1.57264.9.2\n"
               "digests = sha1, sha256, sha384\ness_cert_id_alg = sha1\n" +
               options;
    }

    // Runs a command in the authority's folder; its errors go to openssl.log.
    static std::string run(std::string const& command) {
        // stderr is appended, so the log, and the error thrown on a non-zero exit, hold earlier
        // commands' output too; stdout is returned for parsing.
        auto const result = talvora::testing::run_command("cd " + shell_quote(folder_->path().string()) +
                                                          " && " + command + " 2>>openssl.log");
        if (result.exit_code != 0) {
            throw std::runtime_error{"failed: " + command + "\n" +
                                     read_file(*folder_ / "openssl.log")};
        }
        return result.output;
    }

    // The authority's reply to `query`, with the serial number it is to use.
    static bytes reply(std::string const& query, std::string const& section_name,
                       std::string const& serial) {
        // Rewritten before each reply, so the token carries the row's serial whatever earlier
        // replies left in the file.
        folder_->write("serial", serial + "\n");
        run("openssl ts -reply -config tsa.cnf -section " + section_name + " -queryfile " + query +
            " -out reply.tsr");
        auto const octets = read_file(*folder_ / "reply.tsr");
        return bytes{octets.begin(), octets.end()};
    }

    // Shared by every test of the suite; created in SetUpTestSuite and released in
    // TearDownTestSuite.
    inline static std::unique_ptr<temp_folder> folder_;
};

void expect_as_printed(time_stamp_resp const& resp, printed const& openssl) {
    EXPECT_EQ(status_text(resp.status.status), openssl["Status"]);
    // Only the first status string is compared; absent optional parts must be printed as
    // "unspecified".
    EXPECT_EQ(resp.status.status_string ? narrow(resp.status.status_string->front())
                                        : "unspecified",
              openssl["Status description"]);
    EXPECT_EQ(resp.status.fail_info ? failure_text(*resp.status.fail_info) : "unspecified",
              openssl["Failure info"]);
    if (!resp.time_stamp_token) {
        EXPECT_EQ(openssl.fields.count("Version"), 0u) << "openssl printed a TSTInfo";
        return;
    }
    // The TSTInfo decoded from inside the token's SignedData.
    auto const& tst = resp.time_stamp_token->content.value.encap_content_info.e_content.value;
    EXPECT_EQ(std::to_string(tst.version), openssl["Version"]);
    EXPECT_EQ(tst.policy.to_string(), openssl["Policy OID"]);
    EXPECT_EQ(digest_name(tst.message_imprint.hash_algorithm.algorithm), openssl["Hash Algorithm"]);
    EXPECT_EQ(
        bytes(tst.message_imprint.hashed_message.begin(), tst.message_imprint.hashed_message.end()),
        openssl.dumps.at("Message data"));
    // The serial number keeps the low 32 bits of the number printed.
    auto const serial = printed_integer(openssl["Serial number"]).value();
    // The 20-octet serial 01…14 keeps 11 12 13 14, and 7F stays 127; the result is cast to the
    // decoded int32.
    std::uint32_t low_bits = 0;
    for (auto const octet : serial) {
        low_bits = low_bits << 8 | octet;
    }
    EXPECT_EQ(tst.serial_number, static_cast<std::int32_t>(low_bits));
    EXPECT_EQ(printed_time(tst.gen_time), openssl["Time stamp"]);

    auto const& accuracy_text = openssl["Accuracy"];
    if (accuracy_text == "unspecified") {
        EXPECT_FALSE(tst.accuracy);
    } else {
        ASSERT_TRUE(tst.accuracy);
        std::istringstream parts{accuracy_text};
        std::string seconds, millis, micros, unit;
        // Tokens alternate value and unit; units are read into `unit` and ignored. A part printed
        // as "unspecified" becomes nothing, matching an absent field.
        parts >> seconds >> unit >> millis >> unit >> micros;
        EXPECT_EQ(tst.accuracy->seconds, printed_small_integer(seconds));
        EXPECT_EQ(tst.accuracy->millis, printed_small_integer(millis));
        EXPECT_EQ(tst.accuracy->micros, printed_small_integer(micros));
    }
    EXPECT_EQ(tst.ordering ? "yes" : "no", openssl["Ordering"]);
    // The decoded nonce may carry a sign octet that openssl's printed magnitude lacks.
    EXPECT_EQ(tst.nonce ? std::optional{without_leading_zeros(*tst.nonce)} : std::nullopt,
              printed_integer(openssl["Nonce"]));
    if (tst.tsa) {
        // The kind is asserted first, so std::get<2> is reached only for a directory name.
        ASSERT_EQ(kind_of(*tst.tsa), general_name_kind::directory_name);
        EXPECT_EQ(printed_name(std::get<2>(*tst.tsa)), openssl["TSA"]);
    } else {
        EXPECT_EQ(openssl["TSA"], "unspecified");
    }
    EXPECT_FALSE(tst.extensions);
    EXPECT_EQ(openssl["Extensions"], "");
}

TEST_F(openssl_tsa, replies_decode_to_what_openssl_prints) {
    struct row {
        std::string_view name;
        std::string section;
        std::string query_options;
        std::string serial;
        std::int32_t status;
    };
    // Rows cover all three sections. Both rejections use "full" with a digest or policy it does
    // not accept, and the 20-octet serial checks truncation to 32 bits.
    for (auto const& [name, section_name, query_options, serial, status] : {
             row{"granted with accuracy, ordering, nonce and tsa name", "full", "-sha256 -cert",
                 "01", 0},
             row{"granted without accuracy, ordering, nonce or tsa name", "plain",
                 "-sha1 -no_nonce", "7F", 0},
             row{"granted with millis, a PrintableString name and a 20-octet serial", "millis",
                 "-sha384 -tspolicy 1.3.6.1.4.1.57264.9.2",
                 "0102030405060708090A0B0C0D0E0F1011121314", 0},
             row{"rejected for its digest", "full", "-sha512", "01", pki_status::rejection},
             row{"rejected for its policy", "full", "-sha256 -tspolicy 1.2.3.9.9", "01",
                 pki_status::rejection},
         }) {
        SCOPED_TRACE(name);
        // openssl builds each query from document.txt and includes a nonce unless -no_nonce is
        // given.
        run("openssl ts -query -data document.txt " + query_options + " -out query.tsq");
        auto const octets = reply("query.tsq", section_name, serial);
        auto const resp = decode_time_stamp_resp(testing::buffer(octets));
        EXPECT_EQ(resp.status.status, status);
        expect_as_printed(resp, parse_printed(run("openssl ts -reply -in reply.tsr -text")));

        // Read as a stream in small chunks, the reply decodes to the same record.
        std::istringstream in{std::string{octets.begin(), octets.end()}};
        // Decoding must not depend on how the input is split, so the streamed result has to equal
        // the record decoded from memory.
        stream_source source{in, nullptr, {}, 3};
        EXPECT_EQ(decode_time_stamp_resp(source), resp);

        if (resp.time_stamp_token) {
            // The token openssl extracts is the ContentInfo; it ends with the captured [0]
            // element, whose contents are the SignedData.
            run("openssl ts -reply -in reply.tsr -token_out -out token.der");
            auto const token = read_file(*folder_ / "token.der");
            auto const& content = resp.time_stamp_token->content;
            // token.der is the whole ContentInfo; it must end with the captured [0] element and so
            // also with that element's contents.
            EXPECT_TRUE(token.ends_with(content.octets.as_chars()));
            EXPECT_TRUE(token.ends_with(content.element.contents.as_chars()));
            // The header is one identifier octet plus the length: 2 for contents below 0x80, 3
            // below 0x100, else 4. For example, 1500 contents take 82 05 DC, 1504 octets in all.
            EXPECT_EQ(content.octets.size(), content.element.contents.size() +
                                                 (content.element.contents.size() < 0x80    ? 2
                                                  : content.element.contents.size() < 0x100 ? 3
                                                                                            : 4));
        }
    }
}

TEST_F(openssl_tsa, requests_are_read_and_answered) {
    struct row {
        std::string_view name;
        std::vector<std::uint32_t> digest_algorithm;
        std::string digest_name;
        std::size_t digest_size;
        std::string_view nonce;
        bool cert_req;
    };
    for (auto const& [name, digest_algorithm, digest_name_text, digest_size, nonce, cert_req] : {
             row{"SHA-1 with nonce and certReq",
                 {1, 3, 14, 3, 2, 26},
                 "sha1",
                 20,
                 "11 22 33 44 55 66 77 88",
                 true},
             row{"SHA-256 without nonce", {2, 16, 840, 1, 101, 3, 4, 2, 1}, "sha256", 32, "", true},
             row{"SHA-384 without certReq",
                 {2, 16, 840, 1, 101, 3, 4, 2, 2},
                 "sha384",
                 48,
                 "01 02 03 04 05 06 07 08",
                 false},
             row{"nonce with bit 8 set",
                 {1, 3, 14, 3, 2, 26},
                 "sha1",
                 20,
                 "80 00 00 00 00 00 00 01",
                 true},
             row{"nonce with a leading zero",
                 {1, 3, 14, 3, 2, 26},
                 "sha1",
                 20,
                 "00 7F FF 00 00 00 00 00",
                 true},
         }) {
        SCOPED_TRACE(name);
        // Digest octets are 0xC0 XOR index, so positions differ and no digest is all zeros.
        bytes digest(digest_size);
        for (std::size_t i = 0; i < digest_size; ++i) {
            digest[i] = static_cast<std::uint8_t>(0xC0 ^ i);
        }
        // An empty nonce string gives no octets, and the request then carries no nonce.
        auto const nonce_octets = hex(nonce);
        auto const request = build_time_stamp_req(digest_algorithm, digest, nonce_octets, cert_req);
        folder_->write("ours.tsq", request.as_chars());

        auto const query = parse_printed(run("openssl ts -query -in ours.tsq -text"));
        EXPECT_EQ(query["Version"], "1");
        EXPECT_EQ(query["Hash Algorithm"], digest_name_text);
        EXPECT_EQ(query.dumps.at("Message data"), digest);
        // Requests are never given a policy, so openssl must print none.
        EXPECT_EQ(query["Policy OID"], "unspecified");
        // openssl prints the nonce's magnitude. 80 00 … 01 gains a sign octet when written, and 00
        // 7F FF … loses its leading zero, so both sides drop leading zeros before comparing.
        auto const expected_nonce =
            nonce.empty() ? std::nullopt
                          : std::optional{without_leading_zeros(testing::buffer(nonce_octets))};
        EXPECT_EQ(printed_integer(query["Nonce"]), expected_nonce);
        EXPECT_EQ(query["Certificate required"], cert_req ? "yes" : "no");

        // The "full" section answers every request, and the token must echo the digest and nonce
        // sent.
        auto const resp = decode_time_stamp_resp(testing::buffer(reply("ours.tsq", "full", "01")));
        ASSERT_EQ(resp.status.status, pki_status::granted);
        ASSERT_TRUE(resp.time_stamp_token);
        auto const& tst = resp.time_stamp_token->content.value.encap_content_info.e_content.value;
        EXPECT_EQ(tst.message_imprint.hashed_message, testing::buffer(digest));
        EXPECT_EQ(tst.nonce ? std::optional{without_leading_zeros(*tst.nonce)} : std::nullopt,
                  expected_nonce);
    }
}

} // namespace
} // namespace talvora::asn1
