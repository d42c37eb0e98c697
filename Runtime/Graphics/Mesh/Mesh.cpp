/*
 * Holds a mesh's editable geometry and keeps everything derived from it in step. Indices are
 * stored as 32-bit values whatever the mesh's index format, and sub-meshes are consecutive byte
 * ranges of that array. Renderers read a reference-counted snapshot that is built on demand; a
 * method that changes what it holds must drop it first, so that the next request builds a new one.
 * Changes are then reported through dirty flags and through two intrusive lists: users, whose
 * owners get messages, and listeners, which get callbacks. Creation, loading, copying for an owner
 * and destruction all have to keep those lists, the snapshot and the mesh ID consistent.
 */
#include "Runtime/Graphics/Mesh/Mesh.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/MeshPositions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferUtility.h"

LUDEX_IMPLEMENT_CLASS(Mesh, NamedObject, 43, "")

namespace
{
    // IDs therefore run from 1 to 16777215; 0 stands for no ID.
    constexpr uint32_t kMeshIDLimit = 1u << 24;
    std::mutex s_MeshIDMutex;
    uint32_t s_NextMeshID = 1;
    // Built on first use. Acquire and Release both hold s_MeshIDMutex while they touch the list.
    dynamic_array<uint32_t>& FreeMeshIDs()
    {
        static dynamic_array<uint32_t> ids(kMemGeometry);
        return ids;
    }
}

// Prefers the ID released last over a new one. After 1, 2 and 3 have been handed out and 2 is
// released, the next calls give 2 and then 4. When the free list is empty and the limit is reached
// the result is 0, so a caller must be able to live without an ID.
uint32_t MeshIDGenerator::Acquire()
{
    std::lock_guard<std::mutex> lock(s_MeshIDMutex);
    dynamic_array<uint32_t>& free = FreeMeshIDs();
    if (!free.empty())
    {
        const uint32_t id = free.back();
        free.pop_back();
        return id;
    }
    return s_NextMeshID < kMeshIDLimit ? s_NextMeshID++ : 0;
}

// Ignores 0, which a mesh has when it never got an ID. An ID may be given back only once by its
// holder, since the list does not look for duplicates and would hand it out twice.
void MeshIDGenerator::Release(uint32_t id)
{
    if (id == 0)
        return;
    std::lock_guard<std::mutex> lock(s_MeshIDMutex);
    FreeMeshIDs().push_back(id);
}

