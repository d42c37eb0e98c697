// The camera kind over an in-process provider: registration, the frame's fields, the camera and
// material it feeds, and the texture list kept across frames (re-pointed, replaced, trimmed).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/Subsystems/Camera/XRCameraSubsystem.h"
#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Testing/LogCapture.h"

namespace
{
    // What the provider answers: one frame, and what the engine asked.
    struct XRCameraScript
    {
        // Handed back as the callback's return value: 0 makes the engine take the frame, and a
        // test sets 1 to play a provider that fails.
        int32_t result = 0;
        LudexXRCameraFrame frame = {};
        // A copy of the parameters, not the pointer, so that a test can read the clip planes after
        // the callback has returned.
        LudexXRCameraParams lastParams = {};
        int calls = 0;
    };

    int32_t XRScriptedFrame(LudexSubsystemHandle, void* userData, const LudexXRCameraParams* params,
        LudexXRCameraFrame* frame)
    {
        // The pointer is the first field of the registered provider, which SetUp points at the
        // fixture's own script, so the callback needs no global state.
        auto& script = *static_cast<XRCameraScript*>(userData);
        ++script.calls;
        // The call is counted and the frame written even when the result is a failure. That lets a
        // test check that the engine ignores a filled frame once the result is not 0.
        script.lastParams = *params;
        *frame = script.frame;
        return script.result;
    }
    // Does no work, but has to exist: registration is refused with 2 when the required function is
    // null.
    int32_t XRCameraRequired(LudexSubsystemHandle, void*)
    {
        return 0;
    }
    int32_t XRCameraStart(LudexSubsystemHandle, void*)
    {
        return 0;
    }

    // The handler is a plain function without user data, so the count lives at file scope and
    // SetUp has to zero it for each test.
    int s_XRCameraFramesReceived = 0;
    void CountXRCameraFrame(XRCameraSubsystem&)
    {
        ++s_XRCameraFramesReceived;
    }

    // Height and format are the same for every texture made here, so a later difference in width
    // alone is enough to force a replacement, and a difference in the native handle alone is not.
    LudexXRCameraTextureDesc XRCameraTexture(uint64_t native, uint64_t width, const char* property)
    {
        LudexXRCameraTextureDesc desc = {};
        desc.nativeTexture = native;
        desc.width = width;
        desc.height = 16;
        desc.format = 8;
        // strncpy fills the rest of the array with zeros, so the short names passed here end
        // properly.
        std::strncpy(desc.propertyName, property, sizeof(desc.propertyName));
        return desc;
    }

    struct XRCameraTest : ::testing::Test
    {
        void SetUp() override
        {
            Physics2DTests::EnsureEngineStarted();
            descriptor.id = "TestCamera";
            descriptor.lifecycle.Start = &XRCameraStart;
            camera = static_cast<XRCameraSubsystem*>(descriptor.CreateSubsystem());
            // The descriptor is a member of the fixture and the camera only points at it, so it
            // has to stay alive until TearDown has deleted the camera.
            camera->descriptor = &descriptor;
            // In order: user data, the frame function, the optional function, the required
            // function. The struct is a local that is gone when SetUp returns, while frames are
            // asked for later, so registration has to copy its fields.
            const LudexXRCameraProvider provider = {&script, &XRScriptedFrame, nullptr, &XRCameraRequired};
            ASSERT_EQ(XRCameraSubsystem::RegisterProvider(camera, &provider), 0);
            XRCameraSubsystem::SetFrameReceivedHandler(&CountXRCameraFrame);
            s_XRCameraFramesReceived = 0;
        }
        void TearDown() override
        {
            // The handler is set for the class and not for one instance, so it would go on
            // counting frames in later tests if it stayed.
            XRCameraSubsystem::SetFrameReceivedHandler(nullptr);
            // Shut down before the delete, while the script and the descriptor the camera refers
            // to still exist.
            camera->Shutdown();
            LUDEX_DELETE(camera, kMemVR);
        }
        // The list holds instance ids, so the object is looked up on each call. The result is null
        // when the texture has been destroyed or the id belongs to no Texture2D; the index must be
        // below the list's size.
        Texture2D* TextureAt(size_t index) const
        {
            const int32_t id = camera->GetTextures()[index].textureID;
            return dynamic_cast<Texture2D*>(Object::FindInstanceIDInMemory(id, false));
        }

        XRCameraSubsystemDescriptor descriptor;
        XRCameraSubsystem* camera = nullptr;
        XRCameraScript script;
    };
}

