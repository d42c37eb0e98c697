/*
 * Connects mesh providers to the engine. Each registered interface table gives a provider the
 * allocation entries and one registration entry, which stores its functions in the subsystem's
 * m_Provider. When asked for meshes, a provider calls back through the table to fill an
 * XRMeshInfoArray or an XRMeshDataAllocator, whose buffers are either carved from one engine block
 * or borrowed from the provider. Providers built against the older record go through forwarding
 * functions, so the rest of the code sees one record layout. Background jobs push finished
 * allocators onto m_Completed, so Shutdown waits for their fences before the destructor drains
 * that stack.
 */
#include "Modules/XR/Subsystems/Meshing/XRMeshingSubsystem.h"

#include <xxhash.h>

#include <cstring>

#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    const XRKindInfo kXRMeshingKind = {"meshings", "XRMeshSubsystemDescriptor", "XRMeshSubsystem",
        kXRMeshingInterfaceGUID, 0};
    constexpr uint32_t kXRMeshIdSeed = 0x8F37154B;
    const char* const kXRMeshAllocatorSource = "Modules/XR/Subsystems/Meshing/XRMeshDataAllocator";

    int32_t XRMeshDefaultInfos(LudexSubsystemHandle, void*, LudexXRMeshInfoAllocator)
    {
        return kLudexXRFailure;
    }
    int32_t XRMeshDefaultAcquire(LudexSubsystemHandle, void*, const LudexXRMeshId*, LudexXRMeshDataAllocator)
    {
        return kLudexXRFailure;
    }
    int32_t XRMeshDefaultRelease(LudexSubsystemHandle, void*, const LudexXRMeshId*, const LudexXRMeshDescriptor*, void*)
    {
        return kLudexXRFailure;
    }
    int32_t XRMeshDefaultDensity(LudexSubsystemHandle, void*, float)
    {
        return kLudexXRFailure;
    }
    int32_t XRMeshDefaultVolume(LudexSubsystemHandle, void*, const float*, const float*)
    {
        return kLudexXRFailure;
    }
    // Stands in until a provider registers and for functions it leaves null, so the function
    // pointers in m_Provider can be called without a null check and simply report failure.
    const LudexXRMeshProvider kXRMeshDefaultProvider = {nullptr, &XRMeshDefaultInfos, &XRMeshDefaultAcquire,
        &XRMeshDefaultRelease, &XRMeshDefaultDensity, &XRMeshDefaultVolume};

    // What an older provider answers for the two functions it does not have.
    int32_t XRMeshOlderDensity(LudexSubsystemHandle, void*, float)
    {
        return 3;
    }
    int32_t XRMeshOlderVolume(LudexSubsystemHandle, void*, const float*, const float*)
    {
        return 3;
    }
    // Calls of the older record's functions through a current record whose user data is a copy of it.
    int32_t XRMeshOlderInfos(LudexSubsystemHandle handle, void* userData, LudexXRMeshInfoAllocator allocator)
    {
        const auto& older = *static_cast<const LudexXRMeshProviderV1*>(userData);
        // The older function gets older.userData, the provider's own pointer. The userData passed
        // in here is the engine's copy of the record, which the provider knows nothing about.
        return older.GetMeshInfos(handle, older.userData, allocator);
    }
    int32_t XRMeshOlderAcquire(LudexSubsystemHandle handle, void* userData, const LudexXRMeshId* id,
        LudexXRMeshDataAllocator allocator)
    {
        const auto& older = *static_cast<const LudexXRMeshProviderV1*>(userData);
        return older.AcquireMesh(handle, older.userData, id, allocator);
    }
    int32_t XRMeshOlderRelease(LudexSubsystemHandle handle, void* userData, const LudexXRMeshId* id,
        const LudexXRMeshDescriptor* mesh, void* pluginData)
    {
        const auto& older = *static_cast<const LudexXRMeshProviderV1*>(userData);
        return older.ReleaseMesh(handle, older.userData, id, mesh, pluginData);
    }

    // Bytes per index. An unknown format gives 0, so Allocate reserves no index space and leaves
    // the indices pointer null.
    size_t XRIndexBytes(int32_t format)
    {
        return format == kLudexXRIndexFormat16 ? 2 : format == kLudexXRIndexFormat32 ? 4 : 0;
    }

    // The vertex bytes of each attribute bit, in carving order.
    struct XRMeshAttributeBlock
    {
        uint32_t bit;
        size_t bytes;
    };
    // Positions are not listed because every mesh has them: 12 bytes per vertex, carved first. All
    // sizes are multiples of 4, so the indices that follow the vertex data start 4-byte aligned,
    // enough for either index format.
    const XRMeshAttributeBlock kXRMeshAttributeBlocks[] = {{kLudexXRMeshNormals, 12}, {kLudexXRMeshTangents, 16},
        {kLudexXRMeshUvs, 8}, {kLudexXRMeshColors, 4}};

    // Colours are the default case, so a new attribute bit needs its own case here as well as an
    // entry in kXRMeshAttributeBlocks; otherwise it would overwrite the colours pointer.
    void** XRMeshAttributePointer(LudexXRMeshDescriptor& mesh, uint32_t bit)
    {
        switch (bit)
        {
            case kLudexXRMeshNormals: return reinterpret_cast<void**>(&mesh.normals);
            case kLudexXRMeshTangents: return reinterpret_cast<void**>(&mesh.tangents);
            case kLudexXRMeshUvs: return reinterpret_cast<void**>(&mesh.uvs);
            default: return reinterpret_cast<void**>(&mesh.colors);
        }
    }

    // Fills the table for one interface GUID. Providers find functions by slot, so the order is a
    // binary contract. Both versions share every slot except 4, where the registration function
    // must match the record layout that the provider passes.
    void RegisterXRMeshTable(LudexInterfaceGUID guid, bool older)
    {
        void** table = RegisterXRProviderTable(guid);
        if (table == nullptr)
            return;
        table[0] = reinterpret_cast<void*>(&XRMeshingSubsystem::AllocateMeshInfos);
        table[1] = reinterpret_cast<void*>(&XRMeshingSubsystem::AllocateMesh);
        table[2] = reinterpret_cast<void*>(&XRMeshingSubsystem::SetMesh);
        table[3] = reinterpret_cast<void*>(&XRMeshingSubsystem::SetMeshUserValue);
        table[4] = older
            ? reinterpret_cast<void*>(&XRMeshingSubsystem::RegisterOlderMeshProvider)
            : reinterpret_cast<void*>(&XRMeshingSubsystem::RegisterMeshProvider);
        table[5] = reinterpret_cast<void*>(&XRSubsystemManager::RegisterProvider);
    }
}

