// Start-up and shutdown registration: statics queue nodes during static initialisation; the
// engine runs their initialisation functions in ascending order at start-up and their clean-up
// functions in the reverse order at shutdown. RuntimeStatic owns one process-wide object.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

struct InitCleanupRegistration
{
    typedef void (*Function)(void* userData);

    int32_t order;
    void* userData;
    Function initFunction;
    Function cleanupFunction;
    bool initialized;
    InitCleanupRegistration* next;
    InitCleanupRegistration* previous;

    // Fills the node (not initialised) and links it at the head of the global list.
    static InitCleanupRegistration* Register(InitCleanupRegistration* node, Function initFunction,
        Function cleanupFunction, int32_t order, void* userData);
    static void Unregister(InitCleanupRegistration* node);
};

// Sets the global list aside for its lifetime, so a test can run the passes over its own nodes.
class ScopedInitCleanupList
{
public:
    ScopedInitCleanupList();
    ~ScopedInitCleanupList();
    ScopedInitCleanupList(const ScopedInitCleanupList&) = delete;
    ScopedInitCleanupList& operator=(const ScopedInitCleanupList&) = delete;

private:
    InitCleanupRegistration* m_SavedHead;
};

// Runs the initialisation functions of the nodes not visited yet, by order then node address.
void RunAllInitializers();
// Runs the clean-up functions of the initialised nodes in the reverse of the start-up order.
void RunAllCleanups();

// A static that registers one node at static initialisation and unlinks it at process exit.
class RegisterRuntimeInitializeAndCleanup
{
public:
    RegisterRuntimeInitializeAndCleanup(InitCleanupRegistration::Function init,
        InitCleanupRegistration::Function cleanup, int32_t order = 0, void* userData = nullptr)
    {
        InitCleanupRegistration::Register(&m_Node, init, cleanup, order, userData);
    }
    ~RegisterRuntimeInitializeAndCleanup() { InitCleanupRegistration::Unregister(&m_Node); }
    RegisterRuntimeInitializeAndCleanup(const RegisterRuntimeInitializeAndCleanup&) = delete;
    RegisterRuntimeInitializeAndCleanup& operator=(const RegisterRuntimeInitializeAndCleanup&) = delete;

    InitCleanupRegistration& GetNode() { return m_Node; }

private:
    InitCleanupRegistration m_Node;
};

// The untyped part of a RuntimeStatic.
class RuntimeStaticBase
{
public:
    typedef void* (*ConstructFunction)(void* memory, MemLabelId label);
    typedef void (*DestructFunction)(void* object);

    static constexpr size_t kNameCapacity = 32;

    RuntimeStaticBase(const RuntimeStaticBase&) = delete;
    RuntimeStaticBase& operator=(const RuntimeStaticBase&) = delete;

    // Constructs the object unless it exists already; safe from any thread.
    void Initialize(size_t objectSize, ConstructFunction construct);
    // Names are cut to 31 characters; null reads as empty.
    void SetNames(const char* areaName, const char* objectName);

    void* GetInstance() const { return m_Instance.load(std::memory_order_acquire); }
    bool IsInitialized() const { return GetInstance() != nullptr; }
    MemLabelId GetLabel() const { return m_Label; }
    size_t GetAlignment() const { return m_Alignment; }
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }
    InitCleanupRegistration& GetRegistration() { return m_Registration; }

protected:
    RuntimeStaticBase(MemLabelId label, size_t alignment, const char* areaName, const char* objectName,
        InitCleanupRegistration::Function init, InitCleanupRegistration::Function cleanup);
    ~RuntimeStaticBase();

    // Runs the destructor, frees the memory and forgets the object; nothing when there is none.
    void Destroy(DestructFunction destruct);

private:
    std::atomic<void*> m_Instance;
    MemLabelId m_Label;
    size_t m_Alignment;
    char m_AreaName[kNameCapacity];
    char m_ObjectName[kNameCapacity];
    InitCleanupRegistration m_Registration;
    alignas(64) ReadWriteSpinLock m_Lock;
};

// Owns one object of T. Constructed at start-up when `constructAtStartup` is set, else on first use;
// destroyed by the shutdown pass.
template<typename T, bool constructAtStartup = false>
class RuntimeStatic : public RuntimeStaticBase
{
public:
    explicit RuntimeStatic(MemLabelId label, size_t alignment = 16, const char* areaName = nullptr,
        const char* objectName = nullptr)
        : RuntimeStaticBase(label, alignment, areaName, objectName,
              constructAtStartup ? &RuntimeStatic::InitializeCallback : nullptr, &RuntimeStatic::DestroyCallback)
    {
    }

    T* Get()
    {
        void* p = GetInstance();
        if (p == nullptr)
        {
            Initialize(sizeof(T), &Construct);
            p = GetInstance();
        }
        return static_cast<T*>(p);
    }
    T* operator->() { return Get(); }
    T& operator*() { return *Get(); }

    void Destroy() { RuntimeStaticBase::Destroy(&Destruct); }

private:
    static void* Construct(void* memory, MemLabelId label) { return ConstructWithLabel(memory, label, 0); }

    // Objects whose constructor takes the label get it.
    template<typename U = T>
    static auto ConstructWithLabel(void* memory, MemLabelId label, int) -> decltype(U(label), (void*)nullptr)
    {
        return new (memory) U(label);
    }
    template<typename U = T>
    static void* ConstructWithLabel(void* memory, MemLabelId, long)
    {
        return new (memory) U();
    }

    static void Destruct(void* object) { static_cast<T*>(object)->~T(); }
    static void InitializeCallback(void* self) { static_cast<RuntimeStatic*>(self)->Get(); }
    static void DestroyCallback(void* self) { static_cast<RuntimeStatic*>(self)->Destroy(); }
};
