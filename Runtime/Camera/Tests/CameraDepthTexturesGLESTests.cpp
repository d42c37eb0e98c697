// A camera asking for a depth-normals texture on the OpenGL ES device: the texture is cleared to the
// flat normal before the scene, and the camera's own clear still lands in its viewport on the back
// buffer. The picture (back buffer above, the texture below) is compared with a stored golden;
// LUDEX_UPDATE_GOLDEN=1 rewrites it. A stereo panorama face's world-position texture holds the
// positions of what it sees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/Camera/Tests/ShadowMapGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace
{
    // The back buffer and the depth-normals texture share this size, so the golden is 32 x 32
    // pixels with one image above the other.
    constexpr int kDepthGoldenWidth = 32;
    constexpr int kDepthGoldenHeight = 16;

}

class CameraDepthTexturesGLESTest : public GfxDeviceGLESTest
{
};

// The scene has no renderers, so both halves of the picture come from clears alone: the texture
// shows the colour it was cleared to, and the back buffer shows where the camera's own clear
// landed.
TEST_F(CameraDepthTexturesGLESTest, DepthNormalsTextureIsClearedToTheFlatNormalAndTheCameraStillDrawsItsViewport)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kDepthGoldenWidth, kDepthGoldenHeight);
    GraphicsSettings* ownSettings = AddManagerIfMissingGLES(GetGraphicsSettingsPtr(), kGraphicsSettings);
    // A bare shader object with nothing loaded into it is enough here, because the settings slot
    // only needs an instance ID and there is nothing to draw with it.
    Shader* shader = ObjectModelTests::NewTestObject<Shader>();
    BuiltinShaderSettings& slot = GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDepthNormals);
    const BuiltinShaderSettings savedSlot = slot;
    slot.m_Mode = 1;
    slot.m_Shader = shader->GetInstanceID();

    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kDepthGoldenWidth, kDepthGoldenHeight));
    m_Device->SetViewport(RectInt(0, 0, kDepthGoldenWidth, kDepthGoldenHeight));
    // The whole back buffer is made green before the camera clears to red. Pixels the camera
    // leaves alone stay green, which makes a clear that spills out of the viewport, or misses part
    // of it, visible in the picture.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);

    GameObject& go = CreateGameObject("Depth Camera", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    // The right half of the screen, columns 16 to 31 of 32. The expected picture is therefore
    // green on the left and red on the right.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    camera.SetDepthTextureMode(kDepthTexDepthNormalsBit);

    // Read while the render still holds the texture.
    const std::vector<uint8_t> texture = RenderCamerasReadingTexture(camera, kCameraTextureDepthNormals,
        [this](int width, int height) { return ReadPixels(width, height); });
    m_Device->EndFrame();
    // Once the render is over the camera must have let go of the texture and the pool must count
    // nothing as in use, which is why the pixels had to be read from within the render.
    EXPECT_EQ(nullptr, camera.GetCameraTexture(kCameraTextureDepthNormals));
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
    // 32 x 16 x 4 = 2048 bytes: the texture has the size of the full screen although the viewport
    // is only 16 pixels wide.
    ASSERT_EQ(size_t(kDepthGoldenWidth * kDepthGoldenHeight * 4), texture.size());

    std::vector<uint8_t> picture(size_t(kDepthGoldenWidth) * kDepthGoldenHeight * 2 * 4);
    FlipRowsIntoGLES(ReadPixels(kDepthGoldenWidth, kDepthGoldenHeight), kDepthGoldenWidth, kDepthGoldenHeight, picture,
        0);
    FlipRowsIntoGLES(texture, kDepthGoldenWidth, kDepthGoldenHeight, picture, kDepthGoldenHeight);

    ExpectMatchesGoldenGLES(std::string(LUDEX_CAMERA_GOLDEN_DIR) + "/camera-depth-normals.png", kDepthGoldenWidth,
        kDepthGoldenHeight * 2, picture);

    DestroyObjectHighLevel(&go);
    // The pooled textures belong to this device.
    GetRenderBufferManager().CleanupAll();
    // The slot is put back before its shader is destroyed and before the settings manager may be
    // removed, as the reference points into that manager.
    slot = savedSlot;
    Object::DestroyObject(shader);
    RemoveManagerGLES(ownSettings, kGraphicsSettings);
}

namespace
{
    // The panorama tests use a square target, so a sphere straight ahead appears as a round disc
    // whose pixels can be counted.
    constexpr int kWorldTextureSize = 32;

