/*
 * Collects render nodes together with the scratch memory for their data, and gives back what they
 * hold when the queue is cleared. Nodes are added singly, or in bulk by making slots with
 * ResizeForPreparation and then setting the count. Work split over range queues is gathered by
 * JoinRangeQueue, which moves the nodes but leaves their data in the range queue's blocks. Clear
 * waits for the fences, releases the nodes, runs the clean-up calls and only then rewinds or frees
 * the scratch. A queue cleared without keeping its memory can leave its arrays as a single spare
 * for the next queue with the same label.
 */
#include "Runtime/Graphics/RenderNode.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // The node array and data blocks of the last queue released without keeping its memory.
    struct SpareQueueMemory
    {
        // The label the memory was allocated with, needed again to free it.
        MemLabelId label;
        dynamic_array<RenderNode>* nodes;
        dynamic_array<RenderNodeQueue::ScratchBlock>* blocks;
    };

    // Guards both the spare and the enabled flag.
    std::mutex s_SpareMutex;
    SpareQueueMemory s_Spare = {kMemRenderer, nullptr, nullptr};
    // Only between start-up and shutdown, so nothing is kept past the memory manager.
    bool s_SpareEnabled = false;

    std::atomic<uint64_t> s_NextQueueGeneration{1};

    uint64_t NextQueueGeneration()
    {
        // Numbers are unique across queues and across clears, so a remembered generation tells
        // whether a queue still has the same contents. Relaxed order is enough because only
        // uniqueness matters.
        return s_NextQueueGeneration.fetch_add(1, std::memory_order_relaxed);
    }

    // The caller holds s_SpareMutex. The data of the blocks is freed one by one, as deleting the
    // array drops only the records that point to it.
    void FreeSpareQueueMemory()
    {
        if (s_Spare.blocks != nullptr)
        {
            for (const RenderNodeQueue::ScratchBlock& block : *s_Spare.blocks)
                LUDEX_FREE(s_Spare.label, block.data);
            LUDEX_DELETE(s_Spare.blocks, s_Spare.label);
        }
        if (s_Spare.nodes != nullptr)
            LUDEX_DELETE(s_Spare.nodes, s_Spare.label);
        s_Spare.blocks = nullptr;
        s_Spare.nodes = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_SpareQueueMemoryRegistration(
        [](void*) {
            std::lock_guard<std::mutex> lock(s_SpareMutex);
            s_SpareEnabled = true;
        },
        [](void*) {
            std::lock_guard<std::mutex> lock(s_SpareMutex);
            FreeSpareQueueMemory();
            s_SpareEnabled = false;
        });
}

RenderNodeQueue::RenderNodeQueue(MemLabelId label)
    : m_Label(label)
    , m_Nodes(label)
    , m_SlotsInUse(0)
    , m_NothingToRelease(label)
    , m_Scratch(label)
    , m_ScratchBlock(0)
    , m_ScratchUsed(0)
    , m_Fences(kMemDynamicArray)
    , m_NodeCount(0)
    , m_ExtraNodeCount(0)
    , m_PreparingLodFade(0)
    , m_LightProbeContext(nullptr)
    , m_Generation(NextQueueGeneration())
{
}

RenderNodeQueue::~RenderNodeQueue()
{
    // Clearing comes first because it also clears the range queues, whose blocks hold data of
    // nodes joined into this queue.
    Clear(false);
    for (RenderNodeQueue*& range : m_RangeQueues)
        if (range != nullptr)
        {
            LUDEX_DELETE(range, m_Label);
            range = nullptr;
        }
}

// Range queues are made on first use and kept until the destructor. Indices wrap at
// kMaxRangeQueues, so two ranges that far apart share one queue.
RenderNodeQueue& RenderNodeQueue::GetRangeQueue(int32_t range)
{
    RenderNodeQueue*& queue = m_RangeQueues[size_t(range) % kMaxRangeQueues];
    if (queue == nullptr)
    {
        queue = LUDEX_NEW(RenderNodeQueue, m_Label)(m_Label);
        queue->m_IsRangeQueue = true;
    }
    // Handed over on each call, as this queue's context may have changed since the range queue was
    // made.
    queue->m_LightProbeContext = m_LightProbeContext;
    return *queue;
}

