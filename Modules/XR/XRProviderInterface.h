// The records and tables XR provider plug-ins exchange with the engine: plain records, natural
// alignment, the provider's user data first. A plug-in library includes this header alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/PluginInterface.h"

// Plug-in names and subsystem ids given to the engine must be shorter than this.
constexpr uint32_t kLudexXRStringSize = 128;

// Provider-facing status codes.
enum LudexXRStatus : int32_t
{
    kLudexXRSuccess = 0,
    kLudexXRFailure = 1,
    kLudexXRInvalidArgument = 2,
};

// A subsystem handle is the instance's address, opaque to providers.
typedef void* LudexSubsystemHandle;

struct LudexLifecycleProvider
{
    void* userData;
    int32_t (*Initialize)(LudexSubsystemHandle handle, void* userArgument);
    int32_t (*Start)(LudexSubsystemHandle handle, void* userArgument);
    void (*Stop)(LudexSubsystemHandle handle, void* userArgument);
    void (*Shutdown)(LudexSubsystemHandle handle, void* userArgument);
};
static_assert(sizeof(LudexLifecycleProvider) == 40, "lifecycle provider record");

// What a managed-provider descriptor's lifecycle functions get as their user argument.
struct XRManagedProviderContext
{
    void* userData;
    char manifestPath[256];
    char subsystemId[128];
};
static_assert(sizeof(XRManagedProviderContext) == 392, "managed provider context");

// Entry 0 of every kind's provider interface table.
typedef int32_t (*LudexRegisterLifecycleProviderFunction)(const char* pluginName, const char* id,
    const LudexLifecycleProvider* provider);

// The function a plug-in library exports under the name "loadPlugin"; it registers the plug-in's
// providers through the interfaces it finds in the registry and answers whether it loaded.
typedef bool (*LudexXRLoadPluginFunction)(PluginInterfaceRegistry* registry);

// Provider interface identifiers, one per subsystem kind.
constexpr LudexInterfaceGUID kXRExampleInterfaceGUID = {0xAB695A1C94804266ull, 0xBDB5A1B347AC54B8ull};
constexpr LudexInterfaceGUID kXRInputInterfaceGUID = {0x48B62A9135904F53ull, 0x80502C4C08608192ull};
constexpr LudexInterfaceGUID kXRCameraInterfaceGUID = {0x18284232876F4701ull, 0x9FEFF8589F5F5CF4ull};
constexpr LudexInterfaceGUID kXRDisplayInterfaceGUID = {0x6122BB1CEC2E4268ull, 0xB265CE605363330Bull};
constexpr LudexInterfaceGUID kXRDepthInterfaceGUID = {0x27DF4866C87A48ABull, 0xAC8AAB5A62312CD2ull};
constexpr LudexInterfaceGUID kXRMeshingInterfaceGUID = {0x3007FD5885A346EFull, 0x9EEB2C84AA0A9DD9ull};
constexpr LudexInterfaceGUID kXRPlaneInterfaceGUID = {0x3A154DBCC01E4E5Eull, 0xA38870231CC9D80Dull};
constexpr LudexInterfaceGUID kXRRaycastInterfaceGUID = {0xDD8B50408AFB42FFull, 0x964BBBAE4AA9E383ull};
constexpr LudexInterfaceGUID kXRReferencePointInterfaceGUID = {0xEE7D348631FF4B54ull, 0xB1216F4392461425ull};
constexpr LudexInterfaceGUID kXRSessionInterfaceGUID = {0xEEE08C99940E493Aull, 0x88DE7AF342E14469ull};
constexpr LudexInterfaceGUID kXRExperienceInterfaceGUID = {0x40C7377415074F06ull, 0x8473AC947880222Eull};
constexpr LudexInterfaceGUID kXRGestureInterfaceGUID = {0xD105C52B7E154B63ull, 0xAC351D67CE924765ull};
constexpr LudexInterfaceGUID kXRPreInitInterfaceGUID = {0x4e5eb567159f4848ull, 0x9969601f505a455eull};
constexpr LudexInterfaceGUID kXRStatsInterfaceGUID = {0xAB695A1C94114266ull, 0x0BDB5A1B3F7A54B8ull};
constexpr LudexInterfaceGUID kXRTraceInterfaceGUID = {0xC633A7C9398B4A95ull, 0xC225399ED5A2328Full};

// Session kind: entry 1 of its table registers this record for one instance.
struct LudexXRSessionProvider
{
    void* userData;
    int32_t (*GetTrackingState)(LudexSubsystemHandle handle, void* userData);
    void (*BeginFrame)(LudexSubsystemHandle handle, void* userData);
    void (*BeforeRender)(LudexSubsystemHandle handle, void* userData);
    void (*Pause)(LudexSubsystemHandle handle, void* userData);
    void (*Resume)(LudexSubsystemHandle handle, void* userData);
};

struct LudexXRSessionInterface
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterSessionProvider)(LudexSubsystemHandle handle, const LudexXRSessionProvider* provider);
};

// Display kind. The display provider runs on the main thread, the graphics-thread provider on the
// render thread; each function gets the subsystem handle and the provider's user data first.
struct LudexXRDisplayState
{
    bool focusLost;
    uint64_t providerContext;
};
static_assert(sizeof(LudexXRDisplayState) == 16, "display state");

struct LudexXRGraphicsStartInfo
{
    bool noSinglePass;
    bool wrapInPluginRender;
    float staleFrameSeconds;
    bool skipMainScreenPresent;
};
static_assert(sizeof(LudexXRGraphicsStartInfo) == 12, "graphics start info");

