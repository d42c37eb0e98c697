/*
 * Runs Google VR viewers as an engine VR device. Initialisation loads the library's function
 * table, creates a context and fills VRDeviceData with the callbacks through which the engine then
 * calls in. On the main thread, events predict head poses and, at the sync event, copy the render
 * parameters to the swap chain state and take its sizes and fields of view back. On the render
 * thread, events submit and acquire the library's frames, whose framebuffers serve as eye
 * textures. One heap-allocated state object holds it all, from initialisation until the shutdown
 * event or a failed start.
 */
#include "Modules/XR/VR/Daydream/VRDaydream.h"

#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Modules/XR/Public/XRModule.h"
#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"
#include "Modules/XR/VR/VRDevice.h"
#include "Modules/XR/VR/VRDeviceData.h"
#include "Modules/XR/VR/VRModule.h"
#include "Modules/XR/VR/VRSplashScreen.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
    // Seeds the XXH32 hashes that serve as device ids; another value would change those ids.
    constexpr uint32_t kGoogleVRIdSeed = 0x8f37154b;
    constexpr float kGoogleVRDegreesToRadians = 3.14159265358979f / 180.0f;
    // Must cover the largest eyeTextureSetCount that FillEyeTextureData sets, 3 for Daydream,
    // because a set beyond it gets no entry in the framebuffer table.
    constexpr int32_t kGoogleVRMaxSets = 3;
    // Frame acquisition gives up after this many 10 ms waits rather than block the render thread for good.
    constexpr int kGoogleVRAcquireAttempts = 200;

    // Parameters edited on the main thread in VRGoogleVRState::renderParams and copied as a whole
    // into the swap chain at the sync event, so render-thread code does not see a half-made
    // change.
    struct GoogleVRRenderParams
    {
        const GoogleVRFunctions* gvr = nullptr;
        void* context = nullptr;
        bool daydream = false;
        int32_t antiAliasing = 0;
        bool colorFlag = false;
        int32_t bufferIndex = -1;
        float viewportScale = 1.0f;
        bool viewportScaleChanged = true;
        float headPose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        bool multiviewAllowed = false;
        bool xrDisplayActive = false;
    };

    // The render thread's side of the state. The main thread touches it during initialisation and
    // at the sync event.
    struct GoogleVRSwapChain
    {
        GoogleVRRenderParams params;
        bool paused = false;
        float fieldOfView[2][4] = {};
        int32_t eyeWidth = 0;
        int32_t eyeHeight = 0;
        // Stays -1 until BindFrame recognises a frame's framebuffer; FollowSwapChain publishes it
        // as the device's frameIndex.
        int32_t bufferIndex = -1;
        // Set when the library reports another size. FollowSwapChain clears it after asking for a
        // rebuild, StartSwapChain because it creates the chain at the new size itself.
        bool sizeChanged = false;
        bool multiview = false;
        // Not reset by StopSwapChain, so a later start does not initialise the library's GL side
        // again.
        bool glInitialised = false;
        int32_t lastSize[2] = {0, 0};
        int32_t samples = 1;
        void* chain = nullptr;
        // Null means that no frame is held; AcquireFrame only asks for one in that state.
        void* frame = nullptr;
        void* viewports = nullptr;
        // Buffer 0's framebuffer of the frame each eye texture set was made from.
        uint32_t framebuffers[kGoogleVRMaxSets] = {};
    };

    struct VRGoogleVRState
    {
        // Index 0 is used for Daydream and index 1 for Cardboard.
        float renderScaleOffsets[2] = {-0.3f, -0.3f};
        VRDeviceData* deviceData = nullptr;
        GoogleVRFunctions gvr = {};
        void* context = nullptr;
        float eyeFieldOfView[2][4] = {};
        GoogleVRSwapChain swapChain;
        GoogleVRRenderParams renderParams;
        // The head-from-world pose from which the node states are built; the pose sent with a
        // submitted frame is the copy in the swap chain's parameters.
        float headPose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        bool isDaydream = false;
        bool distortionChanged = false;
        bool xrDisplayActive = false;
    };

    // Null until initialisation and again after shutdown; the callbacks use that as their sign to
    // do nothing.
    VRGoogleVRState* s_GoogleVR = nullptr;
    // Set by RegisterCardboardDevice; while it is null, lookups use the engine's global registry.
    PluginInterfaceRegistry* s_GoogleVRRegistry = nullptr;

    // Needs at least four readable bytes. The copy avoids the alignment and aliasing trouble of
    // reading them through an int32_t pointer.
    int32_t IdFromBytes(const char* bytes)
    {
        int32_t id = 0;
        memcpy(&id, bytes, sizeof(id));
        return id;
    }

    // The headset's and the two controllers' provider ids; set by a successful initialisation.
    int32_t s_HeadsetId = IdFromBytes("DMHD");
    int32_t s_RightControllerId = IdFromBytes("RMRD");
    int32_t s_LeftControllerId = IdFromBytes("LMRD");

    int32_t HashName(const char* name)
    {
        // A viewer without a model name still needs an id, so null maps to a fixed value instead
        // of reaching strlen.
        if (name == nullptr)
            return 9;
        return int32_t(XXH32(name, strlen(name), kGoogleVRIdSeed));
    }

    // Looks the table up on each call and returns null when the registry or the interface is
    // missing. Callers test both the table and the entry they want.
    const VRDeviceRegistrationInterface* RegistrationInterface()
    {
        PluginInterfaceRegistry* registry = s_GoogleVRRegistry != nullptr
            ? s_GoogleVRRegistry
            : GetPluginInterfaceRegistry();
        return registry != nullptr
            ? static_cast<const VRDeviceRegistrationInterface*>(
                  registry->FindInterfaceByHalves(kVRDeviceRegistrationGUIDHigh, kVRDeviceRegistrationGUIDLow))
            : nullptr;
    }

    bool OnOpenGLES()
    {
        // Asked first, so that the renderer is read only when the null device is not in use.
        if (IsNullGfxDevice())
            return false;
        const GfxDeviceRenderer renderer = GetRealGfxDevice().GetRenderer();
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x;
    }

    void FreeGoogleVRState()
    {
        if (s_GoogleVR == nullptr)
            return;
        // The context goes before the state, because the function that destroys it lives in the
        // state's own table. Clearing the pointer afterwards makes a second call do nothing.
        if (s_GoogleVR->context != nullptr && s_GoogleVR->gvr.destroyContext != nullptr)
            s_GoogleVR->gvr.destroyContext(s_GoogleVR->context);
        LUDEX_DELETE(s_GoogleVR, kMemVR);
        s_GoogleVR = nullptr;
    }

    // -- Poses ------------------------------------------------------------------------------------

    void MultiplyRowMajor(const float* a, const float* b, float* out)
    {
        // out must not overlap a or b: its elements are written while the inputs are still being
        // read.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += a[r * 4 + k] * b[k * 4 + c];
                out[r * 4 + c] = sum;
            }
    }

    // The inverse of a rotation and translation: the transposed rotation and the negated rotated translation.
    void RigidInverseRowMajor(const float* m, float* out)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out[r * 4 + c] = m[c * 4 + r];
        // Uses the transposed rotation just written to out, so it must follow the loop above, and
        // out must not be m. With no rotation and a translation of (1, 2, 3) in m[3], m[7] and
        // m[11], the result is (-1, -2, -3).
        for (int r = 0; r < 3; ++r)
            out[r * 4 + 3] = -(out[r * 4 + 0] * m[3] + out[r * 4 + 1] * m[7] + out[r * 4 + 2] * m[11]);
        out[12] = out[13] = out[14] = 0.0f;
        out[15] = 1.0f;
    }

    // The library's right-handed row-major matrix as the engine's: the third row and column negated,
    // stored column-major.
    Matrix4x4f ToEngineMatrix(const float* m)
    {
        Matrix4x4f result;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                // Flips an element that lies in the third row or the third column but not in both,
                // since two negations cancel. A z translation of -2 becomes 2, while the element
                // at (2, 2) keeps its sign.
                const float sign = (r == 2) != (c == 2) ? -1.0f : 1.0f;
                result.Get(r, c) = sign * m[r * 4 + c];
            }
        return result;
    }

    // Needs a live state. Without a pose function the caller's pose stays as it was, which at the
    // start is the identity.
    void PredictHeadPose(int64_t aheadNanos, float* pose)
    {
        const GoogleVRFunctions& gvr = s_GoogleVR->gvr;
        if (gvr.getHeadPose == nullptr)
            return;
        const int64_t now = gvr.getTimeNanos != nullptr ? gvr.getTimeNanos() : 0;
        float predicted[16];
        gvr.getHeadPose(s_GoogleVR->context, now + aheadNanos, predicted);
        // The neck model writes the final pose from the prediction; without it the prediction is
        // used as it is.
        if (gvr.applyNeckModel != nullptr)
            gvr.applyNeckModel(s_GoogleVR->context, predicted, 1.0f, pose);
        else
            memcpy(pose, predicted, sizeof(predicted));
    }

    void FillNode(VRNodeState& node, int32_t type, const char* name, const Vector3f& position,
        const Quaternionf& rotation)
    {
        // Clears the fields not set below and also supplies the terminator of the name, as strncpy
        // copies at most one byte less than the array holds.
        memset(&node, 0, sizeof(node));
        strncpy(node.name, name, sizeof(node.name) - 1);
        node.uniqueId = s_HeadsetId;
        node.nodeType = type;
        node.availableFeatures = 3;
        node.tracked = 1;
        node.position[0] = position.x;
        node.position[1] = position.y;
        node.position[2] = position.z;
        node.rotation[0] = rotation.x;
        node.rotation[1] = rotation.y;
        node.rotation[2] = rotation.z;
        node.rotation[3] = rotation.w;
    }

    // Chains eye-from-head with head-from-world, then inverts the product to get the eye's pose in
    // the world. With an identity head pose and an eye-from-head x translation of 0.03, the eye
    // ends up at x = -0.03. If the library has no eye offset function, both eyes sit at the head.
    void EyePose(int32_t eye, Vector3f& position, Quaternionf& rotation)
    {
        float eyeFromHead[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (s_GoogleVR->gvr.getEyeFromHead != nullptr)
            s_GoogleVR->gvr.getEyeFromHead(s_GoogleVR->context, eye, eyeFromHead);
        float eyeFromWorld[16];
        MultiplyRowMajor(eyeFromHead, s_GoogleVR->headPose, eyeFromWorld);
        float worldFromEye[16];
        RigidInverseRowMajor(eyeFromWorld, worldFromEye);
        const Matrix4x4f pose = ToEngineMatrix(worldFromEye);
        position = pose.GetPosition();
        MatrixToQuaternion(pose, rotation);
    }

    void GoogleVRUpdateNodeStates(VRNodeState* nodes, int32_t count)
    {
        // Exactly four nodes are written below, so a smaller array gets none.
        if (s_GoogleVR == nullptr || nodes == nullptr || count < 4)
            return;
        Vector3f positions[2];
        Quaternionf rotations[2];
        for (int32_t eye = 0; eye < 2; ++eye)
            EyePose(eye, positions[eye], rotations[eye]);
        const Vector3f centre = (positions[0] + positions[1]) * 0.5f;
        Quaternionf second = rotations[1];
        const float dot = rotations[0].x * second.x + rotations[0].y * second.y + rotations[0].z * second.z +
            rotations[0].w * second.w;
        // A quaternion and its negative are the same rotation, but averaging them cancels out: (0,
        // 0, 0, 1) and (0, 0, 0, -1) would sum to zero. A negative dot product shows that case,
        // and flipping one side keeps the average meaningful.
        if (dot < 0.0f)
            second = Quaternionf(-second.x, -second.y, -second.z, -second.w);
        Quaternionf blend((rotations[0].x + second.x) * 0.5f, (rotations[0].y + second.y) * 0.5f,
            (rotations[0].z + second.z) * 0.5f, (rotations[0].w + second.w) * 0.5f);
        // The average of two unit quaternions is shorter than one unless they are equal, so it is
        // scaled back; a zero length falls back to no rotation instead of dividing by zero.
        const float length = std::sqrt(blend.x * blend.x + blend.y * blend.y + blend.z * blend.z + blend.w * blend.w);
        blend = length > 0.0f
            ? Quaternionf(blend.x / length, blend.y / length, blend.z / length, blend.w / length)
            : Quaternionf(0, 0, 0, 1);
        FillNode(nodes[0], 0, "Left Eye", positions[0], rotations[0]);
        FillNode(nodes[1], 1, "Right Eye", positions[1], rotations[1]);
        FillNode(nodes[2], 2, "Center Eye", centre, blend);
        FillNode(nodes[3], 3, "Head", centre, blend);
    }

    // -- Projections and device information ---------------------------------------------------------

    bool GoogleVRGetEyeProjection(int32_t eye, float* matrix, float nearPlane, float farPlane)
    {
        // Eyes 0 and 1 have their own frustum; 2 asks for one that serves both.
        if (s_GoogleVR == nullptr || matrix == nullptr || eye < 0 || eye > 2)
            return false;
        const float(&fov)[2][4] = s_GoogleVR->eyeFieldOfView;
        float angles[4];
        if (eye < 2)
            memcpy(angles, fov[eye], sizeof(angles));
        else
        {
            // The shared frustum takes the wider left and the wider right angle of the two eyes,
            // so it is horizontally as wide as either; the vertical angles come from eye 0.
            angles[0] = std::max(fov[0][0], fov[1][0]);
            angles[1] = std::max(fov[0][1], fov[1][1]);
            angles[2] = fov[0][2];
            angles[3] = fov[0][3];
        }
        // The angles are degrees measured outwards from the view axis in the order left, right,
        // bottom, top, hence the minus signs on left and bottom. At 45 degrees and a near plane of
        // 0.1, l is -0.1 and r is 0.1.
        const float l = -std::tan(angles[0] * kGoogleVRDegreesToRadians) * nearPlane;
        const float r = std::tan(angles[1] * kGoogleVRDegreesToRadians) * nearPlane;
        const float b = -std::tan(angles[2] * kGoogleVRDegreesToRadians) * nearPlane;
        const float t = std::tan(angles[3] * kGoogleVRDegreesToRadians) * nearPlane;
        Matrix4x4f projection;
        projection.SetFrustum(l, r, b, t, nearPlane, farPlane);
        memcpy(matrix, projection.GetPtr(), sizeof(float) * 16);
        return true;
    }

    void GoogleVRUpdateDeviceInfo(VRDeviceData* data)
    {
        if (s_GoogleVR == nullptr || data == nullptr)
            return;
        const GoogleVRFunctions& gvr = s_GoogleVR->gvr;
        const char* vendor = gvr.getViewerVendor != nullptr ? gvr.getViewerVendor(s_GoogleVR->context) : nullptr;
        const char* model = gvr.getViewerModel != nullptr ? gvr.getViewerModel(s_GoogleVR->context) : nullptr;
        char info[sizeof(data->deviceInfo)] = {};
        // Missing names become empty strings, leaving just the separator, and a text too long for
        // the field is cut with its terminator kept.
        snprintf(info, sizeof(info), "%s - %s", vendor != nullptr ? vendor : "", model != nullptr ? model : "");
        memcpy(data->deviceInfo, info, sizeof(info));
        ScreenManager& screen = GetScreenManager();
        data->refreshRate = float(screen.GetCurrentResolution().refreshRate);
        const float(&fov)[2][4] = s_GoogleVR->eyeFieldOfView;
        // Entries 2 and 3 are the vertical half angles. The reported field of view is twice the
        // largest of them, so 45 degrees gives 90.
        const float largest = std::max({fov[0][2], fov[0][3], fov[1][2], fov[1][3]});
        data->fieldOfView = 2.0f * largest;
        const float half = std::tan(data->fieldOfView * 0.5f * kGoogleVRDegreesToRadians);
        // Width comes from the average of the left eye's left angle and the right eye's right
        // angle. If both are 45 degrees and the vertical field of view is 90, the ratio is 1. A
        // zero vertical angle gives 0 instead of a division by zero.
        data->aspectRatio = half != 0.0f
            ? std::tan((fov[0][0] + fov[1][1]) * 0.5f * kGoogleVRDegreesToRadians) / half
            : 0.0f;
    }

    // -- Swap chain (render thread) -------------------------------------------------------------------

    void RefreshViewports(GoogleVRSwapChain& chain)
    {
        const GoogleVRFunctions& gvr = s_GoogleVR->gvr;
        if (chain.viewports == nullptr)
            return;
        if (gvr.refreshViewports != nullptr)
            gvr.refreshViewports(s_GoogleVR->context, chain.viewports);
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            const float s = chain.params.viewportScale;
            // The scale shrinks the sampled part of the texture from the origin in both
            // directions: 0.5 gives {0, 0.5, 0, 0.5}, a quarter of the area.
            const float rect[4] = {0.0f, s, 0.0f, s};
            if (gvr.setSourceRect != nullptr)
                gvr.setSourceRect(chain.viewports, eye, rect);
            // The angles read here reach the projection code only when FollowSwapChain copies them
            // over at the sync event.
            if (gvr.getViewportFieldOfView != nullptr)
                gvr.getViewportFieldOfView(chain.viewports, eye, chain.fieldOfView[eye]);
        }
    }

    void ReadRenderTargetSize(GoogleVRSwapChain& chain)
    {
        const GoogleVRFunctions& gvr = s_GoogleVR->gvr;
        int32_t size[2] = {0, 0};
        if (gvr.getMaxRenderTargetSize != nullptr)
            gvr.getMaxRenderTargetSize(s_GoogleVR->context, &size[0], &size[1]);
        // An unchanged size ends here, so rebuilds are requested only for real changes. Without a
        // size function, 0 by 0 matches the initial lastSize and nothing happens.
        if (size[0] == chain.lastSize[0] && size[1] == chain.lastSize[1])
            return;
        chain.lastSize[0] = size[0];
        chain.lastSize[1] = size[1];
        // The library reports one target for both eyes side by side: 2560 by 1440 gives each eye
        // 1280 by 1440.
        chain.eyeWidth = size[0] / 2;
        chain.eyeHeight = size[1];
        chain.sizeChanged = true;
        if (chain.viewports == nullptr && gvr.createViewports != nullptr)
            chain.viewports = gvr.createViewports(s_GoogleVR->context);
        RefreshViewports(chain);
    }

    // Hands the held frame back together with the head pose from the latest parameter copy. The
    // pointer is cleared in any case, because AcquireFrame does nothing while a frame is held.
    void SubmitFrame(GoogleVRSwapChain& chain)
    {
        if (chain.frame == nullptr)
            return;
        if (s_GoogleVR->gvr.submitFrame != nullptr)
            s_GoogleVR->gvr.submitFrame(chain.frame, chain.viewports, chain.params.headPose);
        chain.frame = nullptr;
    }

    // Drops a held frame without submitting it, so callers that want it shown call SubmitFrame
    // first. The recorded framebuffers belong to the old chain and are forgotten with it, as GL
    // may hand out the same names again. The viewports stay.
    void DestroySwapChain(GoogleVRSwapChain& chain)
    {
        if (chain.chain != nullptr && s_GoogleVR->gvr.destroySwapChain != nullptr)
            s_GoogleVR->gvr.destroySwapChain(chain.chain);
        chain.chain = nullptr;
        chain.frame = nullptr;
        std::fill(std::begin(chain.framebuffers), std::end(chain.framebuffers), 0u);
    }

    void CreateSwapChain(GoogleVRSwapChain& chain, int32_t width, int32_t height, int32_t samples)
    {
        if (!OnOpenGLES() || s_GoogleVR->gvr.createSwapChain == nullptr)
            return;
        // A chain of another sample count (or any older chain) goes first.
        DestroySwapChain(chain);
        // An anti-aliasing setting of 0 means one sample per pixel here.
        chain.samples = std::max(samples, 1);
        // With multiview, one buffer with two layers holds both eyes; otherwise there are two
        // buffers with one layer each.
        const int32_t count = chain.multiview ? 1 : 2;
        GoogleVRBufferSpec specs[2];
        for (int32_t i = 0; i < count; ++i)
        {
            specs[i].width = width;
            specs[i].height = height;
            specs[i].samples = chain.samples;
            // Gives 0 when the 32-bit display buffer setting is on and 1 when it is off.
            // FillEyeTextureData picks the engine's format from the same setting, and the two must
            // stay in step.
            specs[i].colorFormat = 1 - (chain.params.colorFlag ? 1 : 0);
            specs[i].depthStencilFormat = 255;
            specs[i].layers = chain.multiview ? 2 : 1;
        }
        chain.chain = s_GoogleVR->gvr.createSwapChain(s_GoogleVR->context, specs, count);
        RefreshViewports(chain);
    }

    void AcquireFrame(GoogleVRSwapChain& chain)
    {
        const GoogleVRFunctions& gvr = s_GoogleVR->gvr;
        if (chain.chain == nullptr || gvr.acquireFrame == nullptr)
            return;
        // Gives up after 200 waits of 10 ms, about two seconds, with the frame still null; the
        // code that uses the frame checks for that. A frame already held ends the loop at once.
        for (int attempt = 0; attempt < kGoogleVRAcquireAttempts && chain.frame == nullptr; ++attempt)
        {
            chain.frame = gvr.acquireFrame(chain.chain);
            if (chain.frame == nullptr)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void BindFrame(GoogleVRSwapChain& chain)
    {
        const GoogleVRFunctions& gvr = s_GoogleVR->gvr;
        if (chain.frame == nullptr)
            return;
        const uint32_t framebuffer = gvr.getFramebuffer != nullptr ? gvr.getFramebuffer(chain.frame, 0) : 0;
        if (gvr.bindFrame != nullptr)
            gvr.bindFrame(chain.frame, 0);
        // Matches the new frame to the eye texture set made from the same framebuffer, which tells
        // the engine which set is current. Zero marks an unused entry and is skipped; without a
        // match the previous index stays.
        for (int32_t set = 0; set < kGoogleVRMaxSets; ++set)
            if (chain.framebuffers[set] != 0 && chain.framebuffers[set] == framebuffer)
                chain.bufferIndex = set;
    }

    void StartSwapChain(GoogleVRSwapChain& chain)
    {
        if (!OnOpenGLES())
            return;
        const GoogleVRFunctions& gvr = s_GoogleVR->gvr;
        if (!chain.glInitialised)
        {
            // Runs once, ahead of the first chain. Multiview support is settled here too, because
            // CreateSwapChain needs it to choose the buffer layout.
            chain.glInitialised = true;
            if (gvr.initializeGL != nullptr)
                gvr.initializeGL(s_GoogleVR->context);
            if (chain.params.multiviewAllowed && gvr.isMultiviewSupported != nullptr)
                chain.multiview = gvr.isMultiviewSupported(s_GoogleVR->context);
        }
        ReadRenderTargetSize(chain);
        // The chain below is created at the size just read, so the flag is dropped before the main
        // thread can take it for a rebuild request.
        chain.sizeChanged = false;
        CreateSwapChain(chain, chain.eyeWidth, chain.eyeHeight, chain.params.antiAliasing);
    }

    void StopSwapChain(GoogleVRSwapChain& chain)
    {
        // Order matters: submitting uses both the chain's frame and the viewports, so they are
        // destroyed only afterwards.
        SubmitFrame(chain);
        DestroySwapChain(chain);
        if (chain.viewports != nullptr && s_GoogleVR->gvr.destroyViewports != nullptr)
            s_GoogleVR->gvr.destroyViewports(chain.viewports);
        chain.viewports = nullptr;
    }

    void PauseSwapChain(GoogleVRSwapChain& chain, bool paused)
    {
        const GoogleVRFunctions& gvr = s_GoogleVR->gvr;
        chain.paused = paused;
        if (paused)
        {
            if (gvr.pauseTracking != nullptr)
                gvr.pauseTracking(s_GoogleVR->context);
            return;
        }
        // On resume the library refreshes its own data before the size is read, so a change made
        // during the pause shows up here and leads to a rebuild request at the next sync event.
        if (gvr.refresh != nullptr)
            gvr.refresh(s_GoogleVR->context);
        ReadRenderTargetSize(chain);
        if (gvr.resumeTracking != nullptr)
            gvr.resumeTracking(s_GoogleVR->context);
    }

    void RenderThreadStep(int32_t event, intptr_t argument, GoogleVRSwapChain& chain)
    {
        switch (event)
        {
            case kVRRenderEventFrameComplete:
                // The finished frame must go out first, since AcquireFrame keeps any frame still
                // held. The new one is bound straight away, ready for the next rendering.
                SubmitFrame(chain);
                AcquireFrame(chain);
                BindFrame(chain);
                ReadRenderTargetSize(chain);
                break;
            case kVRRenderEventStartRendering: StartSwapChain(chain); break;
            case kVRRenderEventStopRendering: StopSwapChain(chain); break;
            case kVRRenderEventPauseChanged: PauseSwapChain(chain, argument == 1); break;
            default: break;
        }
    }

    void GoogleVROnRenderThreadEvent(int32_t event, intptr_t argument, const RenderThreadHelpers* helpers)
    {
        // With an active XR display subsystem, this device leaves the swap chain alone.
        if (s_GoogleVR == nullptr || s_GoogleVR->xrDisplayActive)
            return;
        GoogleVRSwapChain& chain = s_GoogleVR->swapChain;
        // A pause stops frame work only. Start, stop and pause changes still go through, otherwise
        // the resume event could not clear the flag.
        if ((event == kVRRenderEventBeginFrame || event == kVRRenderEventFrameComplete) && chain.paused)
            return;
        if (event == kVRRenderEventBeginFrame)
        {
            // Daydream refreshes its viewports each frame, Cardboard only after a scale change.
            // This path returns before the plugin render helpers are called.
            if (chain.params.viewportScaleChanged || chain.params.daydream)
                RefreshViewports(chain);
            return;
        }
        // These events run library code that may change GL state, so they are wrapped in the
        // engine's before and after helpers where those exist.
        const bool bracketed = event == kVRRenderEventFrameComplete || event == kVRRenderEventStartRendering ||
            event == kVRRenderEventStopRendering || event == kVRRenderEventPauseChanged;
        if (!bracketed)
            return;
        if (helpers != nullptr && helpers->beforePluginRender != nullptr)
            helpers->beforePluginRender();
        RenderThreadStep(event, argument, chain);
        if (helpers != nullptr && helpers->afterPluginRender != nullptr)
            helpers->afterPluginRender();
    }

    bool GoogleVRCreateEyeTextureSurface(int32_t buffer, int32_t set, int32_t, int32_t, const VREyeSurfaceDesc* desc,
        void* output)
    {
        if (s_GoogleVR == nullptr || !OnOpenGLES() || desc == nullptr || buffer < 0 || buffer > 1)
            return false;
        GoogleVRSwapChain& chain = s_GoogleVR->swapChain;
        const GoogleVRFunctions& gvr = s_GoogleVR->gvr;
        // Buffer 0 starts a new frame for its set, while buffer 1 normally shares the one already
        // held. Called in order for three sets, (0, 0) creates the chain and takes the first
        // frame, (1, 0) uses the same frame, and buffer 0 of set 1 submits it and takes the next.
        if (buffer == 0 || chain.frame == nullptr)
        {
            SubmitFrame(chain);
            // The chain is created once per rebuild, by the first buffer of the first set; doing
            // it for later sets would destroy the frames that earlier sets were made from.
            if (buffer == 0 && set == 0)
                CreateSwapChain(chain, desc->width, desc->height, desc->samples);
            AcquireFrame(chain);
        }
        if (chain.frame == nullptr)
            return false;
        const uint32_t framebuffer = gvr.getFramebuffer != nullptr ? gvr.getFramebuffer(chain.frame, buffer) : 0;
        if (gvr.bindFrame != nullptr)
            gvr.bindFrame(chain.frame, buffer);
        // Read before the device state is invalidated, which may bind the device's own framebuffer again.
        GfxDevice& device = GetRealGfxDevice();
        void* texture = device.GetBoundColorAttachmentTexture();
        device.InvalidateState();
        if (output != nullptr)
            *static_cast<void**>(output) = texture;
        // Only buffer 0 is recorded, because BindFrame compares against the framebuffer of buffer
        // 0.
        if (buffer == 0 && set >= 0 && set < kGoogleVRMaxSets)
            chain.framebuffers[set] = framebuffer;
        return true;
    }

    // The swap chain owns the textures.
    int32_t GoogleVRDestroyEyeTextureSurface(int32_t, int32_t, int32_t)
    {
        return 1;
    }

    // -- Main-thread events ---------------------------------------------------------------------------

    void ReadAntiAliasing(GoogleVRRenderParams& params)
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        // Without quality settings the value is 0, which CreateSwapChain raises to one sample.
        params.antiAliasing = quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
    }

    // The colour and multiview flags are read once, with the eye texture format they match.
    void ReadSettings(GoogleVRRenderParams& params)
    {
        ReadAntiAliasing(params);
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        params.colorFlag = settings != nullptr && settings->use32BitDisplayBuffer;
        params.multiviewAllowed = settings != nullptr && settings->m_StereoRenderingPath == 1;
    }

    void FollowSwapChain()
    {
        VRDeviceData& data = *s_GoogleVR->deviceData;
        GoogleVRSwapChain& chain = s_GoogleVR->swapChain;
        // Takes the render thread's results over to the main thread. The caller has checked
        // deviceData, and this runs only at the sync event.
        memcpy(s_GoogleVR->eyeFieldOfView, chain.fieldOfView, sizeof(chain.fieldOfView));
        data.eyeTextureWidth = chain.eyeWidth;
        data.eyeTextureHeight = chain.eyeHeight;
        data.frameIndex = chain.bufferIndex;
        if (chain.multiview)
        {
            data.eyeTextureFlags |= 2;
            data.supportedEyeTextureLayouts |= 4;
        }
        // One size change leads to one request, since the flag is cleared below whether or not the
        // registration table offers the entry.
        if (chain.sizeChanged)
            if (const VRDeviceRegistrationInterface* table = RegistrationInterface())
                if (table->RequestEyeTextureRebuild != nullptr)
                    table->RequestEyeTextureRebuild();
        chain.sizeChanged = false;
    }

    void GoogleVROnEvent(int32_t event, intptr_t argument)
    {
        if (s_GoogleVR == nullptr || event >= 18)
            return;
        VRGoogleVRState& state = *s_GoogleVR;
        const GoogleVRFunctions& gvr = state.gvr;
        switch (event)
        {
            // A first estimate 50 ms ahead for the scripts of this frame; the sync event replaces
            // it.
            case kVREventEarlyUpdate: PredictHeadPose(50000000, state.headPose); break;
            case kVREventRenderThreadSynced:
                // Anti-aliasing and the pose, predicted 33 ms ahead, must be in renderParams
                // before the copy below. The same pose also goes to the node states, so the
                // cameras and the submitted frame agree.
                ReadAntiAliasing(state.renderParams);
                PredictHeadPose(33000000, state.renderParams.headPose);
                memcpy(state.headPose, state.renderParams.headPose, sizeof(state.headPose));
                state.swapChain.params = state.renderParams;
                // Cleared only after the copy, so the render thread sees the change in one set of
                // parameters and not in the next.
                state.renderParams.viewportScaleChanged = false;
                if (!state.xrDisplayActive && state.deviceData != nullptr)
                    FollowSwapChain();
                break;
            case kVREventRenderViewportScale:
            {
                // The scale travels as the bits of a float inside the integer argument, so it is
                // copied and not converted: 0x3F000000 becomes 0.5.
                const uint32_t bits = uint32_t(uintptr_t(argument));
                float scale = 1.0f;
                memcpy(&scale, &bits, sizeof(scale));
                state.renderParams.viewportScale = scale;
                state.renderParams.viewportScaleChanged = true;
                break;
            }
            case kVREventRenderingStarted:
            case kVREventStopRendering:
                GetVRIntegration().NotifyCardboardEnableStatus(event == kVREventRenderingStarted);
                break;
            case kVREventRecenter:
                if (gvr.recenterTracking != nullptr)
                    gvr.recenterTracking(state.context);
                break;
            // Deletes the object that state and gvr refer to, so nothing after the switch may use
            // them.
            case kVREventShutdown: FreeGoogleVRState(); break;
            case kVREventPauseChanged:
                // An argument of 0 means the pause has ended. The viewer may have been exchanged
                // meanwhile, so the distortion mesh counts as out of date.
                if (argument == 0)
                    state.distortionChanged = true;
                break;
            default: break;
        }
    }

    // -- Distortion -----------------------------------------------------------------------------------

    struct DistortionSource
    {
        const GoogleVRFunctions* gvr;
        void* context;
    };
    // The mesh builder takes a plain function pointer without user data, so the table and context
    // are passed through this static. It is set just before each build, which means two builds
    // must not run at once.
    DistortionSource s_DistortionSource = {nullptr, nullptr};

    void DistortThroughLibrary(int32_t eye, const float* point, float* channels)
    {
        if (s_DistortionSource.gvr != nullptr && s_DistortionSource.gvr->distort != nullptr)
            s_DistortionSource.gvr->distort(s_DistortionSource.context, eye, point, channels);
    }

    bool GoogleVRGetDistortionMesh(int32_t eye, int32_t w, int32_t h, float* positions, float* uvs, int32_t* indices)
    {
        if (s_GoogleVR == nullptr || s_GoogleVR->gvr.distort == nullptr)
            return false;
        s_DistortionSource = {&s_GoogleVR->gvr, s_GoogleVR->context};
        BuildGoogleVRDistortionMesh(&DistortThroughLibrary, eye, w, h, positions, uvs, indices);
        return true;
    }

    bool GoogleVRHasDistortionChanged(void*, void*)
    {
        if (s_GoogleVR == nullptr)
            return false;
        // Reading the flag also clears it, so each change is reported to one caller only.
        const bool changed = s_GoogleVR->distortionChanged;
        s_GoogleVR->distortionChanged = false;
        return changed;
    }

    int32_t GoogleVRProviderHook5()
    {
        return 0;
    }

    void GoogleVRDefineInputDevice(uint32_t deviceId, void* definition)
    {
        // Only the headset is described here; ids of other devices leave the definition untouched.
        // The id compared is the viewer model's hash from initialisation.
        if (definition == nullptr || s_GoogleVR == nullptr || int32_t(deviceId) != s_HeadsetId)
            return;
        ILudexXRInputDeviceDefinition& device = *static_cast<ILudexXRInputDeviceDefinition*>(definition);
        device.SetName("Daydream HMD");
        device.SetRole(1);
        const char* vendor = s_GoogleVR->gvr.getViewerVendor != nullptr
            ? s_GoogleVR->gvr.getViewerVendor(s_GoogleVR->context)
            : nullptr;
        device.SetManufacturer(vendor != nullptr ? vendor : "");
        struct Feature
        {
            const char* name;
            uint32_t type;
            const char* usage;
        };
        const Feature features[] = {{"TrackingState", 2, "TrackingState"}, {"IsTracked", 1, "IsTracked"},
            {"Device - Position", 5, "DevicePosition"}, {"Device - Rotation", 6, "DeviceRotation"},
            {"LeftEye - Position", 5, "LeftEyePosition"}, {"LeftEye - Rotation", 6, "LeftEyeRotation"},
            {"RightEye - Position", 5, "RightEyePosition"}, {"RightEye - Rotation", 6, "RightEyeRotation"},
            {"CenterEye - Position", 5, "CenterEyePosition"}, {"CenterEye - Rotation", 6, "CenterEyeRotation"}};
        for (const Feature& feature : features)
            device.AddFeatureForUsage(feature.name, feature.type, feature.usage);
    }

    // -- Initialisation -------------------------------------------------------------------------------

    VRSplashScreen* CreateGoogleVRSplashScreen()
    {
        VRSplashScreenSettings settings;
        settings.waitForFirstScene = true;
        settings.duration = 4.5f;
        settings.backgroundColor = ColorRGBAf(0.302f, 0.302f, 0.302f, 1.0f);
        settings.imageDistance = 2.0f;
        settings.fadeDuration = 1.5f;
        settings.quitOnEscape = true;
        return LUDEX_NEW(VRSplashScreen, kMemVR)(settings);
    }

    void FillEyeTextureData(VRDeviceData& data, bool daydream)
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        const bool colorFlag = settings != nullptr && settings->use32BitDisplayBuffer;
        data.supportedEyeTextureLayouts = 1;
        data.eyeTextureSetCount = daydream ? 3 : 1;
        data.eyeTextureFormat = colorFlag ? 0 : 4;
        // The swap chain's buffers are the eye textures: the engine renders into them. Without 0x20 the
        // device would render into textures of its own and the viewer would never show a frame.
        data.eyeTextureFlags = OnOpenGLES() ? 0x20 : 0;
        int32_t depth = 0;
        if (settings != nullptr)
            depth = daydream ? settings->vrSettings.daydream.depthFormat : settings->vrSettings.cardboard.depthFormat;
        // Reverses the setting's order for the engine: 0 gives 2, 1 gives 1, 2 gives 0, and 3 or
        // more gives 3. Without player settings the depth is 0, so the result is 2.
        data.eyeTextureDepthFormat = depth < 3 ? 2 - depth : 3;
    }

    void FillGoogleVRData(VRDeviceData& data, bool daydream)
    {
        VRGoogleVRState& state = *s_GoogleVR;
        data.skipsRenderThreadWait = 0;
        data.skipsMainScreenPresent = daydream ? 1 : 0;
        data.frameSyncMode = 2;
        data.updateWhileInactive = 1;
        data.camerasFollowTrackedNodes = 1;
        data.overridesCameraFieldOfView = 1;
        data.useDeviceEyeAspect = 1;
        data.overridesStereoSeparation = 1;
        data.initialRenderScaleOffset = state.renderScaleOffsets[daydream ? 0 : 1];
        // The context must exist by now, which is why initialisation creates it before calling
        // this.
        data.providerContext = state.context;
        data.onEvent = &GoogleVROnEvent;
        data.onRenderThreadEvent = &GoogleVROnRenderThreadEvent;
        data.updateNodeStates = &GoogleVRUpdateNodeStates;
        data.updateDeviceInfo = &GoogleVRUpdateDeviceInfo;
        data.getEyeProjection = &GoogleVRGetEyeProjection;
        data.createEyeTextureSurface = &GoogleVRCreateEyeTextureSurface;
        data.destroyEyeTextureSurface = &GoogleVRDestroyEyeTextureSurface;
        data.getDistortionMesh = &GoogleVRGetDistortionMesh;
        data.hasDistortionChanged = &GoogleVRHasDistortionChanged;
        data.defineInputDevice = &GoogleVRDefineInputDevice;
        data.providerHook5 = &GoogleVRProviderHook5;
        data.mirrorBlitModeLocked = 1;
        if (!OnOpenGLES())
            data.mirrorBlitMode = 5;
        // When an XR display subsystem is active, the eye texture fields keep the values they came
        // with.
        if (!state.xrDisplayActive)
            FillEyeTextureData(data, daydream);
    }

    void InitialiseRenderParams(VRGoogleVRState& state)
    {
        state.renderParams = GoogleVRRenderParams();
        state.renderParams.gvr = &state.gvr;
        state.renderParams.context = state.context;
        state.renderParams.daydream = state.isDaydream;
        state.renderParams.xrDisplayActive = state.xrDisplayActive;
        for (int32_t eye = 0; eye < 2; ++eye)
            if (state.gvr.getRecommendedFieldOfView != nullptr)
                state.gvr.getRecommendedFieldOfView(state.context, eye, state.eyeFieldOfView[eye]);
        // Seeds the swap chain with the recommended angles. FollowSwapChain copies them back at
        // the sync event, and without this it could replace valid angles with zeros before the
        // viewports were first read.
        memcpy(state.swapChain.fieldOfView, state.eyeFieldOfView, sizeof(state.eyeFieldOfView));
        ReadSettings(state.renderParams);
        state.swapChain.params = state.renderParams;
    }

    bool CardboardInitialize(VRDeviceData* data)
    {
        return VRGoogleVRInitialize(data, false);
    }

    // Reports a connected device without asking the library.
    bool CardboardConnected()
    {
        return true;
    }
}

