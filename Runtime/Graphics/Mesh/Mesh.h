// A mesh that scripts build: vertex channels and triangle lists kept on the CPU, turned into a
// shared geometry block on request.
#pragma once

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/CollisionMeshData.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VariableBoneCountWeights.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/StreamingInfo.h"

class Mesh;
class MeshPositions;
struct MeshAsyncUploadCommand;

// What one sub-mesh draws: its index range (bytes in the mesh's index format) and vertex range.
struct MeshDrawRange
{
    int32_t topology = 0;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t reserved = 0;
};

// Mesh identifiers: 24-bit, from 1; a released one is handed out again before new ones (0 once
// every identifier is taken).
namespace MeshIDGenerator
{
    uint32_t Acquire();
    void Release(uint32_t id);
}

// One entry of a mesh's list of users: the owner is sent "OnDidModifyMeshDelete" (with the mesh)
// when the mesh is destroyed. An entry is in at most one list; it leaves on destruction.
struct MeshUserNode
{
    Object* owner = nullptr;
    Mesh* mesh = nullptr;
    MeshUserNode* previous = nullptr;
    MeshUserNode* next = nullptr;

    MeshUserNode() = default;
    MeshUserNode(const MeshUserNode&) = delete;
    MeshUserNode& operator=(const MeshUserNode&) = delete;
    ~MeshUserNode() { Unlink(); }
    bool IsLinked() const { return mesh != nullptr; }
    void Unlink();
};

// A native listener of one mesh: told when the mesh goes away and when its bounds change.
struct MeshListenerNode
{
    void (*onMeshDeleted)(MeshListenerNode& node, Mesh& mesh) = nullptr;
    void (*onBoundsChanged)(MeshListenerNode& node, Mesh& mesh) = nullptr;
    void* userData = nullptr;
    Mesh* mesh = nullptr;
    MeshListenerNode* previous = nullptr;
    MeshListenerNode* next = nullptr;

    MeshListenerNode() = default;
    MeshListenerNode(const MeshListenerNode&) = delete;
    MeshListenerNode& operator=(const MeshListenerNode&) = delete;
    ~MeshListenerNode() { Unlink(); }
    bool IsLinked() const { return mesh != nullptr; }
    void Unlink();
};

class Mesh : public NamedObject
{
    LUDEX_DECLARE_OBJECT(Mesh, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kUVChannelCount = 8
    };

    Mesh(MemLabelId label, ObjectCreationMode mode);
    ~Mesh() override;

    // Uploads the mesh (UploadAfterLoad), or for vertex data kept in a resource file waits (bounded)
    // for the asynchronous upload and takes its buffers; then takes a mesh identifier when the mesh
    // has none.
    void AwakeFromLoad(int awakeMode) override;
    // Queues the asynchronous upload of vertex data kept in a resource file.
    void AwakeFromLoadThreaded() override;
    // Marks the mesh unreadable when asked, then, when there is a device (without one the first draw
    // uploads), converts channels to formats the device reads and uploads what is dirty. An unreadable
    // mesh without skin then frees its CPU vertices (unless "m_KeepVertices") and indices (unless
    // "m_KeepIndices"); it keeps drawing those buffers.
    void UploadAfterLoad(bool markNoLongerReadable);
    uint32_t GetMeshID() const { return m_MeshID; }

    // Bits of the state flags: vertices and indices to upload, edited often, the upload option.
    enum StateFlags : uint8_t
    {
        kVerticesDirty = 1,
        kIndicesDirty = 2,
        kDynamic = 4,
        kUploadOption = 8,
    };
    uint8_t GetStateFlags() const { return m_StateFlags; }
    bool IsDynamic() const { return (m_StateFlags & kDynamic) != 0; }
    // Once: the mesh becomes dynamic and everything is to be uploaded again.
    void MarkDynamic();
    // Changed channels mark the vertices, changed indices the indices; a change of indices or
    // positions empties the bone bounds. Users hear "OnDidModifyMesh".
    void SetChannelsDirty(uint32_t changedChannels, bool indicesChanged);
    // The channels present (without vertices, the layout a clear kept).
    uint32_t GetChannelMask() const { return m_VertexData.GetChannelMask(); }
    // -1 without skin, -2 for a negative bone index; else the largest bone index (cached).
    int32_t GetMaxBoneIndex() const;
    // 255 with variable-count weights; else by the blend indices' dimension: 0, 1, 2, or 4 for 3 and 4.
    int32_t GetSkinInfluenceCount() const;
    // One bind-pose space box per bone over the vertices it influences (blend shape deltas too),
    // unless there is one per bind pose already; bones past the bind poses log a message and leave
    // no boxes.
    void UpdateBonesAABB();
    // One sub-mesh's bounds from its indices; users hear "OnDidModifyMeshBounds".
    void RecalculateSubMeshBounds(uint32_t subMesh);

