// The records a legacy VR device provider shares with the engine: the definition it registers by
// name, the data block it fills when its device initialises, and the node and controller records
// exchanged every frame. All are plain little-endian records of fixed layout.
#pragma once

#include <cstddef>
#include <cstdint>

struct VRDeviceData;

// What the provider is told of an eye texture surface it is asked to make.
struct VREyeSurfaceDesc
{
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t samples;
    // 1 a surface the device resolves into, 2 a colour surface, 0 a depth surface.
    int32_t kind;
};

struct VRNodeState
{
    char name[64];
    int32_t uniqueId;
    // 0 left eye, 1 right eye, 2 center eye, 3 head, 4 left hand, 5 right hand, 6 game controller,
    // 7 tracking reference, 8 hardware tracker, 9 unused slot.
    int32_t nodeType;
    // 1 position, 2 rotation, 4 velocity, 8 angular velocity, 16 acceleration, 32 angular acceleration.
    uint32_t availableFeatures;
    float position[3];
    float rotation[4];
    float velocity[3];
    float angularVelocity[3];
    float acceleration[3];
    float angularAcceleration[3];
    uint8_t tracked;
    uint8_t reserved[3];
};
static_assert(sizeof(VRNodeState) == 156, "node record");
static_assert(offsetof(VRNodeState, availableFeatures) == 72 && offsetof(VRNodeState, tracked) == 152, "node record");

constexpr int32_t kVRNodeUnused = 9;
constexpr int kVRNodeTableSize = 20;
constexpr int kVRControllerCount = 12;
constexpr int kVRControllerAxisCount = 28;
constexpr int kVRControllerButtonCount = 20;
constexpr float kVRAxisAbsent = 255.0f;
constexpr uint8_t kVRButtonAbsent = 255;

struct VRControllerState
{
    char name[64];
    int32_t deviceId;
    // 255.0 or more: the axis does not exist.
    float axes[kVRControllerAxisCount];
    // 255: the button does not exist; 0 released; else pressed.
    uint8_t buttons[kVRControllerButtonCount];
};
static_assert(sizeof(VRControllerState) == 200 && offsetof(VRControllerState, buttons) == 180, "controller record");

struct VRHapticCapabilities
{
    uint32_t numChannels;
    bool supportsImpulse;
    bool supportsBuffer;
    uint8_t reserved[2];
    uint32_t bufferFrequencyHz;
    uint32_t bufferMaxSize;
    uint32_t bufferOptimalSize;
};
static_assert(sizeof(VRHapticCapabilities) == 20, "haptic capabilities");

struct VRHapticBufferState
{
    uint32_t samplesAvailable;
    uint32_t samplesQueued;
};

// Handed to the render-thread event callback: the real device's plug-in render brackets.
struct RenderThreadHelpers
{
    void (*beforePluginRender)();
    void (*afterPluginRender)();
};

