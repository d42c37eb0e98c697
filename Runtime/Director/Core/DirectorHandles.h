// Versioned handles to playables, outputs and graphs: a pooled node and a version. Retiring a node
// moves its version on by 2, so every handle taken before stops being valid; nodes are never freed,
// so a stale handle is always safe to test.
#pragma once

#include <cstdint>

struct DirectorHandleNode
{
    DirectorHandleNode* next = nullptr;
    uint32_t version = 0;
    void* target = nullptr;  // null once retired
};

enum DirectorHandleKind
{
    kDirectorPlayableNode = 0,
    kDirectorGraphNode = 1,
    kDirectorOutputNode = 2,
};

// A node from the kind's pool, with its current version.
DirectorHandleNode* AcquireHandleNode(DirectorHandleKind kind);
// Clears the target, adds 2 to the version and returns the node to the kind's pool.
void RetireHandleNode(DirectorHandleKind kind, DirectorHandleNode* node);
// Puts new nodes of the given version into the kind's pool until it holds `count` free nodes.
void FillHandleNodePool(DirectorHandleKind kind, int32_t count, uint32_t version);

DirectorHandleNode* TakePlayableHandleNode();
void RetirePlayableHandleNode(DirectorHandleNode* node);

template<class T>
struct DirectorHandle
{
    DirectorHandleNode* node;
    uint32_t version;

    // The node is there and its version equals this version with bit 0 cleared.
    bool IsValid() const { return node != nullptr && node->version == (version & ~1u); }
    bool IsNullHandle() const { return node == nullptr && version == 0; }
    T* Resolve() const { return IsValid() ? static_cast<T*>(node->target) : nullptr; }
    bool operator==(const DirectorHandle& other) const { return node == other.node && version == other.version; }
    bool operator!=(const DirectorHandle& other) const { return !(*this == other); }
};

class Playable;
class PlayableOutput;
class PlayableGraph;

typedef DirectorHandle<Playable> HPlayable;
typedef DirectorHandle<PlayableOutput> HPlayableOutput;
typedef DirectorHandle<PlayableGraph> HPlayableGraph;

extern const HPlayable kNullPlayableHandle;
