/*
 * Passes script calls on agents and paths to internal calls, one stub for each, and turns the
 * results back into managed types. A path object holds a native record from its constructor until
 * its finaliser, and CalculatePath joins the two types by emptying a path before the native side
 * fills it. In the other direction the engine calls NavMesh, which passes the event on to a static
 * delegate. The blocks at the end register the types and members with the runtime.
 */
#include "Managed/LudexEngine.AIModule/AIModule.h"
#include "Managed/InternalCall.h"

namespace LudexEngine::AI
{
    namespace
    {
        LUDEX_ICALL_STUB(s_SetDestination, LudexEngine_AI_NavMeshAgent, SetDestination_Injected)
        LUDEX_ICALL_STUB(s_SetDestinationProperty, LudexEngine_AI_NavMeshAgent, set_destination_Injected)
        LUDEX_ICALL_STUB(s_GetRemainingDistance, LudexEngine_AI_NavMeshAgent, get_remainingDistance)
        LUDEX_ICALL_STUB(s_Stop, LudexEngine_AI_NavMeshAgent, Stop)
        LUDEX_ICALL_STUB(s_SetUpdateRotation, LudexEngine_AI_NavMeshAgent, set_updateRotation)
        LUDEX_ICALL_STUB(s_CalculatePath, LudexEngine_AI_NavMeshAgent, CalculatePathInternal_Injected)
        LUDEX_ICALL_STUB(s_InitializeNavMeshPath, LudexEngine_AI_NavMeshPath, InitializeNavMeshPath)
        LUDEX_ICALL_STUB(s_DestroyNavMeshPath, LudexEngine_AI_NavMeshPath, DestroyNavMeshPath)
        LUDEX_ICALL_STUB(s_ClearCorners, LudexEngine_AI_NavMeshPath, ClearCornersInternal)
        LUDEX_ICALL_STUB(s_GetStatus, LudexEngine_AI_NavMeshPath, get_status)
    }

    void NavMeshPath::_ctor()
    {
        m_Ptr.value = s_InitializeNavMeshPath();
    }

    void NavMeshPath::Finalize()
    {
        // The destroy call runs only when a record is held, so a path whose constructor got a null
        // record destroys nothing.
        if (void* path = PlainWrapper::Take(m_Ptr))
            s_DestroyNavMeshPath(path);
    }

    void NavMeshPath::ClearCorners()
    {
        s_ClearCorners(this);
        // The managed array would otherwise outlive the native corners just cleared and still show
        // an earlier route.
        m_Corners = nullptr;
    }

    NavMeshPathStatus NavMeshPath::get_status()
    {
        return NavMeshPathStatus(s_GetStatus(this));
    }

    bool NavMeshAgent::SetDestination(Vector3 target)
    {
        // The native takes the vector by address; it points at this call's own by-value copy,
        // which lives until the native returns.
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
        // A path object may be reused, so its corners from an earlier route must go before the
        // native calculates the new one.
        path->ClearCorners();
        return s_CalculatePath(this, &targetPosition, path);
    }

    void NavMesh::Internal_CallOnNavMeshPreUpdate()
    {
        // Null means that no callback is set. The local makes sure that the delegate invoked is
        // the one tested.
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
    // Stop is registered apart from the groups around it so that the obsolete attribute after it
    // applies to Stop alone.
    OSTREL_METHODS(SetDestination, set_destination, get_remainingDistance)
    OSTREL_METHOD(Stop)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString("Set isStopped to true instead.")))
    OSTREL_METHODS(set_updateRotation, CalculatePath)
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
