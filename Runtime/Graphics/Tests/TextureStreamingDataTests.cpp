// Texture streaming's calculation on hand-built snapshots: desired mips from camera distance and
// texel density, the budget fit by priority and distance, kept detail, the change list, and the
// recycling of records and link blocks.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "Runtime/Graphics/TextureStreamingData.h"

namespace
{
    constexpr TextureFormat kRGBA32 = 4;

    // Textures of size x size RGBA32, each used by one renderer (a unit box) at the given distance
    // along x from a camera at the origin.
    struct Scene
    {
        Scene(const std::vector<float>& distances, int size = 256)
        {
            data = TextureStreamingData::Create();
            results = TextureStreamingResults::Create();
            for (size_t i = 0; i < distances.size(); ++i)
            {
                const int32_t t = data->AllocateTexture();
                TextureStreamingTexture& record = data->textures[size_t(t)];
                record.texelCount = float(size) * float(size);
                record.loadedMip = kStreamingReferencedBit;
                ComputeStreamingChainSizes(record, size, size, kRGBA32);
                TextureStreamingRenderer renderer;
                renderer.center = Vector3f(distances[i] + 0.5f, 0, 0);
                renderer.extents = Vector3f(0.5f, 0.5f, 0.5f);
                renderer.firstLink = data->AllocateLinks(1);
                renderer.uses = 1;
                data->links[size_t(renderer.firstLink)] = TextureStreamingLink{t, 1.0f};
                data->renderers.push_back(renderer);
            }
            camera.pixelHeight = 1000000;  // every use wants mip 0
        }
        ~Scene()
        {
            data->Release();
            results->Release();
        }
        const TextureStreamingTexture& Record(int i) const { return data->textures[size_t(i)]; }
        uint64_t Chain(int mip) const { return uint64_t(Record(0).ChainSize(mip)); }

        // One job over every renderer, as the manager prepares it.
        void Run(uint64_t budget, int maxReduction = 4, int listSize = 8, int minMip = 0)
        {
            results->maxReduction = uint8_t(maxReduction);
            results->Resize(int32_t(data->textures.size()), int32_t(data->renderers.size()));
            results->SetChangeListSize(listSize);
            for (size_t i = 0; i < data->textures.size(); ++i)
                data->valid[i] = data->textures[i].IsFree() ? 0 : 1;
            for (size_t i : invalid)
                data->valid[i] = 0;
            job.slice = 0;
            job.cameras.clear();
            job.cameras.push_back(camera);
            job.memoryBudget = budget;
            job.minMip = minMip;
            job.maxReduction = maxReduction;
            job.results = results;
            data->AddRef();
            job.data = data;
            TextureStreamingJob(&job);
        }
        std::vector<int> BudgetMips() const
        {
            std::vector<int> mips;
            for (const TextureStreamingResult& r : results->results)
                mips.push_back(r.budgetMip);
            return mips;
        }
        std::vector<int> Changes() const
        {
            return std::vector<int>(results->changeList.begin(), results->changeList.begin() + results->changeCount);
        }

        TextureStreamingData* data;
        TextureStreamingResults* results;
        TextureStreamingCamera camera;
        TextureStreamingJobData job;
        std::vector<size_t> invalid;  // records left out of the valid set
    };
}

