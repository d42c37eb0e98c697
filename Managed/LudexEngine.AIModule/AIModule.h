// "LudexEngine.AIModule.dll": the navigation scripting API. An agent walks to destinations set by
// scripts and calculates paths into path objects; NavMesh raises its pre-update callback before
// each navigation step.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine::AI
{
    enum class NavMeshPathStatus : int32_t
    {
        PathComplete = 0,
        PathPartial = 1,
        PathInvalid = 2,
    };

    struct NavMeshPath : System::Object
    {
        // The native path record, made by the constructor and released by the finaliser.
        System::IntPtr m_Ptr;
        ostrel::Ref<ostrel::Array<Vector3>> m_Corners;

        void _ctor();
        void Finalize();
        void ClearCorners();
        NavMeshPathStatus get_status();
    };

    struct NavMeshAgent : Behaviour
    {
        bool SetDestination(Vector3 target);
        void set_destination(Vector3 value);
        float get_remainingDistance();
        // Kept for old scripts; setting the agent stopped does the same.
        void Stop();
        void set_updateRotation(bool value);
        // Clears the path's corners, then calculates the path to the target into it; a null path
        // raises NullReferenceException.
        bool CalculatePath(Vector3 targetPosition, NavMeshPath* path);
    };

    struct NavMesh : System::Object
    {
        struct OnNavMeshPreUpdate : System::MulticastDelegate
        {
            void Invoke() { ostrel::InvokeDelegate<void>(this); }
            OSTREL_DELEGATE_ASYNC
        };

        static inline ostrel::Ref<OnNavMeshPreUpdate> onPreUpdate;

        // Called by the engine before each navigation step.
        static void Internal_CallOnNavMeshPreUpdate();
    };
}
