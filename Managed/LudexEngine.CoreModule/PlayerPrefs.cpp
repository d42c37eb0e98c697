// Declarations and bodies of the preferences class.
#include "Managed/LudexEngine.CoreModule/PlayerPrefs.h"
#include "Managed/InternalCall.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        // Stores and reads small preference values by handing each call to an engine function
        // bound by the stubs below. The setters pass the engine's bool answer to RaiseIfRefused,
        // which turns false into a PreferenceStoreException; the getters, HasKey, DeleteKey and
        // Save forward without such a check. No value is cached here, so each read goes to the
        // engine. The tables at the end declare the classes and their overloads to the runtime.
        LUDEX_ICALL_STUB(s_PlayerPrefsTrySetInt, LudexEngine_PlayerPrefs, TrySetInt)
        LUDEX_ICALL_STUB(s_PlayerPrefsTrySetFloat, LudexEngine_PlayerPrefs, TrySetFloat)
        LUDEX_ICALL_STUB(s_PlayerPrefsTrySetString, LudexEngine_PlayerPrefs, TrySetSetString)
        LUDEX_ICALL_STUB(s_PlayerPrefsGetInt, LudexEngine_PlayerPrefs, GetInt)
        LUDEX_ICALL_STUB(s_PlayerPrefsGetFloat, LudexEngine_PlayerPrefs, GetFloat)
        LUDEX_ICALL_STUB(s_PlayerPrefsGetString, LudexEngine_PlayerPrefs, GetString)
        LUDEX_ICALL_STUB(s_PlayerPrefsHasKey, LudexEngine_PlayerPrefs, HasKey)
        LUDEX_ICALL_STUB(s_PlayerPrefsDeleteKey, LudexEngine_PlayerPrefs, DeleteKey)
        LUDEX_ICALL_STUB(s_PlayerPrefsSave, LudexEngine_PlayerPrefs, Save)

        void RaiseIfRefused(bool stored)
        {
            // True means the store took the value; false falls through to the throw, so a setter
            // that returns normally has stored its value.
            if (stored)
                return;
            auto* exception = New<PreferenceStoreException>(NewString("Could not store preference value"));
            Throw(exception);
        }
    }

    // Passes the text to the base class, which keeps it as the exception's message.
    void PreferenceStoreException::_ctor(System::String* error)
    {
        System::Exception::_ctor(error);
    }

    void PlayerPrefs::SetInt(System::String* key, int32_t value)
    {
        // The store call runs first, as the argument; the exception can only follow its answer.
        RaiseIfRefused(s_PlayerPrefsTrySetInt(key, value));
    }
    void PlayerPrefs::SetFloat(System::String* key, float value)
    {
        RaiseIfRefused(s_PlayerPrefsTrySetFloat(key, value));
    }
    void PlayerPrefs::SetString(System::String* key, System::String* value)
    {
        RaiseIfRefused(s_PlayerPrefsTrySetString(key, value));
    }
    int32_t PlayerPrefs::GetInt(System::String* key, int32_t defaultValue)
    {
        // The default travels with the key, so the engine, not this method, decides when it
        // applies.
        return s_PlayerPrefsGetInt(key, defaultValue);
    }
    float PlayerPrefs::GetFloat(System::String* key, float defaultValue)
    {
        return s_PlayerPrefsGetFloat(key, defaultValue);
    }
    System::String* PlayerPrefs::GetString(System::String* key, System::String* defaultValue)
    {
        return s_PlayerPrefsGetString(key, defaultValue);
    }
    System::String* PlayerPrefs::GetString(System::String* key)
    {
        // The two-argument form takes a managed string, not a C++ literal, so the default is
        // created for each call.
        return GetString(key, NewString(""));
    }
    bool PlayerPrefs::HasKey(System::String* key)
    {
        return s_PlayerPrefsHasKey(key);
    }
    void PlayerPrefs::DeleteKey(System::String* key)
    {
        s_PlayerPrefsDeleteKey(key);
    }
    void PlayerPrefs::Save()
    {
        // Nothing comes back from this call, so callers get no success flag as they would
        // indirectly from a setter.
        s_PlayerPrefsSave();
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::PreferenceStoreException, System::Exception)
{
    OSTREL_CTOR(void(System::String*))
}

OSTREL_CLASS(LudexEngine::PlayerPrefs, System::Object)
{
    // The setters have one form each and can be listed by name; the getters have two, so each
    // needs its signature to be told apart.
    OSTREL_METHODS(SetInt, SetFloat, SetString)
    OSTREL_STATIC_OVERLOAD(GetInt, int32_t(System::String*, int32_t))
    OSTREL_STATIC_OVERLOAD(GetInt, int32_t(System::String*))
    OSTREL_STATIC_OVERLOAD(GetFloat, float(System::String*, float))
    OSTREL_STATIC_OVERLOAD(GetFloat, float(System::String*))
    OSTREL_STATIC_OVERLOAD(GetString, System::String*(System::String*, System::String*))
    OSTREL_STATIC_OVERLOAD(GetString, System::String*(System::String*))
    OSTREL_METHODS(HasKey, DeleteKey, Save)
}
