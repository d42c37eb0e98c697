/*
 * Shows a textured quad in front of a dedicated camera while the first scene loads, and holds that
 * scene's activation back until the splash is over. UpdateInstance drives a single static
 * instance. The first Update builds the quad and starts the load, later ones wait for the minimum
 * time, then for the load, then for the activation, and a false result makes UpdateInstance delete
 * the instance. Scene objects are kept as instance ids and looked up on each use, so an object
 * destroyed elsewhere turns up as null instead of a dangling pointer.
 */
#include "Modules/XR/Subsystems/Display/XRSplashScreen.h"

#include <algorithm>
#include <cmath>

#include "Modules/XR/Subsystems/Input/XRInputTracking.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Player/PlayerCoreServices.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    constexpr int32_t kXRSplashHeadNode = 2;
    constexpr uint32_t kXRSplashHideFlags = 61;
    constexpr int kXRSplashRotationOrder = 4;
    // Caps two values in FollowHead: the follow speed, in both directions, and the blend passed to
    // Slerp.
    constexpr float kXRSplashFollowLimit = 0.05f;
    constexpr float kXRSplashFollowAngle = 7.5f;

    XRSplashScreen* s_XRSplashScreen = nullptr;

    // Id 0 stands for no object and skips the lookup. The dynamic_cast also gives null when the id
    // belongs to an object of another type.
    GameObject* SplashObjectOf(int32_t id)
    {
        return id == 0 ? nullptr : dynamic_cast<GameObject*>(Object::FindInstanceIDInMemory(id, false));
    }

    Transform* SplashTransformOf(int32_t id)
    {
        GameObject* object = SplashObjectOf(id);
        return object ? object->QueryComponent<Transform>() : nullptr;
    }

    Vector3f SplashForward(const Quaternionf& rotation)
    {
        return RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f));
    }

    float SplashAngleDegrees(const Vector3f& a, const Vector3f& b)
    {
        // A vector of almost no length has no direction, so the angle counts as 0 instead of
        // dividing by a value near zero.
        const float lengths = Magnitude(a) * Magnitude(b);
        if (lengths <= 1e-15f)
            return 0.0f;
        // Rounding can push the quotient just past 1 for parallel vectors, and acos would then
        // return NaN, which would spread into the follow speed and blend.
        const float cosine = std::clamp(Dot(a, b) / lengths, -1.0f, 1.0f);
        return std::acos(cosine) * 57.29578f;
    }
}

XRSplashScreen::XRSplashScreen(bool followHead)
    : m_Camera(0)
    , m_Root(0)
    , m_Quad(0)
    , m_Operation(nullptr)
    , m_Started(false)
    , m_Loading(true)
    , m_StartTime(0.0)
    , m_EndTime(0.0)
    , m_FollowBlend(0.0f)
    , m_FollowSpeed(0.0f)
    , m_LastFollowTime(0.0)
    , m_Mode(followHead ? kFollowHeadMode : 0)
{
    // The camera and the root are made here, but the quad and the scene load wait for the first
    // Update, so m_Quad stays 0 until then.
    GameObject& camera = CreateGameObject("camera", "Transform", "Camera", nullptr);
    Camera& component = *camera.QueryComponent<Camera>();
    component.SetClearFlags(kCameraClearSolidColor);
    component.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
    m_Camera = camera.GetInstanceID();
    GameObject& root = CreateGameObject("SplashRootObject", "Transform", nullptr);
    root.QueryComponent<Transform>()->SetPosition(camera.QueryComponent<Transform>()->GetPosition());
    m_Root = root.GetInstanceID();
}

// After a run that reached its end m_Operation is already null, because Update released it. It is
// still set when the splash is destroyed early or its camera has vanished during the load.
XRSplashScreen::~XRSplashScreen()
{
    // A splash removed while it holds the first scene back lets it activate: nothing else would.
    if (m_Operation != nullptr)
    {
        m_Operation->SetAllowSceneActivation(true);
        m_Operation->Release();
    }
}

bool XRSplashScreen::ShouldShow()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return false;
    return settings->GetSplashScreenSettings().GetShowSplashScreen() || SplashTexture() != nullptr;
}

