// CRC-32 by carry-less multiply folding (PCLMULQDQ, VPCLMULQDQ on 256 and
// 512-bit registers).
//
// The running message is kept as a few 128-bit lanes. Moving a lane forward
// by D bits multiplies it by x^D; modulo the CRC polynomial that is two
// carry-less products of its halves with constants (x^(D+32) and x^(D-32)
// mod P, bit-reflected), XORed into the lane D bits further on. What is left
// at the end is one 128-bit lane congruent to the whole message, so its CRC
// (with a zero register) is the message's CRC: the table method sums those
// sixteen bytes and then the last few bytes of the buffer. The register the
// caller passes in is XORed into the first four bytes, which is what
// starting from that register means.
//
// The instructions are chosen at run time (cpuid), so the build needs no
// processor flags; functions that use them carry target attributes. Defining
// CRC32_PORTABLE_ONLY builds without them, to try the table methods alone.

#include "crc32_fold.h"

#include "crc32_methods.h"

#if (defined(__x86_64__) || defined(__i386__)) && !defined(CRC32_PORTABLE_ONLY)
#include <cpuid.h>
#include <immintrin.h>
#define CRC32_FOLD_X86 1
#endif

#ifdef CRC32_FOLD_X86

namespace {

// x^n mod P, bit-reflected and shifted left once: the 33-bit form in which a
// carry-less product with a reflected 64-bit half lands in the lane frame.
constexpr uint64_t FoldConstant(int n) {
  uint32_t power = 0x80000000;  // x^0, reflected
  for (int i = 0; i < n; ++i) power = (power >> 1) ^ ((power & 1) ? 0xEDB88320 : 0);
  return uint64_t(power) << 1;
}

// The constants for moving a lane forward by the given number of bits: the
// low half of a lane is multiplied by the first, the high half by the second.
struct FoldPair {
  uint64_t low;
  uint64_t high;
};
constexpr FoldPair FoldBy(int bits) { return {FoldConstant(bits + 32), FoldConstant(bits - 32)}; }

constexpr FoldPair foldBy128 = FoldBy(128);
constexpr FoldPair foldBy256 = FoldBy(256);
constexpr FoldPair foldBy512 = FoldBy(512);
constexpr FoldPair foldBy1024 = FoldBy(1024);
constexpr FoldPair foldBy2048 = FoldBy(2048);

struct CpuFeatures {
  bool pclmul = false;
  bool vpclmul = false;     // with AVX2 and the operating system saving YMM state
  bool vpclmul512 = false;  // with AVX-512F and the operating system saving ZMM state
};

uint64_t ExtendedControlRegister() {
  uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return uint64_t(high) << 32 | low;
}

CpuFeatures DetectFeatures() {
  CpuFeatures features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return features;
  features.pclmul = (ecx & bit_PCLMUL) != 0;
  bool osSavesYmm = (ecx & bit_OSXSAVE) && (ecx & bit_AVX) && (ExtendedControlRegister() & 6) == 6;
  if (!osSavesYmm || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return features;
  features.vpclmul = features.pclmul && (ebx & bit_AVX2) && (ecx & (1u << 10));  // VPCLMULQDQ
  // The opmask and both halves of the upper ZMM registers saved too.
  bool osSavesZmm = (ExtendedControlRegister() & 0xE6) == 0xE6;
  features.vpclmul512 = features.vpclmul && osSavesZmm && (ebx & bit_AVX512F);
  return features;
}

const CpuFeatures& Features() {
  static const CpuFeatures features = DetectFeatures();
  return features;
}

// The sixteen bytes of a lane summed from a zero register, then the rest.
uint32_t FinishLane(const unsigned char lane[16], const unsigned char* rest, size_t length) {
  return Crc32Slicing(rest, length, Crc32Slicing(lane, 16, 0));
}

__attribute__((target("pclmul"))) inline __m128i Pair128(FoldPair pair) {
  return _mm_set_epi64x(int64_t(pair.high), int64_t(pair.low));
}

// The lane moved forward by the constants' distance, XORed into next.
__attribute__((target("pclmul"))) inline __m128i Fold128(__m128i lane, __m128i constants, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul"))) inline __m128i Load128(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// One lane over the buffer's remaining 16-byte blocks, then the tail.
__attribute__((target("pclmul"))) uint32_t FinishFold128(__m128i lane, const unsigned char* data, size_t length) {
  const __m128i by128 = Pair128(foldBy128);
  for (; length >= 16; data += 16, length -= 16) lane = Fold128(lane, by128, Load128(data));
  alignas(16) unsigned char bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), lane);
  return FinishLane(bytes, data, length);
}

__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m256i Pair256(FoldPair pair) {
  return _mm256_set_epi64x(int64_t(pair.high), int64_t(pair.low), int64_t(pair.high), int64_t(pair.low));
}

__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m256i Fold256(__m256i lanes, __m256i constants,
                                                                         __m256i next) {
  __m256i low = _mm256_clmulepi64_epi128(lanes, constants, 0x00);
  __m256i high = _mm256_clmulepi64_epi128(lanes, constants, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(low, high), next);
}

__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m256i Load256(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

}  // namespace

bool Crc32PclmulAvailable() { return Features().pclmul; }
bool Crc32VpclmulAvailable() { return Features().vpclmul; }
bool Crc32Vpclmul512Available() { return Features().vpclmul512; }

// Four lanes, 64 bytes a step.
__attribute__((target("pclmul"))) uint32_t Crc32Pclmul(const unsigned char* data, size_t length, uint32_t crc) {
  if (length < 128) return Crc32Slicing(data, length, crc);
  __m128i lane0 = _mm_xor_si128(Load128(data), _mm_cvtsi32_si128(int(crc)));
  __m128i lane1 = Load128(data + 16);
  __m128i lane2 = Load128(data + 32);
  __m128i lane3 = Load128(data + 48);
  data += 64;
  length -= 64;
  const __m128i by512 = Pair128(foldBy512);
  for (; length >= 64; data += 64, length -= 64) {
    lane0 = Fold128(lane0, by512, Load128(data));
    lane1 = Fold128(lane1, by512, Load128(data + 16));
    lane2 = Fold128(lane2, by512, Load128(data + 32));
    lane3 = Fold128(lane3, by512, Load128(data + 48));
  }
  const __m128i by128 = Pair128(foldBy128);
  __m128i lane = Fold128(lane0, by128, lane1);
  lane = Fold128(lane, by128, lane2);
  lane = Fold128(lane, by128, lane3);
  return FinishFold128(lane, data, length);
}

// Four double lanes, 128 bytes a step; then down to one lane as above.
__attribute__((target("avx2,vpclmulqdq,pclmul"))) uint32_t Crc32Vpclmul(const unsigned char* data, size_t length,
                                                                        uint32_t crc) {
  if (length < 256) return Crc32Pclmul(data, length, crc);
  __m256i lanes0 = _mm256_xor_si256(Load256(data), _mm256_zextsi128_si256(_mm_cvtsi32_si128(int(crc))));
  __m256i lanes1 = Load256(data + 32);
  __m256i lanes2 = Load256(data + 64);
  __m256i lanes3 = Load256(data + 96);
  data += 128;
  length -= 128;
  const __m256i by1024 = Pair256(foldBy1024);
  for (; length >= 128; data += 128, length -= 128) {
    lanes0 = Fold256(lanes0, by1024, Load256(data));
    lanes1 = Fold256(lanes1, by1024, Load256(data + 32));
    lanes2 = Fold256(lanes2, by1024, Load256(data + 64));
    lanes3 = Fold256(lanes3, by1024, Load256(data + 96));
  }
  const __m256i by256 = Pair256(foldBy256);
  __m256i lanes = Fold256(lanes0, by256, lanes1);
  lanes = Fold256(lanes, by256, lanes2);
  lanes = Fold256(lanes, by256, lanes3);
  // The lower lane comes first in the message: move it onto the upper one.
  __m128i lane = Fold128(_mm256_castsi256_si128(lanes), Pair128(foldBy128), _mm256_extracti128_si256(lanes, 1));
  return FinishFold128(lane, data, length);
}

__attribute__((target("avx512f,vpclmulqdq,avx2,pclmul"))) inline __m512i Pair512(FoldPair pair) {
  return _mm512_set_epi64(int64_t(pair.high), int64_t(pair.low), int64_t(pair.high), int64_t(pair.low),
                          int64_t(pair.high), int64_t(pair.low), int64_t(pair.high), int64_t(pair.low));
}

__attribute__((target("avx512f,vpclmulqdq,avx2,pclmul"))) inline __m512i Fold512(__m512i lanes, __m512i constants,
                                                                                 __m512i next) {
  __m512i low = _mm512_clmulepi64_epi128(lanes, constants, 0x00);
  __m512i high = _mm512_clmulepi64_epi128(lanes, constants, 0x11);
  return _mm512_ternarylogic_epi64(low, high, next, 0x96);  // the three XORed
}

// Four quadruple lanes, 256 bytes a step (twice the 256-bit method's speed
// where the processor multiplies four pairs at once); then down to one
// 256-bit lane and on as above.
__attribute__((target("avx512f,vpclmulqdq,avx2,pclmul"))) uint32_t Crc32Vpclmul512(const unsigned char* data,
                                                                                   size_t length, uint32_t crc) {
  if (length < 512) return Crc32Vpclmul(data, length, crc);
  __m512i lanes0 = _mm512_xor_si512(_mm512_loadu_si512(data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(crc))));
  __m512i lanes1 = _mm512_loadu_si512(data + 64);
  __m512i lanes2 = _mm512_loadu_si512(data + 128);
  __m512i lanes3 = _mm512_loadu_si512(data + 192);
  data += 256;
  length -= 256;
  const __m512i by2048 = Pair512(foldBy2048);
  for (; length >= 256; data += 256, length -= 256) {
    lanes0 = Fold512(lanes0, by2048, _mm512_loadu_si512(data));
    lanes1 = Fold512(lanes1, by2048, _mm512_loadu_si512(data + 64));
    lanes2 = Fold512(lanes2, by2048, _mm512_loadu_si512(data + 128));
    lanes3 = Fold512(lanes3, by2048, _mm512_loadu_si512(data + 192));
  }
  const __m512i by512 = Pair512(foldBy512);
  __m512i lanes = Fold512(lanes0, by512, lanes1);
  lanes = Fold512(lanes, by512, lanes2);
  lanes = Fold512(lanes, by512, lanes3);
  // The lower half comes first in the message: move it onto the upper one
  // (the halves through memory: this compiler's extract intrinsics warn).
  alignas(64) unsigned char halves[64];
  _mm512_store_si512(halves, lanes);
  __m256i half = Fold256(Load256(halves), Pair256(foldBy256), Load256(halves + 32));
  __m128i lane = Fold128(_mm256_castsi256_si128(half), Pair128(foldBy128), _mm256_extracti128_si256(half, 1));
  return FinishFold128(lane, data, length);
}

#else  // no folding instructions on this processor family

bool Crc32PclmulAvailable() { return false; }
bool Crc32VpclmulAvailable() { return false; }
uint32_t Crc32Pclmul(const unsigned char* data, size_t length, uint32_t crc) { return Crc32Slicing(data, length, crc); }
uint32_t Crc32Vpclmul(const unsigned char* data, size_t length, uint32_t crc) {
  return Crc32Slicing(data, length, crc);
}
bool Crc32Vpclmul512Available() { return false; }
uint32_t Crc32Vpclmul512(const unsigned char* data, size_t length, uint32_t crc) {
  return Crc32Slicing(data, length, crc);
}

#endif
