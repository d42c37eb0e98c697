// Declarations and bodies of the preferences class.
#include "Managed/LudexEngine.CoreModule/PlayerPrefs.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        OSTREL_ICALL(s_PlayerPrefsTrySetInt, "LudexEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)",
            bool(System::String*, int32_t))
        OSTREL_ICALL(s_PlayerPrefsTrySetFloat, "LudexEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)",
            bool(System::String*, float))
        OSTREL_ICALL(s_PlayerPrefsTrySetString, "LudexEngine.PlayerPrefs::TrySetSetString(System.String,System.String)",
            bool(System::String*, System::String*))
        OSTREL_ICALL(s_PlayerPrefsGetInt, "LudexEngine.PlayerPrefs::GetInt(System.String,System.Int32)",
            int32_t(System::String*, int32_t))
        OSTREL_ICALL(s_PlayerPrefsGetFloat, "LudexEngine.PlayerPrefs::GetFloat(System.String,System.Single)",
            float(System::String*, float))
        OSTREL_ICALL(s_PlayerPrefsGetString, "LudexEngine.PlayerPrefs::GetString(System.String,System.String)",
            System::String*(System::String*, System::String*))
        OSTREL_ICALL(s_PlayerPrefsHasKey, "LudexEngine.PlayerPrefs::HasKey(System.String)", bool(System::String*))
        OSTREL_ICALL(s_PlayerPrefsDeleteKey, "LudexEngine.PlayerPrefs::DeleteKey(System.String)", void(System::String*))
        OSTREL_ICALL(s_PlayerPrefsSave, "LudexEngine.PlayerPrefs::Save()", void())

        void RaiseIfRefused(bool stored)
        {
            if (stored)
                return;
            auto* exception = New<PreferenceStoreException>(NewString("Could not store preference value"));
            Throw(exception);
        }
    }

    void PreferenceStoreException::_ctor(System::String* error)
    {
        System::Exception::_ctor(error);
    }

    void PlayerPrefs::SetInt(System::String* key, int32_t value)
    {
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
    OSTREL_METHODS(SetInt, SetFloat, SetString)
    OSTREL_STATIC_OVERLOAD(GetInt, int32_t(System::String*, int32_t))
    OSTREL_STATIC_OVERLOAD(GetInt, int32_t(System::String*))
    OSTREL_STATIC_OVERLOAD(GetFloat, float(System::String*, float))
    OSTREL_STATIC_OVERLOAD(GetFloat, float(System::String*))
    OSTREL_STATIC_OVERLOAD(GetString, System::String*(System::String*, System::String*))
    OSTREL_STATIC_OVERLOAD(GetString, System::String*(System::String*))
    OSTREL_METHODS(HasKey, DeleteKey, Save)
}
