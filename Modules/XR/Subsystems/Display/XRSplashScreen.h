// The XR splash screen: a textured quad in front of its own camera, shown while the first scene
// loads (at least 4.5 seconds), turning after the head when it follows it.
#pragma once

#include <cstdint>

class AsyncOperation;
class GameObject;
class Texture;

class XRSplashScreen
{
public:
    explicit XRSplashScreen(bool followHead);
    ~XRSplashScreen();
    XRSplashScreen(const XRSplashScreen&) = delete;
    XRSplashScreen& operator=(const XRSplashScreen&) = delete;

    // The player settings ask for a splash screen or name an existing splash texture.
    static bool ShouldShow();
    // At most one instance: created when none exists.
    static void Create(bool followHead);
    static XRSplashScreen* GetInstance();
    // Advances the instance a frame; a finished one is destroyed.
    static void UpdateInstance();
    static void DestroyInstance();

    // One frame at this time (seconds); false once the splash is finished.
    bool Update(double now);

    GameObject* GetCameraObject() const;
    GameObject* GetRootObject() const;
    GameObject* GetQuadObject() const;
    bool IsStarted() const { return m_Started; }
    bool IsLoading() const { return m_Loading; }
    bool FollowsHead() const { return m_Mode == kFollowHeadMode; }
    float GetFollowBlend() const { return m_FollowBlend; }

    static constexpr double kMinimumShowSeconds = 4.5;
    static constexpr float kQuadDistance = 1.0f;
    static constexpr int32_t kFollowHeadMode = 1;

private:
    void BuildQuad();
    void FollowHead(double now);
    void PlaceRoot();
    static Texture* SplashTexture();

    int32_t m_Camera;
    int32_t m_Root;
    int32_t m_Quad;
    AsyncOperation* m_Operation;
    bool m_Started;
    bool m_Loading;
    double m_StartTime;
    double m_EndTime;
    float m_FollowBlend;
    float m_FollowSpeed;
    double m_LastFollowTime;
    int32_t m_Mode;
};