// Starts with one empty sub-mesh, so indices can be set for sub-mesh 0 without setting a count
// first.
Mesh::Mesh(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_VertexData(kMemGeometry)
    , m_Indices(kMemGeometry)
    , m_SubMeshes(1, SubMesh(), kMemGeometry)
    , m_Shapes(kMemGeometry)
    , m_BindPose(kMemGeometry)
    , m_BoneNameHashes(kMemGeometry)
    , m_BonesAABB(kMemGeometry)
    , m_VariableBoneCountWeights(kMemGeometry)
    , m_StreamedLayout(kMemGeometry)
    , m_TriangulatedRanges(kMemGeometry)
{
    m_SubMeshes[0].localAABB = AABB::zero;
}

// Unlinks the remaining nodes without telling their owners; the notices belong to WillDestroy. The
// nodes live outside the mesh and would otherwise keep pointers to it. Each Unlink moves the list
// head on, which is what ends the two loops.
Mesh::~Mesh()
{
    CancelAsyncUpload();
    while (m_FirstUser)
        m_FirstUser->Unlink();
    while (m_FirstListener)
        m_FirstListener->Unlink();
    m_Buffers.DeleteAll();
    m_Buffers.DeleteAuxiliaryBuffers();
    DropSharedMeshData();
    m_CollisionMesh.Release();
    MeshIDGenerator::Release(m_MeshID);
}

// The order matters: a streamed upload is completed first, collision data is prepared while the
// CPU copy still exists, and only then does a mesh that is not streamed upload and perhaps free
// that copy.
void Mesh::AwakeFromLoad(int awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    const bool streamed = IsVertexDataStreamed();
    if (streamed)
        FinishAsyncUpload();
    // Collision meshes cook from the CPU copy, which the upload may free.
    if (!m_StoredCollisionMeshes[0].empty() || !m_StoredCollisionMeshes[1].empty())
    {
        m_CollisionMesh.LoadCooked(m_StoredCollisionMeshes[0], m_StoredCollisionMeshes[1]);
        m_StoredCollisionMeshes[0].clear();
        m_StoredCollisionMeshes[1].clear();
    }
    m_CollisionMesh.Precook(*this);
    if (!streamed)
        UploadAfterLoad(!m_IsReadable);
    // A mesh that awakes again keeps its ID. One that got 0 because none were left tries again.
    if (m_MeshID == 0)
    {
        m_MeshID = MeshIDGenerator::Acquire();
        // A snapshot made before this point copied the ID while it was still 0.
        if (m_SharedMeshData != nullptr)
            m_SharedMeshData->geometryID = m_MeshID;
    }
}

// Takes a mask with one bit for each vertex channel. Skin channels reset the cached highest bone
// index; positions or indices make the bone boxes and the collision mesh out of date. Users are
// told even when the mask is 0. The snapshot is not dropped here, so a caller that changes
// geometry has to see to that itself.
void Mesh::SetChannelsDirty(uint32_t changedChannels, bool indicesChanged)
{
    if (changedChannels != 0)
        m_StateFlags |= kVerticesDirty;
    if (indicesChanged)
        m_StateFlags |= kIndicesDirty;
    if ((changedChannels & kVertexChannelsSkin) != 0)
        m_MaxBoneIndex = -1;
    if (indicesChanged || (changedChannels & (1u << kVertexPosition)) != 0)
    {
        m_BonesAABB.clear();
        m_CollisionMesh.MarkChanged();
    }
    NotifyUsers(kOnDidModifyMesh);
}

// Reports all present channels and the indices as changed although their contents are the same,
// which also clears the bone boxes and marks the collision mesh. The early return spares a mesh
// that is already dynamic that work.
void Mesh::MarkDynamic()
{
    if (IsDynamic())
        return;
    m_StateFlags |= kDynamic;
    SetChannelsDirty(GetChannelMask(), true);
}

// Removes the node from its mesh's user list in constant time. A node without a previous one is
// the head, so the mesh's own pointer has to move instead. Clearing all three pointers makes a
// second call harmless and lets the node be linked again.
void MeshUserNode::Unlink()
{
    if (mesh == nullptr)
        return;
    if (previous)
        previous->next = next;
    else
        mesh->m_FirstUser = next;
    if (next)
        next->previous = previous;
    mesh = nullptr;
    previous = next = nullptr;
}

// A node can be in one mesh's list at a time, so it leaves its old mesh first. It goes in at the
// front, where its previous pointer must be null, as Unlink leaves it. Adding it again to the same
// mesh changes nothing.
void Mesh::AddUser(MeshUserNode& node)
{
    if (node.mesh == this)
        return;
    node.Unlink();
    node.mesh = this;
    node.next = m_FirstUser;
    if (m_FirstUser)
        m_FirstUser->previous = &node;
    m_FirstUser = &node;
}

// Walks the whole list, as no count is stored.
size_t Mesh::GetUserCount() const
{
    size_t count = 0;
    for (const MeshUserNode* n = m_FirstUser; n; n = n->next)
        ++count;
    return count;
}

void MeshListenerNode::Unlink()
{
    if (mesh == nullptr)
        return;
    if (previous)
        previous->next = next;
    else
        mesh->m_FirstListener = next;
    if (next)
        next->previous = previous;
    mesh = nullptr;
    previous = next = nullptr;
}

// Follows the same rules as AddUser. Because new nodes go in at the front, one that is added
// during a notification is not reached by that walk.
void Mesh::AddListener(MeshListenerNode& node)
{
    if (node.mesh == this)
        return;
    node.Unlink();
    node.mesh = this;
    node.next = m_FirstListener;
    if (m_FirstListener)
        m_FirstListener->previous = &node;
    m_FirstListener = &node;
}

size_t Mesh::GetListenerCount() const
{
    size_t count = 0;
    for (const MeshListenerNode* n = m_FirstListener; n; n = n->next)
        ++count;
    return count;
}

// Tells the users by message first, then the listeners by callback. NotifyUsers with the bounds
// message reaches only the first group.
void Mesh::NotifyBoundsChanged()
{
    NotifyUsers(kOnDidModifyMeshBounds);
    // A callback may unlink its own entry (or the next one's owner may): the next is taken first.
    for (MeshListenerNode* node = m_FirstListener; node;)
    {
        MeshListenerNode* next = node->next;
        if (node->onBoundsChanged)
            node->onBoundsChanged(*node, *this);
        node = next;
    }
}

// Takes the head of each list until the list is empty, so a handler that links a new node to this
// mesh has it notified and removed as well. The message carries the mesh, and the GPU buffers are
// released only after everyone has been told.
void Mesh::WillDestroy()
{
    // Each entry leaves before its owner hears of it, so a handler may unlink or relink freely.
    while (MeshUserNode* node = m_FirstUser)
    {
        Object* owner = node->owner;
        node->Unlink();
        if (owner)
        {
            MessageArgument argument(this, TypeOf<Mesh>());
            GetMessageHandler().SendMessage(owner, kOnDidModifyMeshDelete, argument);
        }
    }
    while (MeshListenerNode* node = m_FirstListener)
    {
        node->Unlink();
        if (node->onMeshDeleted)
            node->onMeshDeleted(*node, *this);
    }
    CancelAsyncUpload();
    ReleaseGpuBuffers();
    Super::WillDestroy();
}

// Gives up the mesh's own reference only. Whoever acquired the snapshot keeps the old geometry
// until they release it, and so is not disturbed by later changes to the mesh.
void Mesh::DropSharedMeshData()
{
    if (m_SharedMeshData)
        m_SharedMeshData->Release();
    m_SharedMeshData = nullptr;
}

// Builds the snapshot on the first request after a change and reuses it until the next one. The
// added reference belongs to the caller, who has to release it; the mesh keeps its own.
SharedMeshData* Mesh::AcquireSharedMeshData()
{
    if (!m_SharedMeshData)
        m_SharedMeshData = CreateSharedMeshData();
    m_SharedMeshData->AddRef();
    return m_SharedMeshData;
}

void Mesh::NotifyUsers(MessageIdentifier& message)
{
    MessageArgument argument;
    for (MeshUserNode* node = m_FirstUser; node;)
    {
        // Read before the message goes out, because a handler may unlink its own node and so clear
        // its next pointer.
        MeshUserNode* next = node->next;
        if (node->owner)
            GetMessageHandler().SendMessage(node->owner, message, argument);
        node = next;
    }
}

void Mesh::Clear(bool keepVertexLayout)
{
    // Both are read before ClearGeometry empties the layout. With the mask taken afterwards,
    // SetChannelsDirty would get 0 and would not mark the vertices as dirty.
    const uint32_t previousChannels = GetChannelMask();
    const VertexChannelsInfo layout = m_VertexData.GetChannels();
    ClearGeometry();
    // Puts the old channels back with no vertices in them, so a refill can use the same layout.
    if (keepVertexLayout)
        m_VertexData.SetChannelsAndCount(layout, 0);
    m_Shapes.Clear();
    // The bounds are kept: the next vertices or a recalculation replace them.
    ClearSkinCaches();
    SetChannelsDirty(previousChannels, true);
}

// Empties vertices, indices and sub-meshes without telling anyone, so callers report the change
// themselves, as Clear does. Blend shapes, bind poses and the mesh bounds are not touched. One
// empty sub-mesh remains, as after construction.
void Mesh::ClearGeometry()
{
    DropSharedMeshData();
    m_VertexData.FreeData();
    m_VertexData.SetChannelsAndCount(VertexChannelsInfo{}, 0);
    m_MaxBoneIndex = -1;
    m_Indices.clear();
    m_SubMeshes.resize_initialized(1);
    m_SubMeshes[0] = SubMesh();
    m_StreamedLayout.SetChannelsAndCount(VertexChannelsInfo{}, 0);
}

// Replaces one sub-mesh's indices inside the shared array and moves the ranges behind it. All
// checks come before the first change, so a false result leaves the mesh as it was. With
// kIndicesSourceMayBeNull the range is only resized: nothing is copied or checked against the
// vertices, even if a pointer is given.
bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t baseVertex,
    uint32_t flags)
{
    const bool mayBeNull = (flags & kIndicesSourceMayBeNull) != 0;
    const bool source16 = (flags & kIndicesSource16Bit) != 0;
    if (indices == nullptr && count != 0 && !mayBeNull)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "failed setting triangles. triangles is NULL");
        return false;
    }
    if (subMesh >= m_SubMeshes.size())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    // Only triangle lists are held to a multiple; strips, quads, lines and points are accepted
    // with any count.
    if (topology == kTopologyTriangles && count % 3 != 0)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
            "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    auto sourceAt = [&](uint32_t i) -> uint32_t {
        if (source16)
            return static_cast<const uint16_t*>(indices)[i];
        return static_cast<const uint32_t*>(indices)[i];
    };
    // 16-bit indices would wrap around to other vertices.
    if (indices != nullptr && !mayBeNull && m_IndexFormat == kIndexFormat16 && !source16)
        for (uint32_t i = 0; i < count; ++i)
            if (sourceAt(i) > 0xFFFFu)
            {
                LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                    "Failed setting triangles. Index %u does not fit the mesh's 16-bit index format.", sourceAt(i));
                return false;
            }
    if (indices != nullptr && (flags & (kIndicesSourceMayBeNull | kIndicesSkipRangeCheck)) == 0)
    {
        const uint32_t vertexCount = GetVertexCount();
        // Tests the index together with the base vertex, in 64 bits so that a large sum cannot
        // wrap into range. With 100 vertices and a base vertex of 90, index 9 passes and index 10
        // is refused.
        for (uint32_t i = 0; i < count; ++i)
            if (uint64_t(sourceAt(i)) + baseVertex >= vertexCount)
            {
                LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                    "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: "
                    "%d, VertexCount: %d",
                    int(count), int(vertexCount));
                return false;
            }
    }
    DropSharedMeshData();
    // Indices freed after the upload: every sub-mesh starts again from an empty range.
    if (!m_SubMeshes.empty() && SubMeshIndices(m_SubMeshes.back()) == nullptr)
        for (SubMesh& s : m_SubMeshes)
            s.firstByte = s.indexCount = 0;
    SubMesh& target = m_SubMeshes[subMesh];
    // Sub-mesh offsets count four bytes an index here, even in a mesh with the 16-bit format;
    // CreateSharedMeshData rescales them for the snapshot.
    const uint32_t first = target.firstByte / 4;
    const uint32_t oldCount = target.indexCount;
    // Only the difference in length is inserted or erased, so the indices of later sub-meshes move
    // but keep their values. With sub-meshes of 6 and 3 indices, setting 9 for the first inserts
    // three zeros at position 6, and the second one's offset goes from 24 to 36 bytes.
    if (count > oldCount)
        m_Indices.insert(m_Indices.begin() + first + oldCount, size_t(count - oldCount), uint32_t(0));
    else if (count < oldCount)
        m_Indices.erase(m_Indices.begin() + first, m_Indices.begin() + first + (oldCount - count));
    target.indexCount = count;
    target.topology = topology;
    // Rebuilds each later offset from the one before it, which relies on the sub-meshes lying one
    // after the other in order.
    for (size_t s = subMesh + 1; s < m_SubMeshes.size(); ++s)
        m_SubMeshes[s].firstByte = m_SubMeshes[s - 1].firstByte + m_SubMeshes[s - 1].indexCount * 4;
    if (indices != nullptr && !mayBeNull)
        for (uint32_t i = 0; i < count; ++i)
            m_Indices[first + i] = sourceAt(i);
    // Must be set before the bounds are computed, since they add it to each index, and before the
    // vertex range, which resets it to 0 for an empty sub-mesh.
    target.baseVertex = baseVertex;
    if ((flags & kIndicesSpanWholeMesh) != 0)
    {
        // Takes the whole vertex range and the mesh's present bounds without scanning the indices,
        // so m_Bounds has to be up to date by then.
        m_SubMeshes[0].baseVertex = baseVertex;
        m_SubMeshes[0].firstVertex = 0;
        m_SubMeshes[0].vertexCount = GetVertexCount();
        m_SubMeshes[0].localAABB = m_Bounds;
    }
    else
    {
        RecalculateSubMeshVertexRange(subMesh);
        if ((flags & kIndicesDontRecalculateBounds) == 0)
        {
            RecalculateSubMeshBounds(subMesh, MeshPositions(m_VertexData));
            NotifyUsers(kOnDidModifyMeshBounds);
        }
    }
    SetChannelsDirty(0, true);
    return true;
}