// Appends the nodes of a range queue, so the order of the join calls is the order of the nodes. A
// range without a queue adds nothing.
void RenderNodeQueue::JoinRangeQueue(int32_t range)
{
    RenderNodeQueue* part = m_RangeQueues[size_t(range) % kMaxRangeQueues];
    if (part == nullptr)
        return;
    const size_t count = size_t(part->m_NodeCount);
    const size_t first = size_t(m_NodeCount);
    if (m_Nodes.size() < first + count)
        m_Nodes.resize_initialized(first + count);
    for (size_t i = 0; i < count; ++i)
    {
        // Field by field: the node points at the range queue's data, which stays where it is.
        m_Nodes[first + i] = part->m_Nodes[i];
        const bool nothingToRelease = (i >> 6) < part->m_NothingToRelease.size() &&
            ((part->m_NothingToRelease[i >> 6] >> (i & 63)) & 1u) != 0;
        if (!nothingToRelease)
            continue;
        // The bit moves to the node's new place: node 3 of a part joined behind 70 nodes becomes
        // node 73, which is bit 9 of word 1.
        const size_t index = first + i;
        if ((index >> 6) >= m_NothingToRelease.size())
            m_NothingToRelease.resize_initialized((index >> 6) + 1, true);
        m_NothingToRelease[index >> 6] |= uint64_t(1) << (index & 63);
    }
    m_NodeCount = int32_t(first + count);
    m_SlotsInUse = std::max(m_SlotsInUse, first + count);
    // This queue releases the nodes now; the clean-up calls of their preparation come along.
    for (int t = 0; t < kCleanupCallTypes; ++t)
        for (CleanupCallSlot& slot : part->m_CleanupCalls[t])
            if (slot.function != nullptr)
            {
                AddCleanupCall(t, slot.function, slot.data);
                // Emptied so that clearing the range queue does not make the same call again.
                slot = CleanupCallSlot{};
            }
    // The part forgets its nodes without releasing them, since the references now belong to this
    // queue. Its scratch blocks stay untouched because the nodes still point into them.
    part->m_NodeCount = 0;
    part->m_SlotsInUse = 0;
    // Bits left standing would make the part's next nodes look as if they held nothing, and their
    // references would not be released.
    if (!part->m_NothingToRelease.empty())
        std::memset(part->m_NothingToRelease.data(), 0, part->m_NothingToRelease.size() * sizeof(uint64_t));
}

void RenderNodeQueue::DonateMemory()
{
    // Memory of the temporary allocators may not outlive its frames: the spare is kept across them.
    if (m_IsRangeQueue || (m_Nodes.capacity() == 0 && m_Scratch.empty()) || m_Label == kMemTempJobAlloc ||
        m_Label == kMemTempAlloc)
        return;
    std::lock_guard<std::mutex> lock(s_SpareMutex);
    // There is room for one spare; while it is taken, the caller frees its memory itself.
    if (!s_SpareEnabled || s_Spare.nodes != nullptr)
        return;
    s_Spare.label = m_Label;
    s_Spare.nodes = LUDEX_NEW(dynamic_array<RenderNode>, m_Label)(m_Label);
    s_Spare.blocks = LUDEX_NEW(dynamic_array<ScratchBlock>, m_Label)(m_Label);
    // The swaps leave this queue with empty arrays. Clear calls this after the nodes are released,
    // so the spare slots carry no references.
    s_Spare.nodes->swap(m_Nodes);
    s_Spare.blocks->swap(m_Scratch);
}

