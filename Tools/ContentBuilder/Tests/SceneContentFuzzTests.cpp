// The scene content fuzz target's check over mutants of its seeds, in the ordinary suite.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Tools/ContentBuilder/Fuzz/SceneContentFuzzDriver.h"

namespace
{
    TEST(SceneContentFuzzTest, MutatedScenesBuildOrStopWithAnErrorNamingTheFile)
    {
        // The seed is fixed, so the generator's sequence is the same each time the test is run.
        std::mt19937 random(243);
        const fuzz_support::Seeds seeds = scene_content_fuzz::Seeds();
        for (const std::vector<uint8_t>& seed : seeds)
        {
            std::string error;
            // An unmutated seed has to build without any error. The mutants below may be refused,
            // so their error text is not asked for.
            ASSERT_EQ(nullptr, scene_content_fuzz::Run(seed.data(), seed.size(), &error));
            EXPECT_EQ("", error);
        }
        for (int run = 0; run < 60; ++run)
        {
            // A copy, so each mutant starts from an unchanged seed; the runs go round the seeds in
            // turn.
            std::vector<uint8_t> bytes = seeds[size_t(run) % seeds.size()];
            fuzz_support::Mutate(bytes, random);
            ASSERT_EQ(nullptr, scene_content_fuzz::Run(bytes.data(), bytes.size())) << run;
        }
        scene_content_fuzz::Release();
        std::filesystem::remove_all(scene_content_fuzz::Folder());
    }
}
