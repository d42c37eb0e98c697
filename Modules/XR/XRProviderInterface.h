// The records and tables XR provider plug-ins exchange with the engine: plain records, natural
// alignment, the provider's user data first. A plug-in library includes this header alone.
#pragma once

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
