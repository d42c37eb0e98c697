// The GI debug views without a GPU: decode settings and UV sets by texture kind, the drawn size of
// a texture, missing debug shaders; the texture viewer's selection over the scene mapping's
// renderers and its automatic steps.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GIDebugTextureViewer.h"
#include "Runtime/GI/GIDebugVisualisation.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GI/Tests/GIRuntimeTestScopes.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Checks the GI debug drawing helpers and the texture viewer against tables of expected
    // values. The helpers read process-wide state, so small scope objects save one global each
    // (active colour space, one format's usage word, screen manager), replace it and put it back
    // when they go. The drawing tests run on a recording device and compare its state and calls
    // before and after. The viewer tests share a fixture that fills the scene mapping of its own
    // lightmap settings and then steps a viewer over the records.
    struct GIDebugColorSpaceScope
    {
        // The member initialiser runs before the body, so the earlier space is read before it is
        // replaced.
        explicit GIDebugColorSpaceScope(ColorSpace space) : saved(GetActiveColorSpace()) { SetActiveColorSpace(space); }
        ~GIDebugColorSpaceScope() { SetActiveColorSpace(saved); }
        ColorSpace saved;
    };

    // Keeps the whole usage word, not just the sample bit, so the destructor restores it whatever
    // was changed in between.
    struct GIDebugFormatUsageScope
    {
        GIDebugFormatUsageScope() : saved(GetGraphicsCaps().formatUsage[73]) {}
        ~GIDebugFormatUsageScope() { GetGraphicsCaps().formatUsage[73] = saved; }
        void SetSampled(bool sampled)
        {
            // A reference into the global caps: the assignment below changes what the code under
            // test reads. Only the sample bit is set or cleared, the other usages of the format
            // stay.
            uint32_t& usage = GetGraphicsCaps().formatUsage[73];
            usage = sampled ? (usage | (1u << kUsageSample)) : (usage & ~(1u << kUsageSample));
        }
        uint32_t saved;
    };

    // Installs itself as the screen manager for its lifetime and gives the fixed 64 x 64 size.
    // Nested instances must end in reverse order, since each one puts back the manager it found.
    class GIDebugTestScreen : public ScreenManager
    {
    public:
        GIDebugTestScreen() : m_Previous(InstalledScreenManager()) { SetScreenManager(this); }
        ~GIDebugTestScreen() override { SetScreenManager(m_Previous); }
        // A copy would put m_Previous back when it is destroyed, while the first object still
        // counts as installed.
        GIDebugTestScreen(const GIDebugTestScreen&) = delete;
        GIDebugTestScreen& operator=(const GIDebugTestScreen&) = delete;
        int32_t GetWidth() override { return 64; }
        int32_t GetHeight() override { return 64; }

    private:
        ScreenManager* m_Previous;
    };

    // Compares the 16 elements exactly, without a tolerance: the matrices are expected to be put
    // back, not recomputed, so rounding is no excuse for a difference.
    bool GIDebugSameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        for (int i = 0; i < 16; ++i)
        {
            if (a.m_Data[i] != b.m_Data[i])
                return false;
        }
        return true;
    }
}