// What the engine wants of the next frame, and which of it changed since the last frame.
struct LudexXRFrameHints
{
    bool singlePass;
    float viewport[4];
    float nearClip;
    float farClip;
    bool linearColorSpace;
    bool use16BitDisplayBuffer;
    float renderScale;
    bool reserved;
    uint8_t padding[43];
    uint64_t changeMask;
};
static_assert(sizeof(LudexXRFrameHints) == 88 && offsetof(LudexXRFrameHints, renderScale) == 32 &&
        offsetof(LudexXRFrameHints, changeMask) == 80,
    "frame hints");
constexpr uint64_t kLudexXRHintSinglePassChanged = 1;
constexpr uint64_t kLudexXRHintViewportChanged = 2;
constexpr uint64_t kLudexXRHintRenderScaleChanged = 4;
constexpr uint64_t kLudexXRHintReservedChanged = 16;

struct LudexXRPose
{
    float position[3];
    float rotation[4];  // x, y, z, w
};
static_assert(sizeof(LudexXRPose) == 28, "pose");

// Type 0: tangents of the half angles left, right, top, bottom; type 1: a column-order matrix.
struct LudexXRProjection
{
    int32_t type;
    union
    {
        struct
        {
            float left, right, top, bottom;
        } halfAngles;
        float matrix[16];
    } data;
};
static_assert(sizeof(LudexXRProjection) == 68, "projection");

struct LudexXRRenderParams
{
    LudexXRPose deviceToEyePose;
    LudexXRProjection projection;
    int32_t textureArraySlice;
    float viewport[4];  // fractions of the texture
};
static_assert(sizeof(LudexXRRenderParams) == 116, "render params");

struct LudexXRRenderPass
{
    int32_t textureId;
    int32_t cullingPassIndex;
    LudexXRRenderParams renderParams[2];
    int32_t renderParamsCount;
};
static_assert(sizeof(LudexXRRenderPass) == 244, "render pass");

struct LudexXRCullingPass
{
    LudexXRPose deviceToCullingPose;
    LudexXRProjection projection;
    float separation;
};
static_assert(sizeof(LudexXRCullingPass) == 100, "culling pass");

constexpr int kLudexXRMaxRenderPasses = 4;
struct LudexXRNextFrameDesc
{
    LudexXRRenderPass renderPasses[kLudexXRMaxRenderPasses];
    LudexXRCullingPass cullingPasses[kLudexXRMaxRenderPasses];
    int32_t renderPassesCount;
};
static_assert(sizeof(LudexXRNextFrameDesc) == 1380 && offsetof(LudexXRNextFrameDesc, cullingPasses) == 976,
    "next frame description");

struct LudexXRRenderTextureDesc
{
    int32_t colorFormat;
    uint64_t nativeColor;
    int32_t depthFormat;
    uint64_t nativeDepth;
    uint32_t width;
    uint32_t height;
    uint32_t textureArrayLength;
    uint32_t flags;
};
static_assert(sizeof(LudexXRRenderTextureDesc) == 48, "render texture description");

struct LudexXRDisplayProvider
{
    void* userData;
    int32_t (*UpdateDisplayState)(LudexSubsystemHandle handle, void* userData, LudexXRDisplayState* state);
    int32_t (*RefreshFrameDescription)(LudexSubsystemHandle handle, void* userData, LudexXRNextFrameDesc* desc);
};
static_assert(sizeof(LudexXRDisplayProvider) == 24, "display provider");

struct LudexXRDisplayGraphicsThreadProvider
{
    void* userData;
    int32_t (*Start)(LudexSubsystemHandle handle, void* userData, LudexXRGraphicsStartInfo* startInfo);
    int32_t (*SubmitCurrentFrame)(LudexSubsystemHandle handle, void* userData);
    int32_t (*PopulateNextFrame)(LudexSubsystemHandle handle, void* userData, const LudexXRFrameHints* hints,
        LudexXRNextFrameDesc* desc);
    int32_t (*Stop)(LudexSubsystemHandle handle, void* userData);
};
static_assert(sizeof(LudexXRDisplayGraphicsThreadProvider) == 40, "graphics-thread display provider");

struct LudexXRDisplayInterface
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterProvider)(LudexSubsystemHandle handle, const LudexXRDisplayProvider* provider);
    int32_t (*RegisterProviderForGraphicsThread)(LudexSubsystemHandle handle,
        const LudexXRDisplayGraphicsThreadProvider* provider);
    int32_t (*CreateTexture)(LudexSubsystemHandle handle, const LudexXRRenderTextureDesc* desc, int32_t* id);
    int32_t (*QueryTextureDesc)(LudexSubsystemHandle handle, int32_t id, LudexXRRenderTextureDesc* desc);
    int32_t (*DestroyTexture)(LudexSubsystemHandle handle, int32_t id);
    int32_t (*GetLegacyNativePointer)(LudexSubsystemHandle handle, uint64_t* pointer);
};

// Pre-initialisation: what a library named by the boot option registers from its "XRSDKPreInit".
struct LudexXRPreInitProvider
{
    void* userData;
    bool (*GetPreInitFlags)(void* userData, uint64_t* flags);
    uint64_t (*GetPreInitValue)(void* userData, uint64_t a, uint64_t b, uint64_t* value);
    bool (*GetPreInitText1)(void* userData, uint32_t bufferSize, uint32_t* length, char* buffer);
    bool (*GetPreInitText2)(void* userData, uint32_t bufferSize, uint32_t* length, char* buffer);
};
static_assert(sizeof(LudexXRPreInitProvider) == 40, "pre-init provider record");