// Negative indices turn into very large unsigned ones, so -1 becomes 4294967295 and SetIndices
// refuses it.
bool Mesh::SetTriangles(const int32_t* indices, uint32_t count)
{
    return SetIndices(indices, count, 0, kTopologyTriangles, 0, kIndicesInvalidateCollision);
}

// A change of format throws away all indices and sub-meshes, so it has to come before the indices
// are set. Asking for the present format keeps them.
bool Mesh::SetIndexFormat(int32_t format)
{
    if (format != kIndexFormat16 && format != kIndexFormat32)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Unknown mesh index format %i", int(format));
        return false;
    }
    if (format == m_IndexFormat)
        return true;
    DropSharedMeshData();
    m_Indices.clear();
    m_SubMeshes.resize_initialized(1);
    m_SubMeshes[0] = SubMesh();
    m_SubMeshes[0].localAABB = AABB::zero;
    m_IndexFormat = format;
    return true;
}

// Changes only the array's length. Sub-mesh ranges stay as they are, and one that then reaches
// past the end has no indices as far as SubMeshIndices is concerned.
void Mesh::ResizeIndexBuffer(uint32_t indexCount)
{
    if (m_Indices.size() == indexCount)
        return;
    DropSharedMeshData();
    m_Indices.resize_initialized(indexCount);
}