Texture* XRSplashScreen::SplashTexture()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Missing settings and an unset splash texture both give id 0, which ends in null. BuildQuad
    // then falls back to a built-in texture.
    const int32_t id = settings ? settings->GetSplashScreenSettings().GetVirtualRealitySplashScreen() : 0;
    return id == 0 ? nullptr : dynamic_cast<Texture*>(Object::FindInstanceIDInMemory(id, false));
}

void XRSplashScreen::Create(bool followHead)
{
    if (s_XRSplashScreen == nullptr)
        s_XRSplashScreen = LUDEX_NEW(XRSplashScreen, kMemVR)(followHead);
}

XRSplashScreen* XRSplashScreen::GetInstance()
{
    return s_XRSplashScreen;
}

void XRSplashScreen::UpdateInstance()
{
    if (s_XRSplashScreen != nullptr && !s_XRSplashScreen->Update(GetTimeSinceStartup()))
        DestroyInstance();
}

void XRSplashScreen::DestroyInstance()
{
    LUDEX_DELETE(s_XRSplashScreen, kMemVR);
    s_XRSplashScreen = nullptr;
}

GameObject* XRSplashScreen::GetCameraObject() const
{
    return SplashObjectOf(m_Camera);
}

GameObject* XRSplashScreen::GetRootObject() const
{
    return SplashObjectOf(m_Root);
}

GameObject* XRSplashScreen::GetQuadObject() const
{
    return SplashObjectOf(m_Quad);
}

bool XRSplashScreen::Update(double now)
{
    Transform* camera = SplashTransformOf(m_Camera);
    Vector3f headPosition;
    Quaternionf headRotation;
    const XRInputTracking& tracking = XRInputTracking::Get();
    const bool hasPosition = tracking.GetNodePosition(kXRSplashHeadNode, headPosition);
    const bool hasRotation = tracking.GetNodeRotation(kXRSplashHeadNode, headRotation);
    // Position and rotation are applied separately, so a device that tracks rotation alone still
    // turns the camera. Once m_Loading is false the camera keeps its last pose.
    if (camera != nullptr && m_Loading && (hasPosition || hasRotation))
    {
        if (hasPosition)
            camera->SetLocalPosition(headPosition);
        if (hasRotation)
            camera->SetLocalRotation(headRotation);
    }
    // With the camera gone the splash ends at once. UpdateInstance then deletes the instance, and
    // the destructor lets a held scene activate.
    if (camera == nullptr)
        return false;
    if (!m_Started)
    {
        BuildQuad();
        m_Operation = GetPlayerCoreServices().LoadFirstScene(true);
        // Activation is held so that a scene that loads quickly can't replace the splash before
        // its minimum time is over.
        if (m_Operation != nullptr)
            m_Operation->SetAllowSceneActivation(false);
        m_StartTime = now;
        m_EndTime = now + kMinimumShowSeconds;
        // Starting the follow clock at now makes the first step in FollowHead 0 seconds long
        // instead of counting from time 0. With now at 10.0, m_EndTime becomes 14.5.
        m_LastFollowTime = now;
        m_Started = true;
    }
    if (now < m_EndTime)
    {
        if (m_Loading)
            FollowHead(now);
        return true;
    }
    // A null operation counts as loaded, so the splash can still finish when no load was started.
    if (m_Loading && (m_Operation == nullptr || m_Operation->GetLoadingState() >= 1))
    {
        // The quad is a child of the root, so deactivating the root hides it too. The camera is a
        // separate object and stays active.
        if (GameObject* root = GetRootObject())
            root->Deactivate(0);
        m_Loading = false;
    }
    if (m_Loading)
        return true;
    if (m_Operation != nullptr)
    {
        m_Operation->SetAllowSceneActivation(true);
        // Activation can take several frames. Update keeps returning true until it is done, which
        // keeps this instance and its reference to the operation alive.
        if (!m_Operation->IsDone())
            return true;
        m_Operation->Release();
        // Cleared so that the destructor doesn't release the operation a second time.
        m_Operation = nullptr;
    }
    m_Camera = 0;
    m_Root = 0;
    m_Quad = 0;
    return false;
}