struct LudexXRPreInitInterface
{
    void (*RegisterPreInitProvider)(const LudexXRPreInitProvider* provider);
};

// The export of a pre-initialisation library.
typedef void (*LudexXRSDKPreInitFunction)(PluginInterfaceRegistry* registry);

// Statistics: named float values a provider publishes for its subsystem.
constexpr uint32_t kLudexXRStatInvalid = 0xFFFFFFFFu;
// A stat registered with this flag reads 0 in every frame in which no value was set.
constexpr uint32_t kLudexXRStatOptionClearOnUpdate = 1;

struct LudexXRStatsInterface
{
    int32_t (*RegisterStatSource)(LudexSubsystemHandle handle);
    uint32_t (*RegisterStatDefinition)(LudexSubsystemHandle handle, const char* name, uint32_t flags);
    int32_t (*SetStatFloat)(uint32_t statIndex, float value);
    int32_t (*IncrementStatFrame)();
    int32_t (*UnregisterStatSource)(LudexSubsystemHandle handle);
};

// Trace: console output with the "[XR] " prefix.
struct LudexXRTraceInterface
{
    void (*Trace)(int32_t logType, const char* format, ...);
};

// Input kind. Definitions and states are opaque to providers: they fill them through the table.
typedef void* LudexXRInputDeviceDefinitionHandle;
typedef void* LudexXRInputDeviceStateHandle;

enum LudexXRInputFeatureType : uint32_t
{
    kLudexXRInputFeatureTypeCustom = 0,
    kLudexXRInputFeatureTypeBinary = 1,
    kLudexXRInputFeatureTypeDiscreteStates = 2,
    kLudexXRInputFeatureTypeAxis1D = 3,
    kLudexXRInputFeatureTypeAxis2D = 4,
    kLudexXRInputFeatureTypeAxis3D = 5,
    kLudexXRInputFeatureTypeRotation = 6,
    kLudexXRInputFeatureTypeHand = 7,
    kLudexXRInputFeatureTypeBone = 8,
    kLudexXRInputFeatureTypeEyes = 9,
};

enum LudexXRInputDeviceRole : uint32_t
{
    kLudexXRInputDeviceRoleUnknown = 0,
    kLudexXRInputDeviceRoleGeneric = 1,
    kLudexXRInputDeviceRoleLeftHanded = 2,
    kLudexXRInputDeviceRoleRightHanded = 3,
    kLudexXRInputDeviceRoleGameController = 4,
    kLudexXRInputDeviceRoleTrackingReference = 5,
    kLudexXRInputDeviceRoleHardwareTracker = 6,
    kLudexXRInputDeviceRoleLegacyController = 7,
};

// The feature index a failed add answers.
constexpr uint32_t kLudexXRInputInvalidFeatureIndex = 0xFFFFFFFFu;
// The largest custom feature, in bytes.
constexpr uint32_t kLudexXRInputMaxCustomFeatureSize = 128;
// Update types given to UpdateDeviceState.
constexpr uint32_t kLudexXRInputUpdateDynamic = 0;
constexpr uint32_t kLudexXRInputUpdateBeforeRender = 1;

// Sizes of the records the engine copies unread.
constexpr uint32_t kLudexXRInputBoneSize = 32;
constexpr uint32_t kLudexXRInputHandSize = 104;
constexpr uint32_t kLudexXRInputEyesSize = 76;

// The device ids given to a provider are its own 32-bit ids.
struct LudexXRInputProvider
{
    void* userData;
    int32_t (*Tick)(LudexSubsystemHandle handle, void* userData);
    int32_t (*FillDeviceDefinition)(LudexSubsystemHandle handle, void* userData, uint32_t deviceId,
        LudexXRInputDeviceDefinitionHandle definition);
    int32_t (*UpdateDeviceState)(LudexSubsystemHandle handle, void* userData, uint32_t deviceId, uint32_t updateType,
        LudexXRInputDeviceStateHandle state);
    int32_t (*HandleEvent)(LudexSubsystemHandle handle, void* userData, uint32_t eventType, uint32_t deviceId,
        void* buffer, uint32_t size);
    int32_t (*QueryDeviceStateAtTime)(LudexSubsystemHandle handle, void* userData, int64_t time, uint32_t deviceId,
        LudexXRInputDeviceStateHandle state);
};
static_assert(sizeof(LudexXRInputProvider) == 48, "input provider record");

// The record of the two older tables: no state query.
struct LudexXRInputProviderV1
{
    void* userData;
    int32_t (*Tick)(LudexSubsystemHandle handle, void* userData);
    int32_t (*FillDeviceDefinition)(LudexSubsystemHandle handle, void* userData, uint32_t deviceId,
        LudexXRInputDeviceDefinitionHandle definition);
    int32_t (*UpdateDeviceState)(LudexSubsystemHandle handle, void* userData, uint32_t deviceId, uint32_t updateType,
        LudexXRInputDeviceStateHandle state);
    int32_t (*HandleEvent)(LudexSubsystemHandle handle, void* userData, uint32_t eventType, uint32_t deviceId,
        void* buffer, uint32_t size);
};
static_assert(sizeof(LudexXRInputProviderV1) == 40, "older input provider record");

