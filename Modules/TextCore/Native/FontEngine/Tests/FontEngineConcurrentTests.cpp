// Glyphs added to an atlas together are drawn in jobs, one per glyph: the atlas and the glyph records come
// out the same without a job queue and with several workers, in every kind of output.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/TextCore/Native/FontEngine/FontEngine.h"
#include "Modules/TextCore/Native/FontEngine/Tests/FontEngineTestSupport.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
    // `added` stays false when the face does not load, and the vectors are then empty.
    struct AtlasRun
    {
        std::vector<uint8_t> pixels;
        std::vector<TextCore::GlyphRect> rects;
        bool added = false;
    };

    // Builds its own font and atlas and destroys them again, so two runs in the same mode differ
    // only in whether a job queue exists.
    AtlasRun AddGlyphs(int32_t renderMode)
    {
        TextRendering::Font* font = FontEngineTests::FontWithBytes(
            TextRenderingTests::ReadFile(TextRenderingTests::kDejaVuSans));
        AtlasRun run;
        if (TextCore::FontEngine::LoadFontFace(font, 18) != 0)
            return run;
        Texture2D* atlas = FontEngineTests::MakeAtlas(256, 256);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        for (uint32_t c = 'A'; c <= 'Z'; ++c)
            indices.push_back(TextCore::FontEngine::GetGlyphIndex(c));
        dynamic_array<TextCore::GlyphRect> freeRects(kMemTempAlloc), usedRects(kMemTempAlloc);
        freeRects.push_back(TextCore::GlyphRect{0, 0, 256, 256});
        int32_t freeCount = 1, usedCount = 0, count = int32_t(indices.size());
        dynamic_array<TextCore::GlyphMarshallingStruct> glyphs(kMemTempAlloc);
        run.added = TextCore::FontEngine::TryAddGlyphsToTexture(indices, 3, TextCore::kPackBestShortSideFit, freeRects,
            freeCount, usedRects, usedCount, renderMode, atlas, glyphs, count);
        const SharedTextureData* data = atlas->GetSharedTextureData();
        // The pixels are copied out here because the atlas is destroyed before the run is
        // returned.
        run.pixels.assign(data->m_Data.begin(), data->m_Data.end());
        for (const TextCore::GlyphMarshallingStruct& glyph : glyphs)
            run.rects.push_back(glyph.glyphRect);
        // The face is released while its font still exists, since the call takes the font.
        TextCore::FontEngine::ReleaseFontFace(font);
        Object::DestroyObject(atlas);
        TextRenderingTests::DestroyFont(font);
        return run;
    }
}

TEST(FontEngineConcurrent, GlyphsDrawnInJobsMatchThoseDrawnInline)
{
    TextRenderingTests::EnsureStarted();
    // The first pass is the reference without jobs, so it proves nothing if a queue is already
    // running.
    ASSERT_FALSE(JobQueueExists());
    const int32_t modes[] = {TextCore::kRenderSmoothHintedBitmap, TextCore::kRenderRasterHintedSDF,
        TextCore::kRenderSmoothUnhintedSDFAA};
    std::vector<AtlasRun> inline_;
    for (int32_t mode : modes)
        inline_.push_back(AddGlyphs(mode));
    // Three workers for 26 glyphs, so that several glyphs can be drawn at the same time and finish
    // in varying order.
    CreateJobQueue("Job", "Worker", 3);
    CreateBackgroundJobQueue();
    CreateBatchedJobs();
    ASSERT_TRUE(JobQueueExists());
    std::vector<AtlasRun> jobs;
    for (int32_t mode : modes)
        jobs.push_back(AddGlyphs(mode));
    // Stopped before the comparisons, because a failing ASSERT there leaves the test at once and
    // would skip the shutdown.
    StopJobSystem();
    DestroyJobSystem();
    for (size_t m = 0; m < inline_.size(); ++m)
    {
        ASSERT_TRUE(inline_[m].added) << modes[m];
        ASSERT_TRUE(jobs[m].added) << modes[m];
        // One record for each letter from A to Z. This also keeps the loop below from passing on
        // an empty list.
        ASSERT_EQ(26u, jobs[m].rects.size());
        for (size_t g = 0; g < jobs[m].rects.size(); ++g)
        {
            EXPECT_EQ(inline_[m].rects[g].x, jobs[m].rects[g].x);
            EXPECT_EQ(inline_[m].rects[g].y, jobs[m].rects[g].y);
        }
        // Compared as one bool, so a mismatch prints the mode and not 65536 pixel values.
        EXPECT_TRUE(inline_[m].pixels == jobs[m].pixels) << "mode " << modes[m];
        // Two blank atlases would compare equal as well, so the test also asks for more than 500
        // pixels that are not zero.
        size_t inked = 0;
        for (uint8_t p : jobs[m].pixels)
            inked += p != 0;
        EXPECT_GT(inked, 500u) << "mode " << modes[m];
    }
}
