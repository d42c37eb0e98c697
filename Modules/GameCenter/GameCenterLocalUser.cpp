/*
 * Serves the local player, friend and user lists and score reports by calling the game services
 * and passing their answers to managed code. A user request goes through several callbacks:
 * players first, then the friend list used to mark them, then one photo per player. Profiles and
 * photos are delivered immediately, while the closing callback of a request goes through the queue
 * and releases the request's handle there. Textures made on the way are tracked by instance id,
 * either as the local user's held image or in a shared list, until ReleaseMadeTextures destroys
 * them.
 */
#include "Modules/GameCenter/GameCenterLocalUser.h"

#include <cstring>

#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "Modules/ImageConversion/Public/ImageConversionModule.h"
#include "Platform/GameServices/GameServices.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "artifacts/iOS/codegenerator/GameCenterScriptingClasses.h"

namespace GameCenter
{
    namespace
    {
        constexpr const char* kAuthenticateCallback = "AuthenticateCallbackWrapper";
        // Records that focus was taken away for the sign-in view, so it is given back only in that
        // case.
        bool s_SignInViewShown = false;
        // Photo loads completed in the current batch (friends and users alike).
        int32_t s_PhotoCounter = 0;

        // Ids are stored instead of pointers, so a texture destroyed elsewhere is simply not found
        // at clean-up.
        dynamic_array<int32_t>& MadeTextures()
        {
            static dynamic_array<int32_t> made(kMemScriptingNativeRuntime);
            return made;
        }

        void OnScoreReported(void* user, bool succeeded)
        {
            ScriptingGCHandle* handle = static_cast<ScriptingGCHandle*>(user);
            // The queue takes over the handle here and releases it on delivery, which is why
            // ReportScore does not release it.
            QueueGameCenterCallback("ScoreCallbackWrapper", *handle, succeeded ? 1 : 0);
        }

        ScriptingObjectPtr NewTexture(int32_t width, int32_t height, int32_t* instanceID,
            const GameServices::Photo* photo = nullptr)
        {
            auto* texture = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            // The photo is decoded only if the texture was initialised and there are PNG bytes;
            // otherwise the texture is returned as InitTexture left it.
            if (texture->InitTexture(width, height, TextureFormat(5), 0, 1) && photo != nullptr &&
                photo->png != nullptr && photo->pngSize != 0)
                GetImageConversionModule().LoadImageIntoTexture(*texture, photo->png, photo->pngSize, false);
            // A caller that asks for the id takes over the tracking of the texture. Otherwise the
            // id goes into the shared list, so every texture has exactly one place that will
            // destroy it.
            if (instanceID != nullptr)
                *instanceID = texture->GetInstanceID();
            else
                MadeTextures().push_back(texture->GetInstanceID());
            return Scripting::GetManagedWrapper(texture);
        }

        // A user callback of one batch of players: the queued trigger with the request's handle.
        struct PlayerBatch
        {
            bool friends;
            ScriptingGCHandle handle;
            int32_t total = 0;
            bool answered = false;

            void Finish()
            {
                // Queueing hands over the handle, which delivery releases. A second answer would
                // carry a handle that is already released, so only the first call counts.
                if (answered)
                    return;
                answered = true;
                if (friends)
                    QueueGameCenterCallback("TriggerFriendsCallbackWrapper", handle, 1);
                else
                    QueueGameCenterCallback("TriggerUsersCallbackWrapper", handle);
            }
        };

        // The index ties a photo to the slot its profile was given, so photos may finish in any
        // order.
        struct PhotoRequest
        {
            PlayerBatch* batch;
            int32_t index;
        };

        void OnPlayerPhotoLoaded(void* user, const GameServices::Photo& photo, const char* error)
        {
            const PhotoRequest& request = *static_cast<PhotoRequest*>(user);
            ScriptingObjectPtr texture = TextureForPhotoResult(photo, error);
            InvokeGameCenterCallbackNow(request.batch->friends ? "SetFriendImage" : "SetUserImage", texture,
                request.index);
            // Failed photos count too, as each arrives here once with some texture. For a batch of
            // three the counter goes 1, 2, 3; at 3 it is reset to 0 for the next batch and the
            // closing callback is queued.
            if (++s_PhotoCounter == request.batch->total)
            {
                s_PhotoCounter = 0;
                request.batch->Finish();
            }
        }

