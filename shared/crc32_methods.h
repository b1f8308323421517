// The update methods behind Crc32Update, one function each (shared/ only).
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Crc32Bytewise(const unsigned char* data, size_t length, uint32_t crc);
uint32_t Crc32Slicing(const unsigned char* data, size_t length, uint32_t crc);

// Carry-less multiply folding. Callable only when the processor has the
// instructions (Crc32PclmulAvailable, Crc32VpclmulAvailable); short buffers go to Crc32Slicing.
bool Crc32PclmulAvailable();
bool Crc32VpclmulAvailable();
uint32_t Crc32Pclmul(const unsigned char* data, size_t length, uint32_t crc);
uint32_t Crc32Vpclmul(const unsigned char* data, size_t length, uint32_t crc);