// The block the provider fills in its Initialize; callbacks may be null.
struct VRDeviceData
{
    uint8_t deviceInfo[64];
    float fieldOfView;
    float aspectRatio;
    float mirrorLeftRect[4];
    float mirrorRightRect[4];
    float refreshRate;
    int32_t frameIndex;
    int32_t supportedEyeTextureLayouts;
    int32_t eyeTextureWidth;
    int32_t eyeTextureHeight;
    int32_t eyeTextureSetCount;
    int32_t eyeTextureFormat;
    int32_t eyeTextureDepthFormat;
    int32_t eyeTextureFlags;
    int32_t deviceIdHash;
    int32_t distortionGridWidth;
    int32_t distortionGridHeight;
    int32_t mirrorBlitMode;
    uint8_t mirrorBlitModeLocked;
    uint8_t reserved09d[7];
    uint8_t skipsRenderThreadWait;
    uint8_t skipsMainScreenPresent;
    uint8_t reserved0a6[2];
    int32_t frameSyncMode;
    int32_t renderThreadOwnershipMode;
    uint8_t noSkyboxPerEye;
    uint8_t flipEyeSeparation;
    uint8_t camerasFollowTrackedNodes;
    uint8_t overridesCameraFieldOfView;
    uint8_t useDeviceEyeAspect;
    uint8_t overridesStereoSeparation;
    uint8_t mirrorRectsValid;
    uint8_t pausePlayerInBackground;
    uint8_t devicePausesPlayer;
    uint8_t cannotBeUnloaded;
    uint8_t updateWhileInactive;
    uint8_t reserved0bb;
    uint8_t gpuTimeLastFrameValid;
    uint8_t reserved0bd[3];
    float gpuTimeLastFrame;
    uint8_t droppedFrameCountValid;
    uint8_t reserved0c5[3];
    int32_t droppedFrameCount;
    uint8_t framePresentCountValid;
    uint8_t reserved0cd[3];
    int32_t framePresentCount;
    float initialRenderScaleOffset;
    void* providerContext;
    void* providerTable;
    int32_t compositorLayerLimit;
    int32_t compositorLayerBufferCount;
    void (*onEvent)(int32_t event, intptr_t argument);
    void (*onRenderThreadEvent)(int32_t event, intptr_t argument, const RenderThreadHelpers* helpers);
    void (*updateNodeStates)(VRNodeState* nodes, int32_t count);
    void (*updateDeviceInfo)(VRDeviceData* data);
    // (eye, texture set, texture id, layout, surface record, extra): true when the provider made it.
    bool (*createEyeTextureSurface)(int32_t eye, int32_t set, int32_t textureId, int32_t layout,
        const struct VREyeSurfaceDesc* desc, void* extra);
    // (eye, texture set, colour-or-depth byte): bit 0 of the answer reports success.
    int32_t (*destroyEyeTextureSurface)(int32_t eye, int32_t set, int32_t colorOrDepth);
    void (*setClippingDistances)(bool reversedDepth, float nearPlane, float farPlane);
    // Fills the 16 floats (column-major) of the eye's projection; false keeps the engine's own.
    bool (*getEyeProjection)(int32_t eye, float* matrix, float nearPlane, float farPlane);
    // The view (in and out) and the projection of the combined culling frustum; false keeps the engine's.
    bool (*getCullingParameters)(float* view, float* projection);
    bool (*isPauseRequested)();
    bool (*shouldQuit)();
    void (*onPaused)();
    // The eye's occlusion mesh: vertices as float pairs in [0, 1], triangle indices and their count.
    bool (*getOcclusionMesh)(int32_t eye, const float** vertices, const int32_t** indices, int32_t* indexCount);
    // Fills a width x height grid of positions and texture coordinates (float pairs in [0, 1]) and
    // 6 x (width - 1) x (height - 1) triangle indices for the eye.
    bool (
        *getDistortionMesh)(int32_t eye, int32_t width, int32_t height, float* positions, float* uvs, int32_t* indices);
    // Handed the distortion material and the provider context; true: the meshes are rebuilt.
    bool (*hasDistortionChanged)(void* material, void* context);
    void (*onOcclusionMeshScaleChanged)(float scale);
    void (*onDrawOcclusionMesh)(int32_t eye);
    void (*onTrackedObjectAdded)(int32_t instanceId, const float* position, const float* rotation);
    void (*onNodesReset)();
    // (native texture, position: 3 floats, size: 3 floats): true when the provider draws the image.
    bool (*submitSplashImage)(void* texture, const float* position, const float* size);
    void (*onSplashScreenFinished)();
    // Fills the definition of the device with this provider id (an ILudexXRInputDeviceDefinition).
    void (*defineInputDevice)(uint32_t deviceId, void* definition);
    void (*getControllerStates)(VRControllerState* controllers, int32_t count);
    bool (*needsRestart)();
    int64_t (*providerHook3)();
    int32_t (*providerHook5)();
    int64_t (*providerHook4)(int32_t argument);
    int32_t (*getUserPresence)();
    void (*getBoundaryDimensions)(float* dimensions, int32_t kind);
    int32_t (*boundaryHook1)();
    void (*boundaryHook2)(int32_t argument);
    // Appends points (3 floats each) to the list handed in (a dynamic_array<Vector3f>).
    void (*getBoundaryGeometry)(int32_t kind, void* points);
    int32_t (*boundaryHook3)();
    int64_t (*providerHook2)(int32_t argument);
    bool (*sendHapticImpulse)(int32_t deviceId, uint32_t channel, float amplitude, float duration);
    void (*sendHapticBuffer)(int32_t deviceId, uint32_t channel, const uint8_t* bytes, uint32_t length);
    void (*stopHaptics)(int32_t deviceId);
    void* reserved218;
    bool (*getHapticCapabilities)(int32_t deviceId, VRHapticCapabilities* capabilities);
    void (*getHapticBufferState)(int32_t deviceId, uint32_t channel, VRHapticBufferState* state);
    void (*getEyeViewport)(float* viewport);
    int32_t (*providerHook1)();
    bool (*registerCompositorLayers)(int32_t count);
    // An array of XRCompositorLayerDesc records.
    void (*submitCompositorLayers)(const void* layers, int32_t count);
    uint8_t reserved250[592 - 0x250];
};
static_assert(sizeof(VRDeviceData) == 592, "device data block");
static_assert(offsetof(VRDeviceData, mirrorBlitModeLocked) == 0x09c && offsetof(VRDeviceData, frameSyncMode) == 0x0a8,
    "device data block");
