/*
 * Reads, writes and tests zip archives with python3 and unzip through run_command, giving the
 * tests a judge that is not the project's own zip code. Names and contents cross the process
 * boundary as lowercase hex, so tabs, newlines and arbitrary bytes survive line-based parsing;
 * to_hex and from_hex are the two ends of that encoding. Each Python program is passed inline with
 * -c and its arguments are shell-quoted; a nonzero exit becomes a runtime_error carrying the
 * tool's output. python_damage_entry is only source text: the script that embeds it must import
 * zipfile and define out.
 */
#include "support/zip_tools.hpp"

#include "support/command.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace talvora::testing {
namespace {

// Two digits per byte, high nibble first: the byte 0xA7 becomes "a7".
std::string to_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (char const ch : bytes) {
        auto const byte = static_cast<unsigned char>(ch);
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::string from_hex(std::string_view text) {
    std::string bytes;
    // Reads two digits at a time; a trailing odd digit is dropped, and a pair that is not hex
    // makes std::stoi throw.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string{text.substr(i, 2)}, nullptr, 16));
    }
    return bytes;
}

// Prints one tab-separated line per entry: hex name, flag bits, method, compressed size,
// "YYYY-MM-DD hh:mm:ss", hex content; z.read checks the CRC, so a damaged entry makes the script
// fail.
constexpr char const* list_script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        data = z.read(i)
        print('%s\t%d\t%d\t%d\t%04d-%02d-%02d %02d:%02d:%02d\t%s' % ((i.filename.encode('utf-8').hex(),
              i.flag_bits, i.compress_type, i.compress_size) + i.date_time + (data.hex(),)))
)";

// Input tokens are "hexname:Y,M,D,h,m,s:hexdata", split on whitespace, which neither hex nor the
// comma-separated time ever contains.
constexpr char const* make_script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for line in sys.stdin.read().split():
        name, when, data = line.split(':')
        info = zipfile.ZipInfo(bytes.fromhex(name).decode('utf-8'),
                               tuple(int(x) for x in when.split(',')))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, bytes.fromhex(data))
)";

// A local header is 30 bytes plus the name length at offset 26 and the extra-field length at
// offset 28, both little-endian; the stored bytes follow them.
constexpr char const* stored_script = R"(
import hashlib, sys, zipfile
data = open(sys.argv[1], 'rb').read()
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    o = i.header_offset
    start = o + 30 + int.from_bytes(data[o+26:o+28], 'little') + int.from_bytes(data[o+28:o+30], 'little')
    raw = data[start:start + i.compress_size]
    print(i.filename, i.CRC, i.compress_size, i.date_time, hashlib.sha256(raw).hexdigest())
)";

// Replaces every '-', ' ' and ':' with ',', turning the listing's time form into the comma tuple
// make_script parses; ':' has to go because it separates the token's fields.
std::string time_argument(std::string const& time) {
    std::string digits = time;
    for (char& ch : digits) {
        if (ch == '-' || ch == ' ' || ch == ':') {
            ch = ',';
        }
    }
    return digits;
}

} // namespace

std::vector<zip_listing_entry> python_zip_listing(std::filesystem::path const& archive) {
    auto const result =
        run_command("python3 -c " + shell_quote(list_script) + " " + shell_quote(archive.string()));
    if (result.exit_code != 0) {
        throw std::runtime_error{"python zipfile refused the archive: " + result.output};
    }
    std::vector<zip_listing_entry> entries;
    std::istringstream lines{result.output};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields{line};
        std::string name, flags, method, compressed_size, time, content;
        std::getline(fields, name, '\t');
        std::getline(fields, flags, '\t');
        std::getline(fields, method, '\t');
        std::getline(fields, compressed_size, '\t');
        std::getline(fields, time, '\t');
        std::getline(fields, content, '\t');
        // std::stoul and std::stoull throw on a missing or non-numeric field, so an unexpected
        // output line surfaces as an exception.
        entries.push_back({from_hex(name), static_cast<unsigned>(std::stoul(flags)),
                           static_cast<unsigned>(std::stoul(method)), std::stoull(compressed_size),
                           time, from_hex(content)});
    }
    return entries;
}

void python_make_zip(std::filesystem::path const& archive,
                     std::vector<zip_listing_entry> const& entries) {
    // The entries go through a file: they can be larger than a command line.
    auto const listing = archive.string() + ".entries";
    {
        std::ofstream out{listing};
        for (auto const& entry : entries) {
            out << to_hex(entry.name) << ':' << time_argument(entry.time) << ':'
                << to_hex(entry.content) << '\n';
        }
    }
    auto const result = run_command("python3 -c " + shell_quote(make_script) + " " +
                                    shell_quote(archive.string()) + " < " + shell_quote(listing));
    // The entries file is removed before the exit code is checked, so it does not stay behind when
    // writing fails.
    std::filesystem::remove(listing);
    if (result.exit_code != 0) {
        throw std::runtime_error{"python could not write the archive: " + result.output};
    }
}

std::vector<std::string> python_stored_entries(std::filesystem::path const& archive) {
    auto const result = run_command("python3 -c " + shell_quote(stored_script) + " " +
                                    shell_quote(archive.string()));
    if (result.exit_code != 0) {
        throw std::runtime_error{"python zipfile refused the archive: " + result.output};
    }
    std::vector<std::string> lines;
    std::istringstream in{result.output};
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Uses the same local-header arithmetic as stored_script and XORs one byte halfway into the
// entry's compressed data, so the CRC check fails on reading.
char const* const python_damage_entry = R"(
def damage(name):
    with zipfile.ZipFile(out) as z:
        i = z.getinfo(name)
    data = bytearray(open(out, 'rb').read())
    o = i.header_offset
    start = o + 30 + int.from_bytes(data[o+26:o+28], 'little') + int.from_bytes(data[o+28:o+30], 'little')
    data[start + i.compress_size // 2] ^= 0x55
    open(out, 'wb').write(data)
)";

// -t tests every entry's data and -q silences the listing; only the exit code is used.
bool unzip_accepts(std::filesystem::path const& archive) {
    return run_command("unzip -tq " + shell_quote(archive.string())).exit_code == 0;
}

} // namespace talvora::testing