// Searches for the point whose distorted image lands on target, using a damped secant step on each
// axis separately. Only channels 2 and 3, the middle pair of the six values, are compared. With a
// distortion that changes nothing, the first guess already fits and target is returned.
void FindUndistortedPoint(void (*distort)(int32_t eye, const float* point, float* channels), int32_t eye,
    const float* target, float* result)
{
    const float dx = target[0] - 0.5f, dy = target[1] - 0.5f;
    float previous[2] = {0.5f, 0.5f};
    // The search needs two different starting points. The centre serves for outer targets, but
    // near it, within about 0.32, it would almost coincide with the target, so 0.7 is used: target
    // (0.5, 0.5) starts from (0.7, 0.7).
    if (dx * dx + dy * dy <= 0.1f)
        previous[0] = previous[1] = 0.7f;
    float current[2] = {target[0], target[1]};
    float channels[6] = {};
    distort(eye, previous, channels);
    float previousImage[2] = {channels[2], channels[3]};
    // Bounded: a distortion the search cannot invert leaves the last point.
    for (int iteration = 0; iteration < 100; ++iteration)
    {
        distort(eye, current, channels);
        const float image[2] = {channels[2], channels[3]};
        const float ex = target[0] - image[0], ey = target[1] - image[1];
        // Close enough at a distance of 0.001 in texture coordinates.
        if (ex * ex + ey * ey <= 0.001f * 0.001f)
            break;
        for (int axis = 0; axis < 2; ++axis)
        {
            const float step = current[axis] - previous[axis];
            float gain = 0.01f;
            // An axis that hardly moved gives no usable slope, so it gets a small fixed gain
            // instead of a near 0 / 0 division.
            if (std::fabs(step) / std::fabs(current[axis]) >= 1e-8f)
            {
                // The gain is the inverse slope damped by 0.7: a step of 0.2 that moved the image
                // by 0.4 gives 0.35. The clamp to the range -1 to 1 keeps a nearly flat stretch
                // from throwing the point far away.
                gain = 0.7f * step / (image[axis] - previousImage[axis]);
                // An image that did not move gives an infinite gain of the step's sign, clamped like any other.
                gain = std::isnan(gain) ? 1.0f : std::max(-1.0f, std::min(gain, 1.0f));
            }
            // The old point and its image are saved before current moves, as the next slope is
            // measured between the two.
            previous[axis] = current[axis];
            previousImage[axis] = image[axis];
            current[axis] += (target[axis] - image[axis]) * gain;
        }
    }
    result[0] = current[0];
    result[1] = current[1];
}

