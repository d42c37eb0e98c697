#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Graphics/AsyncUploadTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    // A request record over its own buffer, as the upload manager's read would leave it.
    struct UploadRequest
    {
        TextureUploadInstruction* instruction = AsyncUploadTexture::AcquireInstruction();
        std::vector<uint8_t> buffer;

        ~UploadRequest() { AsyncUploadTexture::ReturnInstruction(instruction); }

        void Allocate()
        {
            uint64_t readSize = 0, total = 0, layoutBOffset = 0;
            ASSERT_TRUE(AsyncUploadTexture::ComputeSizes(*instruction, readSize, total, layoutBOffset));
            buffer.assign(size_t(total), 0);
            for (uint64_t i = 0; i < readSize; ++i)
                buffer[size_t(i)] = uint8_t(i * 7 + i / 251);
            instruction->data = buffer.data();
            if (instruction->flags & kUploadNeedsConversion)
            {
                instruction->layoutA.data = buffer.data() + readSize + GetTextureFormatPadding(instruction->format);
                instruction->layoutB.data = buffer.data() + layoutBOffset;
            }
        }

        void Run(JobFunc job)
        {
            JobFence fence;
            AsyncUploadTexture::RunUploadJob(fence, job, instruction);
            SyncFence(fence);
        }
    };

    void DescribeCube(TextureUploadInstruction& instruction, int side, int reduction)
    {
        const int mips = 1 + [&] {
            int levels = 0;
            for (int s = side; s > 1; s >>= 1)
                ++levels;
            return levels;
        }();
        instruction.format = kTexFormatRGBA32;
        instruction.width = instruction.dataWidth = uint32_t(side);
        instruction.height = instruction.dataHeight = uint32_t(side);
        instruction.faceSize = CalculateImageSizeWithMips(side, side, kTexFormatRGBA32, mips);
        instruction.dataSize = 6 * instruction.faceSize;
        instruction.imageCount = 1;
        instruction.mipReduction = reduction;
        instruction.packedSettings = TexturePackedSettings::Pack(mips, 1, kTexDimCUBE, 0, 1, 1, 1, 1);
    }

    void DescribeConversion(TextureUploadInstruction& instruction, int usageMode)
    {
        auto layout = [](TextureDataLayout& l, int side) {
            l.width = l.height = side;
            l.imageCount = 2;
            l.format = kTexFormatRGBA32;
            l.mipCount = 3;
            l.mipChainSize = CalculateImageSizeWithMips(side, side, kTexFormatRGBA32, 3);
        };
        instruction.format = kTexFormatRGBA32;
        instruction.width = instruction.dataWidth = 20;
        instruction.height = instruction.dataHeight = 20;
        instruction.dataSize = CalculateImageSizeWithMips(20, 20, kTexFormatRGBA32, 3);
        instruction.imageCount = 2;
        instruction.flags = kUploadNeedsConversion | kUploadSecondItem;
        instruction.packedSettings = TexturePackedSettings::Pack(3, 1, kTexDim2D, usageMode, 1, 0, 0, 0);
        layout(instruction.layoutA, 32);
        layout(instruction.layoutB, 32);
    }

    struct JobResults
    {
        std::vector<uint8_t> cube, converted, convertedPlain;
    };

    JobResults RunJobs()
    {
        JobResults results;
        {
            UploadRequest request;
            DescribeCube(*request.instruction, 32, 1);
            request.Allocate();
            request.Run(&AsyncUploadTexture::CubemapRelayoutJob);
            results.cube.assign(request.instruction->data, request.instruction->data + request.instruction->dataSize);
        }
        for (int usage : {0, 6})
        {
            UploadRequest request;
            DescribeConversion(*request.instruction, usage);
            request.Allocate();
            request.Run(&AsyncUploadTexture::ConversionJob);
            (usage == 0 ? results.converted : results.convertedPlain) = request.buffer;
        }
        return results;
    }
}

