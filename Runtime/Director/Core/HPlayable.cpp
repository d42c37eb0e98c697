#include "Runtime/Director/Core/HPlayable.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
    Mutex s_PlayableNodePoolLock;
    DirectorHandleNode* s_FreePlayableNodes = nullptr;
}

DirectorHandleNode* TakePlayableHandleNode()
{
    Mutex::AutoLock lock(s_PlayableNodePoolLock);
    DirectorHandleNode* node = s_FreePlayableNodes;
    if (node != nullptr)
        s_FreePlayableNodes = node->next;
    else
        node = LUDEX_NEW(DirectorHandleNode, kMemDirector)();
    node->next = nullptr;
    return node;
}

void RetirePlayableHandleNode(DirectorHandleNode* node)
{
    if (node == nullptr)
        return;
    Mutex::AutoLock lock(s_PlayableNodePoolLock);
    node->target = nullptr;
    node->version += 2;
    node->next = s_FreePlayableNodes;
    s_FreePlayableNodes = node;
}

Playable::~Playable()
{
    RetirePlayableHandleNode(m_HandleNode);
}

HPlayable Playable::GetHandle()
{
    if (m_HandleNode == nullptr)
        m_HandleNode = TakePlayableHandleNode();
    m_HandleNode->target = this;
    return HPlayable{m_HandleNode, m_HandleNode->version};
}

ScriptingClassPtr Playable::GetScriptClass() const
{
    return Scripting::FindClassInAssembly("LudexEngine.CoreModule.dll", "LudexEngine.Playables", "Playable");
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
        if (!ValidateNonNullPlayableHandle(handle, exception))
            return nullptr;
        ScriptingClassPtr klass = handle.Resolve()->GetScriptClass();
        return klass != nullptr ? ScriptingApi::ClassToTypeObject(klass) : nullptr;
    }
}
