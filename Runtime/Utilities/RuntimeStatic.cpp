/*
 * Keeps a global linked list of start-up nodes, runs their functions in sorted passes, and builds
 * and frees the objects behind RuntimeStatic. Registering only links a node; a pass copies the
 * list into an array, sorts it, and walks it forwards for start-up or backwards for clean-up. The
 * initialized flag joins the two: clean-up calls only nodes that a start-up pass has visited. The
 * list has no lock, so registration and passes must not overlap between threads.
 */
#include "Runtime/Utilities/RuntimeStatic.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    // Null by constant initialisation, before any constructor runs, so statics of other files can
    // register in whatever order they are built.
    InitCleanupRegistration* g_Head = nullptr;

    bool NodeBefore(const InitCleanupRegistration* a, const InitCleanupRegistration* b)
    {
        if (a->order != b->order)
            return a->order < b->order;
        // The address breaks ties, so nodes of equal order sort the same way in both passes and
        // clean-up is an exact reversal.
        return a < b;
    }

    // Copies the list into a block of the label and sorts it; count receives the node count.
    InitCleanupRegistration** CollectSorted(MemLabelId label, size_t& count)
    {
        count = 0;
        for (InitCleanupRegistration* n = g_Head; n; n = n->next)
            ++count;
        InitCleanupRegistration** nodes = static_cast<InitCleanupRegistration**>(
            LUDEX_MALLOC(label, count * sizeof(InitCleanupRegistration*)));
        size_t i = 0;
        for (InitCleanupRegistration* n = g_Head; n; n = n->next)
            nodes[i++] = n;
        std::sort(nodes, nodes + count, NodeBefore);
        return nodes;
    }

    void CopyName(char* destination, const char* name)
    {
        if (name == nullptr)
            name = "";
        const size_t length = std::min(strlen(name), RuntimeStaticBase::kNameCapacity - 1);
        memcpy(destination, name, length);
        destination[length] = '\0';
    }
}

InitCleanupRegistration* InitCleanupRegistration::Register(InitCleanupRegistration* node, Function init,
    Function cleanup, int32_t order, void* userData)
{
    node->order = order;
    node->userData = userData;
    node->initFunction = init;
    node->cleanupFunction = cleanup;
    node->initialized = false;
    node->previous = nullptr;
    node->next = g_Head;
    if (g_Head)
        g_Head->previous = node;
    g_Head = node;
    return node;
}

void InitCleanupRegistration::Unregister(InitCleanupRegistration* node)
{
    if (node->previous)
        node->previous->next = node->next;
    else if (g_Head == node)
        g_Head = node->next;
    if (node->next)
        node->next->previous = node->previous;
    node->next = nullptr;
    node->previous = nullptr;
}

ScopedInitCleanupList::ScopedInitCleanupList() : m_SavedHead(g_Head)
{
    g_Head = nullptr;
}

ScopedInitCleanupList::~ScopedInitCleanupList()
{
    g_Head = m_SavedHead;
}

void RunAllInitializers()
{
    size_t count;
    InitCleanupRegistration** nodes = CollectSorted(kMemTempAlloc, count);
    for (size_t i = 0; i < count; ++i)
    {
        InitCleanupRegistration* n = nodes[i];
        if (n->initFunction && !n->initialized)
            n->initFunction(n->userData);
        // Set even when there is no initialisation function. A RuntimeStatic built on first use
        // registers none, and clean-up would otherwise pass over it.
        n->initialized = true;
    }
    LUDEX_FREE(kMemTempAlloc, nodes);
}

void RunAllCleanups()
{
    size_t count;
    InitCleanupRegistration** nodes = CollectSorted(kMemManager, count);
    // The test comes before the decrement, which suits an unsigned index: a count of 3 visits 2,
    // 1, 0, and a count of 0 visits nothing.
    for (size_t i = count; i-- > 0;)
    {
        InitCleanupRegistration* n = nodes[i];
        if (n->cleanupFunction && n->initialized)
            n->cleanupFunction(n->userData);
        // Clearing the flag lets a later start-up pass run the node again.
        n->initialized = false;
    }
    LUDEX_FREE(kMemManager, nodes);
}

RuntimeStaticBase::RuntimeStaticBase(MemLabelId label, size_t alignment, const char* areaName, const char* objectName,
    InitCleanupRegistration::Function init, InitCleanupRegistration::Function cleanup)
    : m_Instance(nullptr), m_Label(label), m_Alignment(alignment)
{
    InitCleanupRegistration::Register(&m_Registration, init, cleanup, 0, this);
    SetNames(areaName, objectName);
}

RuntimeStaticBase::~RuntimeStaticBase()
{
    InitCleanupRegistration::Unregister(&m_Registration);
}

void RuntimeStaticBase::SetNames(const char* areaName, const char* objectName)
{
    CopyName(m_AreaName, areaName);
    CopyName(m_ObjectName, objectName);
}

void RuntimeStaticBase::Initialize(size_t objectSize, ConstructFunction construct)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
    // Two threads can both find no object and come here; the second to get the lock sees the first
    // one's object and leaves.
    if (m_Instance.load(std::memory_order_relaxed) != nullptr)
        return;
    void* memory = MallocInternal(objectSize, m_Alignment, m_Label, kAllocateOptionNone,
        "Runtime/Utilities/RuntimeStatic", __LINE__);
    // Published only once constructed; the release store pairs with the acquire load in
    // GetInstance, so a reader sees a finished object.
    m_Instance.store(construct(memory, m_Label), std::memory_order_release);
}

void RuntimeStaticBase::Destroy(DestructFunction destruct)
{
    // No lock is taken, so no other thread may be using the object. The pointer is cleared at the
    // end, after which Get would build a new one.
    void* object = m_Instance.load(std::memory_order_acquire);
    if (object == nullptr)
        return;
    destruct(object);
    FreeWithLabel(object, m_Label);
    m_Instance.store(nullptr, std::memory_order_release);
}