void RenderNodeQueue::AdoptMemory()
{
    // Only a queue that owns neither nodes nor blocks adopts, so nothing of its own is swapped
    // away.
    if (m_IsRangeQueue || m_Nodes.capacity() != 0 || !m_Scratch.empty())
        return;
    std::lock_guard<std::mutex> lock(s_SpareMutex);
    // The labels must match because this queue will later free the blocks with its own.
    if (s_Spare.nodes == nullptr || !(s_Spare.label == m_Label))
        return;
    m_Nodes.swap(*s_Spare.nodes);
    m_Scratch.swap(*s_Spare.blocks);
    m_ScratchBlock = 0;
    m_ScratchUsed = 0;
    // After the swaps the spare holds only this queue's empty arrays, so this deletes the holders
    // and makes room for the next donation.
    FreeSpareQueueMemory();
}

namespace
{
    // A new node is a copy of this one: value-initialising each node in place zeroed it with a
    // string store before setting its defaults.
    const RenderNode& EmptyRenderNode()
    {
        static const RenderNode node = RenderNode();
        return node;
    }
}

// Reuses a slot left from earlier nodes before growing the array. The returned reference holds
// until the array next grows.
RenderNode& RenderNodeQueue::Add()
{
    if (m_Nodes.capacity() == 0)
        AdoptMemory();
    const RenderNode& empty = EmptyRenderNode();
    const size_t slot = size_t(m_NodeCount);
    if (slot < m_Nodes.size())
        m_Nodes[slot] = empty;
    else
        m_Nodes.emplace_back(empty);
    m_SlotsInUse = std::max(m_SlotsInUse, slot + 1);
    ++m_NodeCount;
    return m_Nodes[slot];
}

// A cheaper Add: in a reused slot the fields before kRenderNodeColdFieldsOffset keep their old
// values, so the caller has to write them all.
RenderNode& RenderNodeQueue::AddWithColdDefaults()
{
    if (m_Nodes.capacity() == 0)
        AdoptMemory();
    const RenderNode& empty = EmptyRenderNode();
    const size_t slot = size_t(m_NodeCount);
    if (slot >= m_Nodes.size())
        m_Nodes.emplace_back(empty);
    RenderNode& node = m_Nodes[slot];
    // A slot still marked keeps its cold fields as they are. Code that changes one must therefore
    // reset the mark, or the slot's next node inherits the change.
    if (node.coldFieldsDefault == 0)
    {
        // The node's own bytes from the cold fields on (RenderNode is trivially copyable).
        std::memcpy(reinterpret_cast<char*>(&node) + kRenderNodeColdFieldsOffset,
            reinterpret_cast<const char*>(&empty) + kRenderNodeColdFieldsOffset,
            sizeof(RenderNode) - kRenderNodeColdFieldsOffset);
        node.coldFieldsDefault = 1;
    }
    m_SlotsInUse = std::max(m_SlotsInUse, slot + 1);
    ++m_NodeCount;
    return node;
}

// Drops the references a node holds; the arrays that list them are not freed here.
void RenderNodeQueue::ReleaseNode(RenderNode& node)
{
    // Runs first, while the node's geometry, materials and sheets are still there for it to use.
    if (node.cleanup)
        node.cleanup(node);
    if (node.geometry != nullptr)
    {
        // The lowest bit of geometryID tells what the pointer is: set, an array with one entry per
        // material, whose empty entries are skipped; clear, a single shared mesh.
        if ((node.geometryID & 1u) != 0)
        {
            const RenderNodeGeometry* entries = static_cast<const RenderNodeGeometry*>(node.geometry);
            for (int32_t i = 0; i < node.materialCount; ++i)
                if (entries[i].geometry != nullptr)
                    entries[i].geometry->Release();
        }
        else
            static_cast<SharedMeshData*>(node.geometry)->Release();
        node.geometry = nullptr;
    }
    if (node.materials != nullptr)
    {
        for (int32_t i = 0; i < node.materialCount; ++i)
            if (SharedMaterialData* data = node.materials[i].sharedMaterialData)
                data->Release();
        node.materials = nullptr;
    }
    if (node.propertySheets != nullptr)
    {
        for (int32_t i = 0; i < node.propertySheetCount; ++i)
            if (SharedPropertySheet* sheet = node.propertySheets[i])
                sheet->Release();
        node.propertySheets = nullptr;
        node.propertySheetCount = 0;
    }
}