// The entries the three input tables share, in the order of the current table from entry 2.
#define LUDEX_XR_INPUT_DEVICE_ENTRIES \
    int32_t (*ConnectDevice)(LudexSubsystemHandle handle, uint32_t deviceId); \
    int32_t (*DisconnectDevice)(LudexSubsystemHandle handle, uint32_t deviceId); \
    int32_t (*GetLegacyProviderContext)(LudexSubsystemHandle handle, void** context); \
    int32_t (*SetName)(LudexXRInputDeviceDefinitionHandle definition, const char* name); \
    int32_t (*SetRole)(LudexXRInputDeviceDefinitionHandle definition, uint32_t role); \
    int32_t (*SetManufacturer)(LudexXRInputDeviceDefinitionHandle definition, const char* manufacturer); \
    int32_t (*SetSerialNumber)(LudexXRInputDeviceDefinitionHandle definition, const char* serialNumber);
#define LUDEX_XR_INPUT_FEATURE_ENTRIES \
    uint32_t (*AddFeature)(LudexXRInputDeviceDefinitionHandle definition, const char* name, uint32_t type); \
    uint32_t (*AddCustomFeature)(LudexXRInputDeviceDefinitionHandle definition, const char* name, uint32_t size); \
    uint32_t (*AddFeatureForUsage)(LudexXRInputDeviceDefinitionHandle definition, const char* name, uint32_t type, \
        const char* usage); \
    int32_t (*AddUsageToFeature)(LudexXRInputDeviceDefinitionHandle definition, uint32_t index, const char* usage); \
    int32_t (*WriteCustom)(LudexXRInputDeviceStateHandle state, uint32_t index, const void* data, uint32_t size); \
    int32_t (*WriteBinary)(LudexXRInputDeviceStateHandle state, uint32_t index, bool value); \
    int32_t (*WriteDiscreteStates)(LudexXRInputDeviceStateHandle state, uint32_t index, uint32_t value); \
    int32_t (*WriteAxis1D)(LudexXRInputDeviceStateHandle state, uint32_t index, float x); \
    int32_t (*WriteAxis2D)(LudexXRInputDeviceStateHandle state, uint32_t index, float x, float y); \
    int32_t (*WriteAxis3D)(LudexXRInputDeviceStateHandle state, uint32_t index, float x, float y, float z); \
    int32_t (*WriteRotation)(LudexXRInputDeviceStateHandle state, uint32_t index, float x, float y, float z, float w);

// The current input table (25 entries).
struct LudexXRInputInterface
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterInputProvider)(LudexSubsystemHandle handle, const LudexXRInputProvider* provider);
    LUDEX_XR_INPUT_DEVICE_ENTRIES
    int32_t (*SetCanQueryForDeviceStateAtTime)(LudexXRInputDeviceDefinitionHandle definition, bool canQuery);
    LUDEX_XR_INPUT_FEATURE_ENTRIES
    int32_t (*WriteBone)(LudexXRInputDeviceStateHandle state, uint32_t index, const void* bone);
    int32_t (*WriteHand)(LudexXRInputDeviceStateHandle state, uint32_t index, const void* hand);
    int32_t (*WriteEyes)(LudexXRInputDeviceStateHandle state, uint32_t index, const void* eyes);
    int32_t (*SetStateTime)(LudexXRInputDeviceStateHandle state, int64_t time);
};
static_assert(sizeof(LudexXRInputInterface) == 25 * sizeof(void*), "current input table");

// The second older table (23 entries): no flag setter and no state time.
constexpr LudexInterfaceGUID kXRInputInterfaceGUIDV2 = {0x48B62A9135904F53ull, 0x80502C4C08608226ull};
struct LudexXRInputInterfaceV2
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterInputProvider)(LudexSubsystemHandle handle, const LudexXRInputProviderV1* provider);
    LUDEX_XR_INPUT_DEVICE_ENTRIES
    LUDEX_XR_INPUT_FEATURE_ENTRIES
    int32_t (*WriteBone)(LudexXRInputDeviceStateHandle state, uint32_t index, const void* bone);
    int32_t (*WriteHand)(LudexXRInputDeviceStateHandle state, uint32_t index, const void* hand);
    int32_t (*WriteEyes)(LudexXRInputDeviceStateHandle state, uint32_t index, const void* eyes);
};
static_assert(sizeof(LudexXRInputInterfaceV2) == 23 * sizeof(void*), "second older input table");

// The first older table (20 entries): no bone, hand or eyes writers either.
constexpr LudexInterfaceGUID kXRInputInterfaceGUIDV1 = {0x4F420C21716B48C0ull, 0xA99D839EBBF644ADull};
struct LudexXRInputInterfaceV1
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterInputProvider)(LudexSubsystemHandle handle, const LudexXRInputProviderV1* provider);
    LUDEX_XR_INPUT_DEVICE_ENTRIES
    LUDEX_XR_INPUT_FEATURE_ENTRIES
};
static_assert(sizeof(LudexXRInputInterfaceV1) == 20 * sizeof(void*), "first older input table");

// The display table's older versions, oldest first. Each takes older record shapes in entries 1
// and 2, shares entries 3 to 6 with the current table, and (the two oldest) logs a message in
// entry 7.
constexpr LudexInterfaceGUID kXRDisplayInterfaceGUIDV1 = {0x2F7DE56E69394316ull, 0x965E41857933BFF9ull};
constexpr LudexInterfaceGUID kXRDisplayInterfaceGUIDV2 = {0xC9515D21F4CD4DB9ull, 0xB4501D74C87D7267ull};
constexpr LudexInterfaceGUID kXRDisplayInterfaceGUIDV3 = {0xE5777C1084284045ull, 0x95F5C39B70EA6D9Cull};

