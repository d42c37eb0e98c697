/*
 * Implements the conversions and range helpers around Rand, its seeding, and the shared
 * generator's lifetime. Seeds come from the system's random bytes, or from a hash of clock,
 * counter, process and host data if that call fails. The shared generator is published through an
 * atomic pointer: start-up fills the state before storing it, and shutdown swaps in null before
 * freeing.
 */
#include "Runtime/Math/Random/rand.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LudexGUID.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/SpookyV2.h"

#include <atomic>
#include <cstring>
#include <sys/time.h>
#include <unistd.h>

float Rand::GetFloatFromInt(uint32_t value)
{
    const uint32_t kScaleBits = 0x34000001u;  // 1.1920930376e-7, so 8388607 maps to exactly 1.0
    float scale;
    // Copies the bit pattern into the float without breaking the aliasing rules.
    memcpy(&scale, &kScaleBits, sizeof(scale));
    return static_cast<float>(value & 0x007FFFFFu) * scale;
}

float RangedRandom(Rand& r, float min, float max)
{
    float t = r.GetFloat();
    float a = t * min;
    float b = (1.0f - t) * max;
    return a + b;
}

int32_t RangedRandom(Rand& r, int32_t min, int32_t max)
{
    if (min < max)
    {
        // The difference is taken unsigned because max - min can exceed the int32_t range. With
        // min = -5 and max = 5 the range is 10, and a draw of 23 gives -5 + 3 = -2.
        uint32_t range = static_cast<uint32_t>(max) - static_cast<uint32_t>(min);
        return static_cast<int32_t>(static_cast<uint32_t>(min) + r.Get() % range);
    }
    if (max < min)
    {
        uint32_t range = static_cast<uint32_t>(min) - static_cast<uint32_t>(max);
        // Counts down from min: for min = 5 and max = 2 the results are 5, 4 or 3.
        return static_cast<int32_t>(static_cast<uint32_t>(min) - r.Get() % range);
    }
    return min;
}

void InitRandState4(Rand4& state, uint32_t seed)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        Rand r(seed + 367u * static_cast<uint32_t>(lane));
        // Lanes are columns here, so one generator's words are spread over the four rows.
        state.words[0][lane] = r.x;
        state.words[1][lane] = r.y;
        state.words[2][lane] = r.z;
        state.words[3][lane] = r.w;
    }
}

namespace
{
    std::atomic<int32_t> s_SeedFallbackCounter{1};

    uint64_t FoldedSpookyHash(const void* data, size_t length)
    {
        // Zero seeds make the hash depend on the input bytes alone.
        uint64_t h1 = 0, h2 = 0;
        SpookyHash::Hash128(data, length, &h1, &h2);
        return h1 ^ h2;
    }
}

void GenerateFallbackRandomSeed128(void* out)
{
    static const char kVersionText[] = "Ludex runtime seed fallback v1";

    uint64_t record[6];
    timeval now;
    gettimeofday(&now, nullptr);
    // 100-nanosecond ticks since the start of year 1.
    record[0] = static_cast<uint64_t>(now.tv_sec) * 10000000ull + static_cast<uint64_t>(now.tv_usec) * 10ull +
        621355968000000000ull;
    record[1] = static_cast<uint64_t>(GetHighPrecisionTicks());
    record[2] = FoldedSpookyHash(kVersionText, sizeof(kVersionText) - 1);
    // The counter separates calls within one process that read the same clock values. The first
    // call records 2.
    record[3] = static_cast<uint64_t>(
        static_cast<int64_t>(s_SeedFallbackCounter.fetch_add(1, std::memory_order_seq_cst) + 1));
    record[4] = static_cast<uint64_t>(static_cast<int64_t>(getpid()));
    // Zero filling and passing one byte less keep the name terminated for strlen.
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    record[5] = FoldedSpookyHash(host, strlen(host));

    uint64_t h1 = 0, h2 = 0;
    SpookyHash::Hash128(record, sizeof(record), &h1, &h2);
    memcpy(out, &h1, 8);
    memcpy(static_cast<char*>(out) + 8, &h2, 8);
}

void GenerateRandomSeed128(void* out)
{
    // The fallback writes all 16 bytes, so nothing from a failed first attempt remains.
    if (!GetRandomBytes(out, 16))
        GenerateFallbackRandomSeed128(out);
}

namespace
{
    std::atomic<Rand*> s_GlobalRand{nullptr};
}

Rand* GetGlobalRand()
{
    return s_GlobalRand.load(std::memory_order_acquire);
}

void InitializeGlobalRand(void*)
{
    // A repeated call keeps the existing generator and its sequence.
    if (s_GlobalRand.load(std::memory_order_acquire) != nullptr)
        return;
    void* block = MallocInternal(sizeof(Rand), 16, kMemUtility, kAllocateOptionNone, "Runtime/Math/Random/rand", 26);
    Rand* state = new (block) Rand();
    // Overwrites the four words the constructor set. This must precede the release store, so that
    // a thread loading the pointer with acquire sees a seeded state.
    GenerateRandomSeed128(state);
    s_GlobalRand.store(state, std::memory_order_release);
}

namespace
{
    RegisterRuntimeInitializeAndCleanup s_GlobalRandRegistration(&InitializeGlobalRand, &CleanupGlobalRand, 0);
}

void CleanupGlobalRand(void*)
{
    // The exchange hands the pointer to one caller only, so a second cleanup gets null and frees
    // nothing.
    Rand* state = s_GlobalRand.exchange(nullptr, std::memory_order_acq_rel);
    if (state != nullptr)
        FreeWithLabel(state, kMemUtility);
}
