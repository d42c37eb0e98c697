// The phone player's answers to the scripting API: application information, device queries,
// reachability, URL opening and the touch-screen keyboard objects.
#pragma once

#include "Runtime/Application/ApplicationPlatform.h"

// Implements ApplicationPlatform for the phone player as a thin layer without fields, so the
// answers live in the modules it calls. Strings come back either as core::string copies or as
// const char* pointers that the caller must not free. A keyboard is an opaque handle:
// CreateKeyboard makes it, SetKeyboardCharacterLimit accepts it, and DestroyKeyboard ends its
// life. The remaining keyboard methods take no handle and act on state shared by the keyboards.
class ApplicationPlatformIPhone : public ApplicationPlatform
{
public:
    core::string GetApplicationVersion() override;
    core::string GetApplicationIdentifier() override;
    int GetSystemLanguage() override;
    int GetInternetReachability() override;
    void OpenURL(const core::string& url) override;

    core::string GetOperatingSystem() override;
    core::string GetProcessorType() override;
    int GetProcessorFrequencyMHz() override;
    const char* GetDeviceUniqueIdentifier() override;
    const char* GetDeviceName() override;
    const char* GetDeviceModel() override;
    core::string GetInstallerName() override;
    int GetInstallMode() override;
    bool RequestAdvertisingIdentifier(AdvertisingIdentifierListener* listener) override;

    void* CreateKeyboard(const core::string& text, const OnScreenKeyboardOptions& options,
        const core::string& placeholder) override;
    void DestroyKeyboard(void* keyboard) override;
    // A null handle is ignored.
    void SetKeyboardCharacterLimit(void* keyboard, int32_t limit) override;
    core::string GetKeyboardText() override;
    void SetKeyboardText(const core::string& text) override;
    void SetKeyboardInputHidden(bool hidden) override;
    bool IsKeyboardActive() override;
    void SetKeyboardActive(bool active) override;
    int32_t GetKeyboardStatus() override;
    // Both values are outputs, filled by the keyboard code.
    void GetKeyboardSelection(int32_t& start, int32_t& length) override;
    void SetKeyboardSelection(int32_t start, int32_t length) override;
    void HideKeyboard() override;
};
