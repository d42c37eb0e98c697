// LudexEngine.PlayerPrefs: the preferences store. A null key or string crosses as the empty
// string.
#include "PlatformDependent/iPhoneFiles/PlayerPrefs.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

namespace
{
    // The store's own success flag goes back to the managed side, so a refused write is reported
    // by the return value and not raised here.
    bool PlayerPrefs_TrySetInt(ScriptingStringPtr key, int32_t value)
    {
        StringArgumentMarshaller keyArgument(key);
        return PlayerPrefs::SetInt(keyArgument.GetString(), value);
    }
    bool PlayerPrefs_TrySetFloat(ScriptingStringPtr key, float value)
    {
        StringArgumentMarshaller keyArgument(key);
        return PlayerPrefs::SetFloat(keyArgument.GetString(), value);
    }
    // The doubled Set is part of the registered member name, so it must stay in step with the name
    // in the registration table.
    bool PlayerPrefs_TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value)
    {
        StringArgumentMarshaller keyArgument(key);
        StringArgumentMarshaller valueArgument(value);
        return PlayerPrefs::SetString(keyArgument.GetString(), valueArgument.GetString());
    }
    // The default is handed to the store with the key in one call. A result equal to the default
    // does not tell whether the key exists; HasKey does.
    int32_t PlayerPrefs_GetInt(ScriptingStringPtr key, int32_t defaultValue)
    {
        StringArgumentMarshaller keyArgument(key);
        return PlayerPrefs::GetInt(keyArgument.GetString(), defaultValue);
    }
    float PlayerPrefs_GetFloat(ScriptingStringPtr key, float defaultValue)
    {
        StringArgumentMarshaller keyArgument(key);
        return PlayerPrefs::GetFloat(keyArgument.GetString(), defaultValue);
    }
    ScriptingStringPtr PlayerPrefs_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
    {
        StringArgumentMarshaller keyArgument(key);
        StringArgumentMarshaller defaultArgument(defaultValue);
        // The local string owns the characters until the managed string has been made from them.
        // Its size is passed along, so the length does not depend on finding a terminator.
        const core::string value = PlayerPrefs::GetString(keyArgument.GetString(), defaultArgument.GetString());
        return ScriptingApi::NewStringWithLength(value.c_str(), int32_t(value.size()));
    }
    bool PlayerPrefs_HasKey(ScriptingStringPtr key)
    {
        StringArgumentMarshaller keyArgument(key);
        return PlayerPrefs::HasKey(keyArgument.GetString());
    }
    // Nothing is returned, so a caller cannot learn from this call whether the key existed.
    void PlayerPrefs_DeleteKey(ScriptingStringPtr key)
    {
        StringArgumentMarshaller keyArgument(key);
        PlayerPrefs::DeleteKey(keyArgument.GetString());
    }
    void PlayerPrefs_Save()
    {
        PlayerPrefs::Save();
    }
}

// Pastes the member name after PlayerPrefs_, so function and registered member must share their
// spelling.
#define PLAYERPREFS_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_PlayerPrefs, member, &PlayerPrefs_##member)

PLAYERPREFS_BINDING(TrySetInt)
PLAYERPREFS_BINDING(TrySetFloat)
PLAYERPREFS_BINDING(TrySetSetString)
PLAYERPREFS_BINDING(GetInt)
PLAYERPREFS_BINDING(GetFloat)
PLAYERPREFS_BINDING(GetString)
PLAYERPREFS_BINDING(HasKey)
PLAYERPREFS_BINDING(DeleteKey)
PLAYERPREFS_BINDING(Save)