    // Carries the camera into the render callback and the results out of it. The camera is
    // borrowed; the other members keep their empty values when the camera has no world-position
    // texture.
    struct WorldCapture
    {
        Camera* camera;
        std::vector<float> positions;  // RGBA floats, rows bottom first; empty without a texture
        std::string name;
        int32_t format = 0;
    };

    // One frame of a stereo panorama face; the world-position texture is read while the render holds it.
    WorldCapture RenderPanoramaFace(Camera& camera)
    {
        WorldCapture capture{&camera, {}, {}, 0};
        ShaderPassContext& context = GetGlobalPassContext();
        context.keywords.Enable(kStereoPanoramaKeyword);
        GetRenderManager().RenderCameras(
            0,
            [](void* data) {
                WorldCapture& c = *static_cast<WorldCapture*>(data);
                RenderTexture* texture = c.camera->GetODSWorldTexture();
                // Leaving here keeps positions empty, which is how the caller recognises a face
                // without a texture.
                if (texture == nullptr || !RenderTexture::SetActive(texture))
                    return;
                c.name = texture->GetName();
                c.format = texture->GetColorFormat();
                const int width = texture->GetWidth(), height = texture->GetHeight();
                c.positions.resize(size_t(width) * size_t(height) * 4);
                // The row stride is 16 bytes per pixel, four floats of 4 bytes, and must agree
                // with the resize above: 32 x 32 x 4 = 4096 floats.
                ImageReference image(width, height, width * 16, kTexFormatRGBAFloat,
                    reinterpret_cast<uint8_t*>(c.positions.data()));
                EXPECT_TRUE(GetGfxDevice().ReadbackImage(image, 0, 0, width, height, 0, 0));
                // The texture must not stay the active target once the callback returns, as the
                // render goes on to give it back to the pool.
                RenderTexture::SetActive(nullptr);
            },
            &capture);
        context.keywords.Disable(kStereoPanoramaKeyword);
        return capture;
    }
}

// Without its shader (nor the fallback) the face draws no world positions and says so; with it,
// every pixel of a unit sphere 4 ahead holds a point of the sphere's near side, the rest the clear
// (0, 0, 0, 1), in a float texture the render returns to the pool.
TEST_F(CameraDepthTexturesGLESTest, AStereoPanoramaFacesWorldPositionTextureHoldsThePositionsItSees)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kWorldTextureSize, kWorldTextureSize);
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kWorldTextureSize, kWorldTextureSize));
    LogCapture log;
    std::vector<GameObject*> objects;
    Camera& camera = AddSceneCameraGLES(objects, 20.0f);
    Shader* unlit = LoadUnlitMeshShaderGLES();
    Material* material = Material::CreateMaterial(unlit, 0);
    Mesh* sphere = ObjectModelTests::NewTestObject<Mesh>();
    FillSphere(*sphere);
    GameObject& ball = CreateGameObject("Ball", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    objects.push_back(&ball);
    const Vector3f centre(0.0f, 0.0f, 4.0f);
    ball.QueryComponent<Transform>()->SetLocalPosition(centre);
    ball.QueryComponent<MeshFilter>()->SetSharedMesh(sphere->GetInstanceID());
    ball.QueryComponent<MeshRenderer>()->SetMaterialCount(1);
    ball.QueryComponent<MeshRenderer>()->SetMaterial(material->GetInstanceID(), 0);

    EXPECT_TRUE(RenderPanoramaFace(camera).positions.empty());
    // An assertion rather than an expectation, since the next line reads the first entry.
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ("Unable to find ODSWorldTexture shader", log.Entries()[0].message);
    // Emptied so that the check after the second render sees only that render's messages.
    log.Clear();

    Shader* world = MakeODSWorldTextureShader().CreateShader();
    const WorldCapture capture = RenderPanoramaFace(camera);
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    EXPECT_EQ("Camera ODSWorldTexture", capture.name);
    EXPECT_EQ(52, capture.format) << "32-bit float RGBA";
    ASSERT_EQ(size_t(kWorldTextureSize * kWorldTextureSize * 4), capture.positions.size());
    // Counts the pixels that are not the clear value. The allowance of 25 around 405 covers the
    // pixels along the rim and corresponds to a disc radius between about 11.0 and 11.7 pixels.
    int onSphere = 0;
    for (size_t i = 0; i < capture.positions.size(); i += 4)
    {
        const float* p = &capture.positions[i];
        // Exact comparison works because the clear values are exactly representable in floats. A
        // sphere point cannot be mistaken for the clear, as its z lies near 3 to 3.75 and never at
        // 0.
        if (p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f && p[3] == 1.0f)
            continue;
        ++onSphere;
        const Vector3f d(p[0] - centre.x, p[1] - centre.y, p[2] - centre.z);
        // The distance from the centre must be the radius, 1. The tolerance of 0.02 leaves room
        // for the flat triangles of the mesh, which cut slightly inside the true sphere.
        EXPECT_NEAR(1.0f, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0.02f) << "pixel " << i / 4;
        // From 4 units away, sight lines touch a unit sphere at z = 4 - 1/4 = 3.75, so every
        // visible point lies in front of the centre at z = 4.
        EXPECT_LT(p[2], centre.z) << "the near side";
        EXPECT_EQ(1.0f, p[3]);
    }
    // The sphere's image is a disc of 16 x tan(asin(1 / 4)) / tan(20 degrees) = 11.35 pixels radius,
    // about 405 pixels.
    EXPECT_NEAR(405, onSphere, 25);
    EXPECT_EQ(nullptr, camera.GetODSWorldTexture());
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());

    // The scene objects go before the material and mesh they use, and the material is destroyed
    // ahead of its shader.
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
    GetRenderBufferManager().CleanupAll();
    for (Object* object : std::vector<Object*>{material, sphere, unlit, world})
        Object::DestroyObject(object);
}

