/*
 * Runs the splash as a small state machine that Update advances one step per frame. The
 * constructor builds a camera and an empty root object; the first Update hangs the image under the
 * root, fixes the timetable and may begin loading the first scene with its activation held back.
 * Later calls follow the head, fade and hide the image, then hand over to the first scene and
 * return false. Scene objects are kept as instance ids and looked up at each use, so one destroyed
 * in the meantime reads as null rather than as a dangling pointer.
 */
#include "Modules/XR/VR/VRSplashScreen.h"

#include <algorithm>
#include <cmath>

#include "Modules/XR/VR/VRDevice.h"
#include "Modules/XR/VR/VRModule.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Player/PlayerCoreServices.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Transform/Transform.h"

double (*VRSplashScreen::s_Clock)() = nullptr;

namespace
{
    constexpr uint32_t kSplashHideFlags = 61;
    constexpr int kRotationOrder = 4;
    constexpr int32_t kEscapeKey = 27;

    // Id 0 stands for no object. The dynamic_cast also gives null when the id belongs to something
    // other than a GameObject.
    GameObject* VRSplashObjectOf(int32_t id)
    {
        return id == 0 ? nullptr : dynamic_cast<GameObject*>(Object::FindInstanceIDInMemory(id, false));
    }

    Transform* VRSplashTransformOf(int32_t id)
    {
        GameObject* object = VRSplashObjectOf(id);
        return object != nullptr ? object->QueryComponent<Transform>() : nullptr;
    }

    // Null without player settings, without a configured texture, or when the id does not resolve
    // to a Texture. The constructor and ShowImage both choose their fallback on that null.
    Texture* VRSplashProjectSplashTexture()
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        const int32_t id = settings != nullptr
            ? settings->GetSplashScreenSettings().GetVirtualRealitySplashScreen()
            : 0;
        return id == 0 ? nullptr : dynamic_cast<Texture*>(Object::FindInstanceIDInMemory(id, false));
    }

    float VRSplashAngleDegrees(const Vector3f& a, const Vector3f& b)
    {
        // A vector of almost no length has no direction, so the angle counts as 0 and the division
        // is avoided. The clamp is needed because rounding can push the quotient just past 1,
        // where acos returns NaN.
        const float lengths = Magnitude(a) * Magnitude(b);
        if (lengths <= 1e-15f)
            return 0.0f;
        return std::acos(std::clamp(Dot(a, b) / lengths, -1.0f, 1.0f)) * 57.29578f;
    }

    Vector3f VRSplashForward(const Quaternionf& rotation)
    {
        return RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f));
    }
}

VRSplashScreen::VRSplashScreen(const VRSplashScreenSettings& settings)
    : m_WaitForFirstScene(settings.waitForFirstScene)
    , m_Duration(settings.duration)
    , m_FadeDuration(settings.fadeDuration)
    , m_ImageDistance(settings.imageDistance)
    , m_HeadLocked(settings.headLockMode == 1)
    , m_BackgroundColor(settings.backgroundColor)
    , m_QuitOnEscape(settings.quitOnEscape)
{
    GameObject& camera = CreateGameObject("camera", "Transform", "Camera", nullptr);
    Transform& cameraTransform = *camera.QueryComponent<Transform>();
    cameraTransform.SetLocalPosition(settings.cameraPosition);
    Camera& component = *camera.QueryComponent<Camera>();
    component.SetClearFlags(kCameraClearSolidColor);
    component.SetBackgroundColor(
        VRSplashProjectSplashTexture() != nullptr ? ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f) : settings.backgroundColor);
    m_CameraObject = camera.GetInstanceID();
    GameObject& root = CreateGameObject("SplashRootObject", "Transform", nullptr);
    // The root starts at the camera's position, so the quad's local z offset alone puts the image
    // in front. Without head lock the root stays here.
    root.QueryComponent<Transform>()->SetPosition(cameraTransform.GetPosition());
    m_RootObject = root.GetInstanceID();
}