TEST(TextureUploadJobsConcurrent, PooledRequestsComeBackCleared)
{
    TextureUploadInstruction* first = AsyncUploadTexture::AcquireInstruction();
    first->filePath = "some/long/path/to/a/resource/file/that/does/not/fit/inline.resS";
    first->textureName = "a texture with a long name, kept on the heap";
    first->data = reinterpret_cast<uint8_t*>(first);
    first->dataSize = 99;
    first->packedSettings = 0xFFFFFFFFu;
    AsyncUploadTexture::ReturnInstruction(first);
    // The pool hands the last returned record out first.
    TextureUploadInstruction* again = AsyncUploadTexture::AcquireInstruction();
    EXPECT_TRUE(again->filePath.empty());
    EXPECT_TRUE(again->textureName.empty());
    EXPECT_EQ(nullptr, again->data);
    EXPECT_EQ(nullptr, again->decrunchedData);
    EXPECT_EQ(0u, again->dataSize);
    EXPECT_EQ(0u, again->packedSettings);
    AsyncUploadTexture::ReturnInstruction(again);
}

// A cube whose limit drops a level keeps the tail of each face's chain; one too small to drop any
// copies each face whole.
TEST(TextureUploadJobsConcurrent, CubemapTrimmingKeepsEachFacesTail)
{
    struct Case
    {
        int side, reduction, keptSide;
    };
    for (const Case& c : {Case{32, 1, 16}, Case{32, 2, 8}, Case{8, 1, 8}})
    {
        SCOPED_TRACE(c.side * 10 + c.reduction);
        UploadRequest request;
        DescribeCube(*request.instruction, c.side, c.reduction);
        const int mips = TexturePackedSettings::MipCount(request.instruction->packedSettings);
        const uint64_t loaded = request.instruction->dataSize;
        request.Allocate();
        const std::vector<uint8_t> original = request.buffer;
        request.Run(&AsyncUploadTexture::CubemapRelayoutJob);
        const TextureUploadInstruction& out = *request.instruction;
        const int dropped = mips - TexturePackedSettings::MipCount(out.packedSettings);
        const uint64_t kept = CalculateImageSizeWithMips(c.keptSide, c.keptSide, kTexFormatRGBA32, mips - dropped);
        EXPECT_EQ(uint32_t(c.keptSide), out.width);
        EXPECT_EQ(uint32_t(c.keptSide), out.height);
        EXPECT_EQ(1 << dropped, c.side / c.keptSide);
        EXPECT_EQ(kept, out.faceSize);
        EXPECT_EQ(6 * kept, out.dataSize);
        EXPECT_EQ(0, out.mipReduction);
        ASSERT_GE(out.data, request.buffer.data() + loaded);
        for (int face = 0; face < 6; ++face)
        {
            const uint8_t* expected = original.data() + (uint64_t(face) + 1) * (loaded / 6) - kept;
            EXPECT_EQ(0, std::memcmp(expected, out.data + face * kept, size_t(kept))) << face;
        }
        // The loaded data itself is untouched.
        EXPECT_EQ(0, std::memcmp(original.data(), request.buffer.data(), size_t(loaded)));
    }
}

// The jobs run inline without workers and scheduled with them; both give the same bytes.
TEST(TextureUploadJobsConcurrent, JobsGiveTheSameBytesWithAndWithoutWorkers)
{
    if (GetJobQueue() != nullptr)
        GTEST_SKIP() << "a job system is already running";
    const JobResults withoutWorkers = RunJobs();
    ASSERT_FALSE(withoutWorkers.cube.empty());
    CreateJobQueue("Job", "Worker", 7);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    ASSERT_EQ(7, GetJobQueue()->GetWorkerCount());
    const JobResults scheduled = RunJobs();
    StopJobSystem();
    DestroyJobSystem();
    EXPECT_EQ(withoutWorkers.cube, scheduled.cube);
    EXPECT_EQ(withoutWorkers.converted, scheduled.converted);
    EXPECT_EQ(withoutWorkers.convertedPlain, scheduled.convertedPlain);
    // Usage mode 6 fills only the padded layout: layout A stays zero.
    EXPECT_NE(withoutWorkers.converted, withoutWorkers.convertedPlain);
}