XRMeshDataAllocator::XRMeshDataAllocator(uint32_t allowedAttributes, MemLabelId label)
    : m_Label(label)
    , m_Buffer(nullptr)
    , m_Capacity(0)
    , m_AllowedAttributes(allowedAttributes)
    , m_UsedAttributes(0)
    , m_Working{}
    , m_Descriptor{}
    , m_UserValue(nullptr)
    , m_EngineOwns(false)
{
}

XRMeshDataAllocator::~XRMeshDataAllocator()
{
    if (m_Buffer != nullptr)
        LUDEX_FREE(m_Label, m_Buffer);
}

// Lays out one mesh in a single block: positions, then each used attribute in table order, then
// indices. Attributes that were not allowed are dropped without an error, so a provider has to
// check for null pointers before writing. Returns null when the size overflows or memory runs out.
LudexXRMeshDescriptor* XRMeshDataAllocator::Allocate(size_t vertexCount, size_t indexCount, int32_t indexFormat,
    uint32_t attributes, int32_t topology)
{
    // Clearing the pointers first is what leaves attributes that are not carved below as null,
    // instead of pointing into the layout of an earlier mesh.
    m_Working = {};
    m_Working.vertexCount = vertexCount;
    m_Working.indexCount = indexCount;
    m_Working.indexFormat = indexFormat;
    m_Working.topology = topology;
    m_UsedAttributes = attributes & m_AllowedAttributes;

    size_t vertexBytes = 12;
    for (const XRMeshAttributeBlock& block : kXRMeshAttributeBlocks)
        if (m_UsedAttributes & block.bit)
            vertexBytes += block.bytes;
    const size_t indexBytes = XRIndexBytes(indexFormat);
    // Counts a provider cannot mean: nothing is allocated.
    if ((vertexCount != 0 && vertexBytes > SIZE_MAX / vertexCount) ||
        (indexCount != 0 && indexBytes > (SIZE_MAX - vertexBytes * vertexCount) / indexCount))
        return nullptr;
    // For example, 100 vertices with normals and uvs take 12 + 12 + 8 = 32 bytes each, and 300
    // 16-bit indices take 600, so 3800 bytes in all. Normals then start at 1200, uvs at 2400 and
    // indices at 3200.
    const size_t bytes = indexBytes * indexCount + vertexBytes * vertexCount;
    // The block only grows, so a smaller mesh reuses it. Pointers from an earlier Allocate may be
    // invalid after growth, and even without it the new layout overlaps the old one.
    if (m_Capacity < bytes)
    {
        void* grown = ReallocInternal(m_Buffer, bytes, 16, m_Label, kAllocateOptionMayFail, kXRMeshAllocatorSource,
            __LINE__);
        if (grown == nullptr)
            return nullptr;
        m_Buffer = grown;
        m_Capacity = bytes;
    }

    uint8_t* cursor = static_cast<uint8_t*>(m_Buffer);
    m_Working.positions = reinterpret_cast<float*>(cursor);
    cursor += 12 * vertexCount;
    for (const XRMeshAttributeBlock& block : kXRMeshAttributeBlocks)
    {
        if (!(m_UsedAttributes & block.bit))
            continue;
        *XRMeshAttributePointer(m_Working, block.bit) = cursor;
        cursor += block.bytes * vertexCount;
    }
    if (indexBytes != 0)
        m_Working.indices = cursor;
    m_EngineOwns = true;
    // The provider receives m_Descriptor and may edit it; m_Working keeps the layout as it was
    // carved.
    m_Descriptor = m_Working;
    return &m_Descriptor;
}