TEST(TextureStreamingCalculation, DesiredMipFollowsDistanceDensityAndTextureScale)
{
    TextureStreamingCamera camera;
    camera.pixelHeight = 100;
    camera.fieldOfView = 60.0f;
    const float k = StreamingCameraConstant(camera);
    EXPECT_NEAR(7500.0f, k, 1.0f);
    TextureStreamingRenderer renderer;
    renderer.extents = Vector3f(1, 1, 1);

    // Inside the bounds: full detail.
    renderer.center = Vector3f(0.5f, 0, 0);
    EXPECT_EQ(0.0f, CalculateDesiredMip(camera, k, renderer, 1.0f, 65536.0f));

    // Ten units beyond the box: 0.5 log2(100 * 65536 / 7500).
    renderer.center = Vector3f(11, 0, 0);
    const float far = CalculateDesiredMip(camera, k, renderer, 1.0f, 65536.0f);
    EXPECT_NEAR(0.5f * std::log2(100.0f * 65536.0f / k), far, 1e-4f);
    // A (2, 2) texture scale is a 4 times smaller metric: one level less detail; a bias adds on.
    EXPECT_NEAR(far + 1.0f, CalculateDesiredMip(camera, k, renderer, 0.25f, 65536.0f), 1e-4f);
    camera.mipBias = 0.5f;
    EXPECT_NEAR(far + 0.5f, CalculateDesiredMip(camera, k, renderer, 1.0f, 65536.0f), 1e-4f);
    // A renderer scale below 1e-6 counts as 1.
    renderer.scale = 0.0f;
    EXPECT_NEAR(far + 0.5f, CalculateDesiredMip(camera, k, renderer, 1.0f, 65536.0f), 1e-4f);
}

// Four equal textures at distances in any order: the budget decides how many keep their top mip,
// and the nearest keep it first; none goes past the maximum reduction.
TEST(TextureStreamingCalculation, TheBudgetGivesTheNearestTexturesTheirTopMipsFirst)
{
    const std::vector<std::vector<float>> orders = {{1, 2, 3, 4}, {4, 3, 2, 1}, {3, 1, 4, 2}};
    struct Case
    {
        const char* name;
        int fullCount;   // textures that keep mip 0, nearest first
        int otherMip;    // the mip of the others
        uint64_t slack;  // bytes above the exact fit
    } cases[] = {
        {"everything fits", 4, 0, 0},
        {"half fits", 2, 1, 0},
        {"half fits with room to spare", 2, 1, 1000},
        {"one fits", 1, 1, 0},
        {"none fits", 0, 1, 0},
    };
    for (const std::vector<float>& distances : orders)
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Scene scene(distances);
            const uint64_t budget = uint64_t(c.fullCount) * scene.Chain(0) +
                uint64_t(4 - c.fullCount) * scene.Chain(c.otherMip) + c.slack;
            scene.Run(budget);
            for (size_t i = 0; i < distances.size(); ++i)
            {
                int rank = 0;
                for (float d : distances)
                    rank += d < distances[i] ? 1 : 0;
                EXPECT_EQ(rank < c.fullCount ? 0 : c.otherMip, scene.BudgetMips()[i]) << "distance " << distances[i];
            }
            EXPECT_LE(scene.job.targetMemory, budget);
            EXPECT_EQ(4 * scene.Chain(0), scene.job.desiredMemory);
        }

    // A budget nothing fits into stops at the maximum reduction.
    Scene scene({1, 2});
    scene.Run(1, 3);
    EXPECT_EQ((std::vector<int>{3, 3}), scene.BudgetMips());
    EXPECT_GT(scene.job.targetMemory, 1u);
    // ... and never past mip 8, whatever the reduction allows.
    scene.Run(1, 20);
    EXPECT_EQ((std::vector<int>{8, 8}), scene.BudgetMips());
}

// A texture used near and far sorts by its nearest use, whichever use comes last.
TEST(TextureStreamingCalculation, ATextureSortsByItsNearestUse)
{
    Scene scene({1, 2});
    TextureStreamingRenderer far = scene.data->renderers[0];
    far.center = Vector3f(50.5f, 0, 0);
    far.firstLink = scene.data->AllocateLinks(1);
    scene.data->links[size_t(far.firstLink)] = TextureStreamingLink{0, 1.0f};
    scene.data->renderers.push_back(far);
    scene.Run(scene.Chain(0) + scene.Chain(1));
    EXPECT_EQ((std::vector<int>{0, 1}), scene.BudgetMips());
    EXPECT_FLOAT_EQ(1.0f, scene.results->results[0].distance);
}

// A record that is not valid (not counted in the memory) is never reduced: taking its chain off the
// total would stop the walk with the valid texture still over the budget.
TEST(TextureStreamingCalculation, TheBudgetReducesOnlyValidTextures)
{
    Scene scene({1, 5});
    scene.data->textures[1].loadedMip = 0;  // unreferenced: it starts at full detail
    scene.invalid = {1};
    scene.Run(scene.Chain(1));
    EXPECT_EQ((std::vector<int>{1, 0}), scene.BudgetMips());
    EXPECT_EQ(scene.Chain(1), scene.job.targetMemory);
}

