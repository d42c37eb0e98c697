// The meshing kind: a provider reconstructs the surroundings as meshes. The engine registers its
// functions and gives it two allocators to fill: the list of mesh infos, and the vertex and index
// buffers of one mesh.
#pragma once

#include "Modules/XR/Subsystems/XRBuiltinKinds.h"
#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Utilities/dynamic_array.h"

// The buffers of one mesh: engine-owned (carved from one block) or the provider's own.
class XRMeshDataAllocator
{
public:
    explicit XRMeshDataAllocator(uint32_t allowedAttributes, MemLabelId label = kMemVR);
    virtual ~XRMeshDataAllocator();
    XRMeshDataAllocator(const XRMeshDataAllocator&) = delete;
    XRMeshDataAllocator& operator=(const XRMeshDataAllocator&) = delete;

    LudexXRMeshDescriptor* Allocate(size_t vertexCount, size_t indexCount, int32_t indexFormat, uint32_t attributes,
        int32_t topology);
    void SetMesh(const LudexXRMeshDescriptor& mesh);
    void SetUserValue(void* value) { m_UserValue = value; }

    const LudexXRMeshDescriptor& GetDescriptor() const { return m_Descriptor; }
    uint32_t GetUsedAttributes() const { return m_UsedAttributes; }
    size_t GetCapacity() const { return m_Capacity; }
    const void* GetBuffer() const { return m_Buffer; }
    bool EngineOwnsBuffers() const { return m_EngineOwns; }
    void* GetUserValue() const { return m_UserValue; }

private:
    MemLabelId m_Label;
    void* m_Buffer;
    size_t m_Capacity;
    uint32_t m_AllowedAttributes;
    uint32_t m_UsedAttributes;
    LudexXRMeshDescriptor m_Working;
    LudexXRMeshDescriptor m_Descriptor;
    void* m_UserValue;
    bool m_EngineOwns;
};

// The mesh infos a provider reports: 24-byte records.
struct XRMeshInfoArray
{
    XRMeshInfoArray() : bytes(kMemVR) {}
    size_t GetCount() const { return bytes.size() / kLudexXRMeshInfoSize; }
    dynamic_array<uint8_t> bytes;
};

struct XRMeshIdHash
{
    uint32_t operator()(const LudexXRMeshId& id) const;
};
struct XRMeshIdEqual
{
    bool operator()(const LudexXRMeshId& a, const LudexXRMeshId& b) const;
};

class XRMeshingSubsystem;

class XRMeshSubsystemDescriptor : public XRBuiltinDescriptorOf<XRMeshSubsystemDescriptor, XRMeshingSubsystem>
{
public:
    XRMeshSubsystemDescriptor();
    void RegisterProviderInterface() override;
};

class XRMeshingSubsystem : public XRSubsystem
{
public:
    // A mesh generation waiting for its background job.
    struct GenerationRequest
    {
        int32_t status = 0;
        JobFence fence;
        XRMeshDataAllocator* result = nullptr;
    };
    static constexpr int32_t kGenerationCancelled = 3;

    XRMeshingSubsystem();
    ~XRMeshingSubsystem() override;

    void Stop() override;
    void Shutdown() override;
    const char* GetInstanceClassName() const override { return "XRMeshSubsystem"; }

    // Entries 0 to 4 of the meshing table.
    static void* AllocateMeshInfos(LudexXRMeshInfoAllocator allocator, size_t count);
    static LudexXRMeshDescriptor* AllocateMesh(LudexXRMeshDataAllocator allocator, size_t vertexCount,
        size_t indexCount, int32_t indexFormat, uint32_t attributes, int32_t topology);
    static void SetMesh(LudexXRMeshDataAllocator allocator, const LudexXRMeshDescriptor* mesh);
    static void SetMeshUserValue(LudexXRMeshDataAllocator allocator, void* value);
    static int32_t RegisterMeshProvider(LudexSubsystemHandle handle, const LudexXRMeshProvider* provider);
    // Entry 4 of the older table.
    static int32_t RegisterOlderMeshProvider(LudexSubsystemHandle handle, const LudexXRMeshProviderV1* provider);

    const LudexXRMeshProvider& GetProvider() const { return m_Provider; }
    typedef core::hash_map<LudexXRMeshId, GenerationRequest, XRMeshIdHash, XRMeshIdEqual> RequestMap;
    const RequestMap& GetPendingRequests() const { return m_Pending; }

private:
    LudexXRMeshProvider m_Provider;
    RequestMap m_Pending;
    // Finished generations, pushed by their jobs: each node's data[0] is its allocator.
    AtomicStack* m_Completed;
};
