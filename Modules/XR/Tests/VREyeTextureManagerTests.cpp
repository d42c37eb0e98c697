// The eye texture manager without graphics surfaces: layouts, the provider ring and the
// engine's intermediate set, sizes under the render scale, depth formats, the ring's set per
// frame, native surfaces and the descriptions scripts get (multisampled surfaces on the OpenGL ES device).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/VR/VRDeviceData.h"
#include "Modules/XR/VR/VREyeTextureManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderFormatSelection.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Scripting/Scripting.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Describes a small provider: separate 100 x 50 eye textures in a ring of one set, with format
    // and depth keys of 0. Tests change fields of the description first and then hand it to the
    // manager, either through Make or by calling SetDescription themselves.
    struct VREyeTextureManagerTest : ::testing::Test
    {
        void SetUp() override
        {
            Physics2DTests::EnsureEngineStarted();
            memset(&data, 0, sizeof(data));
            data.supportedEyeTextureLayouts = kVREyeLayoutSeparate;
            data.eyeTextureWidth = 100;
            data.eyeTextureHeight = 50;
            data.eyeTextureSetCount = 1;
            data.eyeTextureFormat = 0;
            data.eyeTextureDepthFormat = 0;
        }
        // Describes the provider and then configures the requested layout, without sRGB. No
        // texture exists until CreateEyeTextures is called.
        VREyeTextureManager& Make(int32_t requested, int32_t samples = 1)
        {
            manager.SetDescription(data);
            manager.Configure(requested, false, samples);
            return manager;
        }
        VRDeviceData data;
        VREyeTextureManager manager;
    };

    // A missing texture becomes "(none)", so a failed comparison prints that instead of
    // dereferencing null.
    std::string NameOf(const RenderTexture* texture)
    {
        return texture != nullptr ? texture->GetName() : "(none)";
    }
}

TEST_F(VREyeTextureManagerTest, EffectiveLayoutFollowsWhatTheProviderSupports)
{
    struct Case
    {
        // The supported layouts form a bit mask. A requested layout found in it is used as it is.
        // Otherwise layout 1 is taken if the mask has it, as when 4 is asked of mask 3; if not,
        // the mask itself comes back, as when 1 is asked of mask 6.
        int32_t supported, requested, effective;
    } cases[] = {{0, 2, 0}, {7, 2, 2}, {1, 2, 1}, {6, 1, 6}, {4, 2, 4}, {3, 4, 1}};
    for (const Case& c : cases)
    {
        data.supportedEyeTextureLayouts = c.supported;
        EXPECT_EQ(Make(c.requested).GetEffectiveLayout(), c.effective) << c.supported << " " << c.requested;
    }
}

