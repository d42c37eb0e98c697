// LudexEngine.PlayerPrefs: small values kept between runs in the platform's preferences store.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine
{
    // Raised by the setters when the store refuses a value.
    struct PreferenceStoreException : System::Exception
    {
        // Takes the finished message text; RaiseIfRefused supplies it.
        void _ctor(System::String* error);
    };

    struct PlayerPrefs : System::Object
    {
        // Returns nothing: a refused value shows only as a PreferenceStoreException, so callers
        // that must carry on have to catch it.
        static void SetInt(System::String* key, int32_t value);
        static void SetFloat(System::String* key, float value);
        static void SetString(System::String* key, System::String* value);
        static int32_t GetInt(System::String* key, int32_t defaultValue);
        // A result of 0 can be a stored 0 or the default; HasKey tells the two apart.
        static int32_t GetInt(System::String* key) { return GetInt(key, 0); }
        static float GetFloat(System::String* key, float defaultValue);
        static float GetFloat(System::String* key) { return GetFloat(key, 0.0f); }
        static System::String* GetString(System::String* key, System::String* defaultValue);
        // Defined in the source file, where the managed default string is created.
        static System::String* GetString(System::String* key);
        static bool HasKey(System::String* key);
        static void DeleteKey(System::String* key);
        static void Save();
    };
}