// The caller provides the arrays: two floats per vertex in positions and in uvs, and 6 * (width -
// 1) * (height - 1) indices. The uvs form an even grid from 0 to 1, and positions hold where each
// grid point must be drawn so that the lens puts it back in place.
void BuildGoogleVRDistortionMesh(void (*distort)(int32_t eye, const float* point, float* channels), int32_t eye,
    int32_t width, int32_t height, float* positions, float* uvs, int32_t* indices)
{
    // A single row or column has no cells and would divide by zero in the grid coordinates below.
    if (width < 2 || height < 2)
        return;
    for (int32_t i = 0; i < height; ++i)
        for (int32_t j = 0; j < width; ++j)
        {
            const int32_t k = i * width + j;
            const float target[2] = {float(j) / float(width - 1), float(i) / float(height - 1)};
            uvs[k * 2] = target[0];
            uvs[k * 2 + 1] = target[1];
            FindUndistortedPoint(distort, eye, target, positions + k * 2);
        }
    int32_t n = 0;
    for (int32_t i = 1; i < height; ++i)
        for (int32_t j = 1; j < width; ++j)
        {
            const int32_t k = i * width + j;
            // Two triangles per cell, with k as the corner of highest index. In a 2 by 2 grid k is
            // 3, giving 3, 1, 0 and 0, 2, 3.
            const int32_t cell[6] = {k, k - width, k - width - 1, k - width - 1, k - 1, k};
            for (int32_t index : cell)
                indices[n++] = index;
        }
}

