#pragma once

// Carrying the entries of one archive into another as they are stored: compressed bytes,
// checksum, sizes, name and time, without inflating them. Internal to the archive sources.

namespace talvora::data {

struct archive_reading;
struct archive_writing;

// Carries the entry `from` stands on into `to`, after checking its data against its
// checksum within the limits of max_checked_carry_bytes. Fails with "Error creating
// archived file" (code 13 for damaged data, the system's error when the source cannot be
// read, 1223 when cancelled) or "Error writing to file".
void carry_entry(archive_reading& from, archive_writing& to);

// Whether `to` already carries an entry identical to the one `from` stands on: the same
// name, time, checksum, sizes and stored bytes. Fails with "Error writing to file" or
// "Error reading from file".
bool carries_identical(archive_reading& from, archive_writing& to);

} // namespace talvora::data
