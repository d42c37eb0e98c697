// Playable handles: a pooled node and a version. Retiring a node moves its version on by 2, so a
// handle taken before stops being valid; nodes are never freed, so a stale handle is always safe
// to test.
#pragma once

#include <cstdint>

#include "Runtime/ScriptingBackend/ScriptingApi.h"

struct DirectorHandleNode
{
    DirectorHandleNode* next = nullptr;
    uint32_t version = 0;
    void* target = nullptr;  // null once retired
};

// A node from the playable-node pool, with its current version.
DirectorHandleNode* TakePlayableHandleNode();
// Clears the target, adds 2 to the version and returns the node to its pool.
void RetirePlayableHandleNode(DirectorHandleNode* node);

class Playable;

struct HPlayable
{
    DirectorHandleNode* node;
    uint32_t version;

    // The node is there and its version equals this version with bit 0 cleared.
    bool IsValid() const { return node != nullptr && node->version == (version & ~1u); }
    bool IsNullHandle() const { return node == nullptr && version == 0; }
    Playable* Resolve() const { return IsValid() ? static_cast<Playable*>(node->target) : nullptr; }
};

// The least of a playable that handles need: its node, taken on the first handle request and
// retired with the playable, and its managed class.
class Playable
{
public:
    Playable() = default;
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    HPlayable GetHandle();
    // The core managed class Playable; playables with a managed behaviour answer its class.
    virtual ScriptingClassPtr GetScriptClass() const;

private:
    DirectorHandleNode* m_HandleNode = nullptr;
};

// The handle checks offered to the script bindings. A failed check stores its managed exception
// in the slot when one is given.
namespace PlayableHandle
{
    bool IsValid(const HPlayable& handle);
    // Valid or the null handle; otherwise ArgumentException.
    bool ValidatePlayableHandle(const HPlayable& handle, ScriptingExceptionPtr* exception);
    // As above, and the null handle gives ArgumentNullException.
    bool ValidateNonNullPlayableHandle(const HPlayable& handle, ScriptingExceptionPtr* exception);
    // The managed type of the playable; null after a failed check.
    ScriptingObjectPtr GetPlayableType(const HPlayable& handle, ScriptingExceptionPtr* exception);
}
