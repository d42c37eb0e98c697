// The native halves of the navigation internal calls: the agent's destination, remaining distance,
// stop, rotation updates and path calculation, and the native path record a managed path owns.
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/NavMeshPath.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
    // The managed path: the object header, then the native record's address.
    struct ScriptNavMeshPath
    {
        // Two pointers' worth of space, which must match the managed object's layout because the
        // object's address is reinterpreted as this struct.
        void* header[2];
        NavMeshPath* nativePath;
    };

    // A null managed object and one without a native record both give null, so callers handle the
    // two cases alike.
    NavMeshPath* NativePathOf(ScriptingObjectPtr path)
    {
        return path ? reinterpret_cast<ScriptNavMeshPath*>(path)->nativePath : nullptr;
    }

    // The dereference at the end relies on the raise not returning.
    NavMeshPath& NativePathOrRaise(ScriptingObjectPtr path, const char* parameterName)
    {
        NavMeshPath* native = NativePathOf(path);
        if (!native)
            Scripting::RaiseArgumentNullException(parameterName);
        return *native;
    }

    bool NavMeshAgent_SetDestination_Injected(ScriptingObjectPtr self, const Vector3f* target)
    {
        NavMeshAgent& agent = ManagedSelf<NavMeshAgent>(self).GetReference();
        return agent.SetDestination(*target);
    }

    // Same request as the method above, but a property setter has no way to hand back the result,
    // so it is dropped.
    void NavMeshAgent_set_destination_Injected(ScriptingObjectPtr self, const Vector3f* target)
    {
        ManagedSelf<NavMeshAgent>(self).GetReference().SetDestination(*target);
    }

    float NavMeshAgent_get_remainingDistance(ScriptingObjectPtr self)
    {
        return ManagedSelf<NavMeshAgent>(self).GetReference().GetRemainingDistance();
    }

    void NavMeshAgent_Stop(ScriptingObjectPtr self)
    {
        ManagedSelf<NavMeshAgent>(self).GetReference().Stop();
    }

    // The agent is found by its instance ID rather than through the wrapper's cached address.
    bool NavMeshAgent_CalculatePathInternal_Injected(ScriptingObjectPtr self, const Vector3f* target,
        ScriptingObjectPtr path)
    {
        // The reference is discarded; the agent used below comes from the ID lookup.
        ManagedSelf<NavMeshAgent>(self).GetReference();
        NavMeshAgent* agent = PPtr<NavMeshAgent>::FromInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(self));
        if (!agent)
            Scripting::RaiseEmptyNullReferenceException();
        // Resolved after the agent, so a missing agent is reported before a missing path.
        NavMeshPath& native = NativePathOrRaise(path, "path");
        // A count of zero or less is reported as false.
        return agent->CalculatePolygonPath(*target, native) > 0;
    }

    void NavMeshAgent_set_updateRotation(ScriptingObjectPtr self, uint8_t value)
    {
        // The managed bool arrives as a byte, and each nonzero value counts as true.
        ManagedSelf<NavMeshAgent>(self).GetReference().SetUpdateFlag(kAgentUpdateRotation, value != 0);
    }

    NavMeshPath* NavMeshPath_InitializeNavMeshPath()
    {
        // Ownership passes to the managed caller, which gives the record back through
        // NavMeshPath_DestroyNavMeshPath. Both must use the same memory label.
        return LUDEX_NEW(NavMeshPath, kMemAI)();
    }

    // Receives only the record's address, so the managed object's nativePath field is not cleared
    // here. Null is ignored.
    void NavMeshPath_DestroyNavMeshPath(NavMeshPath* path)
    {
        if (path)
            LUDEX_DELETE(path, kMemAI);
    }

    void NavMeshPath_ClearCornersInternal(ScriptingObjectPtr self)
    {
        NavMeshPath& path = NativePathOrRaise(self, "_ludex_self");
        // Status and polygons are reset together, so an emptied path doesn't keep reporting its
        // former result.
        path.status = kPathInvalid;
        // Shrinking to zero creates no elements, so nothing is left uninitialised.
        path.polygons.resize_uninitialized(0);
    }

    int32_t NavMeshPath_get_status(ScriptingObjectPtr self)
    {
        return NativePathOrRaise(self, "_ludex_self").status;
    }
}

// The member name is pasted into the function name as well as registered, so the function must be
// called NavMeshAgent_ plus exactly that name.
#define LUDEX_NAV_AGENT_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_AI_NavMeshAgent, member, &NavMeshAgent_##member)
#define LUDEX_NAV_PATH_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_AI_NavMeshPath, member, &NavMeshPath_##member)

// A new internal call needs a line here besides its function; defining the function alone
// registers nothing.
LUDEX_NAV_AGENT_BINDING(SetDestination_Injected)
LUDEX_NAV_AGENT_BINDING(set_destination_Injected)
LUDEX_NAV_AGENT_BINDING(get_remainingDistance)
LUDEX_NAV_AGENT_BINDING(Stop)
LUDEX_NAV_AGENT_BINDING(CalculatePathInternal_Injected)
LUDEX_NAV_AGENT_BINDING(set_updateRotation)
LUDEX_NAV_PATH_BINDING(InitializeNavMeshPath)
LUDEX_NAV_PATH_BINDING(DestroyNavMeshPath)
LUDEX_NAV_PATH_BINDING(ClearCornersInternal)
LUDEX_NAV_PATH_BINDING(get_status)