TEST_F(VREyeTextureManagerTest, SeparateProviderTexturesWithADoubleWideIntermediate)
{
    data.eyeTextureSetCount = 2;
    // The provider supports separate textures alone, so asking for double-wide with 4 samples
    // forces an intermediate. The intermediate takes the requested layout, the samples and the
    // depth, while the provider's ring keeps plain colour textures.
    Make(kVREyeLayoutDoubleWide, 4);
    ASSERT_TRUE(manager.CreateEyeTextures(1.0f));
    EXPECT_TRUE(manager.UsesIntermediate());
    ASSERT_EQ(manager.GetSets().size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        const VREyeTextureSet& set = manager.GetSets()[size_t(i)];
        EXPECT_EQ(set.layout, kVREyeLayoutSeparate);
        EXPECT_EQ(NameOf(set.textures[0]), "RTDeviceEyeTextureLeft" + std::to_string(i));
        EXPECT_EQ(NameOf(set.textures[1]), "RTDeviceEyeTextureRight" + std::to_string(i));
        EXPECT_EQ(set.textures[0]->GetAntiAliasing(), 1) << "the ring goes unsampled through an intermediate";
        EXPECT_EQ(set.textures[0]->GetDepthFormat(), 0) << "no depth behind an intermediate";
        EXPECT_EQ(set.textures[0]->GetVRUsage(), 1);
    }
    const VREyeTextureSet& intermediate = manager.GetIntermediate();
    EXPECT_EQ(intermediate.layout, kVREyeLayoutDoubleWide);
    EXPECT_EQ(NameOf(intermediate.textures[0]), "RTLudexEyeTextureDoubleWide0");
    // One texture holds both eyes side by side, so the second slot stays empty and the width is 2
    // x 100 = 200.
    EXPECT_EQ(intermediate.textures[1], nullptr);
    EXPECT_EQ(intermediate.textures[0]->GetWidth(), 200);
    EXPECT_EQ(intermediate.textures[0]->GetAntiAliasing(), 4);
    EXPECT_EQ(intermediate.textures[0]->GetDepthFormat(), 2);
    EXPECT_EQ(intermediate.textures[0]->GetVRUsage(), 2);

    // Cameras render into the intermediate; the provider's set of the frame is where it goes.
    manager.SelectSet(3);
    // The frame number wraps around the ring: 3 modulo 2 sets selects set 1. Both eyes are given
    // the one double-wide intermediate, while the device texture still comes from the ring.
    EXPECT_EQ(manager.GetEyeTexture(1), intermediate.textures[0]);
    EXPECT_EQ(NameOf(manager.GetDeviceEyeTexture(1)), "RTDeviceEyeTextureRight1");
    EXPECT_TRUE(manager.ReleaseEyeTextures());
    // The result tells whether there was anything to release, so a second call returns false.
    EXPECT_FALSE(manager.ReleaseEyeTextures());
    EXPECT_EQ(manager.GetEyeTexture(0), nullptr);
}

TEST_F(VREyeTextureManagerTest, RenderScaleIsClampedAndSizesTheTextures)
{
    // The scale is held between 0.01 and 10, and the sizes are rounded: 0.333 makes 33.3 x 16.65
    // into 33 x 17. At the lower limit the height would be 50 x 0.01 = 0.5, yet the texture still
    // gets one row.
    struct Case
    {
        float requested, stored;
        int width, height;
    } cases[] = {{0.0f, 0.01f, 1, 1}, {20.0f, 10.0f, 1000, 500}, {1.5f, 1.5f, 150, 75}, {0.333f, 0.333f, 33, 17}};
    for (const Case& c : cases)
    {
        Make(kVREyeLayoutSeparate);
        ASSERT_TRUE(manager.CreateEyeTextures(c.requested)) << c.requested;
        EXPECT_FLOAT_EQ(manager.GetRenderScale(), c.stored);
        manager.SelectSet(0);
        ASSERT_NE(manager.GetEyeTexture(0), nullptr);
        EXPECT_EQ(manager.GetEyeTexture(0)->GetWidth(), c.width) << c.requested;
        EXPECT_EQ(manager.GetEyeTexture(0)->GetHeight(), c.height) << c.requested;
        EXPECT_FALSE(manager.UsesIntermediate());
        // Each case starts without textures, so the sizes it checks come from its own scale.
        manager.ReleaseEyeTextures();
    }
}

TEST_F(VREyeTextureManagerTest, NativeSizeProvidersRenderScaledIntoAnIntermediate)
{
    // With this flag the provider's textures keep their native 100 pixels whatever the scale is. A
    // scale other than 1 therefore needs an intermediate to render into, here 200 wide.
    data.eyeTextureFlags = kVREyeFlagNativeSize;
    Make(kVREyeLayoutSeparate);
    ASSERT_TRUE(manager.CreateEyeTextures(1.0f));
    EXPECT_FALSE(manager.UsesIntermediate()) << "scale 1 renders directly";
    manager.ReleaseEyeTextures();
    // The description and configuration outlive the release, so the ring can be made again at
    // another scale without another Make.
    ASSERT_TRUE(manager.CreateEyeTextures(2.0f));
    ASSERT_TRUE(manager.UsesIntermediate());
    EXPECT_EQ(manager.GetSets()[0].textures[0]->GetWidth(), 100);
    EXPECT_EQ(manager.GetIntermediate().textures[0]->GetWidth(), 200);
    EXPECT_EQ(NameOf(manager.GetIntermediate().textures[1]), "RTLudexEyeTextureRight0");
}