// Bounds are recalculated only when sub-meshes are added. A count of 0 leaves none at all, not
// even the usual empty one, so SetIndices fails until the count is raised again.
void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    DropSharedMeshData();
    if (count == 0)
    {
        m_Indices.clear();
        m_SubMeshes.clear();
        return;
    }
    if (count < m_SubMeshes.size())
    {
        // Cuts the array where the first removed sub-mesh began: for sub-meshes of 6, 3 and 3
        // indices reduced to one, at 24 / 4 = 6. The minimum covers indices that are no longer
        // stored, where the offset lies past the end and resizing to it would make the array grow.
        m_Indices.resize_uninitialized(std::min<size_t>(m_Indices.size(), m_SubMeshes[count].firstByte / 4));
        m_SubMeshes.resize_initialized(count);
        return;
    }
    const uint32_t end = uint32_t(m_Indices.size() * 4);
    while (m_SubMeshes.size() < count)
    {
        SubMesh added;
        // A new sub-mesh is empty and starts at the end of the array, which keeps the ranges in
        // order for SetIndices.
        added.firstByte = end;
        added.localAABB = AABB::zero;
        m_SubMeshes.push_back(added);
    }
    if (recalculateBounds)
        RecalculateBounds();
}

// Null when the range runs past the stored indices, as it does once they have been freed after an
// upload. Callers treat that as having no CPU indices, not as an error.
const uint32_t* Mesh::SubMeshIndices(const SubMesh& subMesh) const
{
    const size_t first = subMesh.firstByte / 4;
    if (first + subMesh.indexCount > m_Indices.size())
        return nullptr;
    return m_Indices.data() + first;
}

