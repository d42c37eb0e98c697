// The VR device's splash screen: an image in front of its own camera while the first scene loads,
// following the head without roll, fading out at the end and handing over to the first scene.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class AsyncOperation;
class GameObject;
class Texture;

struct VRSplashScreenSettings
{
    int32_t headLockMode = 1;
    bool waitForFirstScene = true;
    float duration = 4.5f;
    ColorRGBAf backgroundColor = ColorRGBAf(77.0f / 255.0f, 77.0f / 255.0f, 77.0f / 255.0f, 1.0f);
    float imageDistance = 1.0f;
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    float fadeDuration = 0.0f;
    bool quitOnEscape = false;
};

// Told the camera rotation, the image root's rotation and the root's velocity each follow step.
typedef void (*VRSplashPoseCallback)(const Quaternionf& camera, const Quaternionf& root, const Vector3f& velocity);

class VRSplashScreen
{
public:
    explicit VRSplashScreen(const VRSplashScreenSettings& settings);
    virtual ~VRSplashScreen();
    VRSplashScreen(const VRSplashScreen&) = delete;
    VRSplashScreen& operator=(const VRSplashScreen&) = delete;

    // One frame; false once finished.
    bool Update(VRSplashPoseCallback poseCallback);
    // The image (the given texture, else the project's splash texture, else the built-in one).
    void ShowImage(Texture* texture, float size);

    GameObject* GetCameraObject() const;
    GameObject* GetRootObject() const;
    GameObject* GetQuadObject() const;
    bool IsShowing() const { return m_Showing; }
    bool IsStarted() const { return m_Started; }
    // The clock every splash reads, in seconds since start-up; null: the engine's time since start-up.
    static void SetClock(double (*clock)()) { s_Clock = clock; }

private:
    double Now() const;
    void CreateQuad(Texture* texture, const Vector3f& position, const Vector3f& size);
    void FollowHead(VRSplashPoseCallback poseCallback);
    void Fade(float progress);
    void Forget();

    int32_t m_CameraObject = 0;
    int32_t m_RootObject = 0;
    int32_t m_Quad = 0;
    AsyncOperation* m_SceneLoad = nullptr;
    bool m_Started = false;
    bool m_Showing = true;
    bool m_WaitForFirstScene;
    double m_StartTime = 0.0;
    double m_Duration;
    double m_FadeDuration;
    float m_ImageDistance;
    bool m_HeadLocked;
    bool m_RootInitialised = false;
    float m_FollowFactor = 0.0f;
    float m_FollowSpeed = 0.0f;
    double m_LastTime = 0.0;
    double m_FadeStartTime = 0.0;
    double m_EndTime = 0.0;
    ColorRGBAf m_BackgroundColor;
    bool m_QuitOnEscape;
    Vector3f m_LastOffset = Vector3f(0.0f, 0.0f, 0.0f);
    static double (*s_Clock)();
};