TEST_F(VREyeTextureManagerTest, TextureArraysAndTheFrameBufferLayout)
{
    data.supportedEyeTextureLayouts = kVREyeLayoutTextureArray;
    Make(kVREyeLayoutTextureArray);
    ASSERT_TRUE(manager.CreateEyeTextures(1.0f));
    // Both eyes live in one array texture with a slice each, hence the volume depth of 2, and
    // GetEyeTexture returns the same texture for eye 1.
    const RenderTexture* array = manager.GetSets()[0].textures[0];
    EXPECT_EQ(NameOf(array), "RTDeviceEyeTextureArray0");
    EXPECT_EQ(array->GetDimension(), 5);
    EXPECT_EQ(array->GetVolumeDepth(), 2);
    manager.SelectSet(0);
    EXPECT_EQ(manager.GetEyeTexture(1), array);
    manager.ReleaseEyeTextures();

    // An empty mask leaves the frame buffer layout. Creation succeeds and a set exists, but it
    // owns no textures, so the release below reports false.
    data.supportedEyeTextureLayouts = 0;
    Make(kVREyeLayoutFrameBuffer);
    ASSERT_TRUE(manager.CreateEyeTextures(1.0f));
    EXPECT_EQ(manager.GetSets()[0].layout, kVREyeLayoutFrameBuffer);
    EXPECT_FALSE(manager.UsesIntermediate());
    EXPECT_FALSE(manager.ReleaseEyeTextures());
}

TEST_F(VREyeTextureManagerTest, SRGBEyeTexturesReadAndWriteInSRGBUnlessTheProviderRefuses)
{
    // Both the description flag and the texture's own read-write state have to agree; checking one
    // alone would miss a texture that was described as sRGB but not switched to it.
    auto readsSRGB = [](const RenderTexture* texture) {
        return texture != nullptr && (texture->GetDesc().flags & kRTFlagSRGB) != 0 && texture->GetSRGBReadWrite();
    };
    manager.SetDescription(data);
    manager.Configure(kVREyeLayoutSeparate, true, 1);
    ASSERT_TRUE(manager.CreateEyeTextures(1.0f));
    EXPECT_TRUE(readsSRGB(manager.GetSets()[0].textures[0]));
    EXPECT_TRUE(readsSRGB(manager.GetSets()[0].textures[1]));
    manager.ReleaseEyeTextures();

    // The second flag forces an intermediate even at scale 1. The engine then still renders in
    // sRGB there, while the provider's textures do without it. The sRGB request from the earlier
    // Configure call stays in force.
    data.eyeTextureFlags = kVREyeFlagNeverSRGB | kVREyeFlagNeverDirect;
    manager.SetDescription(data);
    ASSERT_TRUE(manager.CreateEyeTextures(1.0f));
    ASSERT_TRUE(manager.UsesIntermediate());
    EXPECT_FALSE(readsSRGB(manager.GetSets()[0].textures[0]));
    EXPECT_TRUE(readsSRGB(manager.GetIntermediate().textures[0]));
}

TEST_F(VREyeTextureManagerTest, AnEyeLargerThanTheDeviceAllowsFailsTheRing)
{
    // The limit belongs to the global capabilities, so it must be put back before the test ends.
    // The checks made while it is lowered are EXPECTs for that reason: an ASSERT would return
    // early and leave later tests with 150.
    GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t saved = caps.maxTextureSize;
    caps.maxTextureSize = 150;
    Make(kVREyeLayoutSeparate);
    // The limit itself still fits: 100 x 1.5 = 150 passes, 100 x 1.6 = 160 does not, and creating
    // at scale 2 would need 200.
    EXPECT_TRUE(manager.FitsMaxTextureSize(1.5f));
    EXPECT_FALSE(manager.FitsMaxTextureSize(1.6f));
    EXPECT_FALSE(manager.CreateEyeTextures(2.0f));
    caps.maxTextureSize = saved;
    manager.ReleaseEyeTextures();
}