// A load handle is still held here when the splash is destroyed before its handover. Update clears
// the pointer after its own Release, so the handle is not released twice.
VRSplashScreen::~VRSplashScreen()
{
    if (m_SceneLoad != nullptr)
        m_SceneLoad->Release();
}

GameObject* VRSplashScreen::GetCameraObject() const
{
    return VRSplashObjectOf(m_CameraObject);
}

GameObject* VRSplashScreen::GetRootObject() const
{
    return VRSplashObjectOf(m_RootObject);
}

GameObject* VRSplashScreen::GetQuadObject() const
{
    return VRSplashObjectOf(m_Quad);
}

double VRSplashScreen::Now() const
{
    return s_Clock != nullptr ? s_Clock() : GetTimeSinceStartup();
}

// Drops the ids without destroying the objects. Since GetCameraObject is null afterwards, a
// further Update ends at its camera check instead of repeating the handover.
void VRSplashScreen::Forget()
{
    m_CameraObject = 0;
    m_RootObject = 0;
}

bool VRSplashScreen::Update(VRSplashPoseCallback poseCallback)
{
    // Tested ahead of everything else, so escape works in any phase. It leaves at once: the device
    // is not told and the held scene is not activated.
    if (m_QuitOnEscape)
        if (IInputState& input = GetInputState(); input.GetKey(kEscapeKey))
        {
            input.SetShouldQuit(true);
            return false;
        }
    if (GetCameraObject() == nullptr)
        return false;
    const double now = Now();
    if (!m_Started)
    {
        ShowImage(nullptr, 1.0f);
        if (m_WaitForFirstScene)
        {
            m_SceneLoad = GetPlayerCoreServices().LoadFirstScene(true);
            if (m_SceneLoad != nullptr)
                m_SceneLoad->SetAllowSceneActivation(false);
        }
        // The time was read before the image and the load were set up, so time spent there counts
        // towards the duration. With a duration of 4.5 and a fade of 1, the fade runs from 3.5 to
        // 4.5 seconds. A fade longer than the duration starts in the past: duration 1 and fade 2
        // give a progress of at least 0.5 on the next frame.
        m_StartTime = now;
        m_LastTime = now;
        m_FadeStartTime = now + (m_Duration - m_FadeDuration);
        m_EndTime = m_FadeStartTime + m_FadeDuration;
        m_Started = true;
        return true;
    }
    if (now < m_FadeStartTime)
    {
        if (m_Showing && m_HeadLocked)
            FollowHead(poseCallback);
        return true;
    }
    if (m_Showing)
    {
        // A zero fade skips this block, which also avoids dividing by zero. Otherwise progress
        // runs from 0 at m_FadeStartTime to 1 at m_EndTime, and the first frame beyond 1 falls
        // through to the hiding step.
        if (m_FadeDuration > 0.0)
        {
            const float progress = float(1.0 - (m_EndTime - now) / m_FadeDuration);
            if (progress <= 1.0f)
            {
                Fade(progress);
                return true;
            }
        }
        // A scene that is still loading keeps the image up past m_EndTime, however long that
        // takes. Hiding has a frame of its own: the handover below begins on the next Update.
        const bool loading = m_SceneLoad != nullptr && m_SceneLoad->GetLoadingState() < 1;
        if (!loading)
        {
            if (GameObject* root = GetRootObject())
                root->Deactivate(0);
            m_Showing = false;
        }
        return true;
    }
    VRDevice* device = GetLoadedVRDevice();
    if (m_WaitForFirstScene)
    {
        if (m_SceneLoad != nullptr)
        {
            // Activation was held back on the first frame and is allowed once the image is hidden.
            // Update then keeps returning true until the load is done. Without a load handle the
            // handover goes ahead immediately.
            m_SceneLoad->SetAllowSceneActivation(true);
            if (!m_SceneLoad->IsDone())
                return true;
        }
        Forget();
        if (device != nullptr)
            device->OnSplashScreenFinished();
        if (m_SceneLoad != nullptr)
            m_SceneLoad->Release();
        m_SceneLoad = nullptr;
        return false;
    }
    // Nothing was loaded during the splash in this mode, so the first scene is requested here,
    // after the ids are dropped, the device is told and existing loading is stopped.
    Forget();
    if (device != nullptr)
        device->OnSplashScreenFinished();
    GetPlayerCoreServices().StopLoadingAndUnloadScenes();
    GetPlayerCoreServices().LoadFirstScene(false);
    return false;
}

