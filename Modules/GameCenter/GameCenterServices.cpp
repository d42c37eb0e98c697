// Achievements, score loads, leaderboard records and the services' screens.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Modules/GameCenter/GameCenterCallbackQueue.h"
#include "Modules/GameCenter/GameCenterLocalUser.h"
#include "Platform/GameServices/GameServices.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "artifacts/iOS/codegenerator/GameCenterScriptingClasses.h"

namespace GameCenter
{
    namespace
    {
        // Achievement identifier -> the last progress known; created by the first successful load
        // or report, replaced by every successful load, never emptied otherwise.
        struct AchievementCache
        {
            // Tells "nothing known yet" from "known to be empty". While it is false,
            // ReportProgress loads the achievements before it compares anything.
            bool exists = false;
            // Parallel arrays: percents[i] belongs to ids[i]. Both must grow and be cleared
            // together, as Store, Replace and ResetState do.
            dynamic_array<core::string> ids{kMemScriptingNativeRuntime};
            dynamic_array<double> percents{kMemScriptingNativeRuntime};

            // Linear search for an exact match. The result points into percents, so it is good
            // until the next Store or clear and should be used at once.
            double* Find(const core::string& id)
            {
                for (size_t i = 0; i < ids.size(); ++i)
                    if (ids[i] == id)
                        return &percents[i];
                return nullptr;
            }
            void Store(const core::string& id, double percent)
            {
                if (double* found = Find(id))
                    *found = percent;
                else
                {
                    ids.push_back(id);
                    percents.push_back(percent);
                }
            }
            // Goes through Store rather than pushing directly, so a repeated identifier keeps one
            // entry with the last value: ("a", 20) then ("a", 50) leaves "a" at 50. A null
            // identifier is filed under "". With a count of 0 the pointer is not read, and the
            // result is an existing, empty cache.
            void Replace(const GameServices::Achievement* achievements, size_t count)
            {
                exists = true;
                ids.clear();
                percents.clear();
                for (size_t i = 0; i < count; ++i)
                    Store(core::string(achievements[i].identifier ? achievements[i].identifier : ""),
                        achievements[i].percentComplete);
            }
        };

        // Built on first use, not during static initialization, and then shared by loads, reports
        // and the test hooks.
        AchievementCache& Cache()
        {
            static AchievementCache cache;
            return cache;
        }

        // Read at the moment a report is sent, so a change affects later reports.
        bool s_ShowsBanner = false;
        // Image answers received so far, failures included; compared with the load's total to find
        // the last one.
        int32_t s_DescriptionImages = 0;
        // ShowScreen gives the address of one of these flags to the services as the close
        // handler's user pointer, so they need static storage.
        bool s_AchievementsScreen = false;
        bool s_LeaderboardScreen = false;

        // Object references go into records through the scripting API, unlike the numbers beside
        // them, which are copied as bytes.
        void StoreString(void* slot, const char* text)
        {
            ScriptingApi::StoreReference(slot, NewStringOrNull(text));
        }

        // Seconds since 1970 as the records carry them: truncated, and held inside 32 bits.
        int32_t EpochSeconds(double seconds)
        {
            // NaN is the one value that differs from itself. It has to be caught here because it
            // would fail both range tests below and reach the cast.
            if (!(seconds == seconds))
                return 0;
            const double whole = std::trunc(seconds);
            // The range is tested before the cast because converting an out-of-range double to
            // int32_t is undefined. 3e9 becomes 2147483647, and infinities end at the limits too.
            if (whole <= double(INT32_MIN))
                return INT32_MIN;
            if (whole >= double(INT32_MAX))
                return INT32_MAX;
            return int32_t(whole);
        }