// The third version's hints: the first 36 bytes as now, the change mask (bits 0 to 2) at 1584.
struct LudexXRFrameHintsV3
{
    uint8_t bytes[1584];
    uint64_t changeMask;
};
static_assert(sizeof(LudexXRFrameHintsV3) == 1592, "third older frame hints");

// The two oldest versions' hints; a bool at 1580 carries bit 3 of the third version's mask.
struct LudexXRFrameHintsV2
{
    uint8_t bytes[1584];
};

// The third version's state is a single bool (an 8-byte buffer is passed).
struct LudexXRDisplayProviderV3
{
    void* userData;
    int32_t (*UpdateDisplayState)(LudexSubsystemHandle handle, void* userData, bool* focusLost);
    int32_t (*RefreshFrameDescription)(LudexSubsystemHandle handle, void* userData, LudexXRNextFrameDesc* desc);
};
typedef LudexXRDisplayProviderV3 LudexXRDisplayProviderV2;

struct LudexXRDisplayProviderV1
{
    void* userData;
    int32_t (*UpdateDisplayState)(LudexSubsystemHandle handle, void* userData, bool* focusLost);
};

struct LudexXRDisplayGraphicsThreadProviderV3
{
    void* userData;
    int32_t (*Start)(LudexSubsystemHandle handle, void* userData, LudexXRGraphicsStartInfo* startInfo);
    int32_t (*SubmitCurrentFrame)(LudexSubsystemHandle handle, void* userData);
    int32_t (*PopulateNextFrame)(LudexSubsystemHandle handle, void* userData, const LudexXRFrameHintsV3* hints,
        LudexXRNextFrameDesc* desc);
    int32_t (*Stop)(LudexSubsystemHandle handle, void* userData);
};

// The two oldest versions: no submit.
struct LudexXRDisplayGraphicsThreadProviderV2
{
    void* userData;
    int32_t (*Start)(LudexSubsystemHandle handle, void* userData, LudexXRGraphicsStartInfo* startInfo);
    int32_t (*PopulateNextFrame)(LudexSubsystemHandle handle, void* userData, const LudexXRFrameHintsV2* hints,
        LudexXRNextFrameDesc* desc);
    int32_t (*Stop)(LudexSubsystemHandle handle, void* userData);
};
static_assert(sizeof(LudexXRDisplayGraphicsThreadProviderV2) == 32, "older graphics-thread display provider");
typedef LudexXRDisplayGraphicsThreadProviderV2 LudexXRDisplayGraphicsThreadProviderV1;

struct LudexXRDisplayInterfaceV3
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterProvider)(LudexSubsystemHandle handle, const LudexXRDisplayProviderV3* provider);
    int32_t (*RegisterProviderForGraphicsThread)(LudexSubsystemHandle handle,
        const LudexXRDisplayGraphicsThreadProviderV3* provider);
    int32_t (*CreateTexture)(LudexSubsystemHandle handle, const LudexXRRenderTextureDesc* desc, int32_t* id);
    int32_t (*QueryTextureDesc)(LudexSubsystemHandle handle, int32_t id, LudexXRRenderTextureDesc* desc);
    int32_t (*DestroyTexture)(LudexSubsystemHandle handle, int32_t id);
    int32_t (*GetLegacyNativePointer)(LudexSubsystemHandle handle, uint64_t* pointer);
};

struct LudexXRDisplayInterfaceV2
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterProvider)(LudexSubsystemHandle handle, const LudexXRDisplayProviderV2* provider);
    int32_t (*RegisterProviderForGraphicsThread)(LudexSubsystemHandle handle,
        const LudexXRDisplayGraphicsThreadProviderV2* provider);
    int32_t (*CreateTexture)(LudexSubsystemHandle handle, const LudexXRRenderTextureDesc* desc, int32_t* id);
    int32_t (*QueryTextureDesc)(LudexSubsystemHandle handle, int32_t id, LudexXRRenderTextureDesc* desc);
    int32_t (*DestroyTexture)(LudexSubsystemHandle handle, int32_t id);
    int32_t (*GetLegacyNativePointer)(LudexSubsystemHandle handle, uint64_t* pointer);
    int32_t (*LogMessage)(const char* message);
};

struct LudexXRDisplayInterfaceV1
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterProvider)(LudexSubsystemHandle handle, const LudexXRDisplayProviderV1* provider);
    int32_t (*RegisterProviderForGraphicsThread)(LudexSubsystemHandle handle,
        const LudexXRDisplayGraphicsThreadProviderV1* provider);
    int32_t (*CreateTexture)(LudexSubsystemHandle handle, const LudexXRRenderTextureDesc* desc, int32_t* id);
    int32_t (*QueryTextureDesc)(LudexSubsystemHandle handle, int32_t id, LudexXRRenderTextureDesc* desc);
    int32_t (*DestroyTexture)(LudexSubsystemHandle handle, int32_t id);
    int32_t (*GetLegacyNativePointer)(LudexSubsystemHandle handle, uint64_t* pointer);
    int32_t (*LogMessage)(const char* message);
};

// Trackables (reference points, planes) are named by 16 bytes.
struct LudexXRTrackableId
{
    uint64_t idPart[2];
};