    // Tells every user the mesh goes away ("OnDidModifyMeshDelete") and empties the user list, then
    // every listener (deleted callback) and empties the listener list. An asynchronous upload in
    // flight is let go: its buffers never reach the mesh.
    void WillDestroy() override;
    // Moves the entry into this mesh's users (out of any other list first).
    void AddUser(MeshUserNode& node);
    size_t GetUserCount() const;
    // Moves the entry into this mesh's listeners (out of any other list first).
    void AddListener(MeshListenerNode& node);
    size_t GetListenerCount() const;

    // Bits of SetIndices' flags.
    enum SetIndicesFlags : uint32_t
    {
        kIndicesSource16Bit = 1,
        kIndicesInvalidateCollision = 4,
        kIndicesSourceMayBeNull = 8,
        kIndicesSpanWholeMesh = 16,
        kIndicesDontRecalculateBounds = 32,
        kIndicesSkipRangeCheck = 64,
    };
    enum MeshTopology : int32_t
    {
        kTopologyTriangles = 0,
        kTopologyTriangleStrip = 1,
        kTopologyQuads = 2,
        kTopologyLines = 3,
        kTopologyLineStrip = 4,
        kTopologyPoints = 5,
    };

    // Drops vertices, indices and sub-meshes (one empty sub-mesh stays); the channel layout (which
    // channels exist, in which formats) stays when asked: the mesh has 0 vertices in those channels
    // until vertices come again, which the kept channels follow (colours white, the others zero).
    void Clear(bool keepVertexLayout);
    // Refused (with a message, nothing changed) when fewer than the triangles reference. Positions
    // stored in another format keep it (the values are converted).
    bool SetVertices(const Vector3f* data, uint32_t count);
    void SetPositions(const Vector3f* data, uint32_t count) { SetVertices(data, count); }
    // Each refuses a count other than the vertex count with a message; no data removes the channel.
    // The channel takes the given values' format (normals float x3, tangents float x4).
    bool SetNormals(const Vector3f* data, uint32_t count);
    bool SetTangents(const Vector4f* data, uint32_t count);
    bool SetColors(const ColorRGBA32* data, uint32_t count);
    // Float colours, stored as floats (GetColors gives them as bytes too).
    bool SetColors(const ColorRGBAf* data, uint32_t count);
    // Channel 0 to 7.
    bool SetUVs(int channel, const Vector2f* data, uint32_t count);
    // `dimension` floats a vertex (1 to 4; another set or dimension is ignored without a message),
    // stored as floats of that dimension. A count other than the vertex count is refused with the
    // out-of-bounds message.
    bool SetUVs(int channel, const float* data, int dimension, uint32_t count);