TEST_F(VREyeTextureManagerTest, DepthSettingsMapToDepthFormatsAndAnUnknownOneIsReported)
{
    Make(kVREyeLayoutSeparate);
    // Indexed by the provider's depth key: 0 and 1 both give depth format 2, key 2 gives 1 and key
    // 3 gives no depth.
    const int32_t expected[4] = {2, 2, 1, 0};
    for (int32_t key = 0; key < 4; ++key)
        EXPECT_EQ(manager.DepthFormatOf(key), expected[key]);
    // Capturing begins after the valid setup, so the single entry counted below belongs to key 7,
    // which falls back to format 2.
    LogCapture log;
    data.eyeTextureDepthFormat = 7;
    Make(kVREyeLayoutSeparate);
    EXPECT_EQ(manager.GetDepthFormat(), 2);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("The assigned VR depth buffer format is invalid.  Defaulting to a 24 bit depth buffer."));
    EXPECT_EQ(log.Entries()[0].file, "Modules/VR/VREyeTextureManager");
}

TEST_F(VREyeTextureManagerTest, TheRingHandsOutTheSetOfTheFrame)
{
    data.eyeTextureSetCount = 3;
    Make(kVREyeLayoutSeparate);
    manager.SelectSet(0);
    EXPECT_EQ(manager.GetEyeTexture(0), nullptr) << "nothing before the ring exists";
    ASSERT_TRUE(manager.CreateEyeTextures(1.0f));
    // 7 modulo 3 sets selects set 1, so both names end in 1.
    manager.SelectSet(7);
    EXPECT_EQ(NameOf(manager.GetEyeTexture(0)), "RTDeviceEyeTextureLeft1");
    EXPECT_EQ(NameOf(manager.GetDeviceEyeTexture(1)), "RTDeviceEyeTextureRight1");
    // There are two eyes, 0 and 1; an index past them gives null.
    EXPECT_EQ(manager.GetEyeTexture(2), nullptr);

    // A provider surface registered for a texture is found again by its pointer.
    int colour = 0, depth = 0;
    VREyeTextureLocation location;
    const RenderTexture* right2 = manager.GetSets()[2].textures[1];
    // The texture is found by its instance ID and its place is written to location: right eye, set
    // 2. The flag chooses between the colour and the depth slot, so the second call adds the depth
    // pointer without disturbing the colour one.
    ASSERT_TRUE(manager.RegisterNativeTexture(right2->GetInstanceID(), &colour, false, location));
    EXPECT_EQ(location.eye, 1);
    EXPECT_EQ(location.set, 2);
    EXPECT_FALSE(location.neverDirect);
    ASSERT_TRUE(manager.RegisterNativeTexture(right2->GetInstanceID(), &depth, true, location));
    EXPECT_EQ(manager.GetSets()[2].nativeColor[1], &colour);
    EXPECT_EQ(manager.GetSets()[2].nativeDepth[1], &depth);
    VREyeTextureLocation found;
    ASSERT_TRUE(manager.FindNativeTexture(&depth, found));
    EXPECT_EQ(found.set, 2);
    EXPECT_EQ(found.eye, 1);
    // An ID that no eye texture has is refused, and so is a pointer that was never registered; the
    // address of location serves as one.
    EXPECT_FALSE(manager.RegisterNativeTexture(-12345, &colour, false, location));
    EXPECT_FALSE(manager.FindNativeTexture(&location, found));
}