TEST(GIDebugVisualisation, DecodeSettingsFollowTheTextureKind)
{
    // Lives outside the loop because the cases only switch the sample bit; the original word comes
    // back once, at the end of the test.
    GIDebugFormatUsageScope format;
    // Rows of one kind show what an input changes. Emissive goes from convert 1 to 0 between gamma
    // and linear space. Irradiance gets a decode x of 5 instead of -1 when the format cannot be
    // sampled, while directionality keeps -1 in that case.
    const struct
    {
        int32_t kind;
        bool rgb9e5Sampled;
        ColorSpace space;
        float decodeX, convert, staticUV1;
        // In these rows staticUV1 is 1 exactly where the UV set is 0, so the two functions have to
        // agree on a kind.
        int32_t uvSet;
    } cases[] = {
        {kGITextureTypeCharting, true, kColorSpaceGamma, -1, 0, 0, 1},
        {kGITextureTypeAlbedo, true, kColorSpaceGamma, -1, 0, 0, 1},
        {kGITextureTypeEmissive, true, kColorSpaceGamma, -1, 1, 0, 1},
        {kGITextureTypeEmissive, true, kColorSpaceLinear, -1, 0, 0, 1},
        {kGITextureTypeIrradiance, true, kColorSpaceGamma, -1, 1, 0, 1},
        {kGITextureTypeIrradiance, false, kColorSpaceLinear, 5, 0, 0, 1},
        {kGITextureTypeDirectionality, false, kColorSpaceGamma, -1, 0, 0, 1},
        {kGITextureTypeBakedDirectional, true, kColorSpaceGamma, -1, 0, 1, 0},
        {kGITextureTypeInputWorkspace, true, kColorSpaceGamma, -1, 0, 0, 1},
        {8, true, kColorSpaceGamma, -1, 0, 1, 0},
        {kGITextureTypeBakedLightmapCulling, true, kColorSpaceGamma, -1, 0, 1, 0},
        {15, true, kColorSpaceGamma, -1, 0, 0, 1},
    };
    for (const auto& c : cases)
    {
        // Made anew in each turn, so the space is restored before the next case sets its own.
        GIDebugColorSpaceScope space(c.space);
        format.SetSampled(c.rgb9e5Sampled);
        // The start values 7 and -1 are not expected in these places by any row, so an output that
        // is left unwritten fails the case.
        Vector4f decode(7, 7, 7, 7);
        float convert = -1, staticUV1 = -1;
        GetGIDebugTextureDecodeSettings(c.kind, decode, convert, staticUV1);
        EXPECT_EQ(Vector4f(c.decodeX, 1, 0, 0), decode) << c.kind;
        EXPECT_EQ(c.convert, convert) << c.kind << " in space " << c.space;
        EXPECT_EQ(c.staticUV1, staticUV1) << c.kind;
        EXPECT_EQ(c.uvSet, GetGIDebugUVSet(c.kind)) << c.kind;
    }

    // Baked lightmaps keep the decode values they were given (the scene's lightmaps').
    Vector4f decode(2, 0.5f, 0, 1);
    float convert = -1, staticUV1 = -1;
    GetGIDebugTextureDecodeSettings(kGITextureTypeBaked, decode, convert, staticUV1);
    EXPECT_EQ(Vector4f(2, 0.5f, 0, 1), decode);
    // Only the decode vector is left alone for this kind; the other two outputs are still written
    // over their -1.
    EXPECT_EQ(0.0f, convert);
    EXPECT_EQ(1.0f, staticUV1);
    EXPECT_EQ(0, GetGIDebugUVSet(kGITextureTypeBaked));
}

TEST(GIDebugVisualisation, ScaledTexturesFillTheScreenLessTenPixelsKeepingTheirAspect)
{
    // Ten pixels come off each screen side, then the smaller of the two ratios is used. For 4 x 2
    // on 64 x 64 that is min(54 / 4, 54 / 2) = 13.5, giving 54 x 27. The scale applies after the
    // margin: 64 x 64 on 110 x 60 fits as 50 x 50, and 0.5 makes it 25 x 25. A scale of zero or
    // below keeps the texture's own size.
    const struct
    {
        int32_t width, height, screenWidth, screenHeight;
        float scale;
        int32_t drawnWidth, drawnHeight;
    } cases[] = {
        {4, 2, 64, 64, 1.0f, 54, 27},        // enlarged to the width
        {2, 4, 64, 64, 1.0f, 27, 54},        // enlarged to the height
        {512, 256, 110, 60, 1.0f, 100, 50},  // shrunk
        {64, 64, 110, 60, 0.5f, 25, 25},     // a share of the screen
        {4, 2, 64, 64, 0.0f, 4, 2},          // unscaled
        {4, 2, 64, 64, -1.0f, 4, 2},
    };
    for (const auto& c : cases)
    {
        int32_t w = 0, h = 0;
        GIDebug::GetDrawnTextureSize(c.width, c.height, c.screenWidth, c.screenHeight, c.scale, w, h);
        EXPECT_EQ(c.drawnWidth, w) << c.width << "x" << c.height << " at " << c.scale;
        EXPECT_EQ(c.drawnHeight, h) << c.width << "x" << c.height << " at " << c.scale;
    }
}