        // A date as the console lines show it: "1970-01-02 00:00:00 +0000" (UTC, whole seconds).
        struct DateText
        {
            char text[48];
            explicit DateText(double seconds)
            {
                // Written first, so each early way out leaves a printable text.
                std::snprintf(text, sizeof(text), "(null)");
                // The limit keeps the value inside a 64-bit time_t and the year at eight digits,
                // so the formatted text fits the 48 bytes.
                if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15)
                    return;
                // Floor, where EpochSeconds truncates: -0.5 shows as 1969-12-31 23:59:59 here but
                // is stored as 0 there.
                const time_t whole = time_t(std::floor(seconds));
                struct tm utc = {};
                // tm_year counts from 1900 and tm_mon from 0. For 86400 seconds they are 70 and 0
                // with tm_mday 2, which prints "1970-01-02 00:00:00 +0000".
                if (gmtime_r(&whole, &utc) != nullptr)
                    std::snprintf(text, sizeof(text), "%04lld-%02d-%02d %02d:%02d:%02d +0000",
                        (long long)utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                        utc.tm_sec);
            }
        };

        // ---- achievement descriptions ----------------------------------------------------------

        struct DescriptionRecord
        {
            ScriptingStringPtr identifier;
            ScriptingStringPtr title;
            // Left null in the record; the picture follows separately through
            // SetAchievementDescriptionImage.
            ScriptingObjectPtr image;
            ScriptingStringPtr achieved;
            ScriptingStringPtr unachieved;
            int32_t hidden;
            int32_t points;
        };
        // Five 8-byte references and two 4-byte integers make 48. The record is handed to managed
        // code by address, so its layout must match the managed one. This checks the size but not
        // the field order, and it stops a build with 4-byte pointers, where the sum is 28.
        static_assert(sizeof(DescriptionRecord) == 48);

        // One object serves the description answer and all image answers of a load; index names
        // the entry whose image is being requested.
        struct DescriptionLoad
        {
            ScriptingGCHandle handle;
            int32_t total;
            int32_t index;
        };

        void OnDescriptionImageLoaded(void* user, const GameServices::Photo& photo, const char* error)
        {
            const DescriptionLoad& load = *static_cast<DescriptionLoad*>(user);
            // Failed images count as well, otherwise one missing picture would keep the total from
            // being reached and the script's callback from being queued.
            ++s_DescriptionImages;
            if (error == nullptr)
                InvokeGameCenterCallbackNow("SetAchievementDescriptionImage", TextureFromPhoto(photo), load.index);
            // With three descriptions the count goes 1, 2, 3, and the third answer resets it for
            // the next load and queues the trigger. The records and images were delivered at once,
            // so scripts hear of completion after the list is filled.
            if (s_DescriptionImages == load.total)
            {
                s_DescriptionImages = 0;
                QueueGameCenterCallback("TriggerAchievementDescriptionCallback", load.handle);
            }
        }

        void OnDescriptionsLoaded(void* user, const GameServices::AchievementDescription* descriptions, size_t answered,
            const char* error)
        {
            DescriptionLoad& load = *static_cast<DescriptionLoad*>(user);
            // On failure both steps are queued, clearing first and with a size of 0, so the
            // script's callback is still triggered.
            if (error != nullptr)
            {
                ConsolePrintf("Failed to load achievement descriptions %s\n", error);
                QueueGameCenterCallback("ClearAchievementDescriptions", 0);
                QueueGameCenterCallback("TriggerAchievementDescriptionCallback", load.handle);
                return;
            }
            const size_t count = descriptions != nullptr ? Capped(answered, "achievement descriptions") : 0;
            InvokeGameCenterCallbackNow("ClearAchievementDescriptions", int32_t(count));
            // Without descriptions there is no image request, so no image answer could queue the
            // trigger; it is queued here instead.
            if (count == 0)
            {
                QueueGameCenterCallback("TriggerAchievementDescriptionCallback", load.handle);
                return;
            }
            // Has to be set before the first image request, since an answer given inside that
            // request already compares its count with it.
            load.total = int32_t(count);
            for (size_t i = 0; i < count; ++i)
            {
                const GameServices::AchievementDescription& d = descriptions[i];
                DescriptionRecord record = {};
                record.identifier = NewStringOrNull(d.identifier);
                record.title = NewStringOrNull(d.title);
                record.achieved = NewStringOrNull(d.achievedDescription);
                record.unachieved = NewStringOrNull(d.unachievedDescription);
                record.hidden = d.hidden ? 1 : 0;
                record.points = d.maximumPoints;
                // The record is a local passed by address. That works with an immediate call; a
                // queued one would read it after its lifetime.
                InvokeGameCenterCallbackNow("SetAchievementDescription", &record, int32_t(i));
                // Set just before the request because the image handler reads it from the shared
                // load. The next round overwrites it, so an image has to be answered within its
                // own request to reach the right entry.
                load.index = int32_t(i);
                GameServices::LoadAchievementImage(d.identifier, &OnDescriptionImageLoaded, &load);
            }
        }

