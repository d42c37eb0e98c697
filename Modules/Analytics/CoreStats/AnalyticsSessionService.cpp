/*
 * Turns the player's pause, quit and scene-load callbacks into session states, and supplies the
 * clock, random ids and preference numbers used along the way. The callbacks end in
 * OnPlayerStateChanged, which decides whether a session goes on or a new one begins, stores the
 * new id and count, and then tells the native listeners and the managed side. One service instance
 * sits behind a static pointer, which is null before CreateAnalyticsSessionService and after
 * DestroyAnalyticsSessionService. The user id is independent of the states: it is resolved on the
 * first request and then served from a cache.
 */
#include "Modules/Analytics/CoreStats/AnalyticsSessionService.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "PlatformDependent/iPhoneFiles/PlayerPrefs.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/DataPaths.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/LudexGUID.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"
#include "artifacts/iOS/codegenerator/LudexAnalyticsScriptingProxies.h"

namespace
{
    AnalyticsSessionService* s_SessionService = nullptr;
    AnalyticsClockFunction s_AnalyticsClock = nullptr;

    const char* const kSessionIdKey = "ludex.player_sessionid";
    const char* const kSessionCountKey = "ludex.player_session_count";
    const char* const kUserIdKey = "ludex.cloud_userid";

    void OnSessionPlayerPause(void* userData, bool paused)
    {
        static_cast<AnalyticsSessionService*>(userData)->OnPlayerStateChanged(paused ? kSessionPaused : kSessionResumed,
            paused ? kSessionReasonPlayerPaused : kSessionReasonPlayerResumed);
    }

    void OnSessionPlayerQuit(void* userData)
    {
        static_cast<AnalyticsSessionService*>(userData)->OnPlayerStateChanged(kSessionStopped,
            kSessionReasonPlayerQuit);
    }

    void OnSessionSceneLoaded(void* userData, int32_t, AwakeFromLoadQueue&, int32_t loadMode)
    {
        if (loadMode == 2 || loadMode == 4)
            static_cast<AnalyticsSessionService*>(userData)->OnPlayerStateChanged(kSessionStarted,
                kSessionReasonSceneLoaded);
    }

    // The analytics module's invoke wrapper; without its assembly only native listeners hear.
    void InvokeSessionStateChanged(int32_t state, uint64_t sessionId, uint64_t elapsed, bool sessionChanged)
    {
        if (GetScriptingManager().IsAssemblyLoaded("LudexEngine.LudexAnalyticsModule.dll"))
            Scripting::LudexEngine::Analytics::AnalyticsSessionInfoProxy::CallSessionStateChanged(state,
                int64_t(sessionId), int64_t(elapsed), sessionChanged);
    }

    bool IsRunningState(int32_t state)
    {
        return state == kSessionStarted || state == kSessionResumed;
    }

    core::string CloudProjectId()
    {
        PlayerSettings* settings = GetPlayerSettingsPtr();
        return settings != nullptr ? settings->cloudProjectId : core::string();
    }

    // Through the virtual file system, so a values file a mounted handler serves is found too.
    bool ReadWholeFile(const std::string& path, std::string& out)
    {
        File file;
        if (!file.Open(path.c_str(), kReadPermission))
            return false;
        out.resize(size_t(file.GetFileLength()));
        const uint64_t read = out.empty() ? 0 : file.Read(0, &out[0], out.size());
        // Trims the buffer to the bytes really read, so a short read leaves no zero padding
        // behind. An empty file still counts as read and gives an empty text.
        out.resize(size_t(read));
        file.Close();
        return true;
    }

    // Writes the low half of each byte first, so 0x1f becomes "f1". Sixteen bytes fill 32 digits,
    // and the 33rd place holds the terminator.
    core::string HexOfUUIDBytes(const uint8_t* bytes)
    {
        static const char kDigits[] = "0123456789abcdef";
        char text[33];
        for (int i = 0; i < 16; ++i)
        {
            text[i * 2] = kDigits[bytes[i] & 0xF];
            text[i * 2 + 1] = kDigits[bytes[i] >> 4];
        }
        text[32] = '\0';
        return core::string(text);
    }
}

void SetAnalyticsClock(AnalyticsClockFunction clock)
{
    s_AnalyticsClock = clock;
}