// Raycast kind: the provider's raycast (called by script operations, not by the engine's frames)
// fills a hit buffer the caller owns through entries 2 and 3.
typedef void* LudexXRRaycastHitBufferHandle;
constexpr uint32_t kLudexXRRaycastHitSize = 56;

struct LudexXRRaycastProvider
{
    void* userData;
    int32_t (
        *Raycast)(LudexSubsystemHandle handle, void* userData, const void* query, LudexXRRaycastHitBufferHandle hits);
};

struct LudexXRRaycastInterface
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterRaycastProvider)(LudexSubsystemHandle handle, const LudexXRRaycastProvider* provider);
    // Both answer the hits as 56-byte records; records added by growing are zeroed.
    void* (*ResizeRaycastHits)(LudexXRRaycastHitBufferHandle hits, uint32_t count);
    void* (*AppendRaycastHits)(LudexXRRaycastHitBufferHandle hits, uint32_t count);
};

// Reference-point kind: once per frame, on a job worker, the provider reports every point it
// tracks into the records entry 2 allocates for the call's context.
typedef void* LudexXRReferencePointContext;

struct LudexXRReferencePointRecord
{
    LudexXRTrackableId id;
    float position[3];
    float rotation[4];
    int32_t trackingState;
};
static_assert(sizeof(LudexXRReferencePointRecord) == 48, "reference point record");

struct LudexXRReferencePointProvider
{
    void* userData;
    // Called by script operations, not by the engine's frames.
    int32_t (*AddReferencePoint)(LudexSubsystemHandle handle, void* userData, const void* pose, void* point);
    int32_t (*RemoveReferencePoint)(LudexSubsystemHandle handle, void* userData, const LudexXRTrackableId* id);
    int32_t (*UpdateReferencePoints)(LudexSubsystemHandle handle, void* userData, LudexXRReferencePointContext context);
};

struct LudexXRReferencePointInterface
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (
        *RegisterReferencePointProvider)(LudexSubsystemHandle handle, const LudexXRReferencePointProvider* provider);
    LudexXRReferencePointRecord* (*AllocateReferencePoints)(LudexXRReferencePointContext context, uint32_t count);
};

// Plane kind: once per frame, on a job worker, the provider reports every plane it tracks into the
// records entry 2 allocates, and any boundary polygon through entry 3.
typedef void* LudexXRPlaneContext;

struct LudexXRPlaneRecord
{
    LudexXRTrackableId id;
    float center[3];
    float position[3];
    float rotation[4];
    float size[2];
    bool changed;
    bool hasSubsumingPlane;
    uint8_t padding[6];
    LudexXRTrackableId subsumedBy;
};
static_assert(sizeof(LudexXRPlaneRecord) == 88 && offsetof(LudexXRPlaneRecord, subsumedBy) == 72, "plane record");

struct LudexXRPlaneProvider
{
    void* userData;
    int32_t (*UpdatePlanes)(LudexSubsystemHandle handle, void* userData, LudexXRPlaneContext context);
};

struct LudexXRPlaneInterface
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterPlaneProvider)(LudexSubsystemHandle handle, const LudexXRPlaneProvider* provider);
    LudexXRPlaneRecord* (*AllocatePlanes)(LudexXRPlaneContext context, uint32_t count);
    // Points of three floats each.
    float* (*AllocatePlaneBoundary)(LudexXRPlaneContext context, const LudexXRTrackableId* id, uint32_t count);
};

// Depth kind: once per frame, on a job worker, the provider fills a point cloud through the
// allocator handle it is given (valid only during the call).
// The camera kind.
struct LudexXRCameraParams
{
    float zNear;
    float zFar;
    float screenWidth;
    float screenHeight;
    int32_t screenOrientation;
};
static_assert(sizeof(LudexXRCameraParams) == 20, "camera params");

struct LudexXRCameraTextureDesc
{
    uint64_t nativeTexture;
    uint64_t width;
    uint64_t height;
    int32_t format;  // a graphics format
    char propertyName[128];
    uint8_t padding[4];
};
static_assert(sizeof(LudexXRCameraTextureDesc) == 160, "camera texture description");

constexpr int kLudexXRCameraMaxTextures = 8;
struct LudexXRCameraFrame
{
    int64_t timestamp;
    float averageBrightness;
    float averageColorTemperature;
    float projectionMatrix[16];  // column order
    float displayMatrix[16];
    LudexXRCameraTextureDesc textures[kLudexXRCameraMaxTextures];
    uint64_t textureCount;
    int32_t providedFields;
};
static_assert(sizeof(LudexXRCameraFrame) == 1440 && offsetof(LudexXRCameraFrame, textures) == 144 &&
        offsetof(LudexXRCameraFrame, textureCount) == 1424 && offsetof(LudexXRCameraFrame, providedFields) == 1432,
    "camera frame");
constexpr int32_t kLudexXRCameraProvidesTimestamp = 1;
constexpr int32_t kLudexXRCameraProvidesAverageBrightness = 2;
constexpr int32_t kLudexXRCameraProvidesAverageColorTemperature = 4;
constexpr int32_t kLudexXRCameraProvidesProjectionMatrix = 8;
constexpr int32_t kLudexXRCameraProvidesDisplayMatrix = 16;