        // ---- achievements ----------------------------------------------------------------------

        constexpr int32_t kAchievementRecordSize = 32;

        // The element size given here must be the one later passed to ScriptingArrayElementPtr, or
        // the records would be written at wrong offsets. A count of 0 asks for an empty array.
        ScriptingArrayPtr NewRecordArray(ScriptingClassPtr klass, int32_t size, size_t count)
        {
            return ScriptingApi::NewArray(klass, size, intptr_t(count));
        }

        struct AchievementsLoad
        {
            ScriptingGCHandle handle;
        };

        // The script gets its answer in one immediate call. A failed load hands over an empty
        // array, not null; the array is null when the managed record class is missing.
        void OnAchievementsLoaded(void* user, const GameServices::Achievement* achievements, size_t answered,
            const char* error)
        {
            AchievementsLoad& load = *static_cast<AchievementsLoad*>(user);
            ScriptingClassPtr klass = GetGameCenterScriptingClasses().gcAchievementData;
            size_t count = 0;
            if (error != nullptr)
                ConsolePrintf("Failed to load achievements %s\n", error);
            else
                count = achievements != nullptr ? Capped(answered, "achievements") : 0;
            ScriptingArrayPtr array = klass != nullptr ? NewRecordArray(klass, kAchievementRecordSize, count) : nullptr;
            if (error == nullptr)
            {
                // The cache is refreshed even when no array could be made, so later progress
                // reports compare with the new values.
                Cache().Replace(achievements, count);
                for (size_t i = 0; array != nullptr && i < count; ++i)
                {
                    const GameServices::Achievement& a = achievements[i];
                    ConsolePrintf("Nr %d: %s - %d - %s\n", int(i), a.identifier ? a.identifier : "(null)",
                        a.completed ? 1 : 0, DateText(a.lastReported).text);
                    char* element = static_cast<char*>(ScriptingArrayElementPtr(array, kAchievementRecordSize, i));
                    // Layout of the 32-byte record: identifier at 0, percentage at 8, then
                    // completed, hidden and the date as 4-byte integers at 16, 20 and 24. That
                    // uses 28 bytes, and 4 of padding keep the next record's reference aligned to
                    // 8. The offsets must follow the managed type.
                    StoreString(element, a.identifier);
                    std::memcpy(element + 8, &a.percentComplete, sizeof(double));
                    const int32_t values[3] = {a.completed ? 1 : 0, a.hidden ? 1 : 0, EpochSeconds(a.lastReported)};
                    std::memcpy(element + 16, values, sizeof(values));
                }
            }
            InvokeGameCenterCallbackNow("AchievementCallbackWrapper", load.handle.Resolve(), array);
            // Released after the call, so the callback stays alive while the array and its strings
            // are allocated and while it runs.
            load.handle.Release();
        }

        struct ProgressReport
        {
            ScriptingGCHandle handle;
            core::string identifier;
            double progress;
            bool answered = false;

            // The first answer wins. When the services report success, 1 is queued and the closing
            // Answer(false) in ReportProgress does nothing, so the callback handle goes into the
            // queue once.
            void Answer(bool success)
            {
                if (answered)
                    return;
                answered = true;
                QueueGameCenterCallback("ProgressCallbackWrapper", handle, success ? 1 : 0);
            }
        };

        void OnAchievementReported(void* user, bool succeeded)
        {
            static_cast<ProgressReport*>(user)->Answer(succeeded);
        }