    // The vertex channels as stored: any format and dimension of the vertex layout.
    const VertexData& GetVertexData() const { return m_VertexData; }
    // `count` vertices with exactly `channels`: missing channels are added in `formats` (or the
    // default ones), and so are present channels whose format `formats` changes; others keep theirs.
    // Marks the vertices dirty when anything changed; sends nothing.
    void ResizeVertices(uint32_t count, uint32_t channels);
    void ResizeVertices(uint32_t count, uint32_t channels, const ChannelFormats& formats);
    // Every channel of the mask takes the given (or default) format, present or not; data converts.
    // The caller marks the vertices dirty.
    void AddChannels(uint32_t channels);
    void AddChannels(uint32_t channels, const ChannelFormats& formats);
    void RemoveChannels(uint32_t channels);
    // One channel of every vertex converted into `out` (vertex count elements of `format`); channels
    // the mesh lacks come out as zeros.
    void ExtractChannel(int channel, ChannelFormat format, void* out) const;
    // One sub-mesh's indices (16- or 32-bit source by the flags); false with a message on bad input.
    bool SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t baseVertex,
        uint32_t flags);
    // Sub-mesh 0's triangles; false (nothing changed) when an index is outside the vertices.
    bool SetTriangles(const int32_t* indices, uint32_t count);
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    int32_t GetIndexFormat() const { return m_IndexFormat; }
    // A new format empties the indices and leaves one sub-mesh; false with a message for an unknown one.
    bool SetIndexFormat(int32_t format);
    // `indexCount` indices in the index buffer (new ones zero); no dirty bit, no message.
    void ResizeIndexBuffer(uint32_t indexCount);
    uint32_t GetSubMeshCount() const { return uint32_t(m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SubMeshes[index]; }
    void RecalculateSubMeshVertexRange(uint32_t subMesh);
    // The sub-mesh's indices, cleared first; false with a message for a sub-mesh out of range.
    bool GetIndices(uint32_t subMesh, dynamic_array<uint32_t>& out, bool applyBaseVertex) const;
    // Triangles of one sub-mesh (quads and strips converted); lines and points are refused.
    bool AppendTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const;
    bool GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const;
    void GetAllTriangles(dynamic_array<uint32_t>& out) const;
    uint32_t GetPrimitiveCount() const;
    void RecalculateBounds();
    void RecalculateNormals();
    void SetBounds(const AABB& bounds);
    float GetMeshMetric(int uvSetIndex) const;

    // Device buffers. An upload empties a mesh with bounds that are not finite (with a message);
    // otherwise it writes the dirty vertex streams and indices (with triangle-list copies of strip
    // and quad sub-meshes after them) and clears the dirty bits.
    void UploadToGpu();
    // Uploads first when dirty and readable, keeping its vertices or never uploaded; false, with a
    // message, when the two meshes together have more than eight vertex streams.
    bool PrepareDrawBuffers(MeshDrawBuffers& out, Mesh* additionalMesh = nullptr);
    // Strips with tessellation and quads without it draw their triangle-list copy.
    MeshDrawRange GetSubMeshDrawRange(uint32_t subMesh, bool tessellationActive) const;
    // Deletes the device buffers; the next use uploads again.
    void ReleaseGpuBuffers();
    // Unless "m_KeepIndices", the CPU index data is emptied and its memory released (the index
    // buffer on the device holds the indices).
    void FreeIndexDataIfNotKept();
    const MeshBuffers& GetMeshBuffers() const { return m_Buffers; }
    // Rendering code attaches its auxiliary buffers here.
    MeshBuffers& GetMeshBuffers() { return m_Buffers; }
    // Geometry, like textures, is left out of the unused-asset dependency walk.
    bool ShouldIgnoreInGarbageDependencyTracking() const override { return true; }
    // The object's own size and the bytes of its index and vertex stream buffers.
    int64_t GetRuntimeMemorySize() const override
    {
        return Super::GetRuntimeMemorySize() + int64_t(m_Buffers.GetMemorySize());
    }

    // The owner's own mesh: mesh itself when made for this owner, else a copy named "<name> Instance"
    // (or, without geometry to copy, mesh or a new mesh reset and named after the owner).
    static Mesh* InstantiateForOwner(Mesh* mesh, Object& owner);
    int32_t GetOwner() const { return m_Owner; }

    uint32_t GetVertexCount() const { return m_VertexData.GetVertexCount(); }
    // Copies of the channels converted to these types (empty without the channel).
    dynamic_array<Vector3f> GetPositions() const;
    dynamic_array<Vector3f> GetNormals() const;
    dynamic_array<Vector4f> GetTangents() const;
    dynamic_array<ColorRGBA32> GetColors() const;
    // As floats whatever the stored format (bytes divided by 255); empty without the channel.
    dynamic_array<ColorRGBAf> GetFloatColors() const;
    // Two components of the set, whatever its stored dimension.
    dynamic_array<Vector2f> GetUVs(int channel) const;
    // Every sub-mesh's indices back to back, 32-bit.
    const dynamic_array<uint32_t>& GetIndices() const { return m_Indices; }
    const AABB& GetBounds() const { return m_Bounds; }
    // Four influences per vertex, replacing any variable-count weights; refused with a message unless
    // empty or one per vertex. Empty removes the skin channels without marking the vertices dirty or
    // sending "OnDidModifyMesh".
    bool SetBoneWeights(const BoneWeights4* data, uint32_t count);
    // The skin channels as four influences a vertex (empty without them).
    dynamic_array<BoneWeights4> GetBoneWeights() const;
    // Empties the bone boxes, the geometry block's weight caches and the largest-bone-index cache,
    // and deletes the skin auxiliary buffers.
    void ClearSkinCaches();

    // Stored settings and skin data (written and read with the mesh).
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }
    BlendShapeData& GetBlendShapeData() { return m_Shapes; }
    // The writable skin arrays let go of the geometry block, so the next one carries the edits.
    dynamic_array<Matrix4x4f>& GetBindPoses()
    {
        DropSharedMeshData();
        return m_BindPose;
    }
    const dynamic_array<Matrix4x4f>& GetBindPoses() const { return m_BindPose; }
    dynamic_array<uint32_t>& GetBoneNameHashes() { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    void SetRootBoneNameHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    const dynamic_array<MinMaxAABB>& GetBonesAABB() const { return m_BonesAABB; }
    VariableBoneCountWeights& GetVariableBoneCountWeights()
    {
        DropSharedMeshData();
        m_MaxBoneIndex = -1;
        return m_VariableBoneCountWeights;
    }
    const VariableBoneCountWeights& GetVariableBoneCountWeights() const { return m_VariableBoneCountWeights; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }

    // Vertex data kept in a resource file ("m_StreamData"), read by the asynchronous upload: the
    // mesh keeps its stored layout, indices and sub-meshes, and no vertices on the CPU.
    bool IsVertexDataStreamed() const
    {
        return m_StreamedLayout.GetVertexCount() != 0 && m_VertexData.GetVertexCount() == 0;
    }
    const VertexData& GetStreamedLayout() const { return m_StreamedLayout; }
    // The vertex count and channel layout of what the vertex buffers hold: the CPU vertices', or for
    // streamed vertex data the layout the asynchronous upload gives them.
    uint32_t GetBufferVertexCount() const;
    VertexChannelsInfo GetBufferChannels();
    // Starts the asynchronous upload (once per load); false when there is none to start or the
    // stored range was refused (logged).
    bool QueueAsyncUpload();
    // The upload in flight; invalid when there is none.
    AsyncUploadHandle GetPendingUpload() const;
    // How long the awake waits for streamed vertex data that is not coming (10 s by default).
    static void SetUploadWaitLimit(int milliseconds);

    // The streams a channel set is laid out in: with blend indices, variable-count weights or blend
    // shape channels, position, normal and tangent in stream 0, colour and texture coordinates in
    // stream 1 (stream 0 without any), the skin channels in the stream after those; else `current`.
    static VertexStreamsLayout DefaultStreamSplit(uint32_t channels, bool variableBoneWeights, bool blendShapeChannels,
        const VertexStreamsLayout& current);

    // A new geometry block with the channels that hold one entry per vertex (the caller owns the
    // reference).
    SharedMeshData* CreateSharedMeshData() const;
    // The mesh's current geometry block with a reference for the caller, built on first use after
    // a change; a change drops the mesh's own reference, so holders keep the block they took.
    SharedMeshData* AcquireSharedMeshData();
    // Whether the block exists, so that taking it builds nothing (what a job may do).
    bool HasSharedMeshData() const { return m_SharedMeshData != nullptr; }
    // The current block without taking a reference (null until built).
    const SharedMeshData* PeekSharedMeshData() const { return m_SharedMeshData; }

    // The cooked collision meshes shared by the mesh's colliders.
    CollisionMeshData& GetCollisionMeshData() { return m_CollisionMesh; }

    // Re-lays channels the device cannot read in formats it can.
    void ConvertToSupportedFormats();

private:
    void DropSharedMeshData();
    // The triangle-list copies of strip and quad sub-meshes after the index bytes, with their
    // ranges; false (scratch untouched) when no sub-mesh needs one.
    bool BuildTriangulatedIndices(const dynamic_array<uint8_t>& indices, dynamic_array<uint8_t>& scratch);
    // Waits for the queued upload and takes its buffers ("Failed loading async data for mesh" when
    // the read failed).
    void FinishAsyncUpload();
    // Lets an upload in flight go; buffers it already made are taken (and deleted with the mesh's).
    void CancelAsyncUpload();
    void TakeAsyncUploadBuffers(MeshAsyncUploadCommand& command);
    void PrecookFromUploadedVertices(MeshAsyncUploadCommand& command);
    // Vertices (their layout too), skin, indices and sub-meshes (one empty one stays); nothing is sent.
    void ClearGeometry();
    void CopyGeometryFrom(const Mesh& source);
    void NotifyUsers(MessageIdentifier& message);
    // "OnDidModifyMeshBounds" to the users, then every listener's bounds callback.
    void NotifyBoundsChanged();
    // One channel's values in `format`: no data removes the channel, a count other than the vertex
    // count is refused with the out-of-bounds message for `name`; else the channel is added in
    // `format` and filled.
    bool SetChannel(int channel, ChannelFormat format, const void* data, uint32_t count, const char* name);
    // Writes a packed array of `format` into a present channel, converting.
    void InsertChannel(int channel, ChannelFormat format, const void* data);
    // Adds the skin channels and writes the four influences of every vertex.
    void StoreBoneWeights(const BoneWeights4* data);
    // The layout change shared by ResizeVertices and AddChannels (default stream split applied).
    void ChangeVertexLayout(uint32_t count, uint32_t add, uint32_t remove, const ChannelFormats& formats);
    void RecalculateSubMeshBounds(uint32_t subMesh, const MeshPositions& positions);
    // The sub-mesh's indices; null when they were freed after the upload.
    const uint32_t* SubMeshIndices(const SubMesh& subMesh) const;
    bool IndicesFitVertices(uint32_t count) const;
    // Reading: takes the block's vertices, indices and sub-meshes (converted to the mesh's own
    // arrays); a block whose indices or sub-meshes do not fit is refused with a message and the
    // mesh is left without geometry.
    bool TakeStoredGeometry(SharedMeshData& geometry);
    // Streamed vertex bytes of the other byte order, read from their resource file into `into` in this
    // machine's order, for a write (not a copy) to hold them; false when there are none or the read failed.
    bool ReadSwappedStreamedVertices(uint32_t transferFlags, VertexData& into) const;
    template<class TransferFunction>
    void TransferGeometry(TransferFunction& transfer, SharedMeshData& geometry);

    VertexData m_VertexData;
    dynamic_array<uint32_t> m_Indices;
    dynamic_array<SubMesh> m_SubMeshes;
    AABB m_Bounds;
    float m_MeshMetrics[2] = {1.0f, 1.0f};
    int32_t m_Owner = 0;
    int32_t m_IndexFormat = kIndexFormat16;
    SharedMeshData* m_SharedMeshData = nullptr;
    BlendShapeData m_Shapes;
    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<uint32_t> m_BoneNameHashes;
    uint32_t m_RootBoneNameHash = 0;
    dynamic_array<MinMaxAABB> m_BonesAABB;
    // -1 until computed (and for a mesh without skin).
    mutable int32_t m_MaxBoneIndex = -1;
    VariableBoneCountWeights m_VariableBoneCountWeights;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    int32_t m_MeshUsageFlags = 0;
    StreamingInfo m_StreamData;
    // The stored layout (no data) of vertex data kept in the resource file; no vertices otherwise.
    VertexData m_StreamedLayout;
    // Read from a file of the other byte order: so are the resource file's vertex bytes.
    bool m_StreamedBytesSwapped = false;
    MeshAsyncUploadCommand* m_AsyncUpload = nullptr;
    bool m_AsyncUploadQueued = false;
    uint8_t m_StateFlags = kVerticesDirty | kIndicesDirty;
    uint32_t m_MeshID = 0;
    MeshBuffers m_Buffers;
    // Per sub-mesh: first byte and index count of its triangle-list copy in the uploaded indices.
    dynamic_array<uint32_t> m_TriangulatedRanges;
    MeshUserNode* m_FirstUser = nullptr;
    MeshListenerNode* m_FirstListener = nullptr;
    CollisionMeshData m_CollisionMesh;
    // Cooked collision bytes read with the mesh, taken by the awake (convex, then triangles).
    dynamic_array<uint8_t> m_StoredCollisionMeshes[2] = {dynamic_array<uint8_t>(kMemGeometry),
        dynamic_array<uint8_t>(kMemGeometry)};

    friend struct MeshUserNode;
    friend struct MeshListenerNode;
};

// A channel read and written in place: vertex 0's data and the stream stride when the channel is
// stored in `format` with at least `minimumDimension` components ({null, 1} when so described but
// without data); {null, 0} when it is absent or stored otherwise.
StridedPointer GetTypedChannelData(const Mesh& mesh, int channel, VertexChannelFormat format, int minimumDimension);
