// Compositor layers of the VR device: the registration window, clamped counts and buffer counts,
// the buffers handed out in turn, placements kept or reset, and the descriptions each frame
// completion submits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/XR/Tests/VRDeviceTestFixture.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Testing/LogCapture.h"

namespace
{
    // The lambdas in Layers capture nothing, so the values they read and the calls they record are
    // kept at file scope.
    int32_t g_LayerLimit = 2;
    int32_t g_BufferCount = 3;
    bool g_AcceptRegistration = true;
    std::vector<int32_t> g_Registered;
    // One inner list for each submission, holding its descriptions in layer order.
    std::vector<std::vector<XRCompositorLayerDesc>> g_Submitted;

    // The limit and the buffer count are read when this runs, so a test has to set them before
    // LoadFake. g_AcceptRegistration is read on each registration, so a test can change it while
    // the device is loaded.
    void Layers(VRDeviceData* data)
    {
        data->compositorLayerLimit = g_LayerLimit;
        data->compositorLayerBufferCount = g_BufferCount;
        data->registerCompositorLayers = [](int32_t count) {
            g_Registered.push_back(count);
            return g_AcceptRegistration;
        };
        data->submitCompositorLayers = [](const void* layers, int32_t count) {
            const XRCompositorLayerDesc* descs = static_cast<const XRCompositorLayerDesc*>(layers);
            // The descriptions are copied out of the caller's array, so tests can look at them
            // after the call has returned.
            g_Submitted.emplace_back(descs, descs + count);
            // Goes into the event list shared with the fake device, which is how a test sees the
            // order of this call among the others.
            FakeVR().events.push_back("layers");
        };
    }

    struct XRCompositorLayerTest : VRDeviceTest
    {
        void SetUp() override
        {
            VRDeviceTest::SetUp();
            g_LayerLimit = 2;
            g_BufferCount = 3;
            g_AcceptRegistration = true;
            g_Registered.clear();
            g_Submitted.clear();
            // Set after the base SetUp and before any test calls LoadFake, so each device a test
            // loads gets the layer functions.
            FakeVR().configure = &Layers;
        }
        // The list carries the true size of the array while count is what the caller claims, so
        // tests can make the two disagree. The list only points into the vector, which as a
        // by-value parameter lives until the call is over.
        bool Register(VRDevice& device, std::vector<XRCompositorLayerRequest> requests, int32_t count)
        {
            const XRCompositorLayerRequests list = {requests.data(), int32_t(requests.size())};
            return device.RegisterCompositorLayers(&list, count) != 0;
        }
    };

    // The first number is the width of the buffers, 64, and the last the color format index. Index
    // 0 is accepted and gives textures of format 8; index 1 is refused.
    const XRCompositorLayerRequest kLayer = {64, 32, 24, 0};

    // A missing buffer becomes "(none)", so a comparison fails with readable text instead of
    // reading through a null pointer.
    std::string LayerNameOf(const RenderTexture* texture)
    {
        return texture != nullptr ? texture->GetName() : "(none)";
    }
}

TEST_F(XRCompositorLayerTest, RegistrationIsOpenFromEarlyUpdateToTheFrameStart)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    int32_t info[2] = {};
    device->GetCompositorLayerInfo(info);
    // The first value is the limit that Layers put into the device data.
    EXPECT_EQ(info[0], 2);
    EXPECT_EQ(info[1], 8);
    LogCapture log;
    // The device is loaded, but no early update has run yet. The refusal must log exactly one
    // message, under the manager's own file name.
    EXPECT_FALSE(Register(*device, {kLayer}, 1)) << "before the first early update";
    EXPECT_TRUE(log.Contains("XRCompositorLayerManager: Not valid time for layer registration."));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].file, "Modules/VR/XRCompositorLayerManager");
    device->EarlyUpdate();
    EXPECT_TRUE(device->WasUpdatedThisFrame());
    EXPECT_TRUE(Register(*device, {kLayer}, 1));
    // The frame start closes the window and clears the updated flag together.
    device->BeginFrame();
    EXPECT_FALSE(device->WasUpdatedThisFrame());
    log.Clear();
    // Two layers are asked for here and one is registered, so a call that got through by mistake
    // would show as a count of 2.
    EXPECT_FALSE(Register(*device, {kLayer, kLayer}, 2)) << "after the frame start";
    EXPECT_TRUE(log.Contains("XRCompositorLayerManager: Not valid time for layer registration."));
    EXPECT_EQ(device->GetCompositorLayers().GetLayerCount(), 1) << "a refused registration changes nothing";
    // Only an active device's early update opens it.
    device->StopRendering();
    device->EarlyUpdate();
    EXPECT_FALSE(device->WasUpdatedThisFrame());
}

