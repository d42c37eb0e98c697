/*
 * Turns hashes into text and derives new hashes with SpookyHash, whose two in/out words carry the
 * seed in and the result out. Floats are first reduced to integer thousandths, so tiny differences
 * between inputs usually do not change the hash.
 */
#include "Runtime/Utilities/Hash128.h"

#include <cstdio>

#include "Runtime/Utilities/SpookyV2.h"

core::string Hash128ToString(const Hash128& hash)
{
    // Each pass writes two digits and a terminator that the next pass overwrites; byte 33 holds
    // the last one.
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02hhx", hash.bytes[i]);
    return core::string(text, 32);
}

Hash128 CombineHash128(const Hash128* seed, const Hash128* a, const Hash128* b)
{
    Hash128 result = *seed;
    SpookyHash::Hash128(a->bytes, 16, &result.u64[0], &result.u64[1]);
    SpookyHash::Hash128(b->bytes, 16, &result.u64[0], &result.u64[1]);
    return result;
}

int32_t QuantizeForHash128(float value)
{
    // Truncation goes toward zero: 0.002 gives 2.5 and then 2, -0.002 gives -1.5 and then -1.
    const float scaled = value * 1000.0f + 0.5f;
    // A plain conversion is undefined outside the int32 range; saturate as the phone's
    // conversion instruction does.
    if (!(scaled == scaled))
        return 0;
    if (scaled >= 2147483648.0f)
        return INT32_MAX;
    if (scaled <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

namespace
{
    template<int N>
    Hash128 HashQuantizedFloats(const float* values)
    {
        int32_t quantized[N];
        for (int i = 0; i < N; ++i)
            quantized[i] = QuantizeForHash128(values[i]);
        Hash128 result;
        SpookyHash::Hash128(quantized, sizeof(quantized), &result.u64[0], &result.u64[1]);
        return result;
    }
}

Hash128 Hash128FromQuantizedMatrix4x4(const float* values16)
{
    return HashQuantizedFloats<16>(values16);
}

Hash128 Hash128FromQuantizedVector3(const float* values3)
{
    return HashQuantizedFloats<3>(values3);
}