double GetAnalyticsTimeSinceStartup()
{
    return s_AnalyticsClock != nullptr ? s_AnalyticsClock() : GetTimeSinceStartup();
}

uint64_t EngineTimeMilliseconds()
{
    return uint64_t(GetAnalyticsTimeSinceStartup() * 1000.0);
}

// Reads " +42x" as 42: white space and one plus sign are skipped, and the first character that is
// not a digit ends the number. Text without digits gives 0, and a value past 64 bits wraps around.
uint64_t ParseUInt64Pref(const char* text)
{
    while (*text == ' ' || (*text >= 9 && *text <= 13))
        ++text;
    if (*text == '-')
        return 0;
    if (*text == '+')
        ++text;
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + uint64_t(*text - '0');
    return value;
}

void SetUInt64Pref(const char* key, uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
    PlayerPrefs::SetString(key, text);
}

uint64_t GetUInt64Pref(const char* key, uint64_t defaultValue)
{
    // The default travels as text too, so a missing key and a stored one take the same way through
    // the parser.
    char text[32];
    std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(defaultValue));
    return ParseUInt64Pref(PlayerPrefs::GetString(key, text).c_str());
}

// Clearing the top bit keeps the id non-negative when InvokeSessionStateChanged casts it to
// int64_t for the managed side.
uint64_t NewRandomId()
{
    uint8_t bytes[16];
    CreateUUIDBytes(bytes);
    return CityHash64(reinterpret_cast<const char*>(bytes), sizeof(bytes)) & ~(uint64_t(1) << 63);
}

core::string ReadLegacyAnalyticsUserId()
{
    const std::string dataPath(GetPersistentDataPath().c_str());
    // No data folder: the formatted folders would start at the file-system root, outside this
    // installation, and a values file found there is not this installation's id.
    if (dataPath.empty())
        return core::string();
    const std::string project(CloudProjectId().c_str());
    std::string text;
    const char* const folders[] = {"%s/Ludex/%s/Analytics", "%s/Ludex/%s/Cloud/Analytics"};
    bool read = false;
    for (const char* format : folders)
    {
        char folder[4096];
        std::snprintf(folder, sizeof(folder), format, dataPath.c_str(), project.c_str());
        // The first folder whose file opens ends the search, even when that file turns out to hold
        // no user id.
        if (ReadWholeFile(std::string(folder) + "/values", text))
        {
            read = true;
            break;
        }
    }
    if (!read)
        return core::string();
    const char kMember[] = "\"userid\":\"";
    const size_t at = text.find(kMember);
    if (at == std::string::npos)
        return core::string();
    // Skips the ten characters of the member text; sizeof also counts the terminator, hence the -
    // 1. In {"userid":"ab12"} the match is at 1, the value starts at 11, its closing quote is at
    // 15, and "ab12" is returned.
    const size_t from = at + sizeof(kMember) - 1;
    const size_t to = text.find('"', from);
    if (to == std::string::npos)
        return core::string();
    return core::string(text.substr(from, to - from));
}

void AnalyticsSessionService::RegisterGlobalCallbacks()
{
    // A second call must not register again, or each notification would arrive twice.
    if (m_Registered)
        return;
    m_Registered = true;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.playerPause.Register(&OnSessionPlayerPause, this);
    callbacks.playerQuit.Register(&OnSessionPlayerQuit, this);
    callbacks.afterSceneAwake.Register(&OnSessionSceneLoaded, this);
}

void AnalyticsSessionService::UnregisterGlobalCallbacks()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Function and user data must be the same pair that was registered.
    callbacks.playerPause.Unregister(&OnSessionPlayerPause, this);
    callbacks.playerQuit.Unregister(&OnSessionPlayerQuit, this);
    callbacks.afterSceneAwake.Unregister(&OnSessionSceneLoaded, this);
}