TEST_F(VREyeTextureManagerTest, DescriptionsFollowTheRequestedLayoutAndTheScale)
{
    // The eye description depends on the layout, but the double-wide one is 300 wide for each of
    // them. In both, sRGB adds 4 to the flags: 8 becomes 12 and 130 becomes 134.
    struct Case
    {
        int32_t layout;
        bool sRGB;
        int width, vrUsage, volumeDepth, dimension;
        uint32_t flags;
        int doubleWideUsage;
        uint32_t doubleWideFlags;
    } cases[] = {
        {kVREyeLayoutSeparate, false, 150, 1, 1, 2, 8, 1, 130},
        {kVREyeLayoutDoubleWide, true, 300, 2, 1, 2, 12, 2, 134},
        {kVREyeLayoutTextureArray, false, 150, 2, 2, 5, 8, 2, 130},
    };
    data.supportedEyeTextureLayouts = 7;
    for (const Case& c : cases)
    {
        manager.SetDescription(data);
        manager.Configure(c.layout, c.sRGB, 1);
        // The scale reaches the manager through this call, so the ring is built before the
        // descriptions are read: 100 x 50 at 1.5 is 150 x 75, and two eyes side by side are 300
        // wide.
        ASSERT_TRUE(manager.CreateEyeTextures(1.5f));
        const RenderTextureDesc desc = manager.GetEyeTextureDesc();
        EXPECT_EQ(desc.width, c.width) << c.layout;
        EXPECT_EQ(desc.height, 75);
        EXPECT_EQ(desc.vrUsage, c.vrUsage);
        EXPECT_EQ(desc.volumeDepth, c.volumeDepth);
        EXPECT_EQ(desc.dimension, c.dimension);
        EXPECT_EQ(desc.flags, c.flags);
        EXPECT_EQ(desc.colorFormat, int32_t(GetGraphicsFormat(0, c.sRGB)));
        EXPECT_EQ(desc.depthFormat, 2);
        const RenderTextureDesc wide = manager.GetDoubleWideTextureDesc();
        EXPECT_EQ(wide.width, 300);
        EXPECT_EQ(wide.vrUsage, c.doubleWideUsage);
        EXPECT_EQ(wide.flags, c.doubleWideFlags);
        // An explicit size is taken as given, without the render scale of 1.5.
        EXPECT_EQ(manager.GetDoubleWideTextureDesc(64, 32).width, 64);
        EXPECT_EQ(manager.GetDoubleWideTextureDesc(64, 32).height, 32);
        manager.ReleaseEyeTextures();
    }
}

TEST_F(VREyeTextureManagerTest, UnderARenderPipelineTheEyeDescriptionCarriesThePipelineFlags)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.XRModule.dll");
    // Settings are made here only if none are installed, and only those are removed at the end;
    // settings that were already there just get their pipeline back.
    GraphicsSettings* ownGraphics = nullptr;
    if (GetGraphicsSettingsPtr() == nullptr)
    {
        ownGraphics = Physics2DTests::Produce<GraphicsSettings>();
        ownGraphics->Reset();
        SetManagerInContext(kGraphicsSettings, ownGraphics);
    }
    const int32_t savedPipeline = GetGraphicsSettings().GetCustomRenderPipeline();
    GameObject& asset = CreateGameObject("pipeline asset", nullptr);
    ASSERT_NE(nullptr, Scripting::GetManagedWrapper(&asset));
    struct Case
    {
        // An active pipeline adds 128 to the flags, independently of the 4 for sRGB: 8 + 128 = 136
        // and 12 + 128 = 140.
        bool pipeline, sRGB;
        uint32_t flags;
    } cases[] = {{false, false, 8}, {false, true, 12}, {true, false, 136}, {true, true, 140}};
    for (const Case& c : cases)
    {
        // An ordinary game object is enough as the pipeline asset, because the settings refer to
        // it by instance ID; 0 turns the pipeline off. The check on the next line makes sure the
        // switch took effect before any flags are compared.
        GetGraphicsSettings().SetCustomRenderPipeline(c.pipeline ? asset.GetInstanceID() : 0);
        ASSERT_EQ(c.pipeline, IsScriptableRenderPipelineActive());
        manager.SetDescription(data);
        manager.Configure(kVREyeLayoutSeparate, c.sRGB, 1);
        EXPECT_EQ(manager.GetEyeTextureDesc().flags, c.flags) << c.pipeline << " " << c.sRGB;
    }
    // Undone in reverse: the settings stop naming the asset before it is destroyed, and settings
    // made here are uninstalled before they are deleted, so no global is left pointing at a dead
    // object.
    GetGraphicsSettings().SetCustomRenderPipeline(savedPipeline);
    DestroyObjectHighLevel(&asset);
    if (ownGraphics != nullptr)
    {
        SetManagerInContext(kGraphicsSettings, nullptr);
        Object::DestroyObject(ownGraphics);
    }
    Object::DestroyObject(mono);
}