        void ReportWithCache(ProgressReport& report)
        {
            AchievementCache& cache = Cache();
            cache.exists = true;
            if (double* cached = cache.Find(report.identifier))
            {
                // With 40 cached, a report of 40 is refused and 40.5 goes on. With 100 cached even
                // 120 is refused by the first test, since the achievement is complete.
                if (*cached >= 100.0 || *cached >= report.progress)
                {
                    report.Answer(false);
                    return;
                }
                *cached = report.progress;
            }
            else
                cache.Store(report.identifier, report.progress);
            GameServices::ReportAchievement(report.identifier.c_str(), report.progress, s_ShowsBanner,
                &OnAchievementReported, &report);
        }

        // Runs when a report finds no cache: the services' progress is fetched first so that the
        // report is compared with it.
        void OnAchievementsLoadedForReport(void* user, const GameServices::Achievement* achievements, size_t answered,
            const char* error)
        {
            ProgressReport& report = *static_cast<ProgressReport*>(user);
            // The cache is not created on an error, so the next report tries the load again.
            if (error != nullptr)
            {
                report.Answer(false);
                return;
            }
            // A cache that exists by now is kept rather than replaced.
            if (!Cache().exists)
                Cache().Replace(achievements, achievements != nullptr ? Capped(answered, "achievements") : 0);
            ReportWithCache(report);
        }

        // A reset has no script callback of its own, so there is no handle to carry and the user
        // pointer is unused.
        void OnAchievementsReset(void*, bool succeeded)
        {
            QueueGameCenterCallback("TriggerResetAchievementCallback", succeeded ? 1 : 0);
        }

        // ---- scores ----------------------------------------------------------------------------

        constexpr int32_t kScoreRecordSize = 48;

        // Writes a 48-byte score record: board at 0, value at 8, date at 16, formatted value at
        // 24, player at 32, rank at 40. Null texts are skipped, so the caller must pass zeroed
        // memory for those references to read as null.
        void FillScoreData(char* element, const GameServices::Score& score)
        {
            if (score.leaderboardId != nullptr)
                StoreString(element, score.leaderboardId);
            const uint64_t value = uint64_t(score.value);
            // Splits the 64-bit value with the low half first: 4294967298 becomes {2, 1}, and -1
            // becomes two halves of all ones. Going through uint64_t keeps the shift well defined
            // for negative scores.
            const uint32_t halves[2] = {uint32_t(value), uint32_t(value >> 32)};
            std::memcpy(element + 8, halves, sizeof(halves));
            const int32_t date = EpochSeconds(score.date);
            std::memcpy(element + 16, &date, sizeof(date));
            if (score.formattedValue != nullptr)
                StoreString(element + 24, score.formattedValue);
            if (score.playerId != nullptr)
                StoreString(element + 32, score.playerId);
            std::memcpy(element + 40, &score.rank, sizeof(score.rank));
        }

        // An error or a page without scores gives an empty array, and a missing managed class
        // gives null. Callers pass either on as it is.
        ScriptingArrayPtr ScoreArray(const GameServices::ScorePage& page, const char* error)
        {
            ScriptingClassPtr klass = GetGameCenterScriptingClasses().gcScoreData;
            const size_t count = error == nullptr && page.scores != nullptr ? Capped(page.count, "scores") : 0;
            if (klass == nullptr)
                return nullptr;
            ScriptingArrayPtr array = NewRecordArray(klass, kScoreRecordSize, count);
            for (size_t i = 0; i < count; ++i)
            {
                const GameServices::Score& score = page.scores[i];
                ConsolePrintf("Nr %d: %s - %s - %s\n", int(i), score.playerId ? score.playerId : "(null)",
                    score.formattedValue ? score.formattedValue : "(null)", DateText(score.date).text);
                FillScoreData(static_cast<char*>(ScriptingArrayElementPtr(array, kScoreRecordSize, i)), score);
            }
            return array;
        }

        struct PlainScoreLoad
        {
            ScriptingGCHandle handle;
        };

