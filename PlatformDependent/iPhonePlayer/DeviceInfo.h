// Device, system and application information of the phone player, from the shell's device queries;
// most answers are computed once. Also the player settings the shell asks for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"

namespace SystemInfo
{
    // The processor count and physical memory are Runtime/Utilities/SystemInfo.h's.
    core::string GetProcessorType();
    int GetProcessorFrequencyMHz();
    // A quarter of the physical memory (whole megabytes), rounded up to a power of two.
    int GetGraphicsMemoryMB();
    const char* GetDeviceModel();
    const char* GetDeviceName();
    const char* GetDeviceUniqueIdentifier();
    const char* GetOperatingSystemName();
    const char* GetOperatingSystemVersion();
    core::string GetOperatingSystem();
    // major * 10000 + minor * 100 + patch.
    int GetOperatingSystemVersionNumber();
}

int GraphicsMemoryForPhysicalMemory(int physicalMB);
int OperatingSystemVersionNumber(const char* version);
// The scripting API's language code of a language tag ("zh-Hant-TW" 41); 42 unknown.
int SystemLanguageFromTag(const char* tag);
int GetSystemLanguage();
// 0 not reachable, 1 through the carrier's data network, 2 through a local-area network, from the
// reachability flags of the default route (readable false: the flags could not be read).
int InternetReachabilityFromFlags(bool readable, uint32_t flags);
int GetInternetReachability();
bool IsIPhone();
// Whether a library loaded into the process (not the application's own executable) has "ARKit"
// in its path.
bool UsesARKit();
// 1 store, 2 developer, 3 ad hoc, 4 enterprise, from the text of a provisioning profile (null: none).
int InstallModeFromProvisioningProfile(const char* text, size_t length);
// From the bundle's "embedded.mobileprovision"; computed once.
int GetInstallMode();
const char* GetInstallerName();
// Forgets the answers computed once (system version, language, idiom, install mode): the next
// query asks the device again. The player's shutdown calls it.
void ForgetDeviceInfo();

int LudexGetUseOSAutorotation();
int LudexGetAccelerometerFrequency();
int LudexGetDeferSystemGesturesTop();
int LudexGetDeferSystemGesturesLeft();
int LudexGetDeferSystemGesturesBottom();
int LudexGetDeferSystemGesturesRight();
int LudexGetHideHomeIndicator();
int LudexGetTargetFrameRate();
