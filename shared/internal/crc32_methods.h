// The table methods behind Crc32Update (the platform's own): each gives the
// register after the bytes, as Crc32Update does.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Crc32Bytewise(const unsigned char* data, size_t length, uint32_t crc);
uint32_t Crc32Slicing(const unsigned char* data, size_t length, uint32_t crc);