TEST(TextureStreamingCalculation, HigherPriorityKeepsDetailUntilLowerOnesAreReducedAsFarAsAllowed)
{
    // Texture 0 is nearer but of lower priority.
    Scene scene({1, 5});
    scene.data->textures[1].priority = 1;
    // One level off one texture fits.
    scene.Run(scene.Chain(0) + scene.Chain(1));
    EXPECT_EQ((std::vector<int>{1, 0}), scene.BudgetMips());
    // Reducing the lower-priority one to the maximum (2) is not enough: only then does the other drop.
    scene.Run(scene.Chain(3) + scene.Chain(2), 2);
    EXPECT_EQ((std::vector<int>{2, 2}), scene.BudgetMips());
    scene.Run(scene.Chain(2) + scene.Chain(1), 2);
    EXPECT_EQ((std::vector<int>{2, 1}), scene.BudgetMips());
}

TEST(TextureStreamingCalculation, CamerasForcedMipsAndUnreferencedTexturesSetTheStartingMip)
{
    Scene scene({0, 40, 40});
    scene.camera.pixelHeight = 100;
    // Texture 1 is used by nobody: it wants the minimum; texture 2 has a forced mip.
    scene.data->renderers[1].uses = 0;
    scene.data->renderers[1].firstLink = -1;
    scene.data->textures[1].loadedMip = 0;
    scene.data->textures[2].forcedMip = 3;
    scene.Run(UINT64_MAX / 2, 6, 8, 1);
    EXPECT_EQ(1, scene.results->results[0].desiredMip);  // inside: mip 0, clamped to the minimum
    EXPECT_EQ(1, scene.results->results[1].desiredMip);
    EXPECT_EQ(3, scene.results->results[2].desiredMip);
    // Far from the only camera the referenced texture wants less detail.
    scene.camera.position = Vector3f(-30, 0, 0);
    scene.data->textures[2].forcedMip = kStreamingNoForcedMip;
    scene.Run(UINT64_MAX / 2, 6, 8, 0);
    EXPECT_EQ(int(std::floor(0.5f * std::log2(900.0f * 65536.0f / StreamingCameraConstant(scene.camera)))),
        scene.results->results[0].desiredMip);
    // No camera at all: referenced textures start at the maximum reduction.
    scene.camera.pixelHeight = 0;
    scene.Run(UINT64_MAX / 2, 6, 8, 0);
    EXPECT_EQ(6, scene.results->results[2].desiredMip);
}

TEST(TextureStreamingCalculation, LoadedDetailIsKeptWhileTheBudgetAllowsInSortedOrder)
{
    Scene scene({1, 2, 3});
    scene.camera.pixelHeight = 0;  // everyone desires the maximum reduction, 4
    for (int i = 0; i < 3; ++i)
    {
        scene.data->textures[size_t(i)].requestedMip = 0;
        scene.data->textures[size_t(i)].loadedMip = kStreamingReferencedBit;
    }
    // Room for two full chains besides one at mip 4: the nearest two keep theirs.
    scene.Run(2 * scene.Chain(0) + scene.Chain(4));
    EXPECT_EQ((std::vector<int>{0, 0, 4}), scene.BudgetMips());
    // The first that does not fit ends the walk even if a later one would.
    scene.data->textures[0].requestedMip = 0;
    scene.data->textures[1].requestedMip = 3;
    scene.data->textures[1].loadedMip = kStreamingReferencedBit | 3;
    scene.Run(scene.Chain(4) + scene.Chain(2) + scene.Chain(4) + 10);
    EXPECT_EQ((std::vector<int>{4, 4, 4}), scene.BudgetMips());
}

