/*
 * Makes the bytes of whole logs for the tests in two steps: the key functions give a vector of
 * keys in a chosen order, and LogOfKeys turns each key into a record and joins them. Each record
 * goes through LogRecordBytes, which alone fixes the layout. Nothing is read from outside, so
 * equal arguments give equal logs.
 */
#include "log_builder.h"

#include <cstdio>
#include <random>

std::string LogRecordBytes(const std::string& entryText, const std::string& crcField, uint16_t endField) {
  std::string record = entryText.substr(0, 60);
  record.resize(60, ' ');
  record += crcField;
  // Low byte first: an end field of 0x1234 is stored as 34 12.
  record += static_cast<char>(endField & 0xFF);
  record += static_cast<char>(endField >> 8);
  return record;
}

std::string KeyField(uint32_t key) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", key);
  return digits;
}

std::string LogLine(uint32_t key, uint32_t serial) {
  char name[32];
  std::snprintf(name, sizeof name, "PIC%07u.GIF", serial);
  std::string entry = name;
  // The two bytes added next complete the 60, so LogRecordBytes neither cuts nor pads here. Serial
  // 300 ends its entry with 0x2C and 0x81.
  entry.resize(58, ' ');
  entry += static_cast<char>(serial & 0xFF);         // 0 for every 256th record
  entry += static_cast<char>(0x80 | (serial >> 8));  // above 127
  return LogRecordBytes(entry, KeyField(key), static_cast<uint16_t>(serial * 7919));
}

std::string LogOfKeys(const std::vector<uint32_t>& keys) {
  std::string log;
  log.reserve(keys.size() * 70);
  for (size_t i = 0; i < keys.size(); ++i) log += LogLine(keys[i], static_cast<uint32_t>(i + 1));
  return log;
}

std::vector<uint32_t> AscendingKeys(uint32_t count, uint32_t first, uint32_t step) {
  std::vector<uint32_t> keys(count);
  for (uint32_t i = 0; i < count; ++i) keys[i] = first + i * step;
  return keys;
}

std::vector<uint32_t> DescendingKeys(uint32_t count, uint32_t first, uint32_t step) {
  std::vector<uint32_t> keys(count);
  for (uint32_t i = 0; i < count; ++i) keys[i] = first - i * step;
  return keys;
}

std::vector<uint32_t> RandomKeys(uint32_t count, uint32_t seed, double repeatShare) {
  std::mt19937 random(seed);
  std::bernoulli_distribution repeat(repeatShare);
  std::vector<uint32_t> keys;
  keys.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The first key has nothing to repeat. A repeat is drawn from all the keys so far, so one that
    // already occurs twice is twice as likely.
    if (!keys.empty() && repeat(random)) {
      keys.push_back(keys[std::uniform_int_distribution<size_t>(0, keys.size() - 1)(random)]);
    } else {
      keys.push_back(static_cast<uint32_t>(random()));
    }
  }
  return keys;
}