TEST(XRCameraKind, RegistrationNeedsTheFrameAndTheRequiredFunction)
{
    XRCameraSubsystemDescriptor descriptor;
    XRSubsystem* instance = descriptor.CreateSubsystem();
    auto* camera = static_cast<XRCameraSubsystem*>(instance);
    // Before any registration the frame function is already callable, even with null arguments,
    // and answers 1, a failure.
    EXPECT_EQ(camera->GetProvider().GetFrame(camera, nullptr, nullptr, nullptr), 1);
    XRCameraScript script;
    LudexXRCameraProvider provider = {&script, &XRScriptedFrame, nullptr, &XRCameraRequired};
    EXPECT_EQ(XRCameraSubsystem::RegisterProvider(camera, &provider), 0);
    EXPECT_EQ(camera->GetProvider().userData, &script);
    // A null optional function keeps a do-nothing one.
    ASSERT_NE(camera->GetProvider().OptionalFunction, nullptr);
    camera->GetProvider().OptionalFunction(camera, nullptr);
    // A null subsystem, a null provider and a missing required function are all answered with the
    // same code, 2.
    EXPECT_EQ(XRCameraSubsystem::RegisterProvider(nullptr, &provider), 2);
    EXPECT_EQ(XRCameraSubsystem::RegisterProvider(camera, nullptr), 2);
    provider.RequiredFunction = nullptr;
    EXPECT_EQ(XRCameraSubsystem::RegisterProvider(camera, &provider), 2);
    // A refusal does not leave the earlier provider in place: the user data is null again and the
    // required function is the default that answers 1, where XRCameraRequired would answer 0.
    EXPECT_EQ(camera->GetProvider().userData, nullptr);
    EXPECT_EQ(camera->GetProvider().RequiredFunction(camera, nullptr), 1);
    LUDEX_DELETE(instance, kMemVR);
}

TEST(XRCameraKind, DescriptorReadsItsFlags)
{
    XRCameraSubsystemDescriptor kind;
    // Entry A sets two flags and entry B none, so the checks below cover a flag that is given, one
    // left out beside others, and an entry without flags. Descriptors come back in the order of
    // the array.
    XRJsonObject* section = kind.CreateJsonObject(
        "{\"cameras\":[{\"id\":\"A\",\"providesAverageBrightness\":true,\"providesTimestamp\":true},{\"id\":\"B\"}]}");
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->GetCount(), 2);
    const auto* a = static_cast<XRCameraSubsystemDescriptor*>(section->GetDescriptor(0));
    const auto* b = static_cast<XRCameraSubsystemDescriptor*>(section->GetDescriptor(1));
    EXPECT_TRUE(a->providesAverageBrightness);
    EXPECT_TRUE(a->providesTimestamp);
    EXPECT_FALSE(a->providesProjectionMatrix);
    EXPECT_FALSE(b->providesAverageBrightness);
    LUDEX_DELETE(section, kMemVR);
}

