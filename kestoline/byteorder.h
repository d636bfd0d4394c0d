// Loads of words in a given byte order. Each order's code is compiled on every
// processor, so that the tests of one run the other's too.
#pragma once

#include <cstdint>
#include <cstring>

enum class ByteOrder { kLittle, kBig };

// The byte order of this processor.
constexpr ByteOrder kByteOrder =
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    ByteOrder::kBig;
#else
    ByteOrder::kLittle;
#endif

inline uint16_t SwapBytes(uint16_t x) { return __builtin_bswap16(x); }
inline uint32_t SwapBytes(uint32_t x) { return __builtin_bswap32(x); }
inline uint64_t SwapBytes(uint64_t x) { return __builtin_bswap64(x); }

// The word a processor of byte order `order` loads from sizeof(Word) bytes at pBytes.
template <class Word, ByteOrder order>
inline Word LoadIn(const char* pBytes) {
    Word x;
    std::memcpy(&x, pBytes, sizeof x);
    if constexpr (order != kByteOrder) x = SwapBytes(x);
    return x;
}