struct LudexXRCameraProvider
{
    void* userData;
    int32_t (*GetFrame)(LudexSubsystemHandle handle, void* userData, const LudexXRCameraParams* params,
        LudexXRCameraFrame* frame);
    // Kept for the provider, not called by the engine: an optional one and a required one.
    void (*OptionalFunction)(LudexSubsystemHandle handle, void* userData);
    int32_t (*RequiredFunction)(LudexSubsystemHandle handle, void* userData);
};
static_assert(sizeof(LudexXRCameraProvider) == 32, "camera provider");

struct LudexXRCameraInterface
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterProvider)(LudexSubsystemHandle handle, const LudexXRCameraProvider* provider);
};

// The meshing kind.
constexpr LudexInterfaceGUID kXRMeshingInterfaceGUIDV1 = {0xAEF802F8A7A948E8ull, 0x8942B37C1A580F5Eull};

struct LudexXRMeshId
{
    uint64_t idPart[2];
};
static_assert(sizeof(LudexXRMeshId) == 16, "mesh id");

// Bits of the attributes a mesh asks for or has.
constexpr uint32_t kLudexXRMeshNormals = 1;
constexpr uint32_t kLudexXRMeshTangents = 2;
constexpr uint32_t kLudexXRMeshUvs = 4;
constexpr uint32_t kLudexXRMeshColors = 8;

// Index formats: 16-bit, 32-bit; any other value has no indices.
constexpr int32_t kLudexXRIndexFormat16 = 0;
constexpr int32_t kLudexXRIndexFormat32 = 1;

struct LudexXRMeshDescriptor
{
    float* positions;  // three floats a vertex
    float* normals;    // three
    float* tangents;   // four
    float* uvs;        // two
    uint32_t* colors;  // one 32-bit colour
    void* indices;
    uint64_t vertexCount;
    uint64_t indexCount;
    int32_t indexFormat;
    int32_t topology;
};
static_assert(sizeof(LudexXRMeshDescriptor) == 72, "mesh descriptor");

// The 24-byte mesh info a provider writes (its layout is the scripts' own).
constexpr uint32_t kLudexXRMeshInfoSize = 24;

typedef void* LudexXRMeshInfoAllocator;
typedef void* LudexXRMeshDataAllocator;

struct LudexXRMeshProvider
{
    void* userData;
    int32_t (*GetMeshInfos)(LudexSubsystemHandle handle, void* userData, LudexXRMeshInfoAllocator allocator);
    int32_t (*AcquireMesh)(LudexSubsystemHandle handle, void* userData, const LudexXRMeshId* id,
        LudexXRMeshDataAllocator allocator);
    int32_t (*ReleaseMesh)(LudexSubsystemHandle handle, void* userData, const LudexXRMeshId* id,
        const LudexXRMeshDescriptor* mesh, void* pluginData);
    int32_t (*SetMeshDensity)(LudexSubsystemHandle handle, void* userData, float density);
    int32_t (
        *SetBoundingVolume)(LudexSubsystemHandle handle, void* userData, const float* origin, const float* extents);
};
static_assert(sizeof(LudexXRMeshProvider) == 48, "mesh provider");

// The older record: user data and the first three functions.
struct LudexXRMeshProviderV1
{
    void* userData;
    int32_t (*GetMeshInfos)(LudexSubsystemHandle handle, void* userData, LudexXRMeshInfoAllocator allocator);
    int32_t (*AcquireMesh)(LudexSubsystemHandle handle, void* userData, const LudexXRMeshId* id,
        LudexXRMeshDataAllocator allocator);
    int32_t (*ReleaseMesh)(LudexSubsystemHandle handle, void* userData, const LudexXRMeshId* id,
        const LudexXRMeshDescriptor* mesh, void* pluginData);
};

struct LudexXRMeshInterface
{
    void* (*AllocateMeshInfos)(LudexXRMeshInfoAllocator allocator, size_t count);
    LudexXRMeshDescriptor* (*AllocateMesh)(LudexXRMeshDataAllocator allocator, size_t vertexCount, size_t indexCount,
        int32_t indexFormat, uint32_t attributes, int32_t topology);
    void (*SetMesh)(LudexXRMeshDataAllocator allocator, const LudexXRMeshDescriptor* mesh);
    void (*SetMeshUserValue)(LudexXRMeshDataAllocator allocator, void* value);
    int32_t (*RegisterMeshProvider)(LudexSubsystemHandle handle, const LudexXRMeshProvider* provider);
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
};

typedef void* LudexXRDepthAllocator;

struct LudexXRDepthProvider
{
    void* userData;
    int32_t (*GetPointCloud)(LudexSubsystemHandle handle, void* userData, LudexXRDepthAllocator allocator);
};

struct LudexXRDepthInterface
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterProvider)(LudexSubsystemHandle handle, const LudexXRDepthProvider* provider);
    // Sizes both arrays to `count` zeroed entries.
    int32_t (*SetNumberOfPoints)(LudexXRDepthAllocator allocator, uint64_t count);
    // Three floats a point.
    float* (*GetPointsBuffer)(LudexXRDepthAllocator allocator);
    float* (*GetConfidenceBuffer)(LudexXRDepthAllocator allocator);
};

// Experience kind: the provider reports that the experience type or the play-area boundary changed
// (from any thread); the boundary points are allocated through entry 2.
struct LudexXRExperienceProvider
{
    void* userData;
    // Stored, not called by the engine.
    int32_t (*GetExperienceType)(LudexSubsystemHandle handle, void* userData, int32_t* type);
    int32_t (*GetBoundaryPoints)(LudexSubsystemHandle handle, void* userData, void* points);
    int32_t (*GetTrackingOrigin)(LudexSubsystemHandle handle, void* userData, int32_t* origin);
};

