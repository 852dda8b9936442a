#pragma once

namespace talvora::sorvane {

// The commands of the main window. Menu entries, tool buttons and the command line send the
// same identifier, and one handler serves each.
namespace command_id {
inline constexpr int exit = 6020;
inline constexpr int move_to_center = 6021;
inline constexpr int move_to_corner = 6022;
inline constexpr int add_files = 6023;
inline constexpr int add_directory = 6024;
inline constexpr int remove_all = 6025;
inline constexpr int about = 6026;
inline constexpr int contents = 6027;
inline constexpr int online_documentation = 6028;
inline constexpr int homepage = 6029;
inline constexpr int install_ca_certificate = 6030;
inline constexpr int install_ca_crl = 6031;
inline constexpr int request_personal_certificate = 6032;
inline constexpr int settings = 6033;
inline constexpr int show_publisher_certificate = 6034;
inline constexpr int hash = 6035;
inline constexpr int hash_dialog = 6036;
inline constexpr int hash_dialog_md5 = 6037;
inline constexpr int hash_dialog_sha1 = 6038;
inline constexpr int sign = 6040;
inline constexpr int timestamp = 6041;
inline constexpr int sign_and_timestamp = 6042;
inline constexpr int verify = 6043;
inline constexpr int merge = 6044;
inline constexpr int verification_info = 6045;
} // namespace command_id

} // namespace talvora::sorvane
