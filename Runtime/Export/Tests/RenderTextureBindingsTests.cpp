// Render textures as scripts use them: the managed RenderTexture and its descriptor over the
// render texture internal calls.
#include <gtest/gtest.h>

#include "Managed/LudexEngine.CoreModule/Graphics.h"
#include "Managed/LudexEngine.CoreModule/RenderTexture.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

using namespace BindingsTests;

namespace
{
    using ManagedFormat = LudexEngine::Experimental::Rendering::GraphicsFormat;

    class RenderTextureBindingsTest : public BindingsTest
    {
    protected:
        void SetUp() override
        {
            BindingsTest::SetUp();
            // The capabilities are global, so the whole structure is copied and put back in
            // TearDown. The tests then run with formats 4 and 8 usable for rendering and sampling,
            // whatever the device reported.
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().maxRenderTextureSize = 4096;
            GetGraphicsCaps().defaultRenderFormat[0] = 8;
            for (int format : {4, 8})
                GetGraphicsCaps().formatUsage[format] |= (1u << kUsageRender) | (1u << kUsageSample);
        }
        void TearDown() override
        {
            GetGraphicsCaps() = m_SavedCaps;
            BindingsTest::TearDown();
        }
        GraphicsCaps m_SavedCaps;
    };

    // The cached pointer is untyped, so it is read as an Object first and then cast down without a
    // check. A null pointer stays null, which the tests assert against before using the result.
    RenderTexture* NativeOfRT(LudexEngine::RenderTexture* texture)
    {
        return static_cast<RenderTexture*>(static_cast<Object*>(texture->m_CachedPtr.value));
    }

    LudexEngine::RenderTextureDescriptor Descriptor(int width, int height, int depthBits, int samples = 1)
    {
        LudexEngine::RenderTextureDescriptor desc = {};
        desc._ctor(width, height, ManagedFormat(8), depthBits, -1);
        // Written straight to the field after the constructor has run, so an invalid count such as
        // 3 stays in place until a RenderTexture is made from the descriptor.
        desc.msaaSamples = samples;
        return desc;
    }
}

TEST_F(RenderTextureBindingsTest, SizeConstructorsReachTheEngine)
{
    ScopedRecordingGfxDevice device;
    auto* rt = ostrel::New<LudexEngine::RenderTexture>(64, 32, 17);
    RenderTexture* native = NativeOfRT(rt);
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(64, rt->get_width());
    EXPECT_EQ(32, rt->get_height());
    // Depth is given in bits but kept as a format: 17 becomes 2, 16 becomes 1 and -8 becomes 0.
    EXPECT_EQ(2, native->GetDepthFormat());
    EXPECT_TRUE(native->GetDesc().flags & kRTFlagCreatedFromScript);
    // The native object exists but its surface does not yet, which is why the depth can still be
    // changed below.
    EXPECT_FALSE(native->IsCreated());
    rt->set_depth(-8);
    EXPECT_EQ(0, native->GetDepthFormat());
    rt->set_depth(16);
    EXPECT_EQ(1, native->GetDepthFormat());

    // Created, the engine refuses a new size and says why.
    ASSERT_TRUE(native->Create());
    LogCapture log;
    rt->set_width(128);
    EXPECT_TRUE(log.Contains("Setting width of already created render texture is not supported!"));
    EXPECT_EQ(64, rt->get_width());
    Object::DestroyObject(native);

    // The mip-count form with an sRGB format: its descriptor carries the sRGB flag and the mip count.
    auto* srgb = ostrel::New<LudexEngine::RenderTexture>(16, 16, 0, ManagedFormat(4), 3);
    RenderTexture* srgbNative = NativeOfRT(srgb);
    ASSERT_NE(nullptr, srgbNative);
    EXPECT_EQ(3, srgbNative->GetMipCount());
    EXPECT_TRUE(srgbNative->GetDesc().flags & kRTFlagSRGB);
    // 134 is 130, the flags a format 8 descriptor starts with in the next test, plus 4 for the
    // sRGB format.
    EXPECT_EQ(134 | int(kRTFlagCreatedFromScript), srgb->get_descriptor().flags);
    Object::DestroyObject(srgbNative);
}

