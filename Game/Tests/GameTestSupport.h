// Runs the game's scripts in the test process: the object model, the managed runtime with every
// internal call of the engine registered, preferences in a temporary data folder and a system
// language the test chooses.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Managed/Game/GameCommon.h"

class DelayedCallManager;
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
}