// Takes the provider's pointers without copying the data, so those buffers must outlive the
// engine's use of them. m_Descriptor keeps the mesh as given, while m_Working loses the attributes
// that are not allowed. If normals and colours are supplied but only normals are allowed,
// m_UsedAttributes has just the normals bit and m_Working.colors is null. A block from an earlier
// Allocate stays in m_Buffer for reuse.
void XRMeshDataAllocator::SetMesh(const LudexXRMeshDescriptor& mesh)
{
    m_Descriptor = mesh;
    m_Working = mesh;
    m_EngineOwns = false;
    m_UsedAttributes = 0;
    for (const XRMeshAttributeBlock& block : kXRMeshAttributeBlocks)
    {
        void** pointer = XRMeshAttributePointer(m_Working, block.bit);
        if (*pointer != nullptr && (m_AllowedAttributes & block.bit))
            m_UsedAttributes |= block.bit;
        else
            *pointer = nullptr;
    }
}

// Hashes the raw bytes of the id, matching the memcmp in XRMeshIdEqual. The two must change
// together, or equal ids could land in different buckets.
uint32_t XRMeshIdHash::operator()(const LudexXRMeshId& id) const
{
    return XXH32(&id, sizeof(id), kXRMeshIdSeed);
}

bool XRMeshIdEqual::operator()(const LudexXRMeshId& a, const LudexXRMeshId& b) const
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

XRMeshSubsystemDescriptor::XRMeshSubsystemDescriptor() : XRBuiltinDescriptorOf(kXRMeshingKind) {}

void XRMeshSubsystemDescriptor::RegisterProviderInterface()
{
    RegisterXRMeshTable(kXRMeshingInterfaceGUID, false);
    RegisterXRMeshTable(kXRMeshingInterfaceGUIDV1, true);
}

XRMeshingSubsystem::XRMeshingSubsystem()
    : m_Provider(kXRMeshDefaultProvider), m_Pending(kMemVR), m_Completed(CreateAtomicStack())
{
}

XRMeshingSubsystem::~XRMeshingSubsystem()
{
    // Completed generations that nobody collected are still owned here: both the allocator in
    // data[0] and the node itself are deleted before the stack goes.
    while (AtomicNode* node = m_Completed->Pop())
    {
        LUDEX_DELETE(static_cast<XRMeshDataAllocator*>(node->data[0]), kMemVR);
        LUDEX_DELETE(node, kMemVR);
    }
    DestroyAtomicStack(m_Completed);
}

// Replaces the whole list with count zeroed records, so fields the provider skips read as 0. Three
// infos make 72 bytes and GetCount() returns 3. The returned pointer lasts only until the array is
// resized again.
void* XRMeshingSubsystem::AllocateMeshInfos(LudexXRMeshInfoAllocator allocator, size_t count)
{
    if (allocator == nullptr || count > SIZE_MAX / kLudexXRMeshInfoSize)
        return nullptr;
    dynamic_array<uint8_t>& bytes = static_cast<XRMeshInfoArray*>(allocator)->bytes;
    bytes.clear();
    bytes.resize_initialized(count * kLudexXRMeshInfoSize, uint8_t(0));
    return bytes.data();
}

