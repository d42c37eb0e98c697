/*
 * Answers the engine's platform interface by handing each call to the code that holds the answer,
 * and adds no state of its own. Version, identifier, installer name and install mode come from the
 * shared PlatformApplicationInfo object, device facts from SystemInfo, and language and
 * reachability from free functions. The advertising identifier request goes through a small
 * adapter, because the platform side has its own listener type. Keyboard creation, destruction and
 * the character limit work on an object handle, while the other keyboard calls go to static
 * functions that take no handle.
 */
#include "PlatformDependent/iPhonePlayer/ApplicationPlatformIPhone.h"

#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/PlayerNotices.h"
#include "PlatformDependent/iPhonePlayer/TouchScreenKeyboard.h"
#include "Runtime/Allocator/MemoryMacros.h"

core::string ApplicationPlatformIPhone::GetApplicationVersion()
{
    return GetPlatformApplicationInfo().GetVersion();
}
core::string ApplicationPlatformIPhone::GetApplicationIdentifier()
{
    return GetPlatformApplicationInfo().GetBundleIdentifier();
}
int ApplicationPlatformIPhone::GetSystemLanguage()
{
    // The leading "::" picks the free function; without it the name would resolve to this method,
    // which would then call itself without end.
    return ::GetSystemLanguage();
}
int ApplicationPlatformIPhone::GetInternetReachability()
{
    // Qualified for the same reason as the language query above.
    return ::GetInternetReachability();
}
void ApplicationPlatformIPhone::OpenURL(const core::string& url)
{
    LudexOpenURL(url);
}

core::string ApplicationPlatformIPhone::GetOperatingSystem()
{
    return SystemInfo::GetOperatingSystem();
}
core::string ApplicationPlatformIPhone::GetProcessorType()
{
    return SystemInfo::GetProcessorType();
}
int ApplicationPlatformIPhone::GetProcessorFrequencyMHz()
{
    return SystemInfo::GetProcessorFrequencyMHz();
}
const char* ApplicationPlatformIPhone::GetDeviceUniqueIdentifier()
{
    // SystemInfo turns a null platform string into "", so callers of this and the next two queries
    // get a valid pointer.
    return SystemInfo::GetDeviceUniqueIdentifier();
}
const char* ApplicationPlatformIPhone::GetDeviceName()
{
    return SystemInfo::GetDeviceName();
}
const char* ApplicationPlatformIPhone::GetDeviceModel()
{
    return SystemInfo::GetDeviceModel();
}
core::string ApplicationPlatformIPhone::GetInstallerName()
{
    return GetPlatformApplicationInfo().GetInstallerName();
}
int ApplicationPlatformIPhone::GetInstallMode()
{
    return GetPlatformApplicationInfo().GetInstallMode();
}

namespace
{
    // The platform's request answers its queued listeners before Request returns.
    class AdvertisingIdentifierForwarder : public AdvertisingIdentifierRequest::Listener
    {
    public:
        explicit AdvertisingIdentifierForwarder(AdvertisingIdentifierListener* target) : m_Target(target) {}
        void OnAdvertisingIdentifier(const core::string& identifier, bool trackingEnabled,
            const core::string& error) override
        {
            m_Target->OnAdvertisingIdentifier(identifier, trackingEnabled, error);
        }

    private:
        // Borrowed from the caller of RequestAdvertisingIdentifier and not deleted here.
        AdvertisingIdentifierListener* m_Target;
    };
}

bool ApplicationPlatformIPhone::RequestAdvertisingIdentifier(AdvertisingIdentifierListener* listener)
{
    // A null listener is refused before anything is queued, since the forwarder calls its target
    // without a check.
    if (listener == nullptr)
        return false;
    // The forwarder lives on the stack, so this works only while Request empties its queue before
    // it returns; a request answered later would call a destroyed object.
    AdvertisingIdentifierForwarder forwarder(listener);
    return GetAdvertisingIdentifierRequest().Request(&forwarder);
}

void* ApplicationPlatformIPhone::CreateKeyboard(const core::string& text, const OnScreenKeyboardOptions& options,
    const core::string& placeholder)
{
    // The caller owns the returned object and gives it back through DestroyKeyboard, which deletes
    // it under the same memory label.
    return LUDEX_NEW(TouchScreenKeyboard, kMemDefault)(text, options.keyboardType, options.autocorrection,
        options.multiline, options.secure, options.alert, placeholder, options.characterLimit);
}
void ApplicationPlatformIPhone::DestroyKeyboard(void* keyboard)
{
    // The handle has lost its type, so the cast must name exactly the class that CreateKeyboard
    // made.
    LUDEX_DELETE(static_cast<TouchScreenKeyboard*>(keyboard), kMemDefault);
}
void ApplicationPlatformIPhone::SetKeyboardCharacterLimit(void* keyboard, int32_t limit)
{
    if (keyboard != nullptr)
        static_cast<TouchScreenKeyboard*>(keyboard)->SetCharacterLimit(limit);
}
core::string ApplicationPlatformIPhone::GetKeyboardText()
{
    return TouchScreenKeyboard::GetText();
}
void ApplicationPlatformIPhone::SetKeyboardText(const core::string& text)
{
    TouchScreenKeyboard::SetText(text);
}
void ApplicationPlatformIPhone::SetKeyboardInputHidden(bool hidden)
{
    TouchScreenKeyboard::SetInputHidden(hidden);
}
bool ApplicationPlatformIPhone::IsKeyboardActive()
{
    return TouchScreenKeyboard::IsActive();
}
void ApplicationPlatformIPhone::SetKeyboardActive(bool active)
{
    TouchScreenKeyboard::SetActive(active);
}
int32_t ApplicationPlatformIPhone::GetKeyboardStatus()
{
    return TouchScreenKeyboard::GetStatus();
}
void ApplicationPlatformIPhone::GetKeyboardSelection(int32_t& start, int32_t& length)
{
    TouchScreenKeyboard::GetSelection(start, length);
}
void ApplicationPlatformIPhone::SetKeyboardSelection(int32_t start, int32_t length)
{
    TouchScreenKeyboard::SetSelection(start, length);
}
void ApplicationPlatformIPhone::HideKeyboard()
{
    HideOnScreenKeyboard();
}