        // Final owner of the load: it calls the script, releases the handle and frees the object,
        // so the services must answer a load at most once.
        void OnPlainScoresLoaded(void* user, const GameServices::ScorePage& page, const char* error)
        {
            PlainScoreLoad* load = static_cast<PlainScoreLoad*>(user);
            if (error != nullptr)
                ConsolePrintf("Failed to load scores %s\n", error);
            InvokeGameCenterCallbackNow("ScoreLoaderCallbackWrapper", load->handle.Resolve(), ScoreArray(page, error));
            load->handle.Release();
            LUDEX_DELETE(load, kMemScriptingNativeRuntime);
        }

        // Does nothing when the board is gone or has no such method. An exception from the script
        // lands in the local variable, so the caller's remaining calls on the board still run.
        void InvokeOnBoard(ScriptingObjectPtr board, const char* method, ScriptingArguments& arguments)
        {
            if (board == nullptr)
                return;
            ScriptingInvocation invocation(board, method);
            if (invocation.method == nullptr)
                return;
            invocation.CopyFrom(arguments);
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
        }

        void SendLeaderboardDetails(const GameServices::ScorePage& page, ScriptingObjectPtr board)
        {
            // Without a score of the local player the method is not called at all, and the board
            // keeps what it had.
            if (page.localPlayerScore != nullptr)
            {
                // Zeroed because FillScoreData skips null texts, and aligned to 8 because it holds
                // references and is passed by address as a managed record.
                alignas(8) char record[kScoreRecordSize] = {};
                FillScoreData(record, *page.localPlayerScore);
                ScriptingArguments arguments;
                arguments.AddPointer(record);
                InvokeOnBoard(board, "SetLocalScore", arguments);
            }
            ScriptingArguments range;
            range.AddInt(int32_t(uint32_t(page.maxRange)));
            InvokeOnBoard(board, "SetMaxRange", range);
            ScriptingArguments title;
            title.AddString(page.title != nullptr ? page.title : "");
            InvokeOnBoard(board, "SetTitle", title);
        }

        // Fills the board with immediate calls and queues the script's callback last, so the
        // callback finds scores, range and title in place.
        void OnBoardScoresLoaded(void* user, const GameServices::ScorePage& page, const char* error)
        {
            GcLeaderboard& record = *static_cast<GcLeaderboard*>(user);
            // Cleared before any script runs: IsLoading already answers false inside the board's
            // methods, and the destructor has no finished load to forget.
            record.m_LoadId = 0;
            if (error != nullptr)
            {
                ConsolePrintf("Failed to load scores %s\n", error);
                QueueGameCenterCallback("LeaderboardCallbackWrapper", record.m_Callback, 0);
                // The queued call now carries the handle. The record's copy is replaced without a
                // Release, so that neither the destructor nor a new LoadScores frees it under the
                // queue.
                record.m_Callback = ScriptingGCHandle();
                return;
            }
            ScriptingObjectPtr board = record.GetManagedLeaderboard();
            ScriptingArguments scores;
            scores.AddArray(ScoreArray(page, nullptr));
            InvokeOnBoard(board, "SetScores", scores);
            SendLeaderboardDetails(page, board);
            QueueGameCenterCallback("LeaderboardCallbackWrapper", record.m_Callback, 1);
            record.m_Callback = ScriptingGCHandle();
        }

        struct BoardCreation
        {
            GcLeaderboard* record;
            dynamic_array<core::string> players{kMemTempAlloc};
        };

        void StartBoardLoad(GcLeaderboard& record, const char* const* players, size_t playerCount)
        {
            record.m_Created = true;
            // The query points into the record's identifier and the caller's player list without
            // copying them, so both have to stay unchanged during the LoadScores call.
            GameServices::ScoreQuery query{record.m_Identifier.c_str(), record.m_TimeScope, record.m_PlayerScope,
                record.m_RangeStart, record.m_RangeLength, players, playerCount};
            // 0 means no load is running. It is set before the request because OnBoardScoresLoaded
            // may run inside it; storing the returned number unchecked would make a finished load
            // look active.
            record.m_LoadId = 0;
            const uint32_t id = GameServices::LoadScores(query, &OnBoardScoresLoaded, &record);
            // An answer given at once has already cleared the record's load.
            if (GameServices::IsScoreLoadRunning(id))
                record.m_LoadId = id;
        }