LudexXRMeshDescriptor* XRMeshingSubsystem::AllocateMesh(LudexXRMeshDataAllocator allocator, size_t vertexCount,
    size_t indexCount, int32_t indexFormat, uint32_t attributes, int32_t topology)
{
    if (allocator == nullptr)
        return nullptr;
    return static_cast<XRMeshDataAllocator*>(allocator)->Allocate(vertexCount, indexCount, indexFormat, attributes,
        topology);
}

void XRMeshingSubsystem::SetMesh(LudexXRMeshDataAllocator allocator, const LudexXRMeshDescriptor* mesh)
{
    if (allocator != nullptr && mesh != nullptr)
        static_cast<XRMeshDataAllocator*>(allocator)->SetMesh(*mesh);
}

void XRMeshingSubsystem::SetMeshUserValue(LudexXRMeshDataAllocator allocator, void* value)
{
    if (allocator != nullptr)
        static_cast<XRMeshDataAllocator*>(allocator)->SetUserValue(value);
}

int32_t XRMeshingSubsystem::RegisterMeshProvider(LudexSubsystemHandle handle, const LudexXRMeshProvider* provider)
{
    if (handle == nullptr)
        return kLudexXRFailure;
    LudexXRMeshProvider& target = static_cast<XRMeshingSubsystem*>(static_cast<XRSubsystem*>(handle))->m_Provider;
    // Resetting before the null check means a null provider unregisters the previous one, even
    // though the call returns failure. It also keeps functions of an earlier provider from mixing
    // with the new ones.
    target = kXRMeshDefaultProvider;
    if (provider == nullptr)
        return kLudexXRFailure;
    target.userData = provider->userData;
    XRCopyIfSet(target.GetMeshInfos, provider->GetMeshInfos);
    XRCopyIfSet(target.AcquireMesh, provider->AcquireMesh);
    XRCopyIfSet(target.ReleaseMesh, provider->ReleaseMesh);
    XRCopyIfSet(target.SetMeshDensity, provider->SetMeshDensity);
    XRCopyIfSet(target.SetBoundingVolume, provider->SetBoundingVolume);
    return kLudexXRSuccess;
}

int32_t XRMeshingSubsystem::RegisterOlderMeshProvider(LudexSubsystemHandle handle,
    const LudexXRMeshProviderV1* provider)
{
    // A null provider still has to reset the subsystem to its defaults, which RegisterMeshProvider
    // does along with rejecting a null handle.
    if (handle == nullptr || provider == nullptr)
        return RegisterMeshProvider(handle, nullptr);
    auto& self = *static_cast<XRMeshingSubsystem*>(static_cast<XRSubsystem*>(handle));
    auto* copy = static_cast<LudexXRMeshProviderV1*>(LUDEX_MALLOC(kMemVR, sizeof(LudexXRMeshProviderV1)));
    *copy = *provider;
    // The copy's address becomes the userData of the current record and is read on every forwarded
    // call, so it has to live as long as the subsystem can call the provider.
    self.AddOwnedAllocation(copy);
    // A function missing from the older record stays null here, so the default is kept instead of
    // a forwarder that would call a null pointer. The record itself can be a local because
    // registration copies its fields.
    const LudexXRMeshProvider current = {copy, provider->GetMeshInfos ? &XRMeshOlderInfos : nullptr,
        provider->AcquireMesh ? &XRMeshOlderAcquire : nullptr, provider->ReleaseMesh ? &XRMeshOlderRelease : nullptr,
        &XRMeshOlderDensity, &XRMeshOlderVolume};
    return RegisterMeshProvider(handle, &current);
}

// Marks waiting requests as cancelled but neither removes them nor waits for their jobs, which may
// still be running afterwards; Shutdown does the waiting.
void XRMeshingSubsystem::Stop()
{
    if (!IsRunning())
        return;
    for (auto& pending : m_Pending)
    {
        pending.second.status = kGenerationCancelled;
        pending.second.result = nullptr;
    }
    StopBase();
}

void XRMeshingSubsystem::Shutdown()
{
    BackgroundJobQueue* background = GetBackgroundJobQueue();
    for (auto& pending : m_Pending)
    {
        // Blocks the calling thread until each job's fence is done, since a running job may still
        // push its result to m_Completed.
        if (background != nullptr)
            while (!background->IsFenceDone(pending.second.fence))
                Thread::YieldProcessor();
        pending.second.status = kGenerationCancelled;
        pending.second.result = nullptr;
    }
    // Runs after every fence is done, so main-thread work queued by those jobs executes while the
    // subsystem is still intact.
    if (background != nullptr)
        background->ExecuteMainThreadJobs();
    ShutdownBase();
}
