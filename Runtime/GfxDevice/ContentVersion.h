#pragma once

#include <atomic>
#include <cstdint>

// A version number drawn from one process-wide counter, so two holders never share a number unless
// one is a copy of the other. Change() takes a new number; a holder moved from takes a new one too,
// since its content is gone.
struct ContentVersion
{
    uint64_t value = Next();

    ContentVersion() = default;
    ContentVersion(const ContentVersion&) = default;
    ContentVersion& operator=(const ContentVersion&) = default;
    ContentVersion(ContentVersion&& other) noexcept : value(other.value) { other.value = Next(); }
    ContentVersion& operator=(ContentVersion&& other) noexcept
    {
        value = other.value;
        other.value = Next();
        return *this;
    }

    void Change() { value = Next(); }

    static uint64_t Next()
    {
        static std::atomic<uint64_t> s_Counter{1};
        return s_Counter.fetch_add(1, std::memory_order_relaxed);
    }
};