        // The managed record a profile arrives in (its layout is the managed value type's).
        struct UserProfileRecord
        {
            ScriptingStringPtr userName;
            ScriptingStringPtr userID;
            int32_t isFriend;
            int32_t padding;
            ScriptingObjectPtr image;
        };
        // With 8-byte pointers the fields take 8 + 8 + 4 + 4 + 8 = 32 bytes, and the explicit
        // padding puts the image at offset 24. A change on either side of the managed boundary
        // must be made on both.
        static_assert(sizeof(UserProfileRecord) == 32);

        struct FriendSet
        {
            const GameServices::Player* players = nullptr;
            size_t count = 0;
            // A linear search by id; a null id on either side never matches.
            bool Contains(const char* playerId) const
            {
                if (playerId == nullptr)
                    return false;
                for (size_t i = 0; i < count; ++i)
                    if (players[i].playerId != nullptr && std::strcmp(players[i].playerId, playerId) == 0)
                        return true;
                return false;
            }
        };

        // The profiles of a batch at once, then each photo as it loads; the batch's callback after
        // the last photo, or at once for an empty batch.
        void ProcessUsers(const GameServices::Player* players, size_t answered, PlayerBatch& batch,
            const FriendSet* friends)
        {
            // A null list counts as empty, whatever number came with it.
            const size_t count = players != nullptr ? Capped(answered, "players") : 0;
            InvokeGameCenterCallbackNow(batch.friends ? "ClearFriends" : "ClearUsers", int32_t(count));
            // Must be set before photos are requested, because the photo callback compares against
            // it and may run inside the request.
            batch.total = int32_t(count);
            for (size_t i = 0; i < count; ++i)
            {
                UserProfileRecord record = {};
                record.userName = NewStringOrNull(players[i].alias);
                record.userID = NewStringOrNull(players[i].playerId);
                // A null set means the batch is itself the friend list, so everyone is marked. A
                // set that is present but empty marks nobody.
                record.isFriend = friends == nullptr || friends->Contains(players[i].playerId) ? 1 : 0;
                // Every profile starts with a placeholder, so the image is filled in until the
                // photo replaces it.
                record.image = CreatePlaceholderUserTexture();
                InvokeGameCenterCallbackNow(batch.friends ? "SetFriends" : "SetUser", &record, int32_t(i));
            }
            // A separate pass, so all profiles are in place before the first photo can address its
            // slot.
            for (size_t i = 0; i < count; ++i)
            {
                PhotoRequest request{&batch, int32_t(i)};
                GameServices::LoadPlayerPhoto(players[i].playerId, &OnPlayerPhotoLoaded, &request);
            }
            // With no players there is no photo callback to end the batch.
            if (count == 0)
                batch.Finish();
        }

        void OnFriendsLoaded(void* user, const GameServices::Player* players, size_t count, const char*)
        {
            ProcessUsers(players, count, *static_cast<PlayerBatch*>(user), nullptr);
        }

        struct UsersRequest
        {
            PlayerBatch* batch;
            const GameServices::Player* players;
            size_t count;
        };

        void OnFriendsOfUsersLoaded(void* user, const GameServices::Player* friends, size_t count, const char* error)
        {
            const UsersRequest& request = *static_cast<UsersRequest*>(user);
            FriendSet set;
            // If the friend list fails to load, the set stays empty and the users are still
            // delivered, marked as non-friends. With users A and B and B as the only friend, the
            // flags are 0 and 1.
            if (error == nullptr)
            {
                set.players = friends;
                set.count = count;
            }
            ProcessUsers(request.players, request.count, *request.batch, &set);
        }

        void OnPlayersLoaded(void* user, const GameServices::Player* players, size_t count, const char* error)
        {
            PlayerBatch& batch = *static_cast<PlayerBatch*>(user);
            // A failed player request still ends the batch, so the script gets its callback, but
            // the managed user list is not touched.
            if (error != nullptr || players == nullptr)
            {
                batch.Finish();
                return;
            }
            UsersRequest request{&batch, players, count};
            GameServices::LoadFriends(&OnFriendsOfUsersLoaded, &request);
        }
    }

    ScriptingStringPtr NewStringOrNull(const char* text)
    {
        return text != nullptr ? ScriptingApi::NewString(text) : nullptr;
    }