TEST_F(XRCompositorLayerTest, CountsAreClampedToTheArrayAndTheLimit)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    device->EarlyUpdate();
    LogCapture log;
    // The array does hold five entries, so only the limit of 2 applies. The call still succeeds,
    // with one message about the cut.
    EXPECT_TRUE(Register(*device, std::vector<XRCompositorLayerRequest>(5, kLayer), 5));
    EXPECT_EQ(device->GetCompositorLayers().GetLayerCount(), 2);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains(
        "XRCompositorLayerManager: More layers requested (5) to be registered than manager "
        "supports (2)."));
    // The provider hears the count after clamping, 2, and not the 5 that were asked for.
    EXPECT_EQ(g_Registered, std::vector<int32_t>({2}));
    log.Clear();
    // Two layers are within the limit but the array holds one, so this time the other check cuts
    // the count, to 1.
    EXPECT_TRUE(Register(*device, {kLayer}, 2));
    EXPECT_TRUE(log.Contains(
        "XRCompositorLayerManager: More layers requested (2) to be registered than in the "
        "registration array (1)."));
    EXPECT_EQ(device->GetCompositorLayers().GetLayerCount(), 1);
    EXPECT_TRUE(Register(*device, {kLayer}, -3));
    EXPECT_EQ(device->GetCompositorLayers().GetLayerCount(), 0) << "a negative count registers none";
}

TEST_F(XRCompositorLayerTest, ABufferCountOutsideOneToThreeBecomesOne)
{
    // The nearest values on either side of the valid range of 1 to 3.
    for (int32_t count : {0, 4})
    {
        // Has to be set before LoadFake, since the device takes the count while it is being set
        // up.
        g_BufferCount = count;
        LogCapture log;
        VRDevice* device = LoadFake();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetCompositorLayers().GetBuffersPerLayer(), 1);
        EXPECT_TRUE(log.Contains("XRCompositorLayerManager: Requested layer RenderTexture count (" +
            std::to_string(count) + ") is invalid, reset to 1."));
        // rfind with position 0 tests whether the message starts with the prefix. Messages from
        // elsewhere pass through the first half of the condition; those of the layer code must
        // carry the manager's file name.
        for (const auto& entry : log.Entries())
            EXPECT_TRUE(
                entry.message.rfind("XRCompositorLayer", 0) != 0 || entry.file == "Modules/VR/XRCompositorLayerManager")
                << entry.file;
        device->EarlyUpdate();
        ASSERT_TRUE(Register(*device, {kLayer}, 1));
        EXPECT_EQ(device->GetCompositorLayers().GetLayer(0).textureCount, 1);
        // Unloaded so that the next round loads a new device, which reads the new buffer count.
        VRModule::Get()->UnloadDevice();
    }
}