// The range is taken from the raw indices, without the base vertex: 5, 7 and 6 give a first vertex
// of 5 and a count of 3. An empty sub-mesh gets zeros, its base vertex included. When the indices
// are no longer stored, the old range is kept.
void Mesh::RecalculateSubMeshVertexRange(uint32_t subMesh)
{
    SubMesh& target = m_SubMeshes[subMesh];
    if (target.indexCount == 0)
    {
        target.baseVertex = target.firstVertex = target.vertexCount = 0;
        return;
    }
    const uint32_t* begin = SubMeshIndices(target);
    if (begin == nullptr)
        return;
    const auto [low, high] = std::minmax_element(begin, begin + target.indexCount);
    target.firstVertex = *low;
    target.vertexCount = *high - *low + 1;
}

// Does the work for one sub-mesh without dropping the snapshot or notifying, so that
// RecalculateBounds can run it over all of them and report once. Vertices out of range are
// skipped, and if none is left the box is zero. Without stored indices the previous box stays.
void Mesh::RecalculateSubMeshBounds(uint32_t subMesh, const MeshPositions& positions)
{
    SubMesh& target = m_SubMeshes[subMesh];
    if (target.indexCount == 0)
    {
        target.localAABB = AABB::zero;
        return;
    }
    MinMaxAABB box;
    const uint32_t* begin = SubMeshIndices(target);
    if (begin == nullptr)
        return;
    for (uint32_t i = 0; i < target.indexCount; ++i)
    {
        const uint64_t vertex = uint64_t(begin[i]) + target.baseVertex;
        if (vertex < positions.size())
            box.Encapsulate(positions[size_t(vertex)]);
    }
    target.localAABB = box.IsValid() ? box.ToAABB() : AABB::zero;
}

// The form for a single sub-mesh: it drops the snapshot, which holds a copy of the box, and sends
// the bounds message to users. The listener callbacks are not run. An index out of range is
// ignored silently.
void Mesh::RecalculateSubMeshBounds(uint32_t subMesh)
{
    if (subMesh >= m_SubMeshes.size())
        return;
    DropSharedMeshData();
    RecalculateSubMeshBounds(subMesh, MeshPositions(m_VertexData));
    NotifyUsers(kOnDidModifyMeshBounds);
}

// Gives the indices as stored, whatever the topology. A true result with an empty array can also
// mean that they are no longer kept on the CPU.
bool Mesh::GetIndices(uint32_t subMesh, dynamic_array<uint32_t>& out, bool applyBaseVertex) const
{
    out.clear();
    if (subMesh >= m_SubMeshes.size())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed getting indices. Submesh index is out of bounds.");
        return false;
    }
    const SubMesh& source = m_SubMeshes[subMesh];
    const uint32_t* begin = SubMeshIndices(source);
    if (begin == nullptr)
        return true;
    out.assign(begin, begin + source.indexCount);
    if (applyBaseVertex)
        for (uint32_t& index : out)
            index += source.baseVertex;
    return true;
}

// Adds to what the array already holds, which lets GetAllTriangles collect several sub-meshes in
// it. Strips and quads are turned into plain triangle lists; lines and points are refused with an
// error.
bool Mesh::AppendTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const
{
    if (subMesh >= m_SubMeshes.size())
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed getting triangles. Submesh index is out of bounds.");
        return false;
    }
    const SubMesh& source = m_SubMeshes[subMesh];
    if (source.topology != kTopologyTriangles && source.topology != kTopologyTriangleStrip &&
        source.topology != kTopologyQuads)
    {
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Failed getting triangles. Submesh topology is lines or points.");
        return false;
    }
    const uint32_t* begin = SubMeshIndices(source);
    if (begin == nullptr)
        return true;
    // Marks where the new indices begin, so the base vertex is not added to those of earlier
    // sub-meshes.
    const size_t start = out.size();
    if (source.topology == kTopologyTriangles)
        out.insert(out.end(), begin, begin + source.indexCount);
    else if (source.topology == kTopologyTriangleStrip)
        AppendStripAsTriangles(begin, source.indexCount, out);
    else
        for (uint32_t q = 0; q + 4 <= source.indexCount; q += 4)
        {
            // Splits a quad along the diagonal from its first to its third corner: 0, 1, 2, 3
            // becomes 0, 1, 2 and 0, 2, 3, with the winding kept. The loop condition drops an
            // incomplete quad at the end.
            const uint32_t quad[6] = {begin[q], begin[q + 1], begin[q + 2], begin[q], begin[q + 2], begin[q + 3]};
            out.insert(out.end(), quad, quad + 6);
        }
    if (applyBaseVertex)
        for (size_t i = start; i < out.size(); ++i)
            out[i] += source.baseVertex;
    return true;
}

