// The scripting manager of the GUI tests (the engine's assemblies and the test's own, loaded in order) and
// their fixture's base.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Mono/MonoManager.h"

namespace IMGUITests
{
    // The first assembly is the engine's (type 0), the others script assemblies (type 2).
    inline MonoManager* MakeScriptingManager(std::initializer_list<const char*> assemblies)
    {
        MonoManager* mono = Physics2DTests::Produce<MonoManager>();
        dynamic_array<core::string> names(kMemTempAlloc);
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (const char* name : assemblies)
        {
            names.push_back(core::string(name));
            types.push_back(names.size() == 1 ? 0 : 2);
        }
        mono->SetAssemblyList(names, types);
        mono->AwakeFromLoad(0);
        return mono;
    }

    // The first display's current event, put back when the test ends: events sent through the GUI
    // manager stay in it, a used one among them.
    class SavedCurrentEvent
    {
    public:
        SavedCurrentEvent()
        {
            if (GUIState* state = GUIState::GetForDisplay(0))
            {
                m_Record = state->m_CurrentEvent;
                m_Event = *m_Record;
            }
        }
        ~SavedCurrentEvent()
        {
            GUIState* state = GUIState::GetForDisplay(0);
            if (m_Record != nullptr && state != nullptr && state->m_CurrentEvent == m_Record)
                *m_Record = m_Event;
        }

    private:
        InputEvent* m_Record = nullptr;
        InputEvent m_Event;
    };

    // A test on the managed runtime, whose suite makes the master event current (the first object with a
    // finaliser: the runtime's finaliser thread starts there, outside the tests), with its scripting manager.
    class ManagedGUITest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            Physics2DTests::EnsureManagedRuntimeStarted();
            LudexEngine::Event::Internal_MakeMasterEventCurrent(0);
        }

        MonoManager* m_Mono = nullptr;

    private:
        SavedCurrentEvent m_SavedEvent;
    };
}