// Moves the session to newState and notifies the listeners. A repeated state is ignored, except
// that a quit while already stopped is still passed to the native listeners.
void AnalyticsSessionService::OnPlayerStateChanged(int32_t newState, int32_t reason)
{
    if (newState == m_State)
    {
        if (newState == kSessionStopped && reason == kSessionReasonPlayerQuit)
            GlobalCallbacks::Get().sessionStateChanged.Invoke(kSessionStopped, m_SessionId, m_Elapsed, m_SessionCount,
                kSessionReasonPlayerQuit);
        return;
    }
    // Only a start leaves the stopped state, so a pause or resume before the first session has no
    // effect.
    if (m_State == kSessionStopped && newState != kSessionStarted)
        return;
    const uint64_t now = EngineTimeMilliseconds();
    const bool wasRunning = IsRunningState(m_State);
    m_State = newState;
    bool sessionChanged = false;
    if (IsRunningState(newState))
    {
        const uint64_t away = now - m_PausedAt;
        m_ResumedAt = now;
        // The time away must exceed the timeout: paused at 10000 and resumed at 1810000 is exactly
        // 1800000 ms, so the session goes on, while one millisecond more begins a new one.
        if (away > kSessionTimeoutMs || newState == kSessionStarted || m_SessionId == 0)
        {
            sessionChanged = true;
            m_Elapsed = 0;
            m_SessionId = NewRandomId();
            // Must be read before the new id is stored under the same key below, or the previous
            // id would be lost.
            m_PreviousSessionId = GetUInt64Pref(kSessionIdKey, 0);
            m_SessionCount = GetUInt64Pref(kSessionCountKey, m_SessionCount) + 1;
            SetUInt64Pref(kSessionCountKey, m_SessionCount);
            SetUInt64Pref(kSessionIdKey, m_SessionId);
            PlayerPrefs::Save();
        }
    }
    else
    {
        // Adds only time spent running; going from paused to stopped adds nothing, because the
        // pause has already added its stretch.
        if (wasRunning && m_ResumedAt != 0)
            m_Elapsed += now - m_ResumedAt;
        m_PausedAt = now;
    }
    NotifySessionStateChanged(sessionChanged, reason);
}

void AnalyticsSessionService::NotifySessionStateChanged(bool sessionChanged, int32_t reason)
{
    GlobalCallbacks::Get().sessionStateChanged.Invoke(m_State, m_SessionId, m_Elapsed, m_SessionCount, reason);
    InvokeSessionStateChanged(m_State, m_SessionId, m_Elapsed, sessionChanged);
}

// Adds the running stretch to the finished ones. Started at 1000, paused at 5000 and resumed at
// 9000, a session asked at 10000 answers 4000 + 1000 = 5000.
uint64_t AnalyticsSessionService::GetSessionElapsedTime() const
{
    if (!IsRunningState(m_State))
        return m_Elapsed;
    return m_Elapsed + (m_ResumedAt != 0 ? EngineTimeMilliseconds() - m_ResumedAt : 0);
}

// Tries the cache, the preferences and the legacy file in that order, and makes a new id only when
// they all fail. The result is stored in the preferences, so later runs get the same id.
core::string AnalyticsSessionService::GetUserId()
{
    if (!m_UserIdCache.empty())
        return m_UserIdCache;
    m_UserIdCache = PlayerPrefs::GetString(kUserIdKey);
    if (!m_UserIdCache.empty() && m_UserIdCache != "00000000000000000000000000000000")
        return m_UserIdCache;
    m_UserIdCache = ReadLegacyAnalyticsUserId();
    if (!m_UserIdCache.empty())
    {
        PlayerPrefs::SetString(kUserIdKey, m_UserIdCache);
        return m_UserIdCache;
    }
    uint8_t bytes[16];
    CreateUUIDBytes(bytes);
    m_UserIdCache = HexOfUUIDBytes(bytes);
    PlayerPrefs::SetString(kUserIdKey, m_UserIdCache);
    PlayerPrefs::Save();
    return m_UserIdCache;
}

void CreateAnalyticsSessionService()
{
    if (s_SessionService != nullptr)
        return;
    s_SessionService = LUDEX_NEW(AnalyticsSessionService, kMemDefault)();
    s_SessionService->RegisterGlobalCallbacks();
}

void DestroyAnalyticsSessionService()
{
    if (s_SessionService == nullptr)
        return;
    // The callback lists hold a raw pointer to the service, so it has to leave them before it is
    // deleted.
    s_SessionService->UnregisterGlobalCallbacks();
    LUDEX_DELETE(s_SessionService, kMemDefault);
    s_SessionService = nullptr;
}

AnalyticsSessionService* GetAnalyticsSessionService()
{
    return s_SessionService;
}
