// What the rewards and promotion tests share: the rewards fixture (the managed assemblies, a test
// clock, the notification center, the persistent objects the menus read).
#pragma once

#include <png.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/Fuzz/PromoFeedFuzzDriver.h"
#include "Game/Scripts/GameClock.h"
#include "Game/Scripts/Messenger.h"
#include "Game/Scripts/Notifications.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Scripts/PromoPanels.h"
#include "Game/Scripts/Promotion.h"
#include "Game/Scripts/Results.h"
#include "Game/Scripts/Rewards.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Game/Scripts/UiUtilities.h"
#include "Game/Scripts/WebPage.h"
#include "Game/Tests/GameTestSupport.h"
#include "Managed/AdsKit/AdsKit.h"
#include "Managed/LudexEngine.CoreModule/PlayerPrefs.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Platform/UIKit/LocalNotifications.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "PlatformDependent/iPhoneFiles/UserFolders.h"
#include "Runtime/Application/ApplicationPlatform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Tests/FifoOpenWatch.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Shell/LocalNotificationPlugin.h"
#include "Shell/LudexAppController.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace GameTests
{
    using namespace Game;
    using UiText = LudexEngine::UI::Text;

    // Tests move time by writing this variable. The clock source reads it on each call, so a new
    // value takes effect without installing the source again.
    inline int64_t s_RewardsNow = 0;
    inline int64_t RewardsTestClock()
    {
        return s_RewardsNow;
    }
    // 2026-12-19 00:00:00 UTC.
    inline constexpr int64_t kRewardsMidnight = 1797638400;

    // State here is mostly static or shared between tests, so what SetUp installs, TearDown must
    // clear. Objects made through NewObject are destroyed for the test.
    class GameRewardsTest : public GameSceneTest
    {
    protected:
        void SetUp() override
        {
            // Names GameScriptTest directly, so an override in GameSceneTest itself would not run.
            // TearDown ends with the matching call.
            GameScriptTest::SetUp();
            // Must come before the AddScript calls below, which find their classes by name in
            // these assemblies.
            m_Manager = LoadAssemblies({"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.UI.dll",
                "LudexEngine.AnimationModule.dll", "LudexEngine.LudexWebRequestModule.dll",
                "LudexEngine.LudexWebRequestWWWModule.dll", "Game.dll"});
            m_Time = AddTimeManagerIfMissing();
            GetTimeManager().ResetTime(true);
            CoinWallet::Coins = 0;
            // Starts each test at noon, 1797638400 + 43200 = 1797681600, twelve hours from
            // midnight on either side.
            s_RewardsNow = kRewardsMidnight + 12 * 3600;
            GameClock::SetSource(&RewardsTestClock);
            SetLocalNotificationGlue(&ShellLocalNotifications::Shared());
            ShellLocalNotifications::Shared().ResetCategories();
            // The center is shared by the whole process, so notifications left by an earlier test
            // would otherwise show up in Scheduled().
            plat::LocalNotificationCenter::Shared().Reset();

            // The clock and the notification state are set before these three scripts exist. Each
            // static Instance is then assigned by hand, so code that goes through Instance reaches
            // the same object as the fixture's field.
            dates = AddScript<PersistentObject>(NewObject("Dates"), "PersistentObject");
            PersistentObject::Instance = dates;
            data = AddScript<GameData>(NewObject("Data"), "GameData");
            GameData::Instance = data;
            ads = AddScript<AdsManager>(NewObject("Ads"), "AdsManager");
            AdsManager::Instance = ads;
        }

        void TearDown() override
        {
            // Scene objects go first, while the time manager and the script manager still exist.
            DestroyObjects(m_Objects);
            RemoveTimeManager(m_Time);
            Object::DestroyObject(m_Manager);
            // The three scripts were destroyed with m_Objects above, so these statics would
            // otherwise keep pointing at dead objects.
            PersistentObject::Instance = nullptr;
            GameData::Instance = nullptr;
            AdsManager::Instance = nullptr;
            AdsKit::AdsControl::Reset();
            // These handlers are static, so one set by a test would still be called in the next.
            PopupEvents::Opened = nullptr;
            PopupEvents::Closed = nullptr;
            GameClock::SetSource(nullptr);
            SetLocalNotificationGlue(nullptr);
            plat::LocalNotificationCenter::Shared().Reset();
            GameScriptTest::TearDown();
        }

        // Records the instance ID, not the pointer, in m_Objects for TearDown to destroy. The
        // object is created first and then given the requested active state.
        GameObject* NewObject(const char* name, bool active = true)
        {
            GameObject& go = CreateGameObject(name, "Transform", nullptr);
            m_Objects.push_back(go.GetInstanceID());
            go.SetActive(active);
            return &go;
        }

        // The host object is inactive, unlike the default of NewObject.
        LudexEngine::UI::Image* NewImage(const char* name)
        {
            return AddScript<LudexEngine::UI::Image>(NewObject(name, false), "LudexEngine.UI.dll", "LudexEngine.UI",
                "Image");
        }
        GameObject* NewAnimated(const char* name)
        {
            GameObject* go = NewObject(name);
            AddComponentByName(*go, "Animator");
            return go;
        }

        // Looks the key up in the game's own text table, so expectations follow that table instead
        // of repeating its wording.
        static std::string Translated(const char* key) { return Utf8(BuiltInTexts::Get(Str(key))); }

        // The popup with its box, contents, backdrop and close button.
        PopupEvents* MakePopup(GameObject* host)
        {
            PopupEvents* popup = AddScript<PopupEvents>(host, "PopupEvents");
            // The popup field holds a managed transform, while the unqualified Transform is the
            // engine's native component, so its managed wrapper is fetched and cast.
            popup->box = reinterpret_cast<LudexEngine::Transform*>(
                Scripting::GetManagedWrapper(NewObject("Box")->QueryComponent<Transform>()));
            // Pointers to the popup's own fields, so the loop fills all four in place, each with a
            // separate animated object.
            Ref<LudexEngine::GameObject>* contents[4] = {&popup->content1, &popup->content2, &popup->content3,
                &popup->content4};
            for (auto* content : contents)
                *content = Managed(NewAnimated("Content"));
            popup->amountText = NewText("Amount");
            popup->backdrop = Managed(NewObject("Backdrop"));
            popup->closeButton = Managed(NewObject("Close"));
            return popup;
        }

        // The dates object's time of day, as its fetch stores it.
        void SetClock(int hours, int minutes, int seconds = 0, int dayOffset = 0)
        {
            // Counts from the fixed midnight, not from the current test time, so repeated calls do
            // not add up. SetClock(1, 30, 0, 1) gives 86400 + 3600 + 1800 = 91800 seconds past it,
            // 01:30 on 20 December. Values are not range-checked: hour 24 is the next midnight,
            // and a negative dayOffset goes back.
            s_RewardsNow = kRewardsMidnight + dayOffset * 86400 + hours * 3600 + minutes * 60 + seconds;
        }

        // Returns a reference to the center's list, not a snapshot. Copy it to compare the
        // schedule before and after an action.
        static const dynamic_array<plat::LocalNotification>& Scheduled()
        {
            return plat::LocalNotificationCenter::Shared().Scheduled();
        }

        MonoManager* m_Manager = nullptr;
        TimeManager* m_Time = nullptr;
        // These three point to the same objects as the Instance statics. They are owned through
        // m_Objects, so a test must not destroy them itself.
        PersistentObject* dates = nullptr;
        GameData* data = nullptr;
        AdsManager* ads = nullptr;
    };
}