// A sun's screen-space shadows collected in a stereo panorama face read the face's world positions:
// the collection binds the camera's world-position texture as "_ODSWorldTexture", and only while the
// panorama keyword is on.
TEST_F(CameraDepthTexturesGLESTest, APanoramaFacesShadowCollectionReadsItsWorldPositionTexture)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kWorldTextureSize, kWorldTextureSize);
    ScopedScreenSpaceShadowsGLES screenSpace(true);
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kWorldTextureSize, kWorldTextureSize));
    std::vector<GameObject*> objects;
    Camera& camera = AddSceneCameraGLES(objects, 20.0f);
    Shader* world = MakeODSWorldTextureShader().CreateShader();
    // The light data is reference counted; the reference taken here is given back by the Release
    // call at the end.
    SharedLightData* sun = SharedLightData::Create(kMemRenderer);
    struct Seen
    {
        Camera* camera;
        SharedLightData* sun;
        int32_t property;
        // Zero stands for no texture, so an ID left untouched by the callback reads the same as a
        // property that was not bound.
        TextureID worldTexture{0}, boundInPanorama{0}, boundOtherwise{0};
    } seen{&camera, sun, PropertyIdFromName("_ODSWorldTexture")};
    ShaderPassContext& global = GetGlobalPassContext();
    global.keywords.Enable(kStereoPanoramaKeyword);
    GetRenderManager().RenderCameras(
        0,
        [](void* data) {
            Seen& s = *static_cast<Seen*>(data);
            RenderTexture* texture = s.camera->GetODSWorldTexture();
            if (texture == nullptr)
                return;
            s.worldTexture = texture->GetTextureID();
            // Runs one shadow collection with the given context and returns the texture ID it left
            // bound under the property, or 0 when the property is not there. The mask is only
            // given back to the pool, since the binding and not the shadow image is under test.
            const auto collect = [&s](ShaderPassContext& context) {
                RenderTexture* map = GetRenderBufferManager().GetTempBuffer(16, 16, 2, kFormatDepthAuto, 0, 1);
                map->Create(false);
                RenderTexture* mask = RenderScreenSpaceShadows(*s.camera, *s.sun, map, 1, 0, context, 0);
                if (mask != nullptr)
                    GetRenderBufferManager().ReleaseTempBuffer(mask);
                const int at = context.properties.Find(kShaderPropTexture, s.property);
                return at >= 0 ? context.properties.GetTexture(at).textureId : TextureID(0);
            };
            ShaderPassContext panorama;
            panorama.keywords.Enable(kStereoPanoramaKeyword);
            s.boundInPanorama = collect(panorama);
            // A fresh context, so the binding made by the first collection cannot show up here.
            // The global context still has the keyword on at this point, so a result of 0 shows
            // that the collection follows the context it is given.
            ShaderPassContext plain;
            s.boundOtherwise = collect(plain);
        },
        &seen);
    // Switched off before the assertions, so that a failing one cannot leave the keyword on for
    // later tests.
    global.keywords.Disable(kStereoPanoramaKeyword);
    m_Device->EndFrame();
    // This has to be checked first: had the callback returned early, all three IDs would be 0 and
    // both comparisons below would pass without proving anything.
    ASSERT_NE(TextureID(0), seen.worldTexture);
    EXPECT_EQ(seen.worldTexture, seen.boundInPanorama);
    EXPECT_EQ(TextureID(0), seen.boundOtherwise);

    sun->Release();
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
    GetRenderBufferManager().CleanupAll();
    Object::DestroyObject(world);
}