TEST(GIDebugVisualisation, MissingShadersDrawNothingAndLeaveTheDeviceAsItWas)
{
    // With the shaders present the setup calls could succeed and the -1 results below would not
    // hold, so the test gives way to whichever ran before it.
    if (ScriptMapper::FindShader("Unlit/Color") != nullptr ||
        ScriptMapper::FindShader("Hidden/GIDebug/TextureUV") != nullptr)
        GTEST_SKIP() << "another test left the debug shaders loaded";
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedRecordingGfxDevice device;
    GIDebugTestScreen screen;
    // Differs from the 64 x 64 screen, so a viewport that was reset to the full screen would be
    // noticed.
    const RectInt viewport(1, 2, 30, 40);
    device->SetViewport(viewport);
    // World and view are unlike each other and unlike the identity, so swapping or resetting them
    // shows in the comparison at the end.
    Matrix4x4f world, view;
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetScale(Vector3f(2, 2, 2));
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    Texture2D* texture = ObjectModelTests::NewTestObject<Texture2D>();
    texture->InitTexture(4, 2, kTexFormatRGBA32, 0);
    // Drops the calls made by the preparation; the viewport and matrices set above remain as the
    // state to compare with.
    device->ClearCalls();

    // A setup function reports failure as pass -1, and the draw functions below must stop on it
    // before they touch the device.
    EXPECT_EQ(-1, GIDebug::SetupColorPass(ColorRGBAf(1, 1, 1, 1)));
    EXPECT_EQ(-1, GIDebug::SetupTextureUVPass(texture, 3, Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0), 0));
    // The last argument is tried as -1 and as 0: neither may get past the missing shader.
    EXPECT_EQ(-1, GIDebug::SetupUV1sAsPositionsPass(ColorRGBAf(1, 1, 1, 1), Vector4f(1, 1, 0, 0), -1));
    EXPECT_EQ(-1, GIDebug::SetupUV1sAsPositionsPass(ColorRGBAf(1, 1, 1, 1), Vector4f(1, 1, 0, 0), 0));
    GIDebug::DrawBounds(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    GIDebug::DrawTexture(texture, nullptr, 3, 1.0f);
    // A null texture has to be accepted as well and draw nothing.
    GIDebug::DrawTexture(nullptr, nullptr, 3, 1.0f);
    EXPECT_EQ(0u, device->CountOf("ImmediateBegin"));
    EXPECT_EQ(viewport, device->GetViewport());
    EXPECT_TRUE(GIDebugSameMatrix(world, device->GetWorldMatrix()));
    EXPECT_TRUE(GIDebugSameMatrix(view, device->GetViewMatrix()));
    Object::DestroyObject(texture);
}

namespace
{
    // Lightmap settings whose scene mapping has renderer records over the given systems.
    class GITextureViewerTest : public ::testing::Test
    {
    protected:
        // Runs before the fixture's members are destroyed, so the objects go while the lightmap
        // settings with the records that point at them still exist.
        void TearDown() override
        {
            for (Object* object : m_Objects)
                Object::DestroyObject(object);
        }
        // The viewer is handed no mapping; the records added here reach it through the lightmap
        // settings that m_Lightmaps installs.
        EnlightenSceneMapping& Mapping() { return m_Lightmaps.settings->GetEnlightenSceneMapping(); }
        // A renderer record of a new object in a new system; the object's instance ID.
        int32_t AddRenderer(uint64_t system)
        {
            Object* object = ObjectModelTests::NewTestObject<ObjectModelTests::TestLoner>();
            m_Objects.push_back(object);
            // The system hash the viewer reports is the last argument, Hash128(system, 1); the
            // tests compare against that one.
            GITests::AddSystemWithAtlas(Mapping(), Hash128(system, 2), Hash128(system, 1));
            EnlightenRendererInformation record;
            record.renderer = object;
            // The record refers to its system by index, and the new system is the last one, so
            // this must be read after the system was added.
            record.systemId = Mapping().GetSystemCount() - 1;
            Mapping().GetRenderers().push_back(record);
            return object->GetInstanceID();
        }

        // Declared before the viewer so that the settings are installed first and outlive it.
        GITests::LightmapSettingsScope m_Lightmaps;
        GIDebugTextureViewer m_Viewer;
        std::vector<Object*> m_Objects;
    };
}

