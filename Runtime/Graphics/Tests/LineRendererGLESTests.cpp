// A line and a trail drawn by a camera on the OpenGL ES device at 128x128: a zig-zag line facing
// the camera with rounded corners and caps, narrowing from red to yellow, and a trail left by a
// transform moved along an arc, fading from green to blue with its oldest end aged part way. The
// picture is compared with a stored golden; LUDEX_UPDATE_GOLDEN=1 rewrites it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Camera/Tests/MeshSceneGLESTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

namespace
{
    // The screen, the back buffer, the read-back and the golden comparison all use this size, and
    // a stored golden fits one size only.
    constexpr int kLineSceneSize = 128;

    // The trail's clock. The test moves it by hand, so point ages, and with them the picture, do
    // not depend on how fast the machine runs.
    float s_SceneTime = 0.0f;
    float SceneTime()
    {
        return s_SceneTime;
    }

    // Two keys at the ends of the strip, with alpha 1 at both: only the colour changes along the
    // ribbon, and it stays opaque.
    void SetGradient(LineParameters& parameters, const ColorRGBAf& start, const ColorRGBAf& end)
    {
        const GradientColorKey colors[2] = {{start, 0.0f}, {end, 1.0f}};
        const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
        parameters.colorGradient.SetColorKeys(colors, 2);
        parameters.colorGradient.SetAlphaKeys(alphas, 2);
    }
}

TEST_F(GfxDeviceGLESTest, ALineAndATrailDrawTheirRibbons)
{
    ObjectModelTests::EnsureObjectModelStarted();
    ScopedScreenGLES screen(kLineSceneSize, kLineSceneSize);
    // Capturing begins before the shader is loaded, so messages from loading and from drawing both
    // count in the check after the frame.
    LogCapture log;
    Shader* shader = LoadUnlitMeshShaderGLES();
    ASSERT_TRUE(shader->IsSupported()) << log.ConsoleText();
    Material* material = Material::CreateMaterial(shader, 0);
    ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kLineSceneSize, kLineSceneSize));
    TrailRenderer::SetTimeSource(&SceneTime);

    GameObject& cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    Camera& camera = *cameraObject.QueryComponent<Camera>();
    camera.SetOrthographic(true);
    // The orthographic size is half the height of the view, so the picture covers 4 by 4 units at
    // 32 pixels a unit. The line's starting width of 0.4 is about 13 pixels.
    camera.SetOrthographicSize(2.0f);
    camera.SetFarClipPlane(20.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.1f, 0.1f, 0.2f, 1));

    GameObject& lineObject = CreateGameObject("Line", "Transform", "LineRenderer", nullptr);
    LineRenderer& line = *lineObject.QueryComponent<LineRenderer>();
    const Vector3f points[5] = {Vector3f(-1.6f, 0.4f, 5), Vector3f(-0.8f, 1.5f, 5), Vector3f(0.0f, 0.5f, 5),
        Vector3f(0.8f, 1.5f, 5), Vector3f(1.6f, 0.6f, 5)};
    line.SetPositions(points, 5);
    LineParameters& lineLook = line.GetWritableParameters();
    lineLook.widthMultiplier = 0.4f;
    // A default curve already has a key. Starting from an empty one leaves just the two added
    // here, which take the width from 0.4 down to 0.4 * 0.3 = 0.12.
    lineLook.widthCurve = AnimationCurve();
    lineLook.widthCurve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
    lineLook.widthCurve.AddKey(AnimationCurve::Keyframe(1.0f, 0.3f));
    lineLook.numCornerVertices = 4;
    lineLook.numCapVertices = 4;
    SetGradient(lineLook, ColorRGBAf(1, 0.1f, 0.1f, 1), ColorRGBAf(1, 0.9f, 0.1f, 1));
    // The slot has to exist before a material is put into slot 0.
    line.SetMaterialCount(1);
    line.SetMaterial(material->GetInstanceID(), 0);

    GameObject& trailObject = CreateGameObject("Trail", "Transform", "TrailRenderer", nullptr);
    TrailRenderer& trail = *trailObject.QueryComponent<TrailRenderer>();
    trail.SetTimeToLive(1.0f);
    // Each step along the arc is between about 0.10 and 0.15 long, above this distance, so no step
    // is too short to leave a point.
    trail.SetMinVertexDistance(0.05f);
    LineParameters& trailLook = trail.GetWritableParameters();
    trailLook.widthMultiplier = 0.3f;
    SetGradient(trailLook, ColorRGBAf(0.2f, 1, 0.3f, 1), ColorRGBAf(0.2f, 0.3f, 1, 1));
    trail.SetMaterialCount(1);
    trail.SetMaterial(material->GetInstanceID(), 0);
    Transform& mover = *trailObject.QueryComponent<Transform>();
    // Half a circle below the line, a point every 0.05 s; the first ones have aged out by the end.
    for (int step = 0; step <= 30; ++step)
    {
        s_SceneTime = float(step) * 0.05f;
        // The angle runs from 0 to pi, taking x from -1.4 to 1.4 while y dips from -0.6 to -1.6
        // and comes back.
        const float angle = 3.14159265f * float(step) / 30.0f;
        mover.SetPosition(Vector3f(-1.4f * std::cos(angle), -0.6f - 1.0f * std::sin(angle), 5.0f));
        // An update follows every move, so that the trail meets each position on the arc and not
        // just the last.
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
    }
    // Drawing happens at 1.52 with a life of 1 second, so the age limit falls at 0.52, between the
    // points laid at 0.50 and 0.55. The tail therefore ends inside a segment.
    s_SceneTime += 0.02f;

    GetRenderManager().RenderCameras(0, nullptr, nullptr);
    std::vector<uint8_t> picture(size_t(kLineSceneSize) * kLineSceneSize * 4);
    // OpenGL ES returns the bottom row first, so the rows are turned over before the comparison.
    FlipRowsIntoGLES(ReadPixels(kLineSceneSize, kLineSceneSize), kLineSceneSize, kLineSceneSize, picture, 0);
    m_Device->EndFrame();
    EXPECT_TRUE(log.Entries().empty()) << (log.Entries().empty() ? "" : log.Entries()[0].message);
    ExpectMatchesGoldenGLES(std::string(LudexTestSourcePath("Runtime/Graphics/Tests/Golden")) + "/line-trail.png",
        kLineSceneSize, kLineSceneSize, picture);

    // The source points to a function that reads this test's clock, so it is taken away before
    // other tests make trails.
    TrailRenderer::SetTimeSource(nullptr);
    for (GameObject* go : {&cameraObject, &lineObject, &trailObject})
        DestroyObjectHighLevel(go);
    GetRenderBufferManager().CleanupAll();
    // The renderers that use the material are gone by now, and the material goes before the shader
    // it was made from.
    Object::DestroyObject(material);
    Object::DestroyObject(shader);
}
