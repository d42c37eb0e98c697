/*
 * Checks that two name registries hand out one id per name when several threads register the same
 * names at once. Both tests run ten rounds in which RegisterFromThreads releases four threads
 * together and gathers a table of ids by thread and name, and ExpectOneDistinctIdPerName then
 * compares the rows. The keyword test also checks that the ids are packed without gaps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
    constexpr int kRegistryThreads = 4;
    constexpr int kRegistryNames = 48;

    // Each thread registers the same names in its own order; every name must end with one id.
    template<typename Register>
    std::vector<std::vector<int32_t>> RegisterFromThreads(Register registerName)
    {
        // Full size before any thread starts: each thread then writes only its own row, and no
        // vector grows while others write, so the table needs no lock.
        std::vector<std::vector<int32_t>> ids(kRegistryThreads, std::vector<int32_t>(kRegistryNames));
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kRegistryThreads; ++t)
        {
            threads.emplace_back([&, t] {
                // Holds the early threads until all have been created; otherwise the first could
                // finish its 48 names before the last one starts, and nothing would overlap.
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < kRegistryNames; ++i)
                {
                    // Even threads count up and odd ones down, so at i = 0 thread 0 registers name
                    // 0 and thread 1 name 47. Storing by n, not i, keeps the columns comparable.
                    const int n = (t % 2 == 0) ? i : kRegistryNames - 1 - i;
                    ids[t][n] = registerName(n);
                }
            });
        }
        go.store(true);
        for (std::thread& thread : threads)
            thread.join();
        return ids;
    }

    void ExpectOneDistinctIdPerName(const std::vector<std::vector<int32_t>>& ids)
    {
        std::set<int32_t> distinct;
        for (int n = 0; n < kRegistryNames; ++n)
        {
            for (int t = 1; t < kRegistryThreads; ++t)
                EXPECT_EQ(ids[t][n], ids[0][n]) << n;
            distinct.insert(ids[0][n]);
        }
        EXPECT_EQ(distinct.size(), static_cast<size_t>(kRegistryNames));
    }
}

TEST(ShaderRegistriesConcurrent, TagNamesRegisteredFromThreadsShareOneIdEach)
{
    for (int round = 0; round < 10; ++round)
    {
        // The tag registry is reached through a static call and outlives a round, so the round
        // number makes the names new each time. The keyword test gets the same effect from a fresh
        // map.
        const std::string prefix = "ShaderTagsConcurrent_" + std::to_string(round) + "_";
        ExpectOneDistinctIdPerName(RegisterFromThreads([&](int n) {
            return ShaderTags::NameToID(core::string((prefix + std::to_string(n)).c_str()));
        }));
    }
}

TEST(ShaderRegistriesConcurrent, GlobalKeywordsCreatedFromThreadsAreDense)
{
    for (int round = 0; round < 10; ++round)
    {
        ShaderGlobalKeywordMap map;
        const std::vector<std::vector<int32_t>> ids = RegisterFromThreads([&](int n) {
            return map.Create(("KEYWORD_" + std::to_string(n)).c_str());
        });
        ExpectOneDistinctIdPerName(ids);
        // 48 names requested by four threads must count as 48 entries, not 192. With ids counted
        // from 0, a skipped id would push another to 48 or above and fail the check below.
        EXPECT_EQ(map.GetCount(), kRegistryNames);
        for (int n = 0; n < kRegistryNames; ++n)
            EXPECT_LT(ids[0][n], kRegistryNames);
    }
}