bool Mesh::GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const
{
    out.clear();
    return AppendTriangles(out, subMesh, applyBaseVertex);
}

// The results of the calls are not looked at: a sub-mesh of lines or points logs its error and
// adds nothing, and the rest are still collected. Base vertices are applied, so the indices refer
// directly to the mesh's vertices.
void Mesh::GetAllTriangles(dynamic_array<uint32_t>& out) const
{
    out.clear();
    for (uint32_t s = 0; s < m_SubMeshes.size(); ++s)
        AppendTriangles(out, s, true);
}

// Counts from the index counts alone, so it also works after the indices have been freed.
// Degenerate triangles in a strip are included.
uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t total = 0;
    for (const SubMesh& subMesh : m_SubMeshes)
    {
        const uint32_t n = subMesh.indexCount;
        switch (subMesh.topology)
        {
            case kTopologyTriangles: total += n / 3; break;
            case kTopologyTriangleStrip: total += n < 2 ? 0 : n - 2; break;
            // A quad counts as two triangles, and the mask drops an unfinished one: 8 indices give
            // 4, while 7 give 3 and then 2.
            case kTopologyQuads: total += (n / 2) & ~1u; break;
            case kTopologyLines: total += n / 2; break;
            case kTopologyLineStrip: total += n == 0 ? 0 : n - 1; break;
            case kTopologyPoints: total += n; break;
            default: break;
        }
    }
    return total;
}

// Computes the mesh's box and then each sub-mesh's box from the same positions, and sends one
// notice at the end. Blend shapes widen only the mesh's box, each delta at full strength and by
// itself, so combinations of shapes are not covered.
void Mesh::RecalculateBounds()
{
    DropSharedMeshData();
    const MeshPositions positions(m_VertexData);
    if (positions.empty())
        m_Bounds = AABB::zero;
    else
    {
        MinMaxAABB box;
        for (uint32_t v = 0; v < positions.size(); ++v)
            box.Encapsulate(positions[v]);
        // Every blend shape's displaced position counts too.
        for (const BlendShapeVertex& delta : m_Shapes.vertices)
            if (delta.index < positions.size())
                box.Encapsulate(positions[delta.index] + delta.vertex);
        m_Bounds = box.ToAABB();
    }
    for (uint32_t s = 0; s < m_SubMeshes.size(); ++s)
        RecalculateSubMeshBounds(s, positions);
    NotifyBoundsChanged();
}

// Leaves the sub-mesh boxes alone; only the box of the whole mesh is replaced.
void Mesh::SetBounds(const AABB& bounds)
{
    DropSharedMeshData();
    m_Bounds = bounds;
    NotifyBoundsChanged();
}

// Adds up the face normals at each vertex index and then scales the sums to unit length. Vertices
// at the same place with different indices are not joined, so a seam between them stays visible in
// the shading. A mesh without positions is left unchanged.
void Mesh::RecalculateNormals()
{
    const MeshPositions positions(m_VertexData);
    if (positions.empty())
        return;
    const size_t vertexCount = positions.size();
    dynamic_array<Vector3f> normals(vertexCount, Vector3f(0, 0, 0), kMemTempAlloc);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    GetAllTriangles(triangles);
    for (size_t t = 0; t + 3 <= triangles.size(); t += 3)
    {
        const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            continue;
        // Left at its natural length, which is twice the triangle's area, so large faces weigh
        // more in the sum than small ones.
        const Vector3f face = Cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += face;
        normals[b] += face;
        normals[c] += face;
    }
    for (Vector3f& n : normals)
    {
        const float length = Magnitude(n);
        // The sum is zero for a vertex that no triangle uses or whose faces cancel out. It stays a
        // zero vector, since dividing would give NaN.
        if (length > 0.0f)
            n /= length;
    }
    // All reading of the positions is done by now, because adding a channel changes the layout of
    // the vertex data they came from.
    AddChannels(1u << kVertexNormal);
    InsertChannel(kVertexNormal, ChannelFormat{kVertexFormatFloat32, 3}, normals.data());
    SetChannelsDirty(1u << kVertexNormal, false);
}

