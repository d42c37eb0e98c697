/*
 * Runs the asynchronous texture upload jobs on hand-built request records and checks the bytes and
 * the record fields they leave behind. A test describes a texture in a pooled instruction, sizes
 * and fills a block of memory for it, runs one job and waits on its fence, then reads the results
 * back from the instruction, which the job rewrites. Values needed from before the job therefore
 * have to be saved first. The decrunching tests build their input with MakeCrunched, and one test
 * enters through ProcessCallback instead of naming a job. Pooled records, graphics capabilities
 * and the job system are process-wide state, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Graphics/AsyncUploadTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Jobs.h"
#include "Testing/LogCapture.h"

#include "Runtime/Graphics/Tests/TextureUploadTestSupport.h"

namespace
{
    // A request record over its own buffer, as the upload manager's read would leave it.
    struct UploadRequest
    {
        // The record comes from the shared pool and is borrowed for the lifetime of this object.
        TextureUploadInstruction* instruction = AsyncUploadTexture::AcquireInstruction();
        std::vector<uint8_t> buffer;

        // The destructor body runs before the members are destroyed, so the record goes back to
        // the pool while the buffer it points into still exists.
        ~UploadRequest() { AsyncUploadTexture::ReturnInstruction(instruction); }

        // Call this after the record is described, because ComputeSizes works from its format,
        // size and flags. It returns void since ASSERT_TRUE can only be used in such a function.
        void Allocate()
        {
            uint64_t readSize = 0, total = 0, layoutBOffset = 0;
            ASSERT_TRUE(AsyncUploadTexture::ComputeSizes(*instruction, readSize, total, layoutBOffset));
            buffer.assign(size_t(total), 0);
            instruction->totalSize = uint32_t(total);
            // Only the bytes that count as read get a pattern; the rest of the block stays zero.
            // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0,
            // while byte 256 is 1792 + 1, which wraps to 1. A copy taken from the wrong offset
            // therefore shows up.
            for (uint64_t i = 0; i < readSize; ++i)
                buffer[size_t(i)] = uint8_t(i * 7 + i / 251);
            // From here on the record holds raw pointers into the buffer, so the buffer must not
            // be resized or reassigned while the record is in use.
            instruction->data = buffer.data();
            if (instruction->flags & kUploadNeedsConversion)
            {
                // Layout A follows the read bytes after the format's padding, and layout B starts
                // where ComputeSizes placed it. Both lie in the same block as the source.
                instruction->layoutA.data = buffer.data() + readSize + GetTextureFormatPadding(instruction->format);
                instruction->layoutB.data = buffer.data() + layoutBOffset;
            }
        }

        // Returns only after the job has finished, so the caller may read the record and the
        // buffer straight away and the local fence is never left pending.
        void Run(JobFunc job)
        {
            JobFence fence;
            AsyncUploadTexture::RunUploadJob(fence, job, instruction);
            SyncFence(fence);
        }
    };

    // Fills in an RGBA32 cube with a full mip chain. The reduction is only stored here; applying
    // it is up to the job.
    void DescribeCube(TextureUploadInstruction& instruction, int side, int reduction)
    {
        // Counts the halvings down to 1 and adds the base level: 32 takes five halvings and gives
        // 6 mips, 8 gives 4.
        const int mips = 1 + [&] {
            int levels = 0;
            for (int s = side; s > 1; s >>= 1)
                ++levels;
            return levels;
        }();
        instruction.format = kTexFormatRGBA32;
        instruction.width = instruction.dataWidth = uint32_t(side);
        instruction.height = instruction.dataHeight = uint32_t(side);
        // One face's whole chain. For side 32 that is 4 * (1024 + 256 + 64 + 16 + 4 + 1) = 5460
        // bytes, so the six faces take 32760.
        instruction.faceSize = CalculateImageSizeWithMips(side, side, kTexFormatRGBA32, mips);
        instruction.dataSize = 6 * instruction.faceSize;
        // A cube counts as one image; its six faces show in dataSize and in the dimension packed
        // below.
        instruction.imageCount = 1;
        instruction.mipReduction = reduction;
        instruction.packedSettings = TexturePackedSettings::Pack(mips, 1, kTexDimCUBE, 0, 1, 1, 1, 1);
    }

    // Describes two 20x20 images of three mips that are to be converted into two 32x32 layouts.
    // The usage mode travels in the packed settings.
    void DescribeConversion(TextureUploadInstruction& instruction, int usageMode)
    {
        // Sets the shape of a layout but not its data pointer, which Allocate fills in once the
        // block exists.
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
        // The size of one image's chain, 1600 + 400 + 100 = 2100 bytes; the second image is
        // expressed through imageCount.
        instruction.dataSize = CalculateImageSizeWithMips(20, 20, kTexFormatRGBA32, 3);
        instruction.imageCount = 2;
        instruction.flags = kUploadNeedsConversion | kUploadSecondItem;
        instruction.packedSettings = TexturePackedSettings::Pack(3, 1, kTexDim2D, usageMode, 1, 0, 0, 0);
        layout(instruction.layoutA, 32);
        layout(instruction.layoutB, 32);
    }

    // Output of one pass over the jobs: the re-laid cube, then the conversion buffers for usage
    // mode 0 (converted) and usage mode 6 (convertedPlain).
    struct JobResults
    {
        std::vector<uint8_t> cube, converted, convertedPlain;
    };

    // Builds fresh requests from the same inputs on each call, so two calls differ only in how the
    // job system ran them.
    JobResults RunJobs()
    {
        JobResults results;
        {
            UploadRequest request;
            DescribeCube(*request.instruction, 32, 1);
            request.Allocate();
            request.Run(&AsyncUploadTexture::CubemapRelayoutJob);
            // The job points data at its output and updates dataSize, so the result is taken
            // through the record and not from the start of the buffer. The copy has to happen
            // before the request goes out of scope.
            results.cube.assign(request.instruction->data, request.instruction->data + request.instruction->dataSize);
        }
        // The whole buffer is kept for each usage mode, so a later comparison covers the source
        // bytes and both layouts.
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
    // Any non-null pointer will do here, as the test never reads through it.
    first->data = reinterpret_cast<uint8_t*>(first);
    first->dataSize = 99;
    first->packedSettings = 0xFFFFFFFFu;
    // The record belongs to the pool again after this call, so first must not be used any more.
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
        // keptSide is the expected side after the job: 32 reduced by one level gives 16, by two
        // gives 8, and a cube of side 8 keeps its size.
        int side, reduction, keptSide;
    };
    for (const Case& c : {Case{32, 1, 16}, Case{32, 2, 8}, Case{8, 1, 8}})
    {
        SCOPED_TRACE(c.side * 10 + c.reduction);
        UploadRequest request;
        DescribeCube(*request.instruction, c.side, c.reduction);
        // The mip count and the data size are read before the job runs, because the job overwrites
        // both in the record.
        const int mips = TexturePackedSettings::MipCount(request.instruction->packedSettings);
        const uint64_t loaded = request.instruction->dataSize;
        request.Allocate();
        const std::vector<uint8_t> original = request.buffer;
        request.Run(&AsyncUploadTexture::CubemapRelayoutJob);
        const TextureUploadInstruction& out = *request.instruction;
        const int dropped = mips - TexturePackedSettings::MipCount(out.packedSettings);
        // Size of one face's remaining chain. For side 32 with one level dropped it is 5 mips from
        // 16x16, 4 * 341 = 1364 bytes.
        const uint64_t kept = CalculateImageSizeWithMips(c.keptSide, c.keptSide, kTexFormatRGBA32, mips - dropped);
        EXPECT_EQ(uint32_t(c.keptSide), out.width);
        EXPECT_EQ(uint32_t(c.keptSide), out.height);
        // Each dropped level halves the side: one dropped level matches 32 / 16 = 2, and none
        // dropped matches 8 / 8 = 1.
        EXPECT_EQ(1 << dropped, c.side / c.keptSide);
        EXPECT_EQ(kept, out.faceSize);
        EXPECT_EQ(6 * kept, out.dataSize);
        // The reduction is cleared even for the cube that was too small to drop a level.
        EXPECT_EQ(0, out.mipReduction);
        // The output is written behind the loaded bytes. This is an assertion because the loop
        // below reads through the pointer.
        ASSERT_GE(out.data, request.buffer.data() + loaded);
        for (int face = 0; face < 6; ++face)
        {
            // Takes the last kept bytes of the loaded face. For face 0 of the first case this
            // starts at 5460 - 1364 = 4096, just past the 32x32 level.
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
    // The first pass needs a process without a job queue, so the test is skipped if one is already
    // running.
    if (GetJobQueue() != nullptr)
        GTEST_SKIP() << "a job system is already running";
    const JobResults withoutWorkers = RunJobs();
    // Two empty results would compare equal, so this makes sure that the first pass produced
    // something.
    ASSERT_FALSE(withoutWorkers.cube.empty());
    CreateJobQueue("Job", "Worker", 7);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    ASSERT_EQ(7, GetJobQueue()->GetWorkerCount());
    const JobResults scheduled = RunJobs();
    // The system is stopped and then destroyed before the comparisons, which need only the copied
    // results. Later tests find no job queue again.
    StopJobSystem();
    DestroyJobSystem();
    EXPECT_EQ(withoutWorkers.cube, scheduled.cube);
    EXPECT_EQ(withoutWorkers.converted, scheduled.converted);
    EXPECT_EQ(withoutWorkers.convertedPlain, scheduled.convertedPlain);
    // Usage mode 6 fills only the padded layout: layout A stays zero.
    EXPECT_NE(withoutWorkers.converted, withoutWorkers.convertedPlain);
}

// Decrunching leaves out the top mips the reduction drops, never going below 8 texels a side; a
// reduced cubemap keeps its kept faces inside the block read for it.
TEST(TextureUploadJobsConcurrent, DecrunchingDropsTheReducedTopMipsWithinTheBlock)
{
    struct Case
    {
        // side and mips describe the crunched input, keptSide and keptMips the expected output.
        int dimension, side, mips, reduction, keptSide, keptMips;
    };
    // With 512 and a reduction of 2, ten mips become eight from 128. With 32 and a reduction of 3,
    // only two levels go, as a third would leave 4 texels a side. A side of 4 is already below the
    // limit and keeps all its mips.
    const Case cases[] = {{kTexDim2D, 512, 10, 2, 128, 8}, {kTexDim2D, 32, 6, 3, 8, 4}, {kTexDim2D, 4, 3, 1, 4, 3},
        {kTexDimCUBE, 32, 6, 1, 16, 5}, {kTexDimCUBE, 8, 4, 1, 8, 4}};
    // The capabilities are global and this test has no fixture to restore them, so the old limit
    // is put back after the loop.
    const int savedMaxSize = GetGraphicsCaps().maxTextureSize;
    // A limit of 0 stands for capabilities no device has filled in. It must give the same result
    // as 4096, which none of the cases exceed.
    for (int maxSize : {0, 4096})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(maxSize) + " " + std::to_string(c.side) + " " + std::to_string(c.dimension));
            GetGraphicsCaps().maxTextureSize = maxSize;
            const int faces = c.dimension == kTexDimCUBE ? 6 : 1;
            const std::vector<uint8_t> crunched = TextureUploadTesting::MakeCrunched(crunchkit::kFormatDXT1, c.side,
                c.mips, faces);
            UploadRequest request;
            TextureUploadInstruction& instruction = *request.instruction;
            instruction.format = kTexFormatDXT1Crunched;
            instruction.width = instruction.dataWidth = uint32_t(c.side);
            instruction.height = instruction.dataHeight = uint32_t(c.side);
            // For crunched input dataSize is the packed size; the job replaces it with the
            // unpacked size checked below.
            instruction.dataSize = crunched.size();
            instruction.imageCount = 1;
            instruction.mipReduction = c.reduction;
            instruction.packedSettings = TexturePackedSettings::Pack(c.mips, 1, c.dimension, 0, 1, 1, 1, 1);
            // The third value is the offset of layout B, which matters only to records that need
            // conversion.
            uint64_t readSize = 0, total = 0, unused = 0;
            ASSERT_TRUE(AsyncUploadTexture::ComputeSizes(instruction, readSize, total, unused));
            // The block the read fills, followed by guard bytes nothing may touch.
            std::vector<uint8_t> block(size_t(total) + 4096, 0xEE);
            std::copy(crunched.begin(), crunched.end(), block.begin());
            instruction.data = block.data();
            instruction.totalSize = uint32_t(total);
            request.Run(&AsyncUploadTexture::DoDeCruncherJob);

            // Size of one face's kept chain in DXT1, which spends 8 bytes on each 4x4 block. For
            // 16x16 with 5 mips it is 128 + 32 + 8 + 8 + 8 = 184.
            const uint64_t faceChain = CalculateImageSizeWithMips(c.keptSide, c.keptSide, kTexFormatDXT1, c.keptMips);
            EXPECT_EQ(kTexFormatDXT1, instruction.format);
            EXPECT_EQ(uint32_t(c.keptSide), instruction.width);
            EXPECT_EQ(uint32_t(c.keptSide), instruction.dataHeight);
            EXPECT_EQ(c.keptMips, TexturePackedSettings::MipCount(instruction.packedSettings));
            EXPECT_EQ(faceChain * uint64_t(faces), instruction.dataSize);
            // Every block of a level holds the level's number: the first kept level leads each face.
            const uint8_t* source = instruction.decrunchedData != nullptr
                ? instruction.decrunchedData
                : instruction.data;
            ASSERT_NE(nullptr, source);
            for (int face = 0; face < faces; ++face)
                EXPECT_EQ(c.mips - c.keptMips, source[size_t(face) * size_t(faceChain)]) << face;
            // Without a separate allocation the whole result has to lie within the first total
            // bytes of the block.
            if (instruction.decrunchedData == nullptr)
            {
                EXPECT_TRUE(instruction.data >= block.data() &&
                    instruction.data + instruction.dataSize <= block.data() + total);
            }
            EXPECT_TRUE(
                std::all_of(block.begin() + std::ptrdiff_t(total), block.end(), [](uint8_t b) { return b == 0xEE; }));
            // A separate result is freed by the test, under the label it was allocated with. The
            // pointer is then cleared so that the record does not return to the pool with a stale
            // one.
            if (instruction.decrunchedData != nullptr)
                LUDEX_FREE(kMemTempJobAlloc, instruction.decrunchedData);
            instruction.decrunchedData = nullptr;
        }
    GetGraphicsCaps().maxTextureSize = savedMaxSize;

    // Data that does not decrunch says so and leaves nothing decrunched.
    LogCapture log;
    // This record points straight at bytes that are no crunched data, without sizing a block
    // first, since the job is expected to give up.
    UploadRequest request;
    std::vector<uint8_t> garbage(64, 0x11);
    request.instruction->format = kTexFormatDXT1Crunched;
    request.instruction->width = request.instruction->dataWidth = 16;
    request.instruction->height = request.instruction->dataHeight = 16;
    request.instruction->dataSize = garbage.size();
    request.instruction->imageCount = 1;
    request.instruction->packedSettings = TexturePackedSettings::Pack(3, 1, kTexDim2D, 0, 1, 1, 1, 1);
    request.instruction->data = garbage.data();
    request.Run(&AsyncUploadTexture::DoDeCruncherJob);
    EXPECT_EQ(nullptr, request.instruction->decrunchedData);
    EXPECT_TRUE(log.Contains("DoDeCruncherJob failed."));
}

// The read of a reduced crunched cubemap is decrunched (leaving out the reduced mips) rather than
// re-laid as it came: its crunched bytes hold no face chains to copy.
TEST(TextureUploadJobsConcurrent, AReducedCrunchedCubemapIsDecrunchedNotReLaidAsRead)
{
    const std::vector<uint8_t> crunched = TextureUploadTesting::MakeCrunched(crunchkit::kFormatDXT1, 32, 6, 6);
    UploadRequest request;
    TextureUploadInstruction& instruction = *request.instruction;
    instruction.format = kTexFormatDXT1Crunched;
    instruction.width = instruction.dataWidth = 32;
    instruction.height = instruction.dataHeight = 32;
    instruction.dataSize = crunched.size();
    instruction.imageCount = 1;
    instruction.mipReduction = 1;
    instruction.packedSettings = TexturePackedSettings::Pack(6, 1, kTexDimCUBE, 0, 1, 1, 1, 1);
    uint64_t readSize = 0, total = 0, unused = 0;
    ASSERT_TRUE(AsyncUploadTexture::ComputeSizes(instruction, readSize, total, unused));
    std::vector<uint8_t> block(size_t(total), 0);
    std::copy(crunched.begin(), crunched.end(), block.begin());
    // Stands in for the completed read that the upload manager reports; userData leads the
    // callback back to the record.
    AsyncUploadData read;
    read.data = block.data();
    read.size = uint32_t(readSize);
    read.userData = &instruction;
    // No job is named here: ProcessCallback has to choose the decrunching path itself from the
    // record's format and reduction.
    JobFence fence = AsyncUploadTexture::ProcessCallback(1, &read);
    // The record and the block are in use by the scheduled work until the fence is done, so
    // nothing is read before this.
    SyncFence(fence);

    // Level 1 of the 32x32 cube is 16x16, which leaves 5 of the 6 mips and 184 bytes a face.
    const uint64_t faceChain = CalculateImageSizeWithMips(16, 16, kTexFormatDXT1, 5);
    EXPECT_EQ(kTexFormatDXT1, instruction.format);
    EXPECT_EQ(16u, instruction.width);
    EXPECT_EQ(5, TexturePackedSettings::MipCount(instruction.packedSettings));
    EXPECT_EQ(faceChain, instruction.faceSize);
    EXPECT_EQ(6 * faceChain, instruction.dataSize);
    // Unlike the test above, this one requires a separate allocation, because the lines below read
    // and free it.
    ASSERT_NE(nullptr, instruction.decrunchedData);
    // Each face starts with its first kept level (level 1).
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(1, instruction.decrunchedData[size_t(face) * size_t(faceChain)]) << face;
    LUDEX_FREE(kMemTempJobAlloc, instruction.decrunchedData);
    instruction.decrunchedData = nullptr;
}