    // Limits the entries taken from one answer to kMaxAnswerEntries and prints a message when some
    // are cut. A count equal to the limit passes unchanged.
    size_t Capped(size_t count, const char* what)
    {
        if (count <= kMaxAnswerEntries)
            return count;
        ConsolePrintf("The game services answered %zu %s; only the first %zu are kept.\n", count, what,
            kMaxAnswerEntries);
        return kMaxAnswerEntries;
    }

    ScriptingObjectPtr CreatePlaceholderUserTexture(int32_t* instanceID)
    {
        return NewTexture(76, 76, instanceID);
    }

    ScriptingObjectPtr TextureFromPhoto(const GameServices::Photo& photo, int32_t* instanceID)
    {
        return NewTexture(photo.width, photo.height, instanceID, &photo);
    }

    ScriptingObjectPtr TextureForPhotoResult(const GameServices::Photo& photo, const char* error, int32_t* instanceID)
    {
        // The placeholder needs both an error and no usable width. An error with width 0 gives the
        // 76 by 76 placeholder, while an error with width 64 still makes a texture of the photo's
        // size.
        if (error != nullptr && photo.width <= 0)
            return CreatePlaceholderUserTexture(instanceID);
        return TextureFromPhoto(photo, instanceID);
    }

    // Destroys the textures that still exist, then clears the list so a second call finds nothing.
    // The local user's current image is tracked apart from the list and is released separately.
    void ReleaseMadeTextures()
    {
        for (int32_t id : MadeTextures())
            if (Object* made = Object::FindInstanceIDInMemory(id, false))
                Object::DestroyObject(made);
        MadeTextures().clear();
        GcLocalUser::GetInstance().ReleaseUserImage();
    }

    GcLocalUser& GcLocalUser::GetInstance()
    {
        static GcLocalUser s_Instance;
        // Each access caches the scripting domain if none is held yet and refreshes the support
        // flag, so the other methods can rely on m_Supported without asking again.
        CacheGameCenterScriptingDomain();
        s_Instance.m_Supported = GameServices::IsPresent();
        return s_Instance;
    }

    bool GcLocalUser::IsSignInViewShown()
    {
        return s_SignInViewShown;
    }

    // When the services are missing or the player is already signed in, the answer is delivered
    // before this returns. Otherwise it comes later, through the handler and the queue.
    void GcLocalUser::Authenticate()
    {
        if (!m_Supported)
        {
            InvokeGameCenterCallbackNow(kAuthenticateCallback, 0, "GameCenter is not supported");
            return;
        }
        if (GetAuthenticated())
        {
            InvokeGameCenterCallbackNow(kAuthenticateCallback, 1, nullptr);
            return;
        }
        GameServices::SetLocalPlayerAuthenticateHandler(&GcLocalUser::OnAuthenticateHandler, this);
    }

    void GcLocalUser::OnAuthenticateHandler(void* user, bool presentsView, const char* error)
    {
        if (presentsView)
        {
            s_SignInViewShown = true;
            GetApplicationFocus().SetFocused(false);
            // Showing the view is not an answer yet, so no callback is queued; the outcome comes
            // with a later call of this handler.
            return;
        }
        if (s_SignInViewShown)
        {
            GetApplicationFocus().SetFocused(true);
            s_SignInViewShown = false;
        }
        // Success is not reported here: the callback waits until the player's photo request has
        // ended. A failure is queued at once with its error text.
        if (GameServices::IsLocalPlayerAuthenticated())
            GameServices::LoadLocalPlayerPhoto(&GcLocalUser::OnLocalPlayerPhotoLoaded, user);
        else
            QueueGameCenterCallback(kAuthenticateCallback, 0, error);
    }

    void GcLocalUser::OnLocalPlayerPhotoLoaded(void* user, const GameServices::Photo& photo, const char* error)
    {
        int32_t instanceID = 0;
        ScriptingObjectPtr image = TextureForPhotoResult(photo, error, &instanceID);
        // The image is stored before the callback is queued, so a script that asks for it in that
        // callback finds it. A photo error does not turn the sign-in into a failure.
        static_cast<GcLocalUser*>(user)->HoldImage(image, instanceID);
        QueueGameCenterCallback(kAuthenticateCallback, 1, nullptr);
    }

    bool GcLocalUser::GetAuthenticated() const
    {
        return m_Supported && GameServices::IsLocalPlayerAuthenticated();
    }

