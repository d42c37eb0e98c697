// Runs the game's scripts in the test process: the object model, the managed runtime with every
// internal call of the engine registered, preferences in a temporary data folder and a system
// language the test chooses; and the objects and script components the scene tests build their
// scenes from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Game/Scripts/GameCommon.h"
#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"

class DelayedCallManager;
class GameObject;
class MonoManager;
class Object;
class TimeManager;

namespace GameTests
{
    class GameScriptTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite();
        void SetUp() override;
        void TearDown() override;

        // The system language the engine reports (LudexEngine.SystemLanguage values).
        static void SetSystemLanguage(int language);
        // Forgets the values in memory and reads the preferences file again, as the next run does.
        static void ReloadPreferences();
        // The preferences file of the data folder.
        static std::string PreferencesFile();

        // A managed-code manager that has loaded the assemblies, searched in the order given.
        static MonoManager* LoadAssemblies(std::initializer_list<const char*> assemblies);
        // A time manager put in the context when it has none: the one made, or null.
        static TimeManager* AddTimeManagerIfMissing();
        // Takes out and destroys what AddTimeManagerIfMissing made; null does nothing.
        static void RemoveTimeManager(TimeManager* time);
        // A new delayed-call manager in the context; `saved` gets the one it stands in for.
        static DelayedCallManager* ReplaceDelayedCalls(Object*& saved);
        // Destroys the objects still alive, the last made first, and empties the list.
        static void DestroyObjects(std::vector<int32_t>& instanceIDs);
        // The engine's clock on the test's own ticks, which only AdvanceClock moves, until EndClock.
        static void BeginClock();
        static void AdvanceClock(uint64_t nanoseconds);
        static void EndClock();

        // "ClassName: message" of the managed exception the action raised, or "(none)".
        template<typename Action>
        static std::string Raised(Action&& action)
        {
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                return Describe(exception.Get());
            }
            return "(none)";
        }
        static std::string Describe(System::Object* exception);
        static System::String* Str(const char* text) { return ostrel::NewString(text); }
        static std::string Utf8(System::String* text) { return Game::Text::Utf8(text); }

        std::string m_Folder;
    };

    // Scene objects and script components made by the test, destroyed by its TearDown through m_Objects.
    class GameSceneTest : public GameScriptTest
    {
    protected:
        // An active object with a transform, under the parent when one is given.
        GameObject* NewObject(const char* name, GameObject* parent = nullptr);
        static LudexEngine::GameObject* Managed(GameObject* go);

        // The managed instance of a new script component of the class on the object.
        System::Object* AddScriptInstance(GameObject* go, const char* assembly, const char* space, const char* name);
        template<typename T>
        T* AddScript(GameObject* go, const char* assembly, const char* space, const char* name)
        {
            return reinterpret_cast<T*>(AddScriptInstance(go, assembly, space, name));
        }
        template<typename T>
        T* AddScript(GameObject* go, const char* name)
        {
            return AddScript<T>(go, "Game.dll", "Game", name);
        }
        template<typename T>
        T* AddUi(GameObject* go, const char* name)
        {
            return AddScript<T>(go, "LudexEngine.UI.dll", "LudexEngine.UI", name);
        }

        // On an inactive object: an enabled text makes a generator, whose finalizer starts a thread.
        LudexEngine::UI::Text* NewText(const char* name);
        LudexEngine::UI::Button* NewButton(const char* name);
        LudexEngine::AnimationModule::Animator* NewAnimator(GameObject* go);
        static std::string Shown(LudexEngine::UI::Text* text) { return Utf8(text->GetText()); }

        std::vector<int32_t> m_Objects;
    };
}
