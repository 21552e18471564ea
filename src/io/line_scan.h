// Finding line ends many bytes at a time: the one search that every input byte goes through.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Bytes that may be read past the end of the bytes searched: blocks that are searched carry this
// much room behind them.
inline constexpr std::size_t SCAN_SLACK = 32;

// The first LF in [from, limit), or nullptr. Reads up to SCAN_SLACK - 1 bytes past `limit`
// (their values do not matter). Lines are short, so 32 bytes are compared at once where the
// processor can, instead of calling memchr for each line: most lines then take one step.
inline const char* findLineFeed(const char* from, const char* limit) {
#if defined(__SSE2__)
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    for (const char* p = from; p < limit; p += 32) {
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, lineFeeds))) |
                     static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, lineFeeds)))
                         << 16;
        auto left = static_cast<std::size_t>(limit - p);
        if (left < 32)
            found &= (1u << left) - 1;
        if (found != 0)
            return p + __builtin_ctz(found);
    }
    return nullptr;
#else
    return static_cast<const char*>(
        std::memchr(from, '\n', static_cast<std::size_t>(limit - from)));
#endif
}
