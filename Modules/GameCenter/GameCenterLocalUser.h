// The native side of the platform's local player, friends and other players, achievements, scores,
// leaderboards and the services' screens, over the game-services stand-in (Platform/GameServices).
// Answers go to the managed platform class at once or through the callback queue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Modules/GameCenter/Public/GameCenterModule.h"
#include "Platform/GameServices/GameServices.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace GameCenter
{
    // At most this many entries of one answer (players, descriptions, achievements, scores) are
    // handed to scripts; the rest are dropped with a console message. Genuine answers stay far
    // below it (a game's achievements, a page of scores, the players asked for); the answer comes
    // from outside the process, and a longer one would only make scripts build arrays without end.
    constexpr size_t kMaxAnswerEntries = 1000;

    // A managed string of the UTF-8 text (malformed bytes become U+FFFD), null for null.
    ScriptingStringPtr NewStringOrNull(const char* text);
    // The entries of an answer that are taken; a console message when some are dropped.
    size_t Capped(size_t count, const char* what);

    // The UTF-8 texts of a managed string array (null: none; a null element is empty), held for a
    // call of the services.
    class PlayerIdTexts
    {
    public:
        explicit PlayerIdTexts(ScriptingArrayPtr playerIds);
        PlayerIdTexts(const PlayerIdTexts&) = delete;
        PlayerIdTexts& operator=(const PlayerIdTexts&) = delete;
        const char* const* Data() const { return m_Texts.data(); }
        size_t Size() const { return m_Texts.size(); }

    private:
        dynamic_array<core::string> m_Ids;
        dynamic_array<const char*> m_Texts;
    };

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

        // The friends' or the given players' profiles arrive at once, their photos as they load,
        // then the queued trigger with the callback.
        void LoadFriends(ScriptingObjectPtr callback);
        void LoadUsers(ScriptingArrayPtr playerIds, ScriptingObjectPtr callback);

        bool IsSupported() const { return m_Supported; }
        // True while the sign-in screen the services asked for is up.
        static bool IsSignInViewShown();

    private:
        GcLocalUser() = default;
        static void OnAuthenticateHandler(void* user, bool presentsView, const char* error);
        static void OnLocalPlayerPhotoLoaded(void* user, const GameServices::Photo& photo, const char* error);
        // Keeps a new image; the one it replaces was made here for the user alone and is destroyed.
        void HoldImage(ScriptingObjectPtr image, int32_t instanceID);

        bool m_Supported = false;
        int32_t m_UserImage = 0;  // instance ID of the held texture
    };

    // A 76 x 76 texture without image data (format 5, no mipmaps), as its managed wrapper.
    ScriptingObjectPtr CreatePlaceholderUserTexture(int32_t* instanceID = nullptr);
    // A texture the photo's size (format 5, no mipmaps) with the photo's PNG decoded into it (and
    // resized to the decoded image) when the services gave its pixels.
    ScriptingObjectPtr TextureFromPhoto(const GameServices::Photo& photo, int32_t* instanceID = nullptr);
    // A placeholder when the load failed without an image, else the photo's texture.
    ScriptingObjectPtr TextureForPhotoResult(const GameServices::Photo& photo, const char* error,
        int32_t* instanceID = nullptr);
    // Destroys the textures this layer made for profiles, photos and achievement images, and the
    // local user's image (engine clean-up, tests).
    void ReleaseMadeTextures();

    namespace GcAchievementDescription
    {
        void LoadAchievementDescriptions(ScriptingObjectPtr callback);
        // Opens the services' screen on its achievements page.
        void ShowAchievementsUI();
    }

    namespace GcAchievement
    {
        void LoadAchievements(ScriptingObjectPtr callback);
        // Through the cache: a report not above the cached progress (or for a completed achievement)
        // answers false without reaching the services.
        void ReportProgress(const char* identifier, double progress, ScriptingObjectPtr callback);
        void ResetAllAchievements();
        void ShowDefaultAchievementBanner(bool show);
        // The cached progress of an achievement, or -1 when it is not cached (tests).
        double CachedProgress(const char* identifier);
        // Forgets the cache, the banner setting and the image count (tests).
        void ResetState();
    }

    namespace GcScore
    {
        // Takes a strong handle on the callback; the outcome is queued as "ScoreCallbackWrapper". A null
        // board counts as the board "".
        void ReportScore(int64_t score, const char* leaderboardId, ScriptingObjectPtr callback);
        // The board's best score (all time, first place) through "ScoreLoaderCallbackWrapper"; a null
        // board counts as "".
        void LoadScores(const char* leaderboardId, ScriptingObjectPtr callback);
    }

    // The engine's record of a script leaderboard's score load.
    class GcLeaderboard
    {
    public:
        explicit GcLeaderboard(ScriptingObjectPtr managedLeaderboard);
        ~GcLeaderboard();
        GcLeaderboard(const GcLeaderboard&) = delete;
        GcLeaderboard& operator=(const GcLeaderboard&) = delete;

        void LoadScores(ScriptingArrayPtr playerIds, const core::string& leaderboardId, int32_t rangeStart,
            int32_t rangeLength, int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback);
        bool IsLoading() const;
        ScriptingObjectPtr GetManagedLeaderboard() const;

        // No identifier: the services' default board.
        static void ShowLeaderboardUI();
        // A null identifier counts as "": the view is given that board and the time scope.
        static void ShowLeaderboardUI(const char* leaderboardId, int32_t timeScope);

        // Filled in once the board is made (its players looked up); 0 before.
        uint32_t m_LoadId = 0;
        bool m_Created = false;
        ScriptingGCHandle m_Managed;
        ScriptingGCHandle m_Callback;
        core::string m_Identifier;
        int32_t m_RangeStart = 1, m_RangeLength = 10, m_PlayerScope = 0, m_TimeScope = 2;
    };

    // Whether the module's frame step is installed.
    bool IsGameCenterModuleInitialized();
}