TEST_F(XRCameraTest, AFrameStoresItsProvidedFieldsFeedsTheCameraAndMaterialAndTellsScripts)
{
    GameObject& go = CreateGameObject("Fed Camera", "Transform", "Camera", nullptr);
    Camera& fed = *go.QueryComponent<Camera>();
    // Both clip distances are exact in binary floating point, so the values the provider receives
    // can be compared with EXPECT_EQ.
    fed.SetNearClipPlane(0.25f);
    fed.SetFarClipPlane(40.0f);
    camera->SetCamera(&fed);
    auto* material = static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    // The property the provider names, as a shader would declare it.
    material->GetSavedProperties().m_TexEnvs[PropertyIdFromName("_textureY")];
    camera->SetMaterial(material);

    LudexXRCameraFrame& frame = script.frame;
    frame.timestamp = 123456789;
    frame.averageBrightness = 0.7f;
    frame.averageColorTemperature = 6500.0f;
    // Element i holds i + 1, so each element is different and a shifted or transposed copy would
    // show: element 5 must arrive as 6.
    for (int i = 0; i < 16; ++i)
        frame.projectionMatrix[i] = float(i + 1);
    frame.displayMatrix[0] = 2.0f;
    // The timestamp and the color temperature are filled in above but their bits are left out
    // here, so both must still read 0 on the subsystem afterwards.
    frame.providedFields = kLudexXRCameraProvidesAverageBrightness | kLudexXRCameraProvidesProjectionMatrix |
        kLudexXRCameraProvidesDisplayMatrix;
    frame.textures[0] = XRCameraTexture(0x1000, 32, "_textureY");
    frame.textureCount = 1;

    // The early update step asks only a running subsystem, so Start has to come first.
    ASSERT_EQ(camera->Start(), 0);
    XREarlyUpdateStep();
    EXPECT_EQ(script.calls, 1);
    EXPECT_EQ(script.lastParams.zNear, 0.25f);
    EXPECT_EQ(script.lastParams.zFar, 40.0f);
    EXPECT_EQ(s_XRCameraFramesReceived, 1);
    EXPECT_EQ(camera->GetPropertiesMask(),
        uint32_t(XRCameraSubsystem::kAverageBrightness | XRCameraSubsystem::kProjectionMatrix |
            XRCameraSubsystem::kDisplayMatrix));
    EXPECT_EQ(camera->GetAverageBrightness(), 0.7f);
    // Not provided: left as it was.
    EXPECT_EQ(camera->GetAverageColorTemperature(), 0.0f);
    EXPECT_EQ(camera->GetTimestamp(), 0);
    EXPECT_EQ(camera->GetProjectionMatrix()[5], 6.0f);
    // The same matrix is read twice, from the subsystem that stores it and from the camera set
    // with SetCamera, which must have been given it.
    EXPECT_EQ(fed.GetProjectionMatrix()[5], 6.0f);
    EXPECT_EQ(camera->GetDisplayMatrix()[0], 2.0f);
    EXPECT_TRUE(material->HasProperty(PropertyIdFromName("_LudexDisplayTransform")));
    ASSERT_EQ(camera->GetTextures().size(), 1u);
    Texture2D* texture = TextureAt(0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(material->GetTexture(PropertyIdFromName("_textureY")), texture);
    EXPECT_EQ(texture->GetDataWidth(), 32);
    EXPECT_EQ(texture->GetHideFlags(), 61u);
    EXPECT_EQ(texture->GetColorSpace(), 1);

    // A failed frame changes nothing; a stopped subsystem is not asked.
    script.result = 1;
    // The provider still writes 0.1 into the frame, so a brightness that stays at 0.7 shows that
    // the result is checked before any field is taken.
    script.frame.averageBrightness = 0.1f;
    XREarlyUpdateStep();
    EXPECT_EQ(camera->GetAverageBrightness(), 0.7f);
    EXPECT_EQ(s_XRCameraFramesReceived, 1);
    camera->Stop();
    XREarlyUpdateStep();
    // One call for the good frame and one for the failed frame; the step after Stop adds none.
    EXPECT_EQ(script.calls, 2);

    // The subsystem lives on until TearDown, so it is detached from the camera and the material
    // before they are destroyed.
    camera->SetCamera(nullptr);
    camera->SetMaterial(nullptr);
    DestroyObjectHighLevel(&go);
    Object::DestroyObject(material);
}

TEST_F(XRCameraTest, TexturesAreRepointedReplacedAndTrimmedAcrossFrames)
{
    LudexXRCameraFrame& frame = script.frame;
    for (int i = 0; i < 8; ++i)
        frame.textures[i] = XRCameraTexture(0x1000 + i, 16, "_tex");
    // Ten reported, eight used.
    frame.textureCount = 10;
    // UpdateFrame is called directly, so this test needs neither Start nor the early update step.
    camera->UpdateFrame();
    ASSERT_EQ(camera->GetTextures().size(), 8u);
    // Ids are kept instead of pointers, because the textures may be destroyed later and an id can
    // still be looked up then.
    const int32_t first = camera->GetTextures()[0].textureID;
    const int32_t second = camera->GetTextures()[1].textureID;
    ASSERT_NE(first, 0);

    // Same size and format, another native texture: the same engine texture, re-pointed.
    frame.textures[0].nativeTexture = 0x2000;
    // Another size: a new texture in place of the old one.
    frame.textures[1].width = 64;
    // With three textures left, entries 3 to 7 are trimmed from the list of eight.
    frame.textureCount = 3;
    camera->UpdateFrame();
    ASSERT_EQ(camera->GetTextures().size(), 3u);
    EXPECT_EQ(camera->GetTextures()[0].textureID, first);
    EXPECT_EQ(camera->GetTextures()[0].desc.nativeTexture, 0x2000u);
    EXPECT_NE(camera->GetTextures()[1].textureID, second);
    // The texture that was replaced is destroyed in the same update, not just dropped from the
    // list.
    EXPECT_EQ(Object::FindInstanceIDInMemory(second, false), nullptr);
    EXPECT_EQ(TextureAt(1)->GetDataWidth(), 64);

    // A texture that cannot be made leaves id 0; a full-length name is cut to 127 characters.
    frame.textures[2].width = 20000;
    // Each byte of the array is filled, so the name has no terminator and the stored copy has to
    // supply its own.
    std::memset(frame.textures[2].propertyName, 'p', sizeof(frame.textures[2].propertyName));
    {
        LogCapture log;
        camera->UpdateFrame();
        EXPECT_TRUE(log.Contains("Texture has out of range width / height"));
    }
    // The entry stays in the list with id 0, so the list's indices still match those of the frame.
    EXPECT_EQ(camera->GetTextures()[2].textureID, 0);
    EXPECT_EQ(std::string(camera->GetTextures()[2].desc.propertyName), std::string(127, 'p'));
    // An empty frame clears the list and destroys its textures, including the first one, which had
    // been kept through every update so far.
    frame.textureCount = 0;
    camera->UpdateFrame();
    EXPECT_TRUE(camera->GetTextures().empty());
    EXPECT_EQ(Object::FindInstanceIDInMemory(first, false), nullptr);
}