static_assert(offsetof(VRDeviceData, gpuTimeLastFrame) == 0x0c0 && offsetof(VRDeviceData, framePresentCount) == 0x0d0,
    "device data block");
static_assert(offsetof(VRDeviceData, onEvent) == 0x0f0 && offsetof(VRDeviceData, getUserPresence) == 0x1c8,
    "device data block");
static_assert(offsetof(VRDeviceData, getBoundaryGeometry) == 0x1e8 && offsetof(VRDeviceData, providerHook2) == 0x1f8,
    "device data block");
static_assert(
    offsetof(VRDeviceData, sendHapticImpulse) == 0x200 && offsetof(VRDeviceData, getHapticBufferState) == 0x228,
    "device data block");
static_assert(offsetof(VRDeviceData, submitCompositorLayers) == 0x248, "device data block");
static_assert(
    offsetof(VRDeviceData, submitSplashImage) == 0x188 && offsetof(VRDeviceData, onSplashScreenFinished) == 0x190,
    "device data block");

// Main-thread events sent to onEvent.
enum VRDeviceEvent : int32_t
{
    kVREventEarlyUpdate = 0,
    kVREventFixedUpdate = 1,
    kVREventRenderThreadSynced = 2,
    kVREventBeginFrame = 3,
    kVREventRenderViewportScale = 4,
    kVREventFrameIndex = 5,
    kVREventBeginStereoCamera = 7,
    kVREventEndOfBeginFrame = 6,
    kVREventFrameComplete = 8,
    kVREventPostPresent = 9,
    kVREventStartRendering = 10,
    kVREventRenderingStarted = 11,
    kVREventStopRendering = 12,
    kVREventRenderScale = 13,
    kVREventMirrorMode = 14,
    kVREventRecenter = 15,
    kVREventShutdown = 16,
    kVREventPauseChanged = 17,
};

// Render-thread events sent to onRenderThreadEvent.
enum VRDeviceRenderThreadEvent : int32_t
{
    kVRRenderEventBeginFrame = 0,
    kVRRenderEventEndEye = 1,
    kVRRenderEventFrameComplete = 2,
    kVRRenderEventPostPresent = 3,
    kVRRenderEventStartRendering = 4,
    kVRRenderEventStopRendering = 5,
    kVRRenderEventPauseChanged = 6,
    kVRRenderEventRenderViewportScale = 7,
    kVRRenderEventFrameIndex = 8,
    kVRRenderEventShutdown = 9,
};

// What a device provider registers, by value; zero-filled before use.
struct VRDeviceDefinition
{
    char deviceName[64];
    char displayName[64];
    char libraryNames[5][64];
    int32_t libraryCount;
    int32_t supportSubsystemKinds;
    uint8_t reserved456[784 - 456];
    uint8_t capabilities[9];
    uint8_t reserved793[7];
    bool (*Initialize)(VRDeviceData* data);
    void (*Shutdown)();
    bool (*IsDeviceConnected)();
    int32_t (*queryHook)(int32_t query);
    const uint8_t* (*audioOutputDriverId)();
    const uint8_t* (*audioInputDriverId)();
    int64_t (*extraHook1)(int32_t a, int32_t b);
    int64_t (*extraHook2)(int32_t a, int32_t b);
};
static_assert(sizeof(VRDeviceDefinition) == 864, "device definition");
static_assert(offsetof(VRDeviceDefinition, capabilities) == 784 && offsetof(VRDeviceDefinition, Initialize) == 800,
    "device definition");
static_assert(offsetof(VRDeviceDefinition, extraHook2) == 856, "device definition");

// The registration table providers find in the plug-in interface registry.
constexpr uint64_t kVRDeviceRegistrationGUIDHigh = 0x3c1feeff22f14e65ull;
constexpr uint64_t kVRDeviceRegistrationGUIDLow = 0x80ccba4f19682df3ull;
struct VRDeviceRegistrationInterface
{
    void (*RegisterDevice)(VRDeviceDefinition definition);
    void (*RequestEyeTextureRebuild)();
    bool (*HasFeatureBits)(uint32_t mask);
};