// Any other set index logs an error and gives the neutral value 1.
float Mesh::GetMeshMetric(int uvSetIndex) const
{
    if (uvSetIndex == 0 || uvSetIndex == 1)
        return m_MeshMetrics[uvSetIndex];
    LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Invalid uvSetIndex %d for GetMeshMetric on %s", uvSetIndex, GetName());
    return 1.0f;
}

// Without skin or blend shapes the current layout is kept. Otherwise channels up to the tangent go
// to stream 0, colours and texture coordinates to stream 1, and the skin channels to the stream
// after that. If there are no colours or texture coordinates, the skin moves up to stream 1, so no
// stream is left empty in between.
VertexStreamsLayout Mesh::DefaultStreamSplit(uint32_t channels, bool variableBoneWeights, bool blendShapeChannels,
    const VertexStreamsLayout& current)
{
    if ((channels & (1u << kVertexBlendIndices)) == 0 && !variableBoneWeights && !blendShapeChannels)
        return current;
    const uint8_t attributes = (channels & kVertexChannelsColorAndTexCoords) != 0 ? 1 : 0;
    VertexStreamsLayout layout{};
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const uint8_t stream = c <= kVertexTangent ? 0 : c <= kVertexTexCoord7 ? attributes : attributes + 1;
        // Each entry packs the stream into the upper four bits and the channel into the lower
        // four: channel 2 in stream 1 is 0x12.
        layout.entries[c] = uint8_t(stream << 4 | c);
    }
    return layout;
}

namespace
{
    // A copy of the vertex data in `layout` (a plain byte copy when it is the current one).
    void CopyVertexData(const VertexData& from, VertexData& to, const VertexStreamsLayout& layout)
    {
        // The old contents go first, so the source and the target must be different objects.
        to.FreeData();
        if (from.GetVertexCount() == 0 || from.GetData() == nullptr)
        {
            // The layout alone: no vertices, or their bytes are elsewhere.
            VertexData described(to.GetOwnerLabel());
            described.DescribeConverted(from, from.GetChannelMask(), layout, from.GetChannelFormats());
            described.CopyLayout(to);
            return;
        }
        // The same layout keeps every stored byte, a stored size past the computed one included.
        VertexData described(kMemTempAlloc);
        described.DescribeConverted(from, from.GetChannelMask(), layout, from.GetChannelFormats());
        if (VertexData::SameLayout(described.GetChannels(), described.GetStreams(), from.GetChannels(),
                from.GetStreams()))
        {
            to.CopyFrom(from);
            return;
        }
        const MemLabelId label = to.GetOwnerLabel();
        VertexData* copy = VertexData::CreateConverted(label, from, from.GetChannelMask(), layout,
            from.GetChannelFormats());
        // After the swap the temporary object holds the target's former state, and deleting it
        // frees that. It has to be deleted with the same label it was created with.
        to.Swap(*copy);
        LUDEX_DELETE(copy, label);
    }
}

// Makes an independent copy in the form used for upload, so later edits to the mesh cannot reach
// it. Indices are narrowed to the mesh's format here and the sub-mesh offsets are scaled to match.
SharedMeshData* Mesh::CreateSharedMeshData() const
{
    SharedMeshData* data = SharedMeshData::Create(kMemGeometry);
    // Skinned and blend-shape meshes upload in the default stream split.
    const VertexStreamsLayout streams = DefaultStreamSplit(m_VertexData.GetChannelMask(),
        !m_VariableBoneCountWeights.IsEmpty(), !m_Shapes.channels.empty(), m_VertexData.GetStreamsLayout());
    CopyVertexData(m_VertexData, data->vertexData, streams);
    data->geometryID = m_MeshID;
    data->formatWord = SharedMeshData::ComputeFormatWord(data->vertexData);
    const bool small = m_IndexFormat == kIndexFormat16;
    data->indexFormat = small ? kIndexFormat16 : kIndexFormat32;
    data->indexBuffer.resize_uninitialized(m_Indices.size() * (small ? 2 : 4));
    for (size_t i = 0; i < m_Indices.size(); ++i)
    {
        if (small)
        {
            // The cast loses nothing for indices copied in by SetIndices, which refuses values
            // above 65535 in this format.
            const uint16_t index = uint16_t(m_Indices[i]);
            std::memcpy(data->indexBuffer.data() + i * 2, &index, 2);
        }
        else
            std::memcpy(data->indexBuffer.data() + i * 4, &m_Indices[i], 4);
    }
    data->subMeshes.resize_initialized(m_SubMeshes.size());
    for (size_t i = 0; i < m_SubMeshes.size(); ++i)
    {
        data->subMeshes[i] = m_SubMeshes[i];
        // Converts the offset from four bytes an index to the snapshot's width: 24 bytes is index
        // 6, which becomes 12 bytes with 16-bit indices and stays 24 with 32-bit ones.
        data->subMeshes[i].firstByte = m_SubMeshes[i].firstByte / 4 * (small ? 2 : 4);
    }
    data->bindPoses = m_BindPose;
    data->variableBoneWeights.GetData() = m_VariableBoneCountWeights.GetData();
    return data;
}