bool VRGoogleVRIsLoaded()
{
    return s_GoogleVR != nullptr;
}

// Returns false with the state freed if the library or its context is not available; data then has
// none of the callbacks set here. A state that already exists is reused.
bool VRGoogleVRInitialize(VRDeviceData* data, bool daydream)
{
    if (data == nullptr)
        return false;
    if (s_GoogleVR == nullptr)
        s_GoogleVR = LUDEX_NEW(VRGoogleVRState, kMemVR)();
    VRGoogleVRState& state = *s_GoogleVR;
    state.deviceData = data;
    state.isDaydream = daydream;
    const VRDeviceRegistrationInterface* table = RegistrationInterface();
    // Decided before FillGoogleVRData and InitialiseRenderParams, which both read it.
    state.xrDisplayActive = table != nullptr && table->HasFeatureBits != nullptr && table->HasFeatureBits(2);
    if (state.xrDisplayActive)
        ConsolePrintf("[VRDaydream] XR Display Subsystem Active\n");
    IVRIntegration& integration = GetVRIntegration();
    const bool loaded = integration.LoadCardboardPlugin(&state.gvr, const_cast<char*>(kGoogleVRLibrary)) != 0;
    if (loaded)
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        integration.SetCardboardTransitionViewEnabled(
            !daydream && settings != nullptr && settings->vrSettings.cardboard.enableTransitionView);
    }
    if (loaded && state.gvr.createContext != nullptr)
        state.context = state.gvr.createContext();
    // On a fresh state this one test covers a failed load, a missing create function and a failed
    // creation.
    if (state.context == nullptr)
    {
        FreeGoogleVRState();
        return false;
    }
    FillGoogleVRData(*data, daydream);
    if (VRDevice* device = GetLoadedVRDevice())
        device->SetSplashScreenFactory(&CreateGoogleVRSplashScreen);
    InitialiseRenderParams(state);
    const char* model = state.gvr.getViewerModel != nullptr ? state.gvr.getViewerModel(state.context) : nullptr;
    // Derived from the model name, so the same viewer model gets the same id on each run.
    data->deviceIdHash = HashName(model);
    s_HeadsetId = data->deviceIdHash;
    s_RightControllerId = HashName("Daydream Controller Right");
    s_LeftControllerId = HashName("Daydream Controller Left");
    return true;
}

// Returns the device name even when the registration table is missing, so the result does not tell
// whether the device was registered.
const char* RegisterCardboardDevice(PluginInterfaceRegistry* registry)
{
    // Stored first, because the lookup on the next line reads it.
    s_GoogleVRRegistry = registry;
    const VRDeviceRegistrationInterface* table = RegistrationInterface();
    if (table == nullptr || table->RegisterDevice == nullptr)
        return "cardboard";
    VRDeviceDefinition definition = {};
    strcpy(definition.deviceName, "cardboard");
    strcpy(definition.displayName, "Cardboard");
    strcpy(definition.libraryNames[0], "gvr");
    strcpy(definition.libraryNames[1], "libprotobuf-java-nano");
    strcpy(definition.libraryNames[2], "ludexgvr");
    // Must match the number of libraryNames entries filled above.
    definition.libraryCount = 3;
    definition.capabilities[1] = 1;
    definition.Initialize = &CardboardInitialize;
    definition.IsDeviceConnected = &CardboardConnected;
    table->RegisterDevice(definition);
    return "cardboard";
}
