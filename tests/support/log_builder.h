// Builders of the upload tester's logs: fixed 70-byte records, each one made
// of 60 bytes of entry text, an eight-digit CRC field and a 16-bit end field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One record from its three fields; the entry text is cut or padded with
// blanks to 60 bytes, the CRC field is taken as it is (it must be 8 bytes).
std::string LogRecordBytes(const std::string& entryText, const std::string& crcField, uint16_t endField);

// A record for a key, with an entry text and an end field made from the
// serial number, so that every record of a log differs from every other
// (zero bytes and bytes above 127 included, to show they pass unchanged).
std::string LogLine(uint32_t key, uint32_t serial);

// The log of the keys in this order, serial numbers 1, 2, 3 ...
std::string LogOfKeys(const std::vector<uint32_t>& keys);

// The eight upper-case hexadecimal digits of a key.
std::string KeyField(uint32_t key);

// Key orders that shape the tree.
std::vector<uint32_t> AscendingKeys(uint32_t count, uint32_t first = 1, uint32_t step = 1);
std::vector<uint32_t> DescendingKeys(uint32_t count, uint32_t first = 0xFFFFFFFF, uint32_t step = 1);
// Random keys; about repeatShare of the lines repeat a key that came earlier.
std::vector<uint32_t> RandomKeys(uint32_t count, uint32_t seed, double repeatShare);
