// LudexEngine.Light as scripts use it: the light's settings read and written through the managed
// class, with the native setters' rules, and a missing light raising; the command buffers scripts
// attach to light and camera events.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Managed/LudexEngine.CoreModule/Light.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;

namespace
{
    class LightBindingsTest : public BindingsTest
    {
    protected:
        SceneTests::SceneBuilder m_Scene;
    };
}

TEST_F(LightBindingsTest, ScriptReadsAndWritesTheLightThroughTheNativeRules)
{
    GameObject& go = m_Scene.Add("Lamp");
    m_Scene.ActivateRoots();
    Light* native = static_cast<Light*>(AddComponentByName(go, "Light"));
    ASSERT_NE(nullptr, native);
    // The fields are written straight into the native data, so the getters are tested without
    // relying on the setters.
    SharedLightData& data = native->GetWritableData();
    data.m_Type = kLightSpot;
    data.m_SpotAngle = 40.0f;
    data.m_Range = 12.0f;
    data.m_BounceIntensity = 0.25f;
    data.m_Shadows.m_Type = 2;
    // The wrapper object is viewed as the managed Light class, so the calls below go through that
    // class's own methods down to the native light.
    auto* light = reinterpret_cast<LudexEngine::Light*>(Wrap(native));

    EXPECT_EQ(LudexEngine::LightType::Spot, light->get_type());
    EXPECT_FLOAT_EQ(40.0f, light->get_spotAngle());
    EXPECT_FLOAT_EQ(12.0f, light->get_range());
    EXPECT_FLOAT_EQ(0.25f, light->get_bounceIntensity());
    EXPECT_EQ(LudexEngine::LightShadows::Soft, light->get_shadows());
    light->set_color(LudexEngine::Color{0.5f, 0.25f, 1, 1});
    EXPECT_EQ(ColorRGBAf(0.5f, 0.25f, 1, 1), native->GetColor());
    const LudexEngine::Color color = light->get_color();
    EXPECT_FLOAT_EQ(0.25f, color.g);
    // A negative intensity is stored as 0, while 2.5 further down passes unchanged: there is a
    // lower limit, and no upper limit at 1 as shadow strength has.
    light->set_intensity(-3.0f);
    EXPECT_FLOAT_EQ(0.0f, light->get_intensity());
    light->set_intensity(2.5f);
    EXPECT_FLOAT_EQ(2.5f, native->GetIntensity());
    // Capture starts right before the setter that is expected to log. The value is clamped from
    // 1.5 to 1, and the message reports the value that was asked for.
    LogCapture log;
    light->set_shadowStrength(1.5f);
    EXPECT_FLOAT_EQ(1.0f, light->get_shadowStrength());
    EXPECT_TRUE(log.Contains("Shadow strength 1.500000 was clamped to 0..1 range.")) << log.Messages().size();

    // Area lights answer their range grown by half their size.
    struct AreaCase
    {
        LightType type;
        Vector2f size;
        float range;
    };
    // All three start from a range of 10. The rectangle adds 2 / 2 and answers 11, the disc adds 3
    // / 2 and answers 11.5, and the point light ignores its area size and stays at 10.
    for (const AreaCase& c :
        {AreaCase{kLightRectangle, {2, 0}, 11}, AreaCase{kLightDisc, {3, 0}, 11.5f}, AreaCase{kLightPoint, {2, 0}, 10}})
    {
        SharedLightData& area = native->GetWritableData();
        area.m_Type = c.type;
        area.m_AreaSize = c.size;
        area.m_Range = 10.0f;
        // The fields were changed without the setters, so the derived values are recomputed before
        // the range is read.
        area.Precalc();
        EXPECT_FLOAT_EQ(c.range, light->get_range()) << c.type;
    }

    typedef float (*GetIntensity)(ScriptingObjectPtr);
    // The internal call is used directly because calling a member function through a null Light
    // pointer would be undefined in C++. The null object has to raise a script exception.
    EXPECT_EQ("NullReferenceException: ",
        Describe(Raised([&] { ICall<GetIntensity>("LudexEngine.Light::get_intensity()")(nullptr); })));
}