void VRSplashScreen::ShowImage(Texture* texture, float size)
{
    if (texture == nullptr)
        texture = VRSplashProjectSplashTexture();
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    if (texture == nullptr && resources != nullptr)
        texture = resources->GetResource<Texture>("LudexSplash-cube.png");
    // Without a usable texture no quad is made, but the timetable in Update still runs. The height
    // test also protects the division that follows.
    if (texture == nullptr || texture->GetDataHeight() == 0)
        return;
    // The longer side becomes size and the other shrinks to keep the image's proportions: 2:1 at
    // size 1 gives 1 by 0.5, and 1:2 gives 0.5 by 1.
    const float aspect = float(texture->GetDataWidth()) / float(texture->GetDataHeight());
    const float sx = std::min(aspect, 1.0f) * size;
    const float sy = (aspect > 1.0f ? 1.0f / aspect : 1.0f) * size;
    VRDevice* device = GetLoadedVRDevice();
    // When the device accepts the image, the quad is still made, at half width, and the Camera
    // component is switched off. The camera object itself must stay, because Update ends the
    // splash when it is gone.
    if (device != nullptr && device->SubmitSplashImageOf(texture, Vector3f(0.0f, 0.0f, -3.0f), Vector3f(sx, sy, 1.0f)))
    {
        CreateQuad(texture, Vector3f(0.0f, 0.0f, m_ImageDistance), Vector3f(sx * 0.5f, sy, 1.0f));
        if (GameObject* camera = GetCameraObject())
            if (Camera* component = camera->QueryComponent<Camera>())
                component->SetEnabled(false);
        return;
    }
    CreateQuad(texture, Vector3f(0.0f, 0.0f, m_ImageDistance), Vector3f(sx, sy, 1.0f));
}