void RenderNodeQueue::Clear(bool keepMemory)
{
    // Jobs behind the fences may still be writing nodes or scratch, so they finish before anything
    // is released.
    SyncFences();
    // Preparation can reserve more slots than it fills: with 500 slots, 120 nodes and 10 extra
    // nodes, 130 are visited.
    const size_t written = std::min(m_SlotsInUse, size_t(m_NodeCount) + size_t(m_ExtraNodeCount));
    const uint64_t* skip = m_NothingToRelease.data();
    const size_t skipWords = m_NothingToRelease.size();
    // True when node i must be released. Node 130 is bit 2 of word 2; a word that was never made
    // counts as all zeros.
    auto released = [&](size_t i) { return (i >> 6) >= skipWords || ((skip[i >> 6] >> (i & 63)) & 1u) == 0; };
    constexpr size_t kAhead = 16;
    constexpr size_t kRecordsAhead = 8;
    for (size_t i = 0; i < written; ++i)
    {
        // Runs of nodes with nothing to release are passed by a word at a time.
        if ((i & 63) == 0 && (i >> 6) < skipWords && skip[i >> 6] == ~uint64_t(0) && i + 64 <= written)
        {
            // The loop's own increment adds the last step: from 64 it goes to 127 and continues at
            // 128.
            i += 63;
            continue;
        }
        // What the release reads: the material and sheet arrays, the kind's record and clean-up;
        // the record itself once its node has arrived.
        if (i + kAhead < written && released(i + kAhead))
        {
            const RenderNode& ahead = m_Nodes[i + kAhead];
            PrefetchRenderNodeBytes(&ahead.customData, &ahead.propertySheetCount + 1);
        }
        if (i + kRecordsAhead < written && released(i + kRecordsAhead))
        {
            const RenderNode& ahead = m_Nodes[i + kRecordsAhead];
            if (ahead.customData != nullptr)
                PrefetchRenderNodeBytes(ahead.customData, static_cast<const char*>(ahead.customData) + 64);
        }
        if (released(i))
            ReleaseNode(m_Nodes[i]);
    }
    for (auto& slots : m_CleanupCalls)
        for (CleanupCallSlot& slot : slots)
        {
            // The scratch is still intact at this point, so the data may live in it.
            if (slot.function != nullptr)
                slot.function(slot.data);
            slot = CleanupCallSlot{};
        }
    // The slots stay for the next frame's nodes (AddWithColdDefaults finds their cold fields).
    m_SlotsInUse = 0;
    if (skipWords != 0)
        std::memset(m_NothingToRelease.data(), 0, skipWords * sizeof(uint64_t));
    if (!keepMemory)
    {
        // What the next queue does not take is freed.
        DonateMemory();
        m_Nodes.clear_dealloc();
        m_NothingToRelease.clear_dealloc();
    }
    // Comes after the releases and clean-up calls, which may read arrays and records in these
    // blocks. Blocks already donated are no longer in the list and are not freed.
    FreeScratch(keepMemory);
    m_NodeCount = 0;
    m_ExtraNodeCount = 0;
    m_Generation = NextQueueGeneration();
    // The released nodes' data, in the range queues' blocks, goes with them.
    for (RenderNodeQueue* range : m_RangeQueues)
        if (range != nullptr)
            range->Clear(keepMemory);
}

void RenderNodeQueue::FreeScratch(bool keepMemory)
{
    if (!keepMemory)
    {
        for (const ScratchBlock& block : m_Scratch)
            LUDEX_FREE(m_Label, block.data);
        m_Scratch.clear_dealloc();
    }
    // With the memory kept, carving restarts at the first block, and earlier scratch pointers must
    // no longer be used.
    m_ScratchBlock = 0;
    m_ScratchUsed = 0;
}

