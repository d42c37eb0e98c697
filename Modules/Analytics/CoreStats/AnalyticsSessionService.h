// Analytics sessions: turns the player's pause, quit and first-scene-load notifications into
// session states, keeps the session id and count in the preferences and tells the session-state
// list of GlobalCallbacks (and the managed side, when its class is loaded) of every change.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"

enum AnalyticsSessionState
{
    kSessionStopped = 0,
    kSessionStarted = 1,
    kSessionPaused = 2,
    kSessionResumed = 3,
};

enum AnalyticsSessionReason
{
    kSessionReasonPlayerPaused = 0,
    kSessionReasonPlayerResumed = 1,
    kSessionReasonPlayerQuit = 2,
    kSessionReasonSceneLoaded = 5,
};

class AnalyticsSessionService
{
public:
    // A session away longer than this (in milliseconds) ends when the player resumes.
    static constexpr uint64_t kSessionTimeoutMs = 1800000;

    AnalyticsSessionService() = default;
    virtual ~AnalyticsSessionService() = default;
    AnalyticsSessionService(const AnalyticsSessionService&) = delete;
    AnalyticsSessionService& operator=(const AnalyticsSessionService&) = delete;

    void RegisterGlobalCallbacks();
    void UnregisterGlobalCallbacks();

    void OnPlayerStateChanged(int32_t newState, int32_t reason);
    void NotifySessionStateChanged(bool sessionChanged, int32_t reason);

    // Milliseconds the current session has run, up to now while it runs.
    uint64_t GetSessionElapsedTime() const;
    uint64_t GetPreviousSessionId() const { return m_PreviousSessionId; }
    uint64_t GetSessionId() const { return m_SessionId; }
    uint64_t GetSessionCount() const { return m_SessionCount; }
    int32_t GetState() const { return m_State; }
    // The installation's 32-digit user id, resolved once from the preferences, the legacy values
    // file or a new random id.
    core::string GetUserId();

private:
    bool m_Registered = false;
    int32_t m_State = kSessionStopped;
    uint64_t m_SessionId = 0;
    uint64_t m_PreviousSessionId = 0;
    uint64_t m_SessionCount = 0;
    uint64_t m_Elapsed = 0;
    uint64_t m_ResumedAt = 0;
    uint64_t m_PausedAt = 0;
    core::string m_UserIdCache;
};

void CreateAnalyticsSessionService();
void DestroyAnalyticsSessionService();
AnalyticsSessionService* GetAnalyticsSessionService();

// The analytics clock in seconds since start-up; tests install their own (null: the engine clock).
typedef double (*AnalyticsClockFunction)();
void SetAnalyticsClock(AnalyticsClockFunction clock);
double GetAnalyticsTimeSinceStartup();
uint64_t EngineTimeMilliseconds();

// A random id in 0 to 2^63 - 1.
uint64_t NewRandomId();
// The user id older installations kept in "Ludex/<project>/Analytics/values" (or the Cloud
// folder) under the persistent data path; empty when there is none.
core::string ReadLegacyAnalyticsUserId();
// Decimal preference numbers: leading white space, an optional sign ("-" reads as 0) and digits.
void SetUInt64Pref(const char* key, uint64_t value);
uint64_t GetUInt64Pref(const char* key, uint64_t defaultValue);
uint64_t ParseUInt64Pref(const char* text);