void XRSplashScreen::FollowHead(double now)
{
    Transform* root = SplashTransformOf(m_Root);
    Transform* camera = SplashTransformOf(m_Camera);
    if (root == nullptr || camera == nullptr)
        return;
    if (m_Mode == kFollowHeadMode)
    {
        const float dt = float(now - m_LastFollowTime);
        m_LastFollowTime = now;
        const Quaternionf cameraRotation = camera->GetRotation();
        const float angle = SplashAngleDegrees(SplashForward(root->GetRotation()), SplashForward(cameraRotation));
        // From 7.5 degrees on, the speed grows by 0.05 per second. Below that it falls in
        // proportion to the angle, so 4 degrees gives -0.2 per second. When the head stays far
        // off, the speed reaches its limit of 0.05 after one second with the blend near 0.025, and
        // the blend reaches 0.05 about half a second later.
        const float acceleration = angle < kXRSplashFollowAngle ? -0.05f * angle : 0.05f;
        m_FollowSpeed = std::clamp(m_FollowSpeed + acceleration * dt, -kXRSplashFollowLimit, kXRSplashFollowLimit);
        m_FollowBlend += m_FollowSpeed * dt;
        // The speed is reset along with the blend. A leftover negative speed would otherwise have
        // to be worked off before the quad could start turning again.
        if (m_FollowBlend < 0.0f)
            m_FollowBlend = m_FollowSpeed = 0.0f;
        if (m_FollowBlend > kXRSplashFollowLimit)
            m_FollowBlend = kXRSplashFollowLimit;
        root->SetRotation(Slerp(root->GetRotation(), cameraRotation, m_FollowBlend));
    }
    // Runs in both modes: without head following the root keeps its heading but still moves along
    // with the camera's position.
    PlaceRoot();
}

// Neither transform is checked for null here, so the caller must have done it, as FollowHead does.
void XRSplashScreen::PlaceRoot()
{
    Transform* root = SplashTransformOf(m_Root);
    Transform* camera = SplashTransformOf(m_Camera);
    Vector3f euler = QuaternionToEuler(root->GetRotation(), kXRSplashRotationOrder);
    // Dropping the roll keeps the quad upright when the head tilts sideways. Both conversions must
    // use the same rotation order, or the remaining angles would describe another rotation.
    euler.z = 0.0f;
    const Quaternionf rotation = EulerToQuaternion(euler, kXRSplashRotationOrder);
    root->SetPositionAndRotation(camera->GetPosition() + SplashForward(rotation) * kQuadDistance, rotation);
}

void XRSplashScreen::BuildQuad()
{
    Texture* texture = SplashTexture();
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    if (texture == nullptr && resources != nullptr)
        texture = resources->GetResource<Texture>("LudexSplash-cube.png");
    GameObject& quad = CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    m_Quad = quad.GetInstanceID();
    Transform& transform = *quad.QueryComponent<Transform>();
    // The height check prevents a division by zero. The longer side keeps length 1: a 2048 x 1024
    // texture has aspect 2 and scale (1, 0.5), a 512 x 1024 one has aspect 0.5 and scale (0.5, 1).
    if (texture != nullptr && texture->GetDataHeight() != 0)
    {
        const float aspect = float(texture->GetDataWidth()) / float(texture->GetDataHeight());
        transform.SetLocalScale(aspect > 1.0f ? Vector3f(1.0f, 1.0f / aspect, 1.0f) : Vector3f(aspect, 1.0f, 1.0f));
    }
    MeshFilter& filter = *quad.QueryComponent<MeshFilter>();
    if (Mesh* mesh = resources ? resources->GetResource<Mesh>("Quad.fbx") : nullptr)
    {
        filter.SetSharedMesh(mesh->GetInstanceID());
        // The vertex colours go to the filter's own mesh instance, not to the built-in mesh set as
        // shared above.
        if (Mesh* instance = filter.GetInstantiatedMesh())
        {
            dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
            colors.resize_initialized(instance->GetVertexCount(), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
            instance->SetColors(colors.data(), uint32_t(colors.size()));
        }
    }
    if (Shader* shader = ScriptMapper::FindShader("Hidden/Internal-GUITexture"))
    {
        Material* material = Material::CreateMaterial(shader, kXRSplashHideFlags);
        material->SetTexture(PropertyIdFromName("_MainTex"), texture);
        quad.QueryComponent<MeshRenderer>()->SetMaterial(material->GetInstanceID(), 0);
    }
    if (Transform* root = SplashTransformOf(m_Root))
        transform.SetParent(root, false);
    // This offset is relative to the root, which PlaceRoot puts one unit ahead of the camera, so
    // the quad then stands two units away from it.
    transform.SetLocalPosition(Vector3f(0.0f, 0.0f, kQuadDistance));
}