TEST_F(LightBindingsTest, ScriptsAttachCommandBuffersToLightAndCameraEvents)
{
    GameObject& go = m_Scene.Add("Lamp");
    m_Scene.ActivateRoots();
    Light* native = static_cast<Light*>(AddComponentByName(go, "Light"));
    Camera* nativeCamera = static_cast<Camera*>(AddComponentByName(go, "Camera"));
    ASSERT_NE(nullptr, native);
    ASSERT_NE(nullptr, nativeCamera);
    auto* light = reinterpret_cast<LudexEngine::Light*>(Wrap(native));
    ScriptingObjectPtr camera = Wrap(nativeCamera);

    // Command buffers cross the boundary as raw native pointers, while lights and cameras are
    // passed as their managed wrappers.
    typedef void* (*InitCall)();
    typedef void (*BufferCall)(void*);
    typedef void (*NameCall)(void*, ScriptingStringPtr);
    typedef void (*FloatCall)(void*, int32_t, float);
    typedef void (*RectCall)(void*, const Rectf*);
    typedef int32_t (*SizeCall)(void*);
    typedef void (*LightAddCall)(ScriptingObjectPtr, int32_t, void*, int32_t);
    typedef void* (*LightGetCall)(ScriptingObjectPtr, int32_t, int32_t);
    typedef void (*CameraAddCall)(ScriptingObjectPtr, int32_t, void*);
    typedef void (*EventCall)(ScriptingObjectPtr, int32_t);
    typedef int32_t (*CountCall)(ScriptingObjectPtr);
    const std::string cb = "LudexEngine.Rendering.CommandBuffer::";
    // The new buffer comes with one reference, which belongs to the test and is given back by the
    // last ReleaseBuffer call.
    void* buffer = ICall<InitCall>((cb + "InitBuffer()").c_str())();
    ICall<NameCall>((cb + "set_name(System.String)").c_str())(buffer, ScriptingApi::NewString("shadow tint"));
    ICall<FloatCall>((cb + "SetGlobalFloat(System.Int32,System.Single)").c_str())(buffer, 3, 0.5f);
    const Rectf rect(0.4f, 1.6f, 10, 20);
    ICall<RectCall>((cb + "SetViewport_Injected(LudexEngine.Rect&)").c_str())(buffer, &rect);
    // The pointer given to scripts is the native buffer itself, so its name, stream and reference
    // count can be inspected directly.
    auto* record = static_cast<RenderingCommandBuffer*>(buffer);
    EXPECT_EQ("shadow tint", std::string(record->GetName().c_str()));
    EXPECT_EQ(32, ICall<SizeCall>((cb + "get_sizeInBytes()").c_str())(buffer));
    // The viewport went in rounded to whole pixels.
    RectInt viewport;
    // The rectangle fills the last 16 of the stream's 32 bytes, behind the float command and the
    // viewport's own command header. Recording anything else before it would move this offset. 0.4
    // became 0 and 1.6 became 2.
    std::memcpy(&viewport, record->GetStream().GetData() + 16, sizeof(viewport));
    EXPECT_EQ(RectInt(0, 2, 10, 20), viewport);

    const std::string li = "LudexEngine.Light::";
    const std::string ca = "LudexEngine.Camera::";
    auto lightAdd = ICall<LightAddCall>(
        (li + "AddCommandBuffer(LudexEngine.Rendering.LightEvent,System.IntPtr,LudexEngine.Rendering.ShadowMapPass)")
            .c_str());
    auto lightGet = ICall<LightGetCall>(
        (li + "GetCommandBuffer(LudexEngine.Rendering.LightEvent,System.Int32)").c_str());
    auto cameraAdd = ICall<CameraAddCall>(
        (ca + "AddCommandBuffer(LudexEngine.Rendering.CameraEvent,System.IntPtr)").c_str());
    // The same buffer is attached three times, twice to the light and once to the camera. The pass
    // mask 960 is kept with its attachment and is read back from the render list below.
    lightAdd(Wrap(native), kLightEventBeforeShadowMapPass, buffer, 960);
    lightAdd(Wrap(native), kLightEventAfterScreenspaceMask, buffer, -1);
    cameraAdd(camera, kCameraEventAfterEverything, buffer);
    // Attachments are counted across events, so one buffer on two light events counts as two.
    EXPECT_EQ(2, light->get_commandBufferCount());
    EXPECT_EQ(1, ICall<CountCall>((ca + "get_commandBufferCount()").c_str())(camera));
    EXPECT_EQ(960u, native->GetSharedData()->renderList.GetMasks(kLightEventBeforeShadowMapPass)[0]);
    // One reference from InitBuffer and one for each of the three attachments make 4.
    EXPECT_EQ(4, record->GetRefCount());

    // The buffer handed out for a wrapper comes with that wrapper's reference; none past the end.
    EXPECT_EQ(buffer, lightGet(Wrap(native), kLightEventBeforeShadowMapPass, 0));
    EXPECT_EQ(5, record->GetRefCount());
    // This gives back the reference that came with GetCommandBuffer, taking the count from 5 to 4.
    ICall<BufferCall>((cb + "ReleaseBuffer(System.IntPtr)").c_str())(buffer);
    // Index 1 is past the single buffer on this event, and the event on the next line has none at
    // all. Both answer null and add no reference.
    EXPECT_EQ(nullptr, lightGet(Wrap(native), kLightEventBeforeShadowMapPass, 1));
    EXPECT_EQ(nullptr, lightGet(Wrap(native), kLightEventAfterShadowMap, 0));

    // The first call empties a single event, and the second removes what is left on the other one.
    light->RemoveCommandBuffers(LudexEngine::Rendering::LightEvent::BeforeShadowMapPass);
    light->RemoveAllCommandBuffers();
    ICall<EventCall>(
        (ca + "RemoveCommandBuffers(LudexEngine.Rendering.CameraEvent)").c_str())(camera, kCameraEventAfterEverything);
    EXPECT_EQ(0, light->get_commandBufferCount());
    EXPECT_EQ(0, nativeCamera->GetCommandBufferCount());
    // The three attachments have dropped their references, leaving the one from InitBuffer.
    EXPECT_EQ(1, record->GetRefCount());

    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: buffer",
        Describe(Raised([&] { lightAdd(Wrap(native), kLightEventAfterShadowMap, nullptr, -1); })));
    // kCameraEventCount is 25, one past the last valid event, so it is the smallest value that is
    // too large.
    EXPECT_EQ("ArgumentException: Invalid CameraEvent value 25",
        Describe(Raised([&] { cameraAdd(camera, kCameraEventCount, buffer); })));
    EXPECT_EQ("ArgumentException: Invalid LightEvent value -1",
        Describe(Raised([&] { light->RemoveCommandBuffers(LudexEngine::Rendering::LightEvent(-1)); })));
    // A null buffer raises ArgumentNullException naming the self parameter, whereas a null light
    // raised NullReferenceException in the test above.
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: _ludex_self",
        Describe(Raised([&] { ICall<BufferCall>((cb + "Clear()").c_str())(nullptr); })));
    // This drops the last reference, so it must stay behind every use of buffer and record.
    ICall<BufferCall>((cb + "ReleaseBuffer(System.IntPtr)").c_str())(buffer);
}