TEST_F(VREyeTextureManagerTest, MultisampledProviderTexturesStandForTheSurfacesTheDeviceDoesNotResolve)
{
    GraphicsCaps savedCaps;
    std::string reason;
    GfxDeviceGLES* device = StartTestDeviceGLES(savedCaps, reason);
    if (device == nullptr)
        GTEST_SKIP() << reason;
    GraphicsCaps& caps = GetGraphicsCaps();
    // The test overrides this capability for each case, so the driver's real answer is kept and
    // put back before the device is stopped.
    const bool driverResolves = caps.hasMultisampledRenderToTexture;
    struct Case
    {
        // The ring's native surfaces are filled in only with more than one sample and no implicit
        // resolve by the device. Depth key 3 means no depth buffer, so that case has a colour
        // surface alone.
        bool implicitResolve;
        int32_t depthKey, samples;
        bool color, depth;
    } cases[] = {{false, 0, 4, true, true}, {false, 3, 4, true, false}, {false, 0, 1, false, false},
        {true, 0, 4, false, false}};
    for (const Case& c : cases)
    {
        caps.hasMultisampledRenderToTexture = c.implicitResolve;
        data.eyeTextureDepthFormat = c.depthKey;
        Make(kVREyeLayoutSeparate, c.samples);
        ASSERT_TRUE(manager.CreateEyeTextures(1.0f)) << c.implicitResolve << " " << c.depthKey;
        ASSERT_FALSE(manager.UsesIntermediate());
        for (int eye = 0; eye < 2; ++eye)
        {
            const VREyeTextureSet& set = manager.GetSets()[0];
            const RenderTexture* texture = set.textures[eye];
            ASSERT_NE(texture, nullptr);
            ASSERT_TRUE(texture->IsCreated());
            EXPECT_EQ(set.nativeColor[eye], c.color ? texture->GetColorSurface() : nullptr) << c.depthKey;
            EXPECT_EQ(set.nativeDepth[eye], c.depth ? texture->GetDepthSurface() : nullptr) << c.depthKey;
            // Two null pointers would compare equal above, so a case that expects depth also has
            // to show that a depth surface exists.
            if (c.depth)
            {
                EXPECT_NE(texture->GetDepthSurface(), nullptr);
            }
        }
        manager.ReleaseEyeTextures();
    }
    caps.hasMultisampledRenderToTexture = driverResolves;
    StopTestDeviceGLES(device, savedCaps);
}