        // A failed player lookup does not fail the board: the scores are then requested without a
        // player list, by scope and range alone.
        void OnBoardPlayersLoaded(void* user, const GameServices::Player* players, size_t answered, const char* error)
        {
            GcLeaderboard& record = *static_cast<GcLeaderboard*>(user);
            if (error != nullptr || players == nullptr)
            {
                ConsolePrintf("Failed to init leaderboard with player ids %s\n", error ? error : "(no players)");
                StartBoardLoad(record, nullptr, 0);
                return;
            }
            const size_t count = Capped(answered, "players");
            // Holds pointers to the services' own texts, which are needed until StartBoardLoad
            // returns. A null id becomes "", so the list keeps the answer's length.
            dynamic_array<const char*> ids(kMemTempAlloc);
            for (size_t i = 0; i < count; ++i)
                ids.push_back(players[i].playerId != nullptr ? players[i].playerId : "");
            StartBoardLoad(record, ids.data(), ids.size());
        }

        // ---- screens ---------------------------------------------------------------------------

        void OnScreenClosed(void* user)
        {
            // The user pointer is the address of the flag of the screen that was opened, which
            // lets one handler serve both screens.
            bool& shown = *static_cast<bool*>(user);
            shown = false;
            GetApplicationFocus().SetFocused(true);
        }