// Replaces the geometry and settings but not the name, the owner or the mesh ID, which belong to
// the individual mesh. It marks nothing dirty and notifies nobody; InstantiateForOwner awakes the
// copy afterwards, and that does the upload.
void Mesh::CopyGeometryFrom(const Mesh& source)
{
    DropSharedMeshData();
    CopyVertexData(source.m_VertexData, m_VertexData, source.m_VertexData.GetStreamsLayout());
    // The cached value belonged to the vertices just replaced.
    m_MaxBoneIndex = -1;
    m_Shapes.vertices.assign(source.m_Shapes.vertices.begin(), source.m_Shapes.vertices.end());
    m_Shapes.shapes.assign(source.m_Shapes.shapes.begin(), source.m_Shapes.shapes.end());
    m_Shapes.channels = source.m_Shapes.channels;
    m_Shapes.fullWeights.assign(source.m_Shapes.fullWeights.begin(), source.m_Shapes.fullWeights.end());
    m_BindPose.assign(source.m_BindPose.begin(), source.m_BindPose.end());
    m_BoneNameHashes.assign(source.m_BoneNameHashes.begin(), source.m_BoneNameHashes.end());
    m_RootBoneNameHash = source.m_RootBoneNameHash;
    m_BonesAABB.assign(source.m_BonesAABB.begin(), source.m_BonesAABB.end());
    m_VariableBoneCountWeights.GetData() = source.m_VariableBoneCountWeights.GetData();
    m_Indices.assign(source.m_Indices.begin(), source.m_Indices.end());
    m_SubMeshes.assign(source.m_SubMeshes.begin(), source.m_SubMeshes.end());
    m_Bounds = source.m_Bounds;
    m_IndexFormat = source.m_IndexFormat;
    m_MeshMetrics[0] = source.m_MeshMetrics[0];
    m_MeshMetrics[1] = source.m_MeshMetrics[1];
    // The stored settings travel with the geometry, as in a copy of the whole stored form.
    m_MeshCompression = source.m_MeshCompression;
    m_IsReadable = source.m_IsReadable;
    m_KeepVertices = source.m_KeepVertices;
    m_KeepIndices = source.m_KeepIndices;
    m_MeshUsageFlags = source.m_MeshUsageFlags;
}

// Returns a mesh that belongs to the given owner. One that already does comes back unchanged, so
// repeated calls do not pile up copies. One with vertices is copied; a null one is created empty.
// An empty one that is not streamed is not copied but cleared, renamed and taken over in place, so
// other holders of it see the change.
Mesh* Mesh::InstantiateForOwner(Mesh* mesh, Object& owner)
{
    if (mesh != nullptr && mesh->m_Owner == owner.GetInstanceID())
        return mesh;
    // Only reports the misuse; the instance is still made.
    if (!IsWorldPlaying())
        LUDEX_LOG_ERROR_OBJECT(owner.GetInstanceID(),
            "Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please use "
            "MeshFilter.sharedMesh instead.");
    // Vertices in a resource file count as vertex data: the shared mesh must not be reset.
    const bool streamed = mesh != nullptr && mesh->IsVertexDataStreamed();
    if (mesh != nullptr && (mesh->GetVertexCount() != 0 || streamed))
    {
        Mesh* copy = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        // A streamed mesh's copy is its stored form, which streams the same vertices (and awakes).
        if (streamed)
            CopySerialized(*mesh, *copy);
        else
            copy->CopyGeometryFrom(*mesh);
        // A mesh called Rock yields "Rock Instance"; copying that one for another owner adds the
        // suffix once more.
        copy->SetName((std::string(mesh->GetName()) + " Instance").c_str());
        copy->m_Owner = owner.GetInstanceID();
        // The streamed copy was already awakened by CopySerialized; the other kind needs it here
        // to get its ID and be uploaded.
        if (!streamed)
            copy->AwakeFromLoad(4);
        return copy;
    }
    if (mesh == nullptr)
        mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Reset: no geometry and the default (zero) bounds.
    mesh->Clear(false);
    // Needed separately because Clear keeps the old bounds.
    mesh->m_Bounds = AABB::zero;
    mesh->SetName(owner.GetName());
    mesh->m_Owner = owner.GetInstanceID();
    mesh->AwakeFromLoad(4);
    return mesh;
}