TEST_F(VREyeTextureManagerTest, TheMirrorQuadPicksTheDepthBlitOfItsSourcesKind)
{
    struct Case
    {
        // Having 4 samples is not enough for a multisampled blit: the texture must also be bound
        // as multisampled. Otherwise the plain variant of its dimension is used, as the second
        // case shows.
        int32_t dimension, antiAliasing;
        bool bindMultisampled;
        int32_t expected;
    };
    const Case cases[] = {
        {kTexDim2D, 1, false, kBlitMaterialToDepth},
        {kTexDim2D, 4, false, kBlitMaterialToDepth},
        {kTexDim2D, 4, true, kBlitMaterialToDepthMSAA},
        {kTexDim2DArray, 1, false, kBlitMaterialArraySliceToDepth},
        {kTexDim2DArray, 4, true, kBlitMaterialArraySliceToDepthMSAA},
    };
    for (const Case& c : cases)
    {
        RenderTexture* texture = ObjectModelTests::NewTestObject<RenderTexture>();
        RenderTextureDesc desc;
        desc.dimension = c.dimension;
        desc.volumeDepth = c.dimension == kTexDim2DArray ? 2 : 1;
        desc.antiAliasing = c.antiAliasing;
        if (c.bindMultisampled)
            desc.flags |= kRTFlagBindTextureMS;
        texture->SetRenderTextureDesc(desc);
        EXPECT_EQ(MirrorQuadBlitIndex(texture), c.expected) << c.dimension << " x" << c.antiAliasing;
        DestroyObjectHighLevel(texture);
    }
    // Without a source texture the plain 2D blit is the default.
    EXPECT_EQ(MirrorQuadBlitIndex(nullptr), kBlitMaterialToDepth);
}

TEST_F(VREyeTextureManagerTest, EachMirrorQuadRunsUnderTheBlitDepthMarker)
{
    // Static, because the callback is a plain function pointer and its lambda cannot capture a
    // local variable.
    static std::vector<std::string> seen;
    const ProfilerMarkerEventCallback note =
        [](const ProfilerMarker* marker, uint16_t type, uint16_t, const void*, void*) {
            seen.push_back(std::string(type == kProfilerMarkerEventBegin ? "begin " : "end ") + marker->GetName());
        };
    // Several static markers may carry the same name, so every match is collected and hooked
    // rather than just the first.
    std::vector<ProfilerMarker*> markers;
    for (ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
        if (std::string(m->GetName()) == "XR.BlitDepth")
            markers.push_back(m);
    ASSERT_FALSE(markers.empty());
    // Created at full size, because the marker lists will hold the addresses of these elements;
    // growing the vector later would leave them dangling.
    std::vector<ProfilerMarkerCallbackNode> nodes(markers.size(), {note, nullptr, nullptr});
    for (size_t i = 0; i < markers.size(); ++i)
    {
        // Puts the node in front of the callbacks already there, and next remembers the old head
        // so that it can be restored.
        nodes[i].next = *markers[i]->GetCallbackListHead();
        *markers[i]->GetCallbackListHead() = &nodes[i];
    }
    // The static list outlives the test, so entries from an earlier run in the same process must
    // not be counted.
    seen.clear();
    {
        RecordingGfxDevice device;
        GfxDevice* saved = InstalledGfxDevice();
        SetGfxDevice(&device);
        LogCapture log;
        RenderTexture* target = ObjectModelTests::NewTestObject<RenderTexture>();
        BlitMirrorQuad(target, 0, Rectf(0, 0, 1, 1), nullptr, Rectf(0, 0, 0.5f, 1));
        // A null texture must still produce a complete begin and end pair, like the real one
        // above.
        BlitMirrorQuad(nullptr, 0, Rectf(0, 0, 1, 1), nullptr, Rectf(0.5f, 0, 0.5f, 1));
        DestroyObjectHighLevel(target);
        // The recording device is local to this block, so the previous one is reinstalled before
        // it goes out of scope.
        SetGfxDevice(saved);
    }
    // Puts the old heads back before the nodes are destroyed at the end of the test. This works as
    // long as nothing else was hooked in front of them meanwhile.
    for (size_t i = 0; i < markers.size(); ++i)
        *markers[i]->GetCallbackListHead() = nodes[i].next;
    // One closed pair per quad, in order: the first marker ends before the second quad begins.
    const std::vector<std::string> expected = {"begin XR.BlitDepth", "end XR.BlitDepth", "begin XR.BlitDepth",
        "end XR.BlitDepth"};
    EXPECT_EQ(seen, expected);
}