        // Opens page 0 for leaderboards or 1 for achievements. The flag and the focus change after
        // the services accept, so a refused screen does not leave the application unfocused with
        // no close event to restore it.
        void ShowScreen(bool& shown, int32_t page, const char* leaderboardId, int32_t timeScope)
        {
            if (!GameServices::IsPresent())
                return;
            if (!GameServices::ShowScreen(page, leaderboardId, timeScope, &OnScreenClosed, &shown))
                return;
            shown = true;
            GetApplicationFocus().SetFocused(false);
        }
    }

    void GcAchievementDescription::LoadAchievementDescriptions(ScriptingObjectPtr callback)
    {
        // Without the services no handle is taken, and the callback is not called.
        if (!GameServices::IsPresent())
            return;
        // The load lives in this stack frame and its address goes to the services, so the
        // descriptions and all their images have to be answered before this function returns.
        DescriptionLoad load;
        load.handle.AcquireStrong(callback);
        load.total = 0;
        load.index = 0;
        GameServices::LoadAchievementDescriptions(&OnDescriptionsLoaded, &load);
    }

    void GcAchievementDescription::ShowAchievementsUI()
    {
        ShowScreen(s_AchievementsScreen, 1, nullptr, 0);
    }

    void GcAchievement::LoadAchievements(ScriptingObjectPtr callback)
    {
        if (!GameServices::IsPresent())
            return;
        // Also a local whose address is handed out: the answer has to arrive within the call
        // below.
        AchievementsLoad load;
        load.handle.AcquireStrong(callback);
        GameServices::LoadAchievements(&OnAchievementsLoaded, &load);
    }

    void GcAchievement::ReportProgress(const char* identifier, double progress, ScriptingObjectPtr callback)
    {
        if (!GameServices::IsPresent())
            return;
        ProgressReport report;
        report.handle.AcquireStrong(callback);
        report.identifier = identifier != nullptr ? identifier : "";
        report.progress = progress;
        // Example without a cache: reporting 25 for "a" loads the achievements, finds "a" at 10,
        // raises it to 25 and sends the report. A following report of 20 finds the cache, is
        // refused, and does not reach the services.
        if (Cache().exists)
            ReportWithCache(report);
        else
            GameServices::LoadAchievements(&OnAchievementsLoadedForReport, &report);
        report.Answer(false);  // a report the services left unanswered ends here as false
    }

    void GcAchievement::ResetAllAchievements()
    {
        if (GameServices::IsPresent())
            GameServices::ResetAchievements(&OnAchievementsReset, nullptr);
    }

    void GcAchievement::ShowDefaultAchievementBanner(bool show)
    {
        s_ShowsBanner = show;
    }

    double GcAchievement::CachedProgress(const char* identifier)
    {
        const double* found = Cache().Find(core::string(identifier ? identifier : ""));
        return found != nullptr ? *found : -1.0;
    }

    void GcAchievement::ResetState()
    {
        AchievementCache& cache = Cache();
        // With the flag cleared, the next report loads the achievements again before comparing.
        cache.exists = false;
        cache.ids.clear();
        cache.percents.clear();
        s_ShowsBanner = false;
        s_DescriptionImages = 0;
    }

    void GcScore::LoadScores(const char* leaderboardId, ScriptingObjectPtr callback)
    {
        if (!GameServices::IsPresent())
            return;
        // On the heap, unlike the achievement loads, so the answer may come after this function
        // has returned. OnPlainScoresLoaded frees it.
        auto* load = LUDEX_NEW(PlainScoreLoad, kMemScriptingNativeRuntime)();
        load->handle.AcquireStrong(callback);
        // In order: board, time scope 2 (all time), player scope 0, first place 1, one entry, and
        // no player list.
        GameServices::ScoreQuery query{leaderboardId != nullptr ? leaderboardId : "", 2, 0, 1, 1, nullptr, 0};
        GameServices::LoadScores(query, &OnPlainScoresLoaded, load);
    }

    // The strong handle keeps the managed board alive for as long as the native record exists.
    GcLeaderboard::GcLeaderboard(ScriptingObjectPtr managedLeaderboard)
    {
        m_Managed.AcquireStrong(managedLeaderboard);
    }

    GcLeaderboard::~GcLeaderboard()
    {
        // A load still running must not answer into a freed record.
        if (m_LoadId != 0)
            GameServices::ForgetScoreLoad(m_LoadId);
        if (m_Managed.HasTarget())
            m_Managed.Release();
        // A callback still held here has not been queued: its load was dropped or not started.
        // Those already queued were detached from the record.
        if (m_Callback.HasTarget())
            m_Callback.Release();
    }

    ScriptingObjectPtr GcLeaderboard::GetManagedLeaderboard() const
    {
        return m_Managed.Resolve();
    }

    void GcLeaderboard::LoadScores(ScriptingArrayPtr playerIds, const core::string& leaderboardId, int32_t rangeStart,
        int32_t rangeLength, int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback)
    {
        // Copied into the record because the query points at this text, possibly after the
        // caller's string is gone when the players are looked up first.
        m_Identifier = leaderboardId;
        m_RangeStart = rangeStart;
        m_RangeLength = rangeLength;
        m_PlayerScope = playerScope;
        m_TimeScope = timeScope;
        // The record holds one callback at a time, so one left from an earlier load is released
        // before its handle is overwritten.
        if (m_Callback.HasTarget())
            m_Callback.Release();
        m_Callback.AcquireStrong(callback);
        if (!GameServices::IsPresent())
            return;
        // Null means no player filter, and the scores are requested straight away. An array, even
        // an empty one, goes through the player lookup first.
        if (playerIds == nullptr)
        {
            StartBoardLoad(*this, nullptr, 0);
            return;
        }
        // Owns the texts behind the pointers given to LoadPlayers, so they are good for the length
        // of that call.
        const PlayerIdTexts ids(playerIds);
        GameServices::LoadPlayers(ids.Data(), ids.Size(), &OnBoardPlayersLoaded, this);
    }

    // False while the players are still being looked up, since the board is not made yet. The
    // services are asked as well, so a stored number alone does not count as loading.
    bool GcLeaderboard::IsLoading() const
    {
        return m_Created && m_LoadId != 0 && GameServices::IsScoreLoadRunning(m_LoadId);
    }

    void GcLeaderboard::ShowLeaderboardUI()
    {
        ShowScreen(s_LeaderboardScreen, 0, nullptr, 2);
    }

    // A null identifier is turned into "" here because null, as passed by the overload without
    // arguments, stands for the default board.
    void GcLeaderboard::ShowLeaderboardUI(const char* leaderboardId, int32_t timeScope)
    {
        ShowScreen(s_LeaderboardScreen, 0, leaderboardId != nullptr ? leaderboardId : "", timeScope);
    }
}
