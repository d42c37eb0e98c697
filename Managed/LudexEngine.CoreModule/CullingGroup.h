// LudexEngine.CullingGroup: the managed half of an engine culling group. The engine delivers the
// spheres whose visibility or distance band changed through the static SendEvents, which hands each
// event record to the group's state-change callback.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine
{
    // One sphere's change, as the engine writes it (8 bytes).
    struct CullingGroupEvent
    {
        int32_t m_Index;
        uint8_t m_PrevState;
        uint8_t m_ThisState;
    };

    struct CullingGroup : System::Object
    {
        struct StateChanged : System::MulticastDelegate
        {
            void Invoke(CullingGroupEvent sphere) { ostrel::InvokeDelegate<void>(this, sphere); }
            OSTREL_DELEGATE_ASYNC
        };

        System::IntPtr m_Ptr;
        ostrel::Ref<StateChanged> m_OnStateChanged;

        // A group the script never disposed is reported to the engine.
        void Finalize();
        static void SendEvents(CullingGroup* group, System::IntPtr eventsPtr, int32_t count);
    };
}
