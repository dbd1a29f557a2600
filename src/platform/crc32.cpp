/*
 * Computes a CRC-32 by one of two routes that share the same running, inverted register. Inputs of
 * 64 bytes or more go through the folding routine when the processor supports it, and the register
 * it returns continues in the table routine, which takes the remaining bytes. Shorter inputs, and
 * other processors, use the tables alone. The inversion at the start and end belongs to the public
 * function, so the two helpers can be chained in the middle of a sum.
 */
#include "crc32.h"

#include <QtEndian>
#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FENNIC_CRC32_CLMUL 1
#include <immintrin.h>
#endif

namespace {

using Tables = std::array<std::array<quint32, 256>, 8>;

constexpr Tables makeTables()
{
    Tables tables{};
    for (quint32 byte = 0; byte < 256; ++byte) {
        quint32 crc = byte;
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        tables[0][byte] = crc;
    }
    // Entry [slice][byte] is the register left by that byte followed by `slice` zero bytes; each
    // table therefore needs the one before it.
    for (quint32 byte = 0; byte < 256; ++byte)
        for (size_t slice = 1; slice < 8; ++slice)
            tables[slice][byte] =
                (tables[slice - 1][byte] >> 8) ^ tables[0][tables[slice - 1][byte] & 0xFF];
    return tables;
}

constexpr Tables tables = makeTables();

// Slicing by eight; `crc` is the running (inverted) register.
quint32 crcByTables(quint32 crc, const uchar *p, qsizetype size)
{
    while (size >= 8) {
        quint32 low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 4);
        // The register overlaps only the first four bytes. Little-endian order puts the earliest
        // byte lowest, as the reflected sum expects.
        low = qFromLittleEndian(low) ^ crc;
        high = qFromLittleEndian(high);
        // The first byte has seven more after it, hence table 7; the last has none, hence table 0.
        crc = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^
              tables[4][low >> 24] ^ tables[3][high & 0xFF] ^ tables[2][(high >> 8) & 0xFF] ^
              tables[1][(high >> 16) & 0xFF] ^ tables[0][high >> 24];
        p += 8;
        size -= 8;
    }
    while (size-- > 0)
        crc = (crc >> 8) ^ tables[0][(crc ^ *p++) & 0xFF];
    return crc;
}

#ifdef FENNIC_CRC32_CLMUL
// Folding with carry-less multiplication (Gopal et al., "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ", Intel 2009), constants for the reflected IEEE polynomial.
// Takes whole 16-byte blocks, at least 64 bytes; returns the running register.
#pragma GCC push_options
#pragma GCC target("pclmul,sse4.1")
quint32 crcByFolding(quint32 crc, const uchar *p, qsizetype size)
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    auto load = [](const uchar *at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
    };
    auto fold = [](__m128i x, __m128i k, __m128i next) {
        return _mm_xor_si128(
            _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)),
            next);
    };

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64;
    size -= 64;
    // Four independent lanes each jump 64 bytes ahead per round, so they must be merged in order
    // afterwards, 16 bytes apart.
    for (; size >= 64; p += 64, size -= 64) {
        x1 = fold(x1, k1k2, load(p));
        x2 = fold(x2, k1k2, load(p + 16));
        x3 = fold(x3, k1k2, load(p + 32));
        x4 = fold(x4, k1k2, load(p + 48));
    }
    x1 = fold(fold(fold(x1, k3k4, x2), k3k4, x3), k3k4, x4);
    for (; size >= 16; p += 16, size -= 16)
        x1 = fold(x1, k3k4, load(p));

    // 128 bits to 64, then Barrett reduction to 32.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                       _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
    __m128i x2b = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    x2b = _mm_clmulepi64_si128(_mm_and_si128(x2b, low32), poly, 0x00);
    return quint32(_mm_extract_epi32(_mm_xor_si128(x1, x2b), 1));
}
#pragma GCC pop_options

// Tested at run time, since only the folding function is built for these instructions.
const bool hasClmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#endif

} // namespace

quint32 crc32Ieee(QByteArrayView data)
{
    const auto *p = reinterpret_cast<const uchar *>(data.data());
    qsizetype size = data.size();
    quint32 crc = 0xFFFFFFFFu;
#ifdef FENNIC_CRC32_CLMUL
    if (size >= 64 && hasClmul) {
        // Rounds down to whole blocks: of 100 bytes, 96 are folded and 4 are left for the tables.
        const qsizetype blocks = size & ~qsizetype(15);
        crc = crcByFolding(crc, p, blocks);
        p += blocks;
        size -= blocks;
    }
#endif
    return crcByTables(crc, p, size) ^ 0xFFFFFFFFu;
}