TEST_F(RenderTextureBindingsTest, DescriptorsAreCheckedBeforeTheEngineSeesThem)
{
    // Bits round up to the next supported depth: 1 gives 16 and 17 gives 24, while a negative
    // count gives 0.
    EXPECT_EQ(16, Descriptor(8, 8, 1).get_depthBufferBits());
    EXPECT_EQ(24, Descriptor(8, 8, 17).get_depthBufferBits());
    EXPECT_EQ(0, Descriptor(8, 8, -5).get_depthBufferBits());
    EXPECT_EQ(130, Descriptor(8, 8, 0).flags);

    struct Case
    {
        LudexEngine::RenderTextureDescriptor desc;
        const char* message;
    };
    LudexEngine::RenderTextureDescriptor noSlices = Descriptor(8, 8, 0);
    noSlices.volumeDepth = 0;
    LudexEngine::RenderTextureDescriptor noFormat = Descriptor(0, 8, 0, 3);
    noFormat.graphicsFormat = LudexEngine::Experimental::Rendering::GraphicsFormat::None;
    // Some cases hold several errors to pin down the order of the checks. noFormat also has width
    // 0 and 3 samples, yet the format is reported; the case with width 0 and 3 samples reports the
    // width. So the format is checked before the width, and the width before the samples.
    const Case cases[] = {
        {noFormat,
            "graphicsFormat must be a supported GraphicsFormat. None is not supported.\nParameter name: "
            "desc.graphicsFormat"},
        {Descriptor(8, 8, 0, 3), "msaaSamples must be 1, 2, 4, or 8.\nParameter name: desc.msaaSamples"},
        {Descriptor(0, 8, 0, 3), "width must be greater than zero.\nParameter name: desc.width"},
        {noSlices, "volumeDepth must be greater than zero.\nParameter name: desc.volumeDepth"},
    };
    for (const Case& c : cases)
    {
        const std::string raised = Describe(Raised([&] { ostrel::New<LudexEngine::RenderTexture>(c.desc); }));
        EXPECT_EQ(0u, raised.find("ArgumentException")) << raised;
        EXPECT_NE(std::string::npos, raised.find(c.message)) << raised;
    }

    // A whole descriptor round-trips through the engine.
    auto* rt = ostrel::New<LudexEngine::RenderTexture>(Descriptor(48, 24, 24, 4));
    ASSERT_NE(nullptr, NativeOfRT(rt));
    const LudexEngine::RenderTextureDescriptor back = rt->get_descriptor();
    EXPECT_EQ(48, back.width);
    EXPECT_EQ(24, back.height);
    EXPECT_EQ(4, back.msaaSamples);
    // 24 depth bits come back as index 2.
    EXPECT_EQ(2, back.depthBufferBitsIndex);
    auto* copy = ostrel::New<LudexEngine::RenderTexture>(rt);
    EXPECT_EQ(48, copy->get_width());
    Object::DestroyObject(NativeOfRT(copy));
    Object::DestroyObject(NativeOfRT(rt));
    // The cast selects the constructor that copies another render texture, since a bare nullptr
    // does not name a type.
    const std::string nullSource = Describe(
        Raised([] { ostrel::New<LudexEngine::RenderTexture>(static_cast<LudexEngine::RenderTexture*>(nullptr)); }));
    EXPECT_EQ(0u, nullSource.find("ArgumentNullException")) << nullSource;
}

// A render texture is given its sRGB format exactly in linear colour space: asked for sRGB
// explicitly, or by the default read-write mode.
TEST_F(RenderTextureBindingsTest, DefaultReadWriteFollowsTheColourSpace)
{
    using LudexEngine::RenderTextureFormat;
    using LudexEngine::RenderTextureReadWrite;
    using LudexEngine::Experimental::Rendering::GraphicsFormatUtility;
    // A lambda and not a stored value, because the answer depends on the colour space at the
    // moment of the call.
    const auto format = [](RenderTextureReadWrite readWrite) {
        return GraphicsFormatUtility::GetGraphicsFormat(RenderTextureFormat::ARGB32, readWrite);
    };
    const ColorSpace before = GetActiveColorSpace();
    ASSERT_NE(kColorSpaceLinear, before);
    ASSERT_EQ(0, LudexEngine::QualitySettings::get_activeColorSpace());
    const ManagedFormat linear = format(RenderTextureReadWrite::Linear);
    EXPECT_EQ(linear, format(RenderTextureReadWrite::sRGB)) << "no sRGB format in gamma colour space";
    EXPECT_EQ(linear, format(RenderTextureReadWrite::Default));

    // The managed side reads the colour space through this internal call, while the engine keeps
    // its own value. The call is replaced by one that returns 1 and the engine's value is set as
    // well, so both sides agree on linear.
    constexpr const char* kColorSpace = "LudexEngine.QualitySettings::get_activeColorSpace()";
    int32_t (*linearSpace)() = [] { return int32_t(1); };
    ostrel_api_add_internal_call(kColorSpace, reinterpret_cast<const void*>(linearSpace));
    SetActiveColorSpace(kColorSpaceLinear);
    const ManagedFormat srgb = format(RenderTextureReadWrite::sRGB);
    const ManagedFormat chosen = format(RenderTextureReadWrite::Default);
    const ManagedFormat explicitLinear = format(RenderTextureReadWrite::Linear);
    // Both settings are global, so they are restored before the results are checked. Registering
    // null removes the replacement, and the last expectation shows that the getter returns 0
    // again.
    SetActiveColorSpace(before);
    ostrel_api_add_internal_call(kColorSpace, nullptr);
    EXPECT_NE(linear, srgb);
    EXPECT_TRUE(GraphicsFormatUtility::IsSRGBFormat(srgb));
    EXPECT_EQ(srgb, chosen);
    EXPECT_EQ(linear, explicitLinear);
    EXPECT_EQ(0, LudexEngine::QualitySettings::get_activeColorSpace());
}