TEST(TextureStreamingCalculation, TheChangeListLoadsNearestFirstAndDropsToMakeRoom)
{
    Scene scene({1, 2, 3});
    for (int i = 0; i < 3; ++i)
        scene.data->textures[size_t(i)].requestedMip = scene.data->textures[size_t(i)].loadedMip =
            kStreamingReferencedBit | 2;
    // Everything fits: loads in sorted order, as many as the list holds.
    scene.Run(3 * scene.Chain(0), 4, 2);
    EXPECT_EQ((std::vector<int>{0, 1}), scene.Changes());

    // Only two fit at mip 0, and the farthest is loaded at more detail than allowed: the first load
    // fits, the second waits for the drop.
    scene.data->textures[2].requestedMip = scene.data->textures[2].loadedMip = kStreamingReferencedBit | 0;
    scene.Run(2 * scene.Chain(0) + scene.Chain(1), 4, 8);
    EXPECT_EQ((std::vector<int>{0, 0, 1}), scene.BudgetMips());
    EXPECT_EQ((std::vector<int>{0, 2, 1}), scene.Changes());

    // A load in flight is not listed again.
    scene.data->textures[0].requestedMip = 0;
    scene.Run(3 * scene.Chain(0), 4, 8);
    EXPECT_EQ((std::vector<int>{1}), scene.Changes());
}

TEST(TextureStreamingCalculation, RecordsAndLinkBlocksAreRecycled)
{
    TextureStreamingData* data = TextureStreamingData::Create();
    const int32_t a = data->AllocateTexture();
    const int32_t b = data->AllocateTexture();
    data->FreeTexture(a);
    EXPECT_TRUE(data->textures[size_t(a)].IsFree());
    EXPECT_EQ(1, data->textureCount);
    EXPECT_EQ(a, data->AllocateTexture());
    EXPECT_EQ(b + 1, data->AllocateTexture());

    const int32_t three = data->AllocateLinks(3);
    const int32_t two = data->AllocateLinks(2);
    data->FreeLinks(three, 3);
    EXPECT_TRUE(data->MoreLinksFreeThan(0.5));
    EXPECT_EQ(5, data->AllocateLinks(2));  // no free block of two: appended
    EXPECT_EQ(three, data->AllocateLinks(3));
    EXPECT_FALSE(data->MoreLinksFreeThan(0.0));

    // Compaction packs the live blocks and keeps their entries.
    TextureStreamingRenderer renderer;
    renderer.firstLink = two;
    renderer.uses = 2;
    data->links[size_t(two)] = TextureStreamingLink{7, 0.5f};
    data->renderers.push_back(renderer);
    data->FreeLinks(three, 3);
    TextureStreamingData* packed = data->CloneCompacted();
    ASSERT_EQ(2u, packed->links.size());
    EXPECT_EQ(0, packed->renderers[0].firstLink);
    EXPECT_EQ(7, packed->links[0].textureIndex);
    EXPECT_EQ(0.5f, packed->links[0].uvMetric);
    EXPECT_EQ(0u, packed->freedLinks);
    packed->Release();
    data->Release();
}

TEST(TextureStreamingCalculation, ChainSizesCountCrunchedFormatsAsTheirPlainOnes)
{
    TextureStreamingTexture plain, crunched, rgba;
    ComputeStreamingChainSizes(plain, 512, 128, 10);
    ComputeStreamingChainSizes(crunched, 512, 128, kTexFormatDXT1Crunched);
    ComputeStreamingChainSizes(rgba, 1024, 2, kRGBA32);
    for (int k = 0; k < kStreamingAccountedMips; ++k)
        EXPECT_EQ(plain.memoryByTopMip[k], crunched.memoryByTopMip[k]) << k;
    // Mip 8 of 1024 x 2 is 4 x 1; each level halves with a minimum of 1.
    EXPECT_EQ(16, rgba.memoryByTopMip[8]);
    EXPECT_EQ(16 + 32, rgba.memoryByTopMip[7]);
    EXPECT_EQ(1024 * 2 * 4 + 512 * 4 + 256 * 4 + 128 * 4 + 64 * 4 + 32 * 4 + 16 * 4 + 8 * 4 + 4 * 4,
        rgba.memoryByTopMip[0]);
    EXPECT_EQ(0, rgba.ChainSize(9));
}