TEST_F(XRCompositorLayerTest, BuffersGoRoundAndAnIdenticalRegistrationKeepsTexturesAndPlacement)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    device->EarlyUpdate();
    ASSERT_TRUE(Register(*device, {kLayer}, 1));
    // A reference into the manager's own storage, read again after each registration below. It
    // shows the new state because the layer is refilled in place.
    const XRCompositorLayer& layer = device->GetCompositorLayers().GetLayer(0);
    EXPECT_EQ(LayerNameOf(layer.textures[0]), "XRLayer_idx0_buf0");
    EXPECT_EQ(LayerNameOf(layer.textures[2]), "XRLayer_idx0_buf2");
    EXPECT_EQ(layer.textures[0]->GetWidth(), 64);
    EXPECT_EQ(layer.textures[0]->GetColorFormat(), 8);
    std::vector<std::string> order;
    // Each call steps to the next buffer and then returns it. From buffer 0 the four calls give 1,
    // 2, 0 and 1, so the current buffer is 1 afterwards.
    for (int i = 0; i < 4; ++i)
        order.push_back(LayerNameOf(device->GetCompositorLayerTexture(0)));
    EXPECT_EQ(order,
        std::vector<std::string>({"XRLayer_idx0_buf1", "XRLayer_idx0_buf2", "XRLayer_idx0_buf0", "XRLayer_idx0_buf1"}));

    // Names buffer 1, the one handed out last, so the update is accepted without a message.
    XRCompositorLayerUpdate update = {layer.textures[1], {1, 2, 3}, {2, 2, 2}, {0, 0, 1, 0}, 2, true};
    LogCapture log;
    device->UpdateCompositorLayer(0, &update);
    EXPECT_EQ(log.Count(), 0u);
    // Buffer 0 is no longer the current one. That draws a message, but the rest of the update is
    // still applied.
    update.texture = layer.textures[0];
    update.position[0] = 5.0f;
    device->UpdateCompositorLayer(0, &update);
    EXPECT_TRUE(
        log.Contains("XRCompositorLayer: Incorrect target texture for layer index (0) in update layer request."));
    EXPECT_FLOAT_EQ(layer.position[0], 5.0f) << "the placement is taken all the same";
    // Only layer 0 is registered, so index 1 is the first one out of range.
    device->UpdateCompositorLayer(1, &update);
    EXPECT_TRUE(log.Contains("XRCompositorLayerManager: Invalid layer index (1) in update layer request."));

    // An unchanged pointer shows that the second registration made no new textures. The visible
    // flag and the current buffer, 1, survive as well.
    const RenderTexture* first = layer.textures[0];
    ASSERT_TRUE(Register(*device, {kLayer}, 1));
    EXPECT_EQ(static_cast<RenderTexture*>(layer.textures[0]), first);
    EXPECT_TRUE(layer.visible);
    EXPECT_EQ(layer.currentTexture, 1);
    // Only the width differs from kLayer, which is enough to rebuild the buffers.
    const XRCompositorLayerRequest larger = {128, 32, 24, 0};
    ASSERT_TRUE(Register(*device, {larger}, 1));
    EXPECT_EQ(layer.textures[0]->GetWidth(), 128);
    EXPECT_FALSE(layer.visible) << "new textures, placement reset";
    EXPECT_EQ(layer.currentTexture, 0);
    // The default placement puts a layer at z -1.5; the update above had set z to 3.
    EXPECT_FLOAT_EQ(layer.position[2], -1.5f);

    log.Clear();
    EXPECT_EQ(device->GetCompositorLayerTexture(3), nullptr);
    EXPECT_TRUE(log.Contains("XRCompositorLayerManager: Invalid layer index (3) for texture request."));
}

TEST_F(XRCompositorLayerTest, ABadFormatOrARefusingProviderLeavesNoLayers)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    device->EarlyUpdate();
    ASSERT_TRUE(Register(*device, {kLayer, kLayer}, 2));
    LogCapture log;
    const XRCompositorLayerRequest badFormat = {64, 32, 24, 1};
    // One bad entry fails the whole call: the valid entry before it is not kept, and the two
    // layers registered earlier are gone too.
    EXPECT_FALSE(Register(*device, {kLayer, badFormat}, 2));
    EXPECT_TRUE(log.Contains(
        "XRCompositorLayerManager: Invalid color format index (1) in registration request index "
        "#1."));
    EXPECT_EQ(device->GetCompositorLayers().GetLayerCount(), 0);
    // The parameters are valid this time, so the refusal comes from the provider's answer alone.
    g_AcceptRegistration = false;
    EXPECT_FALSE(Register(*device, {kLayer}, 1));
    EXPECT_EQ(device->GetCompositorLayers().GetLayerCount(), 0);
    device->FrameComplete();
    EXPECT_TRUE(g_Submitted.empty()) << "nothing registered, nothing submitted";
}

