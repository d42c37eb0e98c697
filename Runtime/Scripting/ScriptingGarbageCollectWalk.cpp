// The managed side of the unused-asset collection: a liveness walk over managed objects that
// reports the engine objects whose wrappers it reaches, and the disable message of script objects
// that are about to be unloaded.
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/PreloadManager/GarbageCollectSharedAssets.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
    // Lives from BeginCollectWalk to EndCollectWalk and passes through the callbacks as an untyped
    // pointer, so they must cast it back to exactly this type.
    struct ManagedCollectWalk
    {
        ScriptingLivenessState* liveness = nullptr;
        ManagedReferenceWalk::Report report = nullptr;
        void* userData = nullptr;
    };

    void ReportCollectWrappers(ScriptingObjectPtr* objects, int count, void* userData)
    {
        ManagedCollectWalk& walk = *static_cast<ManagedCollectWalk*>(userData);
        std::vector<int32_t> ids;
        ids.reserve(size_t(count));
        // Wrappers with instance ID 0 are dropped, and a batch with nothing left is not reported:
        // IDs 12, 0 and 40 reach report as {12, 40} with count 2.
        for (int i = 0; i < count; ++i)
            if (int32_t id = Scripting::GetInstanceIDFromScriptingWrapper(objects[i]))
                ids.push_back(id);
        if (!ids.empty())
            walk.report(ids.data(), int(ids.size()), walk.userData);
    }

    void* BeginCollectWalk(ManagedReferenceWalk::Report report, void* userData)
    {
        const CommonScriptingClasses& common = GetCommonScriptingClasses();
        ScriptingClassPtr engineObject = common.engineImage
            ? ScriptingApi::FindClassInImage(common.engineImage, "LudexEngine", "Object")
            : nullptr;
        // Without the engine's Object class there is no type to filter by; null is returned before
        // the state is allocated, so nothing is left to free.
        if (!engineObject)
            return nullptr;
        ManagedCollectWalk* walk = new ManagedCollectWalk();
        walk->report = report;
        walk->userData = userData;
        // The state must hold report and userData before this call, which hands its address to the
        // callback.
        walk->liveness = ScriptingApi::LivenessBegin(engineObject, 0, &ReportCollectWrappers, walk, nullptr, nullptr);
        return walk;
    }

    void CollectWalkFromObject(void* walk, Object* object)
    {
        // Only a script component with a managed instance can act as a root; other objects are
        // skipped silently.
        if (MonoBehaviour* behaviour = dynamic_ludex_cast<MonoBehaviour>(object))
            if (ScriptingObjectPtr instance = behaviour->GetInstance())
                ScriptingApi::LivenessFromRoot(instance, static_cast<ManagedCollectWalk*>(walk)->liveness);
    }

    void CollectWalkFromStatics(void* walk)
    {
        ScriptingApi::LivenessFromStatics(static_cast<ManagedCollectWalk*>(walk)->liveness);
    }

    void EndCollectWalk(void* walk)
    {
        ManagedCollectWalk* state = static_cast<ManagedCollectWalk*>(walk);
        // Ended before the delete, because the liveness state was given this object as its
        // callback data and is itself read from it.
        ScriptingApi::LivenessEnd(state->liveness);
        delete state;
    }

    const ManagedReferenceWalk kManagedCollectWalk = {&BeginCollectWalk, &CollectWalkFromObject,
        &CollectWalkFromStatics, &EndCollectWalk};

    void SendDisableBeforeUnload(Object& host)
    {
        if (MonoBehaviour* behaviour = dynamic_ludex_cast<MonoBehaviour>(&host))
            behaviour->GetManagedReference().SendDisableToScriptObject(*behaviour);
    }

    // The single static instance installs both hooks during static initialization; the table it
    // passes is a constant with static storage, so the stored pointer stays valid.
    struct ManagedCollectWalkInstaller
    {
        ManagedCollectWalkInstaller()
        {
            SetManagedReferenceWalk(&kManagedCollectWalk);
            SetManagedHostUnloadNotice(&SendDisableBeforeUnload);
        }
    } s_ManagedCollectWalkInstaller;
}
