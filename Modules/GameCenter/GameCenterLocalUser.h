// The native side of the platform's local player, score reports and leaderboard screen, over the
// game-services stand-in (Platform/GameServices). Answers go to the managed platform class through
// the callback queue.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

namespace GameCenter
{
    class GcLocalUser
    {
    public:
        static GcLocalUser& GetInstance();

        // Answers at once when the services are missing or the player is already signed in;
        // otherwise installs the sign-in handler, whose outcome is queued.
        void Authenticate();
        bool GetAuthenticated() const;
        core::string GetUserName() const;
        core::string GetUserID() const;
        bool GetIsUnderage() const;
        // Signed in: the photo taken at sign-in; otherwise a new placeholder, which is kept.
        ScriptingObjectPtr GetUserImage();
        // Destroys the held image (engine clean-up, tests).
        void ReleaseUserImage();

        bool IsSupported() const { return m_Supported; }
        // True while the sign-in screen the services asked for is up.
        static bool IsSignInViewShown();

    private:
        GcLocalUser() = default;
        static void OnAuthenticateHandler(void* user, bool presentsView, const char* error);
        // Keeps a new image; the one it replaces was made here for the user alone and is destroyed.
        ScriptingObjectPtr HoldNewPlaceholder();

        bool m_Supported = false;
        int32_t m_UserImage = 0;  // instance ID of the held texture
    };

    // A 76 x 76 texture without image data (format 5, no mipmaps), as its managed wrapper.
    ScriptingObjectPtr CreatePlaceholderUserTexture(int32_t* instanceID);

    namespace GcScore
    {
        // Takes a strong handle on the callback; the outcome is queued as "ScoreCallbackWrapper".
        void ReportScore(int64_t score, const core::string& leaderboardId, ScriptingObjectPtr callback);
    }

    namespace GcLeaderboard
    {
        // No identifier: the default board (all time).
        void ShowLeaderboardUI();
        void ShowLeaderboardUI(const core::string& leaderboardId, int32_t timeScope);
    }

    // Whether the module's frame step is installed.
    bool IsGameCenterModuleInitialized();
}
