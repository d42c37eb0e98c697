/*
 * Recycles handle nodes through one free list per kind and checks playable handles for script
 * callers. A handle pairs a node with the version it had when the handle was made, so once a node
 * is retired its older handles no longer match. Nodes pass from acquire to an owner, back through
 * retire and out again, with each pool's lock covering its list. The checks build on one another
 * and report a failure through an optional exception slot.
 */
#include "Runtime/Director/Core/HPlayable.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Threads/Mutex.h"

const HPlayable kNullPlayableHandle = {nullptr, 0};

namespace
{
    struct HandleNodePool
    {
        Mutex lock;
        DirectorHandleNode* free = nullptr;
    };

    // Indexed directly by the node kind with no range check, so a kind must stay within 0 to 2.
    HandleNodePool s_NodePools[3];
}

DirectorHandleNode* AcquireHandleNode(DirectorHandleKind kind)
{
    HandleNodePool& pool = s_NodePools[kind];
    Mutex::AutoLock lock(pool.lock);
    DirectorHandleNode* node = pool.free;
    if (node != nullptr)
        pool.free = node->next;
    else
        node = LUDEX_NEW(DirectorHandleNode, kMemDirector)();
    node->next = nullptr;
    return node;
}

void RetireHandleNode(DirectorHandleKind kind, DirectorHandleNode* node)
{
    if (node == nullptr)
        return;
    HandleNodePool& pool = s_NodePools[kind];
    Mutex::AutoLock lock(pool.lock);
    // The node is kept rather than freed, so an old handle can still read its version and find it
    // changed: a handle made at version 4 now meets 6.
    node->target = nullptr;
    node->version += 2;
    node->next = pool.free;
    pool.free = node;
}

void FillHandleNodePool(DirectorHandleKind kind, int32_t count, uint32_t version)
{
    HandleNodePool& pool = s_NodePools[kind];
    Mutex::AutoLock lock(pool.lock);
    // Tops the list up instead of adding count nodes: with 3 free and a count of 5, 2 are made.
    // Nodes already in the list keep their own version.
    int32_t present = 0;
    for (DirectorHandleNode* node = pool.free; node != nullptr && present < count; node = node->next)
        ++present;
    for (; present < count; ++present)
    {
        DirectorHandleNode* node = LUDEX_NEW(DirectorHandleNode, kMemDirector)();
        node->version = version;
        node->next = pool.free;
        pool.free = node;
    }
}

DirectorHandleNode* TakePlayableHandleNode()
{
    return AcquireHandleNode(kDirectorPlayableNode);
}

void RetirePlayableHandleNode(DirectorHandleNode* node)
{
    RetireHandleNode(kDirectorPlayableNode, node);
}

namespace PlayableHandle
{
    bool IsValid(const HPlayable& handle)
    {
        return handle.IsValid();
    }

    bool ValidatePlayableHandle(const HPlayable& handle, ScriptingExceptionPtr* exception)
    {
        if (handle.IsValid() || handle.IsNullHandle())
            return true;
        if (exception != nullptr)
            *exception = Scripting::CreateArgumentException(
                "The Playable is invalid. It has either been Disposed or was never created.");
        return false;
    }

    bool ValidateNonNullPlayableHandle(const HPlayable& handle, ScriptingExceptionPtr* exception)
    {
        if (!ValidatePlayableHandle(handle, exception))
            return false;
        if (!handle.IsNullHandle())
            return true;
        if (exception != nullptr)
            *exception = Scripting::CreateArgumentNullException("The Playable is null.");
        return false;
    }

    ScriptingObjectPtr GetPlayableType(const HPlayable& handle, ScriptingExceptionPtr* exception)
    {
        // A stale handle is a null reference here, not the argument error of the other checks.
        if (!handle.IsValid() && !handle.IsNullHandle())
        {
            if (exception != nullptr)
                *exception = Scripting::CreateNullReferenceException(
                    "The Playable is invalid. It has either been Disposed or was never created.");
            return nullptr;
        }
        // Stale handles have returned above, so this fails just for the null handle, and the
        // Resolve below has a live target.
        if (!ValidateNonNullPlayableHandle(handle, exception))
            return nullptr;
        ScriptingClassPtr klass = handle.Resolve()->GetScriptClass();
        return klass != nullptr ? ScriptingApi::ClassToTypeObject(klass) : nullptr;
    }
}