void VRSplashScreen::CreateQuad(Texture* texture, const Vector3f& position, const Vector3f& size)
{
    GameObject& quad = CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    m_Quad = quad.GetInstanceID();
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    MeshFilter& filter = *quad.QueryComponent<MeshFilter>();
    if (Mesh* mesh = resources != nullptr ? resources->GetResource<Mesh>("Quad.fbx") : nullptr)
    {
        filter.SetSharedMesh(mesh->GetInstanceID());
        if (Mesh* instance = filter.GetInstantiatedMesh())
        {
            // Half grey is the full-strength value here, and Fade scales down from the same 0.5.
            // The colours go to the filter's instantiated mesh, the one Fade fetches again, rather
            // than to the shared resource.
            dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
            colors.resize_initialized(instance->GetVertexCount(), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
            instance->SetColors(colors.data(), uint32_t(colors.size()));
        }
    }
    if (Shader* shader = ScriptMapper::FindShader("Hidden/Internal-GUITexture"))
    {
        Material* material = Material::CreateMaterial(shader, kSplashHideFlags);
        material->SetTexture(PropertyIdFromName("_MainTex"), texture);
        quad.QueryComponent<MeshRenderer>()->SetMaterial(material->GetInstanceID(), 0);
    }
    // Position and scale are set after parenting, so they are relative to the root and the image
    // moves along when FollowHead moves it.
    Transform& transform = *quad.QueryComponent<Transform>();
    if (Transform* root = VRSplashTransformOf(m_RootObject))
        transform.SetParent(root, false);
    transform.SetLocalPosition(position);
    transform.SetLocalScale(size);
}

void VRSplashScreen::FollowHead(VRSplashPoseCallback poseCallback)
{
    Transform* root = VRSplashTransformOf(m_RootObject);
    Transform* camera = VRSplashTransformOf(m_CameraObject);
    if (root == nullptr || camera == nullptr)
        return;
    const double now = Now();
    const float dt = float(now - m_LastTime);
    m_LastTime = now;
    const Quaternionf cameraRotation = camera->GetRotation();
    Quaternionf target = cameraRotation;
    const bool first = !m_RootInitialised;
    if (first)
        m_RootInitialised = true;
    else
    {
        // Compares forward directions, so a head that merely rolls gives no angle and does not
        // start the image moving.
        const float angle = VRSplashAngleDegrees(VRSplashForward(root->GetRotation()), VRSplashForward(cameraRotation));
        // From 7.5 degrees on, the follow speed builds up by 0.05 per second; below that it is
        // braked in proportion to the angle, at 4 degrees by 0.2 per second. At a steady 10
        // degrees and 0.02 second frames, the first step adds 0.001 to the speed and 0.00002 to
        // the factor.
        const float acceleration = angle < 7.5f ? -0.05f * angle : 0.05f;
        m_FollowSpeed = std::clamp(m_FollowSpeed + acceleration * dt, -0.05f, 0.05f);
        m_FollowFactor += m_FollowSpeed * dt;
        // The factor is the share of the remaining turn taken per call, kept between 0 and 0.05.
        // Reaching 0 also clears the speed, so a leftover negative speed cannot delay the next
        // start.
        if (m_FollowFactor < 0.0f)
            m_FollowFactor = m_FollowSpeed = 0.0f;
        else if (m_FollowFactor > 0.05f)
            m_FollowFactor = 0.05f;
        target = Slerp(root->GetRotation(), cameraRotation, m_FollowFactor);
    }
    // Clearing z removes roll, so the image stays upright when the head tilts. Both conversions
    // must use the same rotation order, or the angles would describe another rotation.
    Vector3f euler = QuaternionToEuler(target, kRotationOrder);
    euler.z = 0.0f;
    const Quaternionf rotation = EulerToQuaternion(euler, kRotationOrder);
    const Vector3f offset = RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, m_ImageDistance));
    root->SetPositionAndRotation(camera->GetPosition() + offset, rotation);
    // The first step has no earlier offset to compare with, and a zero time step cannot be divided
    // by, so both report no velocity.
    const Vector3f velocity = first || dt <= 0.0f ? Vector3f(0.0f, 0.0f, 0.0f) : (offset - m_LastOffset) / dt;
    m_LastOffset = offset;
    if (poseCallback != nullptr)
        poseCallback(cameraRotation, rotation, velocity);
}

void VRSplashScreen::Fade(float progress)
{
    const float remaining = 1.0f - progress;
    if (GameObject* quad = GetQuadObject())
        if (MeshFilter* filter = quad->QueryComponent<MeshFilter>())
            if (Mesh* mesh = filter->GetInstantiatedMesh())
            {
                dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
                // At progress 0.75 a quarter remains and the vertex colours drop from 0.5 to
                // 0.125. The background below is scaled by the same share, so image and background
                // fade together.
                const float c = 0.5f * remaining;
                colors.resize_initialized(mesh->GetVertexCount(), ColorRGBAf(c, c, c, c));
                mesh->SetColors(colors.data(), uint32_t(colors.size()));
            }
    if (GameObject* camera = GetCameraObject())
        if (Camera* component = camera->QueryComponent<Camera>())
        {
            component->SetClearFlags(kCameraClearSolidColor);
            component->SetBackgroundColor(m_BackgroundColor * remaining);
        }
}