TEST_F(GITextureViewerTest, TheSelectionStepsThroughTheRenderersAndWraps)
{
    EXPECT_EQ(0, m_Viewer.GetSelectedObject()) << "nothing is selected by default";
    EXPECT_EQ(kGITextureTypeIrradiance, m_Viewer.GetTextureKind());
    // With no renderers there is nothing to wrap around, so the step has to return early instead
    // of dividing by a count of zero.
    m_Viewer.SelectNext(1);
    EXPECT_EQ(0, m_Viewer.GetSelectedObject()) << "a mapping without renderers leaves the selection";
    EXPECT_EQ(0, m_Viewer.GetCurrentIndex());

    // A braced list is evaluated from left to right, so ids[0] belongs to record 0 with system 10,
    // ids[1] to system 20 and ids[2] to system 30.
    const int32_t ids[3] = {AddRenderer(10), AddRenderer(20), AddRenderer(30)};
    const struct
    {
        // The index is the old one plus the offset, wrapped into 0 to 2 for either sign. From 0,
        // -1 gives 2; from 0, 5 gives 2; from 2, -7 gives -5, which wraps to 1; and 0 stays where
        // it is.
        int32_t offset, index;
    } steps[] = {{-1, 2}, {1, 0}, {1, 1}, {1, 2}, {1, 0}, {5, 2}, {-7, 1}, {0, 1}};
    for (const auto& step : steps)
    {
        m_Viewer.SelectNext(step.offset);
        EXPECT_EQ(step.index, m_Viewer.GetCurrentIndex()) << step.offset;
        EXPECT_EQ(ids[step.index], m_Viewer.GetSelectedObject()) << step.offset;
        EXPECT_EQ(Hash128(uint64_t(10 * (step.index + 1)), 1), m_Viewer.GetSystemHash()) << step.offset;
    }

    // An entry whose object is gone moves the index but keeps the selection.
    Object::DestroyObject(m_Objects[2]);
    // Taken off the list, or TearDown would destroy the object a second time.
    m_Objects.pop_back();
    m_Viewer.SelectNext(1);
    // The step from 1 lands on record 2, which is still in the mapping though its object is gone,
    // so the selection stays at the object of record 1.
    EXPECT_EQ(2, m_Viewer.GetCurrentIndex());
    EXPECT_EQ(ids[1], m_Viewer.GetSelectedObject());
}

TEST_F(GITextureViewerTest, AutoAdvanceStepsOncePerIntervalUnlessPaused)
{
    const int32_t first = AddRenderer(1), second = AddRenderer(2);
    m_Viewer.AdvanceIfDue(10.0);
    EXPECT_EQ(0, m_Viewer.GetSelectedObject()) << "off by default";

    m_Viewer.SetAutoAdvance(true);
    const struct
    {
        double now;
        // Nothing happens at 0.0 and the first step comes at 0.5, from index 0 to 1. After that a
        // step needs more than 2.0 since the last one: 2.5 is exactly 2.0 later and waits, 2.6
        // steps and wraps to the first renderer, 4.6 waits again and 4.7 steps.
        int32_t selected;
    } frames[] = {{0.0, 0}, {0.5, second}, {1.5, second}, {2.5, second}, {2.6, first}, {4.6, first}, {4.7, second}};
    for (const auto& frame : frames)
    {
        m_Viewer.AdvanceIfDue(frame.now);
        EXPECT_EQ(frame.selected, m_Viewer.GetSelectedObject()) << "at " << frame.now;
    }
    m_Viewer.SetPaused(true);
    // A step is long overdue at 100.0, so only the pause can hold it back.
    m_Viewer.AdvanceIfDue(100.0);
    EXPECT_EQ(second, m_Viewer.GetSelectedObject()) << "paused";
}

TEST_F(GITextureViewerTest, WithItsDefaultsTheViewerDrawsAndCreatesNothing)
{
    // A renderer is there to be shown, so an idle viewer is not explained by an empty mapping.
    AddRenderer(1);
    ScopedRecordingGfxDevice device;
    device->ClearCalls();
    m_Viewer.Draw();
    EXPECT_EQ(nullptr, m_Viewer.GetTexture());
    EXPECT_EQ(Hash128(), m_Viewer.GetTextureKey());
    EXPECT_TRUE(device->Calls().empty());
    // Checks the global viewer, a different object from m_Viewer; the assertion stops the test
    // before the next line would dereference null.
    ASSERT_NE(nullptr, GetGIDebugTextureViewer()) << "made at start-up";
    EXPECT_EQ(0, GetGIDebugTextureViewer()->GetSelectedObject());
}