    core::string GcLocalUser::GetUserName() const
    {
        return core::string(m_Supported ? GameServices::GetLocalPlayerAlias() : "");
    }

    core::string GcLocalUser::GetUserID() const
    {
        return core::string(m_Supported ? GameServices::GetLocalPlayerId() : "");
    }

    bool GcLocalUser::GetIsUnderage() const
    {
        return m_Supported && GameServices::IsLocalPlayerUnderage();
    }

    // Returns the held texture if the player is signed in and the texture still exists. Otherwise
    // it makes a placeholder and holds that, so the caller always gets an image.
    ScriptingObjectPtr GcLocalUser::GetUserImage()
    {
        if (GetAuthenticated() && m_UserImage != 0)
            if (Object* held = Object::FindInstanceIDInMemory(m_UserImage, false))
                return Scripting::GetManagedWrapper(held);
        int32_t instanceID = 0;
        ScriptingObjectPtr image = CreatePlaceholderUserTexture(&instanceID);
        HoldImage(image, instanceID);
        return image;
    }

    void GcLocalUser::HoldImage(ScriptingObjectPtr, int32_t instanceID)
    {
        // The image it replaces may still be in a script's hands: it goes at the module's clean-up.
        if (m_UserImage != 0)
            MadeTextures().push_back(m_UserImage);
        // An id of 0 means that no image is held.
        m_UserImage = instanceID;
    }

    void GcLocalUser::ReleaseUserImage()
    {
        if (m_UserImage != 0)
            if (Object* held = Object::FindInstanceIDInMemory(m_UserImage, false))
                Object::DestroyObject(held);
        m_UserImage = 0;
    }

    void GcLocalUser::LoadFriends(ScriptingObjectPtr callback)
    {
        // Without the services the request ends here and the callback is not called.
        if (!m_Supported)
            return;
        PlayerBatch batch;
        batch.friends = true;
        // The strong handle keeps the callback object alive between the request and its queued
        // delivery.
        batch.handle.AcquireStrong(callback);
        GameServices::LoadFriends(&OnFriendsLoaded, &batch);
    }

    PlayerIdTexts::PlayerIdTexts(ScriptingArrayPtr playerIds) : m_Ids(kMemTempAlloc), m_Texts(kMemTempAlloc)
    {
        const intptr_t count = playerIds != nullptr ? ScriptingApi::ArrayLength(playerIds) : 0;
        m_Ids.resize_initialized(size_t(count));
        for (intptr_t i = 0; i < count; ++i)
        {
            auto element = *static_cast<ScriptingStringPtr*>(ScriptingArrayElementPtr(playerIds, sizeof(void*), i));
            // A null element becomes an empty string, so positions still match the managed array:
            // "a", null gives "a", "".
            m_Ids[size_t(i)] = element != nullptr ? ScriptingApi::StringToUTF8(element) : core::string();
        }
        // The pointers are gathered in a second pass, when m_Ids has its final size and contents.
        // They point into those strings, so they are valid only while this object lives and m_Ids
        // is unchanged.
        for (const core::string& id : m_Ids)
            m_Texts.push_back(id.c_str());
    }

    void GcLocalUser::LoadUsers(ScriptingArrayPtr playerIds, ScriptingObjectPtr callback)
    {
        if (!m_Supported)
            return;
        PlayerBatch batch;
        batch.friends = false;
        batch.handle.AcquireStrong(callback);
        const intptr_t count = playerIds != nullptr ? ScriptingApi::ArrayLength(playerIds) : 0;
        // An empty or null id array needs no request, but the script still gets its callback
        // through the queue.
        if (count == 0)
        {
            batch.Finish();
            return;
        }
        const PlayerIdTexts ids(playerIds);
        GameServices::LoadPlayers(ids.Data(), ids.Size(), &OnPlayersLoaded, &batch);
    }

    void GcScore::ReportScore(int64_t score, const char* leaderboardId, ScriptingObjectPtr callback)
    {
        if (!GameServices::IsPresent())
            return;
        ScriptingGCHandle handle;
        handle.AcquireStrong(callback);
        // A null leaderboard id is sent as an empty string. The result reaches the script as 1 or
        // 0 through OnScoreReported.
        GameServices::ReportScore(score, leaderboardId != nullptr ? leaderboardId : "", &OnScoreReported, &handle);
    }
}