TEST_F(XRCompositorLayerTest, EachFrameCompletionSubmitsTheRegisteredLayers)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    device->EarlyUpdate();
    ASSERT_TRUE(Register(*device, {kLayer, kLayer}, 2));
    // Moves layer 1 on to buffer 1, so the update below names its current buffer. Layer 0 is left
    // alone and must be submitted with its defaults.
    device->GetCompositorLayerTexture(1);
    XRCompositorLayerUpdate update = {device->GetCompositorLayers().GetLayer(1).textures[1], {0, 1, -2}, {1, 1, 1},
        {0, 0, 0, 1}, 3, true};
    device->UpdateCompositorLayer(1, &update);
    device->BeginFrame();
    // Drops the events of loading and of the frame start, so the comparison sees only what
    // FrameComplete causes.
    FakeVR().events.clear();
    device->FrameComplete();
    EXPECT_EQ(FakeVR().events, (std::vector<std::string>{"layers", "r2:0", "e8:0"}))
        << "the layers go before the render thread hears of the completed frame";
    ASSERT_EQ(g_Submitted.size(), 1u);
    // Both layers are submitted; the hidden one is included with its visible field at 0 and is not
    // left out.
    ASSERT_EQ(g_Submitted[0].size(), 2u);
    EXPECT_EQ(g_Submitted[0][0].visible, 0);
    EXPECT_EQ(g_Submitted[0][0].layerType, 1);
    EXPECT_FLOAT_EQ(g_Submitted[0][0].position[2], -1.5f);
    EXPECT_EQ(g_Submitted[0][1].visible, 1);
    EXPECT_EQ(g_Submitted[0][1].layerType, 3);
    EXPECT_FLOAT_EQ(g_Submitted[0][1].position[1], 1.0f);
}

TEST_F(XRCompositorLayerTest, ABufferDestroyedElsewhereCountsAsNone)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    device->EarlyUpdate();
    ASSERT_TRUE(Register(*device, {kLayer}, 1));
    // The first request steps from buffer 0 to buffer 1, so buffer 1 is the one destroyed below.
    RenderTexture* handed = device->GetCompositorLayerTexture(0);
    ASSERT_NE(handed, nullptr);
    DestroyObjectHighLevel(handed);
    LogCapture log;
    // These two calls hand out buffers 2 and 0; the third comes back to buffer 1, which no longer
    // exists.
    device->GetCompositorLayerTexture(0);
    device->GetCompositorLayerTexture(0);
    EXPECT_EQ(device->GetCompositorLayerTexture(0), nullptr) << "the destroyed buffer comes round again";
    EXPECT_TRUE(log.Contains("XRCompositorLayer: Layer has null RenderTexture in list."));
    device->BeginFrame();
    device->FrameComplete();
    ASSERT_EQ(g_Submitted.size(), 1u);
    // The layer is still submitted while its current buffer is gone, with a null native texture in
    // its description.
    EXPECT_EQ(g_Submitted[0][0].nativeTexture, nullptr);
    device->GetCompositorLayers().Reset();
}

// Restarting rendering releases the layers' buffers: registering the same parameters again makes
// new ones instead of keeping the released ones.
TEST_F(XRCompositorLayerTest, AnIdenticalRegistrationAfterARestartGetsNewBuffers)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    device->EarlyUpdate();
    ASSERT_TRUE(Register(*device, {kLayer}, 1));
    device->StopRendering();
    device->StartRendering();
    // The early update comes after StartRendering, because only that of an active device opens the
    // registration window.
    device->EarlyUpdate();
    LogCapture log;
    ASSERT_TRUE(Register(*device, {kLayer}, 1));
    const XRCompositorLayer& layer = device->GetCompositorLayers().GetLayer(0);
    EXPECT_EQ(layer.textureCount, 3);
    // The first request after the restart gives buffer 1, so the new set starts from buffer 0
    // again, and a released buffer would have read "(none)" here.
    EXPECT_EQ(LayerNameOf(device->GetCompositorLayerTexture(0)), "XRLayer_idx0_buf1");
    EXPECT_FALSE(log.Contains("XRCompositorLayer: Layer has null RenderTexture in list."));
}
