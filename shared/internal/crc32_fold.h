// The carry-less multiply folding methods behind Crc32Update (the platform's
// own). Callable only when the processor has the instructions
// (Crc32PclmulAvailable, Crc32VpclmulAvailable, Crc32Vpclmul512Available);
// short buffers go to the narrower methods.
#pragma once

#include <cstddef>
#include <cstdint>

bool Crc32PclmulAvailable();
bool Crc32VpclmulAvailable();
bool Crc32Vpclmul512Available();
uint32_t Crc32Pclmul(const unsigned char* data, size_t length, uint32_t crc);
uint32_t Crc32Vpclmul(const unsigned char* data, size_t length, uint32_t crc);
uint32_t Crc32Vpclmul512(const unsigned char* data, size_t length, uint32_t crc);
