#include "Managed/LudexEngine.AIModule/AIModule.h"

namespace LudexEngine::AI
{
    namespace
    {
        OSTREL_ICALL(s_SetDestination, "LudexEngine.AI.NavMeshAgent::SetDestination_Injected(LudexEngine.Vector3&)",
            bool(NavMeshAgent*, Vector3*))
        OSTREL_ICALL(s_SetDestinationProperty,
            "LudexEngine.AI.NavMeshAgent::set_destination_Injected(LudexEngine.Vector3&)",
            void(NavMeshAgent*, Vector3*))
        OSTREL_ICALL(s_GetRemainingDistance, "LudexEngine.AI.NavMeshAgent::get_remainingDistance()",
            float(NavMeshAgent*))
        OSTREL_ICALL(s_Stop, "LudexEngine.AI.NavMeshAgent::Stop()", void(NavMeshAgent*))
        OSTREL_ICALL(s_SetUpdateRotation, "LudexEngine.AI.NavMeshAgent::set_updateRotation(System.Boolean)",
            void(NavMeshAgent*, uint8_t))
        OSTREL_ICALL(s_CalculatePath,
            "LudexEngine.AI.NavMeshAgent::CalculatePathInternal_Injected(LudexEngine.Vector3&,LudexEngine.AI."
            "NavMeshPath)",
            bool(NavMeshAgent*, Vector3*, NavMeshPath*))
        OSTREL_ICALL(s_InitializeNavMeshPath, "LudexEngine.AI.NavMeshPath::InitializeNavMeshPath()", void*())
        OSTREL_ICALL(s_DestroyNavMeshPath, "LudexEngine.AI.NavMeshPath::DestroyNavMeshPath(System.IntPtr)", void(void*))
        OSTREL_ICALL(s_ClearCorners, "LudexEngine.AI.NavMeshPath::ClearCornersInternal()", void(NavMeshPath*))
        OSTREL_ICALL(s_GetStatus, "LudexEngine.AI.NavMeshPath::get_status()", int32_t(NavMeshPath*))
    }

    void NavMeshPath::_ctor()
    {
        m_Ptr.value = s_InitializeNavMeshPath();
    }

    void NavMeshPath::Finalize()
    {
        if (void* path = PlainWrapper::Take(m_Ptr))
            s_DestroyNavMeshPath(path);
    }

    void NavMeshPath::ClearCorners()
    {
        s_ClearCorners(this);
        m_Corners = nullptr;
    }

    NavMeshPathStatus NavMeshPath::get_status()
    {
        return NavMeshPathStatus(s_GetStatus(this));
    }

    bool NavMeshAgent::SetDestination(Vector3 target)
    {
        return s_SetDestination(this, &target);
    }

    void NavMeshAgent::set_destination(Vector3 value)
    {
        s_SetDestinationProperty(this, &value);
    }

    float NavMeshAgent::get_remainingDistance()
    {
        return s_GetRemainingDistance(this);
    }

    void NavMeshAgent::Stop()
    {
        s_Stop(this);
    }

    void NavMeshAgent::set_updateRotation(bool value)
    {
        s_SetUpdateRotation(this, value ? 1 : 0);
    }

    bool NavMeshAgent::CalculatePath(Vector3 targetPosition, NavMeshPath* path)
    {
        if (path == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException",
                "Object reference not set to an instance of an object");
        path->ClearCorners();
        return s_CalculatePath(this, &targetPosition, path);
    }

    void NavMesh::Internal_CallOnNavMeshPreUpdate()
    {
        if (OnNavMeshPreUpdate* callback = onPreUpdate)
            callback->Invoke();
    }
}

OSTREL_NAMESPACE(LudexEngine::AI, "LudexEngine.AIModule.dll", "LudexEngine.AI")

OSTREL_ENUM(LudexEngine::AI::NavMeshPathStatus)
{
    OSTREL_ENUM_VALUES(PathComplete, PathPartial, PathInvalid)
}

OSTREL_CLASS(LudexEngine::AI::NavMeshPath, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Internal)
    OSTREL_FIELD(m_Corners, Internal)
    OSTREL_CTOR()
    OSTREL_FINALIZER(Finalize)
    OSTREL_METHODS(ClearCorners, get_status)
}

OSTREL_CLASS(LudexEngine::AI::NavMeshAgent, LudexEngine::Behaviour, Sealed)
{
    OSTREL_METHODS(SetDestination, set_destination, get_remainingDistance, Stop, set_updateRotation, CalculatePath)
}

OSTREL_CLASS(LudexEngine::AI::NavMesh::OnNavMeshPreUpdate, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::AI::NavMesh, System::Object, Sealed)
{
    OSTREL_FIELDS(onPreUpdate)
    OSTREL_METHOD(Internal_CallOnNavMeshPreUpdate, Private)
}