void* RenderNodeQueue::AllocateScratchSlow(size_t bytes, size_t alignment)
{
    // An empty request still gets an address of its own.
    if (bytes == 0)
        bytes = 1;
    if (m_Scratch.empty())
        AdoptMemory();
    // Alignments below 16 or not a power of two become 16; 24 does, since 24 & 23 is 16.
    if (alignment < 16 || (alignment & (alignment - 1)) != 0)
        alignment = 16;
    // The next block that fits, from the one being carved on; blocks come 16-aligned.
    for (; m_ScratchBlock < m_Scratch.size(); ++m_ScratchBlock, m_ScratchUsed = 0)
    {
        const ScratchBlock& block = m_Scratch[m_ScratchBlock];
        const uintptr_t address = reinterpret_cast<uintptr_t>(block.data) + m_ScratchUsed;
        // For an alignment of 32, an address ending in 0x28 is 8 past a boundary and gets 24 bytes
        // of padding, ending in 0x40.
        const size_t padding = size_t((alignment - (address & (alignment - 1))) & (alignment - 1));
        // The padding is tested first so that the unsigned subtraction cannot wrap. A block that
        // fails is passed over, and its remainder stays unused until the next rewind.
        if (m_ScratchUsed + padding <= block.size && bytes <= block.size - m_ScratchUsed - padding)
        {
            m_ScratchUsed += padding + bytes;
            return reinterpret_cast<void*>(address + padding);
        }
    }
    // None: a new block at the end (kept in use order, so the later ones are carved next frame).
    const size_t size = std::max(kNodeDataBlockSize, bytes + alignment);
    uint8_t* data = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(m_Label, size, alignment));
    if (data == nullptr)
        return nullptr;
    m_Scratch.push_back(ScratchBlock{data, size});
    m_ScratchBlock = m_Scratch.size() - 1;
    // No padding is counted, as the block was allocated with the requested alignment.
    m_ScratchUsed = bytes;
    return data;
}

// Counts whole blocks, used or not, and leaves out those of the range queues.
size_t RenderNodeQueue::GetScratchCapacity() const
{
    size_t total = 0;
    for (const ScratchBlock& block : m_Scratch)
        total += block.size;
    return total;
}

void RenderNodeQueue::AddFence(const JobFence& fence)
{
    m_Fences.push_back(fence);
}

// Takes the first empty slot of the type. On false, for a full or out-of-range type, the function
// will not be called and the data stays with the caller.
bool RenderNodeQueue::AddCleanupCall(int32_t rendererType, CleanupCall function, void* data)
{
    if (rendererType >= 0 && rendererType < kCleanupCallTypes)
        for (CleanupCallSlot& slot : m_CleanupCalls[rendererType])
            if (slot.function == nullptr)
            {
                slot = CleanupCallSlot{function, data};
                return true;
            }
    LUDEX_LOG_ERROR("No free clean-up slot for renderer type %d", int(rendererType));
    return false;
}

void RenderNodeQueue::SyncFences()
{
    for (JobFence& fence : m_Fences)
        SyncFence(fence);
    m_Fences.clear();
}

// Makes slots up to the bound in advance, so they can be filled by index without the array moving.
void RenderNodeQueue::ResizeForPreparation(size_t upperBound)
{
    if (m_Nodes.capacity() == 0)
        AdoptMemory();
    // Slots of earlier frames come back as new nodes.
    const size_t kept = std::min(m_Nodes.size(), upperBound);
    const RenderNode& empty = EmptyRenderNode();
    // Slots below m_SlotsInUse hold current nodes and stay. With 10 in use, 50 present and a bound
    // of 80, slots 10 to 49 are reset and 50 to 79 are new.
    for (size_t i = m_SlotsInUse; i < kept; ++i)
        m_Nodes[i] = empty;
    if (m_Nodes.size() < upperBound)
        m_Nodes.resize_initialized(upperBound);
    m_SlotsInUse = std::max(m_SlotsInUse, upperBound);
}

void RenderNodeQueue::SetNodeCount(int32_t count)
{
    // The slots in use are left alone; Clear takes the smaller of the two, so the count must cover
    // every filled node or its references are kept.
    m_NodeCount = count;
}
