/*
 * Checks how texture IDs map to GL texture records, and how sparse textures commit and fill their
 * tiles. Plain lookups run first: which calls create a record, what a new record holds and where
 * the ID range ends. The sparse test then swaps several GL entry points for stubs, so page size
 * and sparse level count are fixed and don't depend on the driver, and compares the recorded GL
 * calls with exact expectations. IDs passed through the fixture's tracking call are deleted at
 * teardown.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Testing/LogCapture.h"

namespace
{
    // Answers every internal format query with 64, which makes both tile width and tile height 64.
    // It writes a single value whatever count is asked for.
    void GL_APIENTRY TilePageSize(GLenum, GLenum, GLenum, GLsizei, GLint* value)
    {
        *value = 64;
    }
    void GL_APIENTRY IgnoreTexStorage2D(GLenum, GLsizei, GLenum, GLsizei, GLsizei) {}
    // Real entry points that the two stubs below forward to. They stay null until the sparse test
    // fills them, so the stubs must not be installed before that.
    void(GL_APIENTRY* s_RealTexParameteri)(GLenum, GLenum, GLint) = nullptr;
    void(GL_APIENTRY* s_RealGetTexParameteriv)(GLenum, GLenum, GLint*) = nullptr;
    // Drops the sparse switch, which a context without the extension would reject as an invalid
    // enum, and passes every other parameter on to GL.
    void GL_APIENTRY SparseTexParameteri(GLenum target, GLenum name, GLint value)
    {
        if (name != GL_TEXTURE_SPARSE_ARB)
            s_RealTexParameteri(target, name, value);
    }
    // Reports three sparse levels, so mips 0 to 2 are committed tile by tile and mip 3 onwards
    // belongs to the mip tail.
    void GL_APIENTRY SparseLevels(GLenum target, GLenum name, GLint* value)
    {
        if (name == GL_NUM_SPARSE_LEVELS_ARB)
            *value = 3;
        else
            s_RealGetTexParameteriv(target, name, value);
    }

    class TextureIdMapGLESTest : public GLESTest
    {
    protected:
        void TearDown() override
        {
            // Records are reached through static calls and aren't owned by the fixture, so each
            // test removes its own. This happens before the base class teardown, while the
            // fixture's setup is still in place.
            for (TextureID id : m_Ids)
                DeleteTextureGLESForTest(id);
            GLESTest::TearDown();
        }

        // Hands the ID back so that it can be registered inside the call that uses it.
        TextureID Track(TextureID id)
        {
            m_Ids.push_back(id);
            return id;
        }

        std::vector<TextureID> m_Ids;
    };
}

TEST_F(TextureIdMapGLESTest, FirstLookupCreatesARecordWithAGLName)
{
    InitApi();
    const TextureID id = Track(70001);
    // FindRecord only looks, it doesn't create; that makes it the right call to prove the ID
    // starts without a record.
    ASSERT_EQ(nullptr, TextureIdMapGLES::FindRecord(id));
    TextureRecordGLES* record = TextureIdMapGLES::GetResource(Api(), GL_TEXTURE_CUBE_MAP, id);
    ASSERT_NE(nullptr, record);
    EXPECT_NE(0u, record->texture);
    EXPECT_EQ(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP), record->target);
    EXPECT_EQ(8u, record->format);
    EXPECT_EQ(1, record->width);
    EXPECT_EQ(1, record->height);
    EXPECT_EQ(0u, record->writeStamp);
    // The first lookup fixes the target. Asking again with GL_TEXTURE_2D returns the same record,
    // still a cube map.
    EXPECT_EQ(record, TextureIdMapGLES::GetResource(Api(), GL_TEXTURE_2D, id));
    EXPECT_EQ(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP), record->target);

    // Without a GL name the record waits for its creator.
    const TextureID bare = Track(70002);
    TextureRecordGLES* waiting = TextureIdMapGLES::GetRecord(bare);
    ASSERT_NE(nullptr, waiting);
    EXPECT_EQ(0u, waiting->texture);
    // GetResource also completes a record that already exists: the GL name was 0 after GetRecord
    // and is generated here.
    EXPECT_NE(0u, TextureIdMapGLES::GetResource(Api(), GL_TEXTURE_2D, bare)->texture);
}

TEST_F(TextureIdMapGLESTest, IdsPastTheMapAreReportedAndGetNoRecord)
{
    InitApi();
    LogCapture log;
    // The limit is inclusive: 1048575 still gets a record and logs nothing.
    EXPECT_NE(nullptr, TextureIdMapGLES::GetResource(Api(), GL_TEXTURE_2D, Track(GfxResourceIDMap::kMaxID)));
    EXPECT_EQ(0u, log.Count());
    // One past the limit logs twice, once for the failed lookup and once for the failed attempt to
    // store a new record. The ID isn't tracked because nothing is stored under it.
    EXPECT_EQ(nullptr, TextureIdMapGLES::GetResource(Api(), GL_TEXTURE_2D, GfxResourceIDMap::kMaxID + 1));
    const std::vector<std::string> expected = {"Resource ID out of range in GetResource: 1048576 (max is 1048575)",
        "Resource ID out of range in SetResource: 1048576 (max is 1048575)"};
    EXPECT_EQ(expected, log.Messages());
    // The bare lookup refuses the same way: nothing unstored is handed out to leak.
    log.Clear();
    EXPECT_EQ(nullptr, TextureIdMapGLES::GetRecord(GfxResourceIDMap::kMaxID + 1));
    EXPECT_EQ(expected, log.Messages());
}

TEST_F(TextureIdMapGLESTest, SparseTilesCommitByLevelAndUploadClippedRegions)
{
    InitApi();
    ApiGLES& api = Api();
    // Save the real functions before installing the stubs. In the reverse order the saved pointers
    // would be the stubs themselves, and forwarding would recurse without end.
    s_RealTexParameteri = api.glTexParameteri;
    s_RealGetTexParameteriv = api.glGetTexParameteriv;
    api.glGetInternalformativ = &TilePageSize;
    api.glTexParameteri = &SparseTexParameteri;
    api.glGetTexParameteriv = &SparseLevels;
    api.glTexPageCommitment = nullptr;
    api.glTexSubImage2D = nullptr;
    GLES_SPY(api, glTexPageCommitment);
    GLES_SPY(api, glTexSubImage2D);
    api.glTexStorage2D = &IgnoreTexStorage2D;

    const TextureID id = Track(70010);
    const SparseTextureInfo tile = CreateSparseTexture(api, GetGfxDevice(), id, 256, 128, 8, 6);
    EXPECT_EQ(64, tile.tileWidth);
    EXPECT_EQ(64, tile.tileHeight);
    ASSERT_NE(nullptr, FindSparseTexture(id));
    EXPECT_EQ(3, FindSparseTexture(id)->sparseLevels);
    EXPECT_EQ(256, TextureIdMapGLES::FindRecord(id)->width);
    GLCallLog::Get().Clear();

    // Pixels of one full 64x64 tile at 4 bytes per texel. The expected calls below hold this same
    // pointer, so the upload must pass the caller's memory straight to GL.
    const std::vector<uint8_t> pixels(64 * 64 * 4, 1);
    // Tile (1,1) of mip 0 starts at texel (64,64) and is committed before its pixels are uploaded.
    // Without data, the tile on mip 2 is decommitted with GL_FALSE. Mip 3 isn't below the three
    // sparse levels, so no commitment call is expected; its size is 256 >> 3 = 32 by 128 >> 3 =
    // 16.
    struct Case
    {
        int tileX, tileY, mip;
        bool withData;
        std::vector<std::string> calls;
    } cases[] = {
        {1, 1, 0, true,
            {GLCall("glTexPageCommitment", GL_TEXTURE_2D, 0, 64, 64, 0, 64, 64, 1, GL_TRUE),
                GLCall("glTexSubImage2D", GL_TEXTURE_2D, 0, 64, 64, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data())}},
        {0, 0, 2, false, {GLCall("glTexPageCommitment", GL_TEXTURE_2D, 2, 0, 0, 0, 64, 64, 1, GL_FALSE)}},
        // The mip tail is only uploaded, clipped to its 32x16 level.
        {0, 0, 3, true,
            {GLCall("glTexSubImage2D", GL_TEXTURE_2D, 3, 0, 0, 32, 16, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data())}},
    };
    for (const Case& c : cases)
    {
        GLCallLog::Get().Clear();
        UpdateSparseTextureTile(api, GetGfxDevice(), id, c.tileX, c.tileY, c.mip, c.withData ? pixels.data() : nullptr);
        EXPECT_EQ(c.calls, GLCallLog::Get().Calls()) << c.mip;
    }

    DeleteSparseTexture(id);
    GLCallLog::Get().Clear();
    // Once the sparse record is gone, a tile update must return without touching GL, even when it
    // is given pixels.
    UpdateSparseTextureTile(api, GetGfxDevice(), id, 0, 0, 0, pixels.data());
    EXPECT_TRUE(GLCallLog::Get().Calls().empty());

    // A size that does not fit the tiles stores no sparse record.
    LogCapture log;
    // 100 isn't a multiple of the 64-texel tile width, though the height of 64 fits. Creation logs
    // one message and returns a tile width of 1.
    EXPECT_EQ(1, CreateSparseTexture(api, GetGfxDevice(), Track(70011), 100, 64, 8, 1).tileWidth);
    EXPECT_EQ(nullptr, FindSparseTexture(70011));
    EXPECT_EQ(1u, log.Count());
}
