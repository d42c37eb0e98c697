// What the scripting API asks of the platform layer: the installed application's identity, the
// device, network reachability, opening a URL and the on-screen keyboard. The player installs the
// platform's implementation at start-up; until then each default answers as a device that has
// none of these (empty texts, unknown language, no network, no keyboard).
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"

// The options a script opens a keyboard with.
struct OnScreenKeyboardOptions
{
    int32_t keyboardType = 0;
    bool autocorrection = false;
    bool multiline = false;
    bool secure = false;
    bool alert = false;
    int32_t characterLimit = 0;
};

// Told the advertising identifier once the platform answers; error is empty on success.
class AdvertisingIdentifierListener
{
public:
    virtual void OnAdvertisingIdentifier(const core::string& identifier, bool trackingEnabled,
        const core::string& error) = 0;

protected:
    ~AdvertisingIdentifierListener() = default;
};

class ApplicationPlatform
{
public:
    virtual ~ApplicationPlatform() {}

    virtual core::string GetApplicationVersion() { return core::string(); }
    virtual core::string GetApplicationIdentifier() { return core::string(); }
    // The scripting API's system-language code; 42 unknown.
    virtual int GetSystemLanguage() { return 42; }
    // 0 not reachable, 1 through the carrier's data network, 2 through a local-area network.
    virtual int GetInternetReachability() { return 0; }
    virtual void OpenURL(const core::string&) {}

    virtual core::string GetOperatingSystem() { return core::string(); }
    virtual core::string GetProcessorType() { return core::string("UNKNOWN"); }
    virtual int GetProcessorFrequencyMHz() { return 0; }
    // Null when the device gives none.
    virtual const char* GetDeviceUniqueIdentifier() { return nullptr; }
    virtual const char* GetDeviceName() { return nullptr; }
    virtual const char* GetDeviceModel() { return nullptr; }
    // The name of the store that installed the application; empty when unknown.
    virtual core::string GetInstallerName() { return core::string(); }
    // 1 store, 2 developer release, 3 ad hoc, 4 enterprise, 5 editor; 0 unknown.
    virtual int GetInstallMode() { return 0; }
    // Whether the device's application sandbox is broken.
    virtual bool IsSandboxBroken() { return false; }
    // The platform's sensor and feature queries, indexes 0 to 4.
    virtual bool QuerySensor(int) { return false; }
    virtual bool IsARPluginLoaded() { return false; }
    // Asks for the advertising identifier; the listener may be told before this returns. False when
    // nothing will answer.
    virtual bool RequestAdvertisingIdentifier(AdvertisingIdentifierListener*) { return false; }

    // The engine's keyboard object for a script keyboard; null when there is no keyboard.
    virtual void* CreateKeyboard(const core::string&, const OnScreenKeyboardOptions&, const core::string&)
    {
        return nullptr;
    }
    virtual void DestroyKeyboard(void*) {}
    virtual void SetKeyboardCharacterLimit(void*, int32_t) {}
    // The device's one keyboard, whichever script object asks.
    virtual core::string GetKeyboardText() { return core::string(); }
    virtual void SetKeyboardText(const core::string&) {}
    virtual void SetKeyboardInputHidden(bool) {}
    virtual bool IsKeyboardActive() { return false; }
    virtual void SetKeyboardActive(bool) {}
    // 0 visible, 1 done, 2 cancelled, 3 lost focus.
    virtual int32_t GetKeyboardStatus() { return 2; }
    virtual void GetKeyboardSelection(int32_t& start, int32_t& length)
    {
        start = 0;
        length = 0;
    }
    virtual void SetKeyboardSelection(int32_t, int32_t) {}
    // Hides an open keyboard; called as a loaded scene is integrated.
    virtual void HideKeyboard() {}
};

ApplicationPlatform& GetApplicationPlatform();
// Null restores the defaults.
void SetApplicationPlatform(ApplicationPlatform* platform);