struct LudexXRExperienceInterface
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterProvider)(LudexSubsystemHandle handle, const LudexXRExperienceProvider* provider);
    int32_t (*AllocateBoundaryPoints)(LudexSubsystemHandle handle, LudexSubsystemHandle boundaryHandle, uint64_t count,
        float** points);
    void (*NotifyExperienceTypeChanged)(LudexSubsystemHandle handle);
    void (*NotifyBoundaryChanged)(LudexSubsystemHandle handle);
};

// Gesture kind: events posted from any thread, delivered to scripts once per frame in order.
enum LudexXRGestureType : int32_t
{
    kLudexXRGestureHold = 1,
    kLudexXRGestureManipulation = 2,
    kLudexXRGestureNavigation = 4,
    kLudexXRGestureRecognition = 8,
    kLudexXRGestureTapped = 16,
};
// Payload sizes of the five events, as scripts lay them out.
constexpr uint32_t kLudexXRGestureHoldSize = 56;
constexpr uint32_t kLudexXRGestureManipulationSize = 64;
constexpr uint32_t kLudexXRGestureNavigationSize = 72;
constexpr uint32_t kLudexXRGestureRecognitionSize = 56;
constexpr uint32_t kLudexXRGestureTappedSize = 56;

struct LudexXRGestureProvider
{
    void* userData;
    // Stored, not called by the engine.
    int32_t (*StartGestures)(LudexSubsystemHandle handle, void* userData, int32_t types);
    int32_t (*StopGestures)(LudexSubsystemHandle handle, void* userData);
    int32_t (*CancelGestures)(LudexSubsystemHandle handle, void* userData);
    void (*UpdateGestures)(LudexSubsystemHandle handle, void* userData);
};
static_assert(sizeof(LudexXRGestureProvider) == 40, "gesture provider");

struct LudexXRGestureInterface
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterProvider)(LudexSubsystemHandle handle, const LudexXRGestureProvider* provider);
    int32_t (*PostHoldEvent)(LudexSubsystemHandle handle, const void* payload);
    int32_t (*PostManipulationEvent)(LudexSubsystemHandle handle, const void* payload);
    int32_t (*PostNavigationEvent)(LudexSubsystemHandle handle, const void* payload);
    int32_t (*PostRecognitionEvent)(LudexSubsystemHandle handle, const void* payload);
    int32_t (*PostTappedEvent)(LudexSubsystemHandle handle, const void* payload);
};

// Example kind: a demonstration provider whose two functions the engine stores and never calls.
struct LudexXRExampleProvider
{
    void* userData;
    int32_t (*GetValues)(LudexSubsystemHandle handle, void* userData, void* values);
    int32_t (*SetValues)(LudexSubsystemHandle handle, void* userData, const void* values);
};
static_assert(sizeof(LudexXRExampleProvider) == 24, "example provider");

struct LudexXRExampleInterface
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterProvider)(LudexSubsystemHandle handle, const LudexXRExampleProvider* provider);
    int32_t (*PrintValues)(LudexSubsystemHandle handle, const char* text);
    int32_t (*PrintBool)(LudexSubsystemHandle handle, const bool* value);
};

// The example table's two older versions: their first function takes an older value record
// ({bool; int at 4}, then {bool; int at 4; 8 bytes at 8}).
constexpr LudexInterfaceGUID kXRExampleInterfaceGUIDV1 = {0x6785E34220AB4457ull, 0x85B31FCE2C992882ull};
constexpr LudexInterfaceGUID kXRExampleInterfaceGUIDV2 = {0xD45336C924AF4DC4ull, 0xB8AE8AD29BD13890ull};

struct LudexXRExampleValuesV1
{
    bool flag;
    int32_t number;
};
static_assert(sizeof(LudexXRExampleValuesV1) == 8, "first older example values");

struct LudexXRExampleValuesV2
{
    bool flag;
    int32_t number;
    uint64_t extra;
};
static_assert(sizeof(LudexXRExampleValuesV2) == 16, "second older example values");

// The current record's first function takes the current values (the second version's shape).
typedef LudexXRExampleValuesV2 LudexXRExampleValues;

struct LudexXRExampleProviderV1
{
    void* userData;
    int32_t (*GetValues)(LudexSubsystemHandle handle, void* userData, LudexXRExampleValuesV1* values);
    int32_t (*SetValues)(LudexSubsystemHandle handle, void* userData, const void* values);
};

struct LudexXRExampleProviderV2
{
    void* userData;
    int32_t (*GetValues)(LudexSubsystemHandle handle, void* userData, LudexXRExampleValuesV2* values);
    int32_t (*SetValues)(LudexSubsystemHandle handle, void* userData, const void* values);
};

struct LudexXRExampleInterfaceV1
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterProvider)(LudexSubsystemHandle handle, const LudexXRExampleProviderV1* provider);
    int32_t (*PrintValues)(LudexSubsystemHandle handle, const char* text);
    int32_t (*PrintBool)(LudexSubsystemHandle handle, const bool* value);
};

struct LudexXRExampleInterfaceV2
{
    LudexRegisterLifecycleProviderFunction RegisterLifecycleProvider;
    int32_t (*RegisterProvider)(LudexSubsystemHandle handle, const LudexXRExampleProviderV2* provider);
    int32_t (*PrintValues)(LudexSubsystemHandle handle, const char* text);
    int32_t (*PrintBool)(LudexSubsystemHandle handle, const bool* value);
};
