// Meshes whose vertex data lives in a resource file, read through the upload manager's read thread
// and turned into buffers in its time slice on a recording device: they draw what their plain form
// draws; cut or mis-described ranges are refused; waits are bounded; deletion in flight is safe.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshAsyncUpload.h"
#include "Runtime/Graphics/Mesh/MeshRenderNode.h"
#include "Runtime/Graphics/Mesh/Tests/MeshStoredFormTestSupport.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/StreamedMeshWriter.h"

namespace
{
    std::atomic<uint64_t> s_MeshTicks{0};
    uint64_t FakeMeshTicks()
    {
        return s_MeshTicks.load();
    }
    constexpr uint64_t kMeshMillisecond = 1000000;

    // One draw as the device saw it: every byte it reads and how.
    typedef std::vector<uint8_t> DrawBytes;

    void AppendDrawBytes(DrawBytes& out, const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    }

    // Keeps each buffer's bytes and what every draw reads; making an index buffer (one per mesh
    // upload) takes 1 ms of the fake clock.
    class MeshStreamingDevice : public RecordingGfxDevice
    {
    public:
        GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override
        {
            if (desc.target == kGfxBufferTargetIndex)
                s_MeshTicks.fetch_add(kMeshMillisecond);
            std::lock_guard<std::mutex> lock(mutex);
            ++created;
            return RecordingGfxDevice::CreateBuffer(desc);
        }
        void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override
        {
            RecordingGfxDevice::UpdateBuffer(buffer, data, flags);
            std::lock_guard<std::mutex> lock(mutex);
            DrawBytes& bytes = contents[buffer];
            bytes.clear();
            AppendDrawBytes(bytes, data, size_t(buffer->GetSize()));
        }
        void DeleteBuffer(GfxBuffer* buffer) override
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                contents.erase(buffer);
                ++deleted;
            }
            RecordingGfxDevice::DeleteBuffer(buffer);
        }
        VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            const std::string key(reinterpret_cast<const char*>(&channels), sizeof(channels));
            std::unique_ptr<VertexDeclaration>& declaration = declarations[key];
            if (!declaration)
                declaration = std::make_unique<VertexDeclaration>(channels);
            layouts[declaration.get()] = key;
            return declaration.get();
        }
        void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
            int streamCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            DrawBytes draw;
            AppendDrawBytes(draw, layouts[declaration].data(), layouts[declaration].size());
            AppendDrawBytes(draw, contents[indexBuffer].data(), contents[indexBuffer].size());
            for (int i = 0; i < streamCount; ++i)
            {
                AppendDrawBytes(draw, &strides[i], 4);
                AppendDrawBytes(draw, contents[vertexBuffers[i]].data(), contents[vertexBuffers[i]].size());
            }
            AppendDrawBytes(draw, ranges, sizeof(DrawBuffersRange) * size_t(rangeCount));
            draws.push_back(draw);
        }

        std::mutex mutex;
        int created = 0;
        int deleted = 0;
        std::map<GfxBuffer*, DrawBytes> contents;
        std::map<std::string, std::unique_ptr<VertexDeclaration>> declarations;
        std::map<VertexDeclaration*, std::string> layouts;
        std::vector<DrawBytes> draws;
    };

    struct MeshDestroyer
    {
        void operator()(Object* o) const { Object::DestroyObject(o); }
    };
    typedef std::unique_ptr<Mesh, MeshDestroyer> MeshPtr;

    MeshPtr ProduceMesh()
    {
        ObjectModelTests::EnsureObjectModelStarted();
        return MeshPtr(static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault)));
    }

    bool MeshLogged(const LogCapture& log, const std::string& part)
    {
        for (const std::string& message : log.Messages())
            if (message.find(part) != std::string::npos)
                return true;
        return false;
    }

    // Five vertices (positions, normals, texture coordinates a half float holds exactly, colours), a
    // triangle sub-mesh and a quad sub-mesh, in the index format given.
    MeshPtr MakeStreamSource(int seed, int32_t indexFormat)
    {
        MeshPtr mesh = ProduceMesh();
        const float s = float(seed);
        const Vector3f positions[] = {{s, 0, 0}, {s + 1, 0, 0}, {s + 1, 1, 0}, {s, 1, 0}, {s + 0.5f, 0.5f, 2}};
        const Vector3f normals[] = {{0, 0, 1}, {0, 0, 1}, {0, 0.6f, 0.8f}, {0.6f, 0, -0.8f}, {0, 0, -1}};
        const Vector2f uvs[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.25f}};
        const ColorRGBA32 colors[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 0}, {10, 20, 30, 40},
            {uint8_t(seed), 255, 255, 255}};
        mesh->SetIndexFormat(indexFormat);
        mesh->SetVertices(positions, 5);
        mesh->SetNormals(normals, 5);
        mesh->SetUVs(0, uvs, 5);
        mesh->SetColors(colors, 5);
        mesh->SetSubMeshCount(2, false);
        const int32_t triangles[] = {0, 1, 2, 0, 2, 3};
        mesh->SetTriangles(triangles, 6);
        const uint32_t quad[] = {1, 2, 4, 3};
        mesh->SetIndices(quad, 4, 1, Mesh::kTopologyQuads, 0, 0);
        mesh->SetIsReadable(false);
        mesh->SetName(("m" + std::to_string(seed)).c_str());
        return mesh;
    }

    // Positions and normals in a stream of their own, texture coordinates as half floats.
    StreamedMeshLayout SplitHalfLayout()
    {
        StreamedMeshLayout layout{kVertexStreamsSplitPositionNormalTangent, kDefaultChannelFormats};
        layout.formats.channels[kVertexTexCoord0] = {kVertexFormatFloat16, 2};
        return layout;
    }

    // The resource bytes a big-endian build stores for this layout at offset: every component of a
    // float or half channel reversed, byte channels as they are.
    void ReverseFloatComponents(const VertexData& layout, std::vector<uint8_t>& resource, uint32_t offset)
    {
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            const ChannelInfo& info = layout.GetChannel(c);
            const size_t size = info.format == kVertexFormatFloat32 ? 4 : info.format == kVertexFormatFloat16 ? 2 : 0;
            if (!info.IsUsed() || size == 0)
                continue;
            const StreamInfo& stream = layout.GetStream(info.stream);
            for (uint32_t v = 0; v < layout.GetVertexCount(); ++v)
                for (int k = 0; k < info.GetDimension(); ++k)
                {
                    uint8_t* component = resource.data() + offset + stream.offset + size_t(v) * stream.stride +
                        info.offset + k * size;
                    std::reverse(component, component + size);
                }
        }
    }

    class MeshAsyncUploadConcurrent : public ReadManagerTest
    {
    protected:
        void SetUp() override
        {
            ReadManagerTest::SetUp();
            m_SavedCaps = GetGraphicsCaps();
            m_Previous = InstalledGfxDevice();
            SetGfxDevice(&m_Device);
            s_MeshTicks.store(0);
            SetTickSource(&FakeMeshTicks);
        }
        void TearDown() override
        {
            m_Loaded.clear();
            Drain();
            if (m_Bundle)
            {
                GetAsyncReadManager()->CloseCachedFile("/bundle/meshes.resS");
                GetVirtualFileSystem()->Unmount(m_Bundle.get());
                m_Bundle.reset();
            }
            SetTickSource(nullptr);
            GetAsyncUploadManager().SetSyncWaitLimit(10000);
            Mesh::SetUploadWaitLimit(10000);
            SetGfxDevice(m_Previous);
            GetGraphicsCaps() = m_SavedCaps;
            ReadManagerTest::TearDown();
        }

        static AsyncUploadSettings Settings()
        {
            AsyncUploadSettings settings;
            settings.bufferSizeMB = 4;
            return settings;
        }
        // Updates with long slices until nothing is in flight (bounded).
        void Drain()
        {
            int idle = 0;
            for (int i = 0; i < 4000 && idle < 3; ++i)
            {
                GetAsyncUploadManager().TimeSlicedUpdate(&m_Device, 1.0e6f, Settings());
                bool done = GetAsyncUploadManager().GetInFlightCount() == 0;
                for (const AsyncUploadHandle& h : m_Handles)
                    done = done && AsyncUploadManager::IsComplete(h);
                idle = done ? idle + 1 : 0;
                if (!done)
                    Thread::Sleep(0.0005);
            }
        }
        // Waits (bounded) until every queued read has been handed on for upload.
        bool WaitForReads()
        {
            for (int i = 0; i < 4000; ++i)
            {
                if (GetAsyncUploadManager().GetInFlightCount() == 0)
                    return true;
                Thread::Sleep(0.0005);
            }
            return false;
        }
        void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
        {
            FILE* f = std::fopen(Path(name).c_str(), "wb");
            ASSERT_NE(nullptr, f);
            if (!bytes.empty())
                std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        void MountBundle(const std::vector<uint8_t>& resource)
        {
            ArchiveWriterOptions options;
            options.blockTypes = {2};
            options.blockSize = 4096;
            ASSERT_TRUE(WriteArchiveFile(Path("meshes.bundle"),
                {{"meshes.resS", std::string(resource.begin(), resource.end()), 0}}, options));
            m_Bundle = std::make_unique<ArchiveFileSystem>(kMemFile, "/bundle");
            ASSERT_TRUE(m_Bundle->MountArchive(Path("meshes.bundle").c_str()));
            ASSERT_TRUE(GetVirtualFileSystem()->Mount(m_Bundle.get()));
        }
        // Reads object localID into a new mesh and runs the loading thread's step.
        Mesh* Load(int64_t localID, const std::vector<uint8_t>& assets)
        {
            SerializedFile* file = new SerializedFile();
            EXPECT_EQ(0, file->InitializeReadFromMemory("meshes.assets", assets.data(), assets.size(), 0));
            MeshPtr mesh = ProduceMesh();
            file->ReadObject(localID, 1, true, nullptr, nullptr, *mesh);
            file->Release();
            mesh->AwakeFromLoadThreaded();
            m_Handles.push_back(mesh->GetPendingUpload());
            m_Loaded.push_back(std::move(mesh));
            return m_Loaded.back().get();
        }
        // One object, streamed into "meshes.resS" in the temporary folder.
        std::vector<uint8_t> StreamedObject(Mesh& source, std::vector<uint8_t>& resource, StreamedMeshRange* range)
        {
            SerializedFileWriter writer;
            AddStreamedMesh(writer, source, 1, Path("meshes.resS").c_str(), resource, range);
            return writer.objects.back().bytes;
        }
        std::vector<uint8_t> FileOf(Mesh& source, const std::vector<uint8_t>& object)
        {
            SerializedFileWriter writer;
            writer.AddObject(source, 1);
            writer.objects.back().bytes = object;
            return writer.Write();
        }
        // Every sub-mesh drawn through the mesh's render node (with the extra-streams mesh given).
        std::vector<DrawBytes> Draw(Mesh& mesh, Mesh* additional = nullptr)
        {
            m_Device.draws.clear();
            RenderNodeQueue queue;
            MeshRenderNodeData* data = PrepareMeshRenderNodeData(queue, mesh, additional);
            if (data == nullptr)
                return {};
            RenderNode& node = queue.Add();
            node.customData = data;
            for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
                DrawMeshRenderNode(&queue[0], 0, 0, int32_t(s));
            CleanupMeshRenderNode(queue[0]);
            return m_Device.draws;
        }

        MeshStreamingDevice m_Device;
        GfxDevice* m_Previous = nullptr;
        GraphicsCaps m_SavedCaps;
        std::vector<AsyncUploadHandle> m_Handles;
        std::vector<MeshPtr> m_Loaded;
        std::unique_ptr<ArchiveFileSystem> m_Bundle;
    };
}

TEST_F(MeshAsyncUploadConcurrent, StreamedMeshesFromAMountedArchiveDrawWhatTheirPlainFormDraws)
{
    // 16-bit indices stored as the mesh lays them out, 32-bit ones in another layout.
    std::vector<MeshPtr> sources;
    sources.push_back(MakeStreamSource(0, kIndexFormat16));
    sources.push_back(MakeStreamSource(1, kIndexFormat32));
    sources.push_back(MakeStreamSource(2, kIndexFormat16));
    // A device that reads floats and bytes only: the half coordinates become floats.
    GetGraphicsCaps().vertexFormatUsage[kVertexFormatFloat32] = 0xF;
    GetGraphicsCaps().vertexFormatUsage[kVertexFormatUNorm8] = 0xF;
    const StreamedMeshLayout split = SplitHalfLayout();
    const StreamedMeshLayout* layouts[] = {nullptr, &split, &split};
    SerializedFileWriter writer;
    std::vector<uint8_t> resource;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        AddStreamedMesh(writer, *sources[i], int64_t(i + 1), "/bundle/meshes.resS", resource, nullptr, layouts[i]);
        ASSERT_FALSE(writer.objects.back().bytes.empty());
        writer.AddObject(*sources[i], int64_t(i + 11));
    }
    const std::vector<uint8_t> assets = writer.Write();
    MountBundle(resource);
    const int commands = MeshAsyncUploadCommand::GetAllocatedCount();

    std::vector<Mesh*> streamed, plains;
    for (int i = 0; i < 3; ++i)
    {
        streamed.push_back(Load(i + 1, assets));
        Mesh& mesh = *streamed.back();
        ASSERT_TRUE(mesh.IsVertexDataStreamed());
        const AsyncUploadHandle pending = mesh.GetPendingUpload();
        ASSERT_TRUE(pending.IsValid());
        // A stored layout that is the device's own is uploaded from the read bytes themselves; the
        // others are converted into room right behind them.
        const uint64_t deviceSize = streamed[0]->GetStreamedLayout().GetDataSize();
        EXPECT_EQ(i == 0 ? 0u : deviceSize, pending.command->extraSize) << i;
        // The loading integration holds the mesh back meanwhile.
        EXPECT_FALSE(GetAsyncUploadManager().GetPendingUploadTicket(mesh).IsEmpty());
    }
    // Nothing is read before the first update; then the reads arrive without making any buffer.
    GetAsyncUploadManager().TimeSlicedUpdate(&m_Device, 0.0f, Settings());
    ASSERT_TRUE(WaitForReads());
    EXPECT_EQ(0, m_Device.created);
    // Each upload takes 1 ms: a 1.5 ms slice makes two meshes' buffers, the next one the last.
    GetAsyncUploadManager().TimeSlicedUpdate(&m_Device, 1.5f, Settings());
    EXPECT_EQ(4, m_Device.created);
    int held = 0;
    for (Mesh* mesh : streamed)
        held += GetAsyncUploadManager().GetPendingUploadTicket(*mesh).IsEmpty() ? 0 : 1;
    EXPECT_EQ(1, held);
    GetAsyncUploadManager().TimeSlicedUpdate(&m_Device, 1.5f, Settings());
    EXPECT_EQ(6, m_Device.created);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        Mesh& mesh = *streamed[i];
        EXPECT_TRUE(GetAsyncUploadManager().GetPendingUploadTicket(mesh).IsEmpty());
        // The awake finds the upload done and takes its buffers: nothing is made again.
        const int created = m_Device.created;
        EXPECT_EQ(10u, mesh.GetIndices().size());
        mesh.AwakeFromLoad(0);
        EXPECT_EQ(created, m_Device.created);
        // Stored without "m_KeepIndices": the index buffer holds them, the CPU copy is gone.
        EXPECT_TRUE(mesh.GetIndices().empty());
        EXPECT_FALSE(mesh.GetPendingUpload().IsValid());
        EXPECT_EQ(0, mesh.GetStateFlags() & (Mesh::kVerticesDirty | Mesh::kIndicesDirty));
        EXPECT_EQ(0u, mesh.GetVertexCount());
        EXPECT_EQ(2u, mesh.GetSubMeshCount());

        Mesh* plain = Load(i + 11, assets);
        plains.push_back(plain);
        EXPECT_FALSE(plain->IsVertexDataStreamed());
        plain->AwakeFromLoad(0);
        const std::vector<DrawBytes> expected = Draw(*plain);
        ASSERT_EQ(2u, expected.size());
        EXPECT_EQ(expected, Draw(mesh));
        EXPECT_EQ(sources[i]->GetBounds().GetCenter(), mesh.GetBounds().GetCenter());
    }
    // As extra streams the streamed vertices count and lay out as the plain ones do.
    const std::vector<DrawBytes> expected = Draw(*plains[0], plains[1]);
    ASSERT_EQ(2u, expected.size());
    EXPECT_EQ(expected, Draw(*streamed[0], streamed[1]));
    // Commands came from the free list and went back to it.
    EXPECT_EQ(commands, MeshAsyncUploadCommand::GetAllocatedCount());
}

TEST_F(MeshAsyncUploadConcurrent, CutOrMisdescribedRangesAreRefusedWithAMessage)
{
    MeshPtr source = MakeStreamSource(3, kIndexFormat16);
    StreamedMeshRange range;
    std::vector<uint8_t> resource;
    const std::vector<uint8_t> good = StreamedObject(*source, resource, &range);
    ASSERT_FALSE(good.empty());
    const std::string needs = " bytes where its layout needs " + std::to_string(range.size) + "; not loaded";
    auto holds = [&](uint32_t size) { return "the streamed data of m3 holds " + std::to_string(size) + needs; };
    // The stream range closes the object: offset, size, path.
    const size_t rangeAt = good.size() - 12 - ((Path("meshes.resS").size() + 3) & ~size_t(3));
    const struct
    {
        const char* name;
        uint32_t offset, size;
        size_t fileBytes;
        std::string message;
    } cases[] = {
        {"cut file", range.offset, range.size, resource.size() - 1, "Failed loading async data for mesh"},
        {"offset past the end", range.offset + 4096, range.size, resource.size(), "Failed loading async data"},
        {"larger size", range.offset, range.size + 4, resource.size(), "async mesh load: " + holds(range.size + 4)},
        {"smaller size", range.offset, range.size - 36, resource.size(), holds(range.size - 36)},
        {"no size", range.offset, 0, resource.size(), holds(0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> object = good;
        std::memcpy(&object[rangeAt], &c.offset, 4);
        std::memcpy(&object[rangeAt + 4], &c.size, 4);
        WriteFile("meshes.resS", std::vector<uint8_t>(resource.begin(), resource.begin() + c.fileBytes));
        GetAsyncReadManager()->CloseCachedFile(Path("meshes.resS").c_str());
        m_Device.created = 0;
        LogCapture log;
        Mesh* mesh = Load(1, FileOf(*source, object));
        Drain();
        mesh->AwakeFromLoad(0);
        EXPECT_TRUE(MeshLogged(log, c.message)) << (log.Count() ? log.Messages()[0] : std::string());
        EXPECT_EQ(0, m_Device.created);
        EXPECT_TRUE(Draw(*mesh).empty());
    }
    // Without a resource file the missing bytes leave the mesh empty when it is read.
    std::vector<uint8_t> object(good.begin(), good.begin() + rangeAt);
    object.resize(object.size() + 12, 0);
    LogCapture log;
    Mesh* mesh = Load(1, FileOf(*source, object));
    EXPECT_FALSE(mesh->IsVertexDataStreamed());
    EXPECT_TRUE(log.Contains("Mesh 'm3' was stored with indices past the vertex count (0 vertices); it is left empty."))
        << log.ConsoleText();
}

// Data that never arrives (the read thread is held) ends the awake's wait with a message; the
// upload that comes later makes no buffers for the mesh that gave up.
TEST_F(MeshAsyncUploadConcurrent, AWaitForDataThatNeverComesIsBounded)
{
    MeshPtr source = MakeStreamSource(4, kIndexFormat16);
    std::vector<uint8_t> resource;
    const std::vector<uint8_t> object = StreamedObject(*source, resource, nullptr);
    WriteFile("meshes.resS", resource);
    GetAsyncUploadManager().TimeSlicedUpdate(&m_Device, 0.0f, Settings());
    WorkerGate gate;
    WritePattern("gate.bin", 16);
    ASSERT_TRUE(gate.Hold(Path("gate.bin")));
    Mesh* mesh = Load(1, FileOf(*source, object));
    GetAsyncUploadManager().SetSyncWaitLimit(50);
    Mesh::SetUploadWaitLimit(50);
    {
        LogCapture log;
        mesh->AwakeFromLoad(0);
        EXPECT_TRUE(MeshLogged(log, "Async upload: gave up waiting after 50 ms"));
        EXPECT_TRUE(MeshLogged(log, "Mesh upload: gave up waiting after 50 ms for the data of m4 from"));
    }
    gate.release.Signal();
    Drain();
    EXPECT_EQ(0, m_Device.created);
    EXPECT_TRUE(Draw(*mesh).empty());
}

// A mesh destroyed while its read waits never receives buffers; one destroyed after its upload but
// before its awake deletes the buffers the upload made.
TEST_F(MeshAsyncUploadConcurrent, DestroyingAMeshInFlightLeavesNoBuffersBehind)
{
    MeshPtr source = MakeStreamSource(5, kIndexFormat32);
    std::vector<uint8_t> resource;
    const std::vector<uint8_t> assets = FileOf(*source, StreamedObject(*source, resource, nullptr));
    WriteFile("meshes.resS", resource);
    GetAsyncUploadManager().TimeSlicedUpdate(&m_Device, 0.0f, Settings());
    WorkerGate gate;
    WritePattern("gate.bin", 16);
    ASSERT_TRUE(gate.Hold(Path("gate.bin")));
    Load(1, assets);
    m_Loaded.clear();  // destroyed while its read waits
    gate.release.Signal();
    Drain();
    EXPECT_EQ(0, m_Device.created);

    Load(1, assets);
    Drain();
    EXPECT_EQ(2, m_Device.created);
    m_Loaded.clear();  // the buffers were made, never taken by an awake
    EXPECT_EQ(2, m_Device.deleted);
    EXPECT_TRUE(m_Device.contents.empty());
}

// Every byte of a streamed mesh's object flipped: the mesh loads or is refused with a message; no
// crash, no hang, nothing read outside the resource file.
TEST_F(MeshAsyncUploadConcurrent, MutatedStreamedMeshesNeverCrashOrHang)
{
    MeshPtr source = MakeStreamSource(6, kIndexFormat16);
    std::vector<uint8_t> resource;
    const std::vector<uint8_t> object = StreamedObject(*source, resource, nullptr);
    WriteFile("meshes.resS", resource);
    GetAsyncUploadManager().SetSyncWaitLimit(2000);
    Mesh::SetUploadWaitLimit(2000);
    for (size_t i = 0; i < object.size(); ++i)
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0xFF)})
        {
            SCOPED_TRACE(testing::Message() << "byte " << i << " flip " << int(flip));
            std::vector<uint8_t> mutated = object;
            mutated[i] ^= flip;
            LogCapture log;
            Mesh* mesh = Load(1, FileOf(*source, mutated));
            Drain();
            mesh->AwakeFromLoad(0);
            Draw(*mesh);
            m_Loaded.clear();
            m_Handles.clear();
            Drain();
        }
    EXPECT_EQ(0, GetAsyncUploadManager().GetInFlightCount());
    EXPECT_EQ(m_Device.created, m_Device.deleted);
}

// The streamed vertices take the formats the device reads, as a plain mesh converts its own after
// loading: stored half positions and coordinates and byte colours stay, widen or become floats by
// the device's dimension masks, and the streamed mesh draws the plain one's bytes.
TEST_F(MeshAsyncUploadConcurrent, StreamedVerticesTakeTheDevicesFormatsAsPlainOnesDo)
{
    MeshPtr source = MakeStreamSource(4, kIndexFormat16);
    ChannelFormats stored = kDefaultChannelFormats;
    stored.channels[kVertexPosition] = {kVertexFormatFloat16, 3};
    stored.channels[kVertexTexCoord0] = {kVertexFormatFloat16, 2};
    stored.channels[kVertexColor] = {kVertexFormatUNorm8, 4};
    source->ResizeVertices(5, source->GetChannelMask(), stored);
    SerializedFileWriter writer;
    std::vector<uint8_t> resource;
    AddStreamedMesh(writer, *source, 1, Path("meshes.resS").c_str(), resource);
    writer.AddObject(*source, 2);
    const std::vector<uint8_t> assets = writer.Write();
    WriteFile("meshes.resS", resource);
    const struct
    {
        const char* name;
        int32_t float16Dimensions, unorm8Dimensions;  // bit d-1: dimension d is read
        ChannelFormat position, uv, color;
    } cases[] = {
        {"every format read", 0xF, 0xF, {kVertexFormatFloat16, 3}, {kVertexFormatFloat16, 2}, {kVertexFormatUNorm8, 4}},
        {"halves in 2 and 4 only", 0xA, 0xF, {kVertexFormatFloat16, 4}, {kVertexFormatFloat16, 2},
            {kVertexFormatUNorm8, 4}},
        {"no halves", 0x0, 0xF, {kVertexFormatFloat32, 3}, {kVertexFormatFloat32, 2}, {kVertexFormatUNorm8, 4}},
        {"no bytes", 0xF, 0x0, {kVertexFormatFloat16, 3}, {kVertexFormatFloat16, 2}, {kVertexFormatFloat16, 4}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        GraphicsCaps& caps = GetGraphicsCaps();
        for (int32_t& mask : caps.vertexFormatUsage)
            mask = 0xF;
        caps.vertexFormatUsage[kVertexFormatCount] = 0;
        caps.vertexFormatUsage[kVertexFormatFloat16] = c.float16Dimensions;
        caps.vertexFormatUsage[kVertexFormatUNorm8] = c.unorm8Dimensions;
        Mesh* streamed = Load(1, assets);
        // A converting upload asks for room for the device layout's bytes and no more; one in the
        // device's layout asks for none.
        const AsyncUploadHandle pending = streamed->GetPendingUpload();
        ASSERT_TRUE(pending.IsValid());
        const auto* command = static_cast<const MeshAsyncUploadCommand*>(pending.command->callbacks.userData);
        EXPECT_EQ(command->needsConversion ? command->deviceLayout.GetDataSize() : 0u, pending.command->extraSize);
        EXPECT_EQ(i != 0, command->needsConversion);
        Drain();
        streamed->AwakeFromLoad(0);
        const VertexChannelsInfo channels = streamed->GetBufferChannels();
        const int expected[3][2] = {{c.position.format, c.position.dimension}, {c.uv.format, c.uv.dimension},
            {c.color.format, c.color.dimension}};
        const int channelOf[3] = {kVertexPosition, kVertexTexCoord0, kVertexColor};
        for (int i = 0; i < 3; ++i)
        {
            const ChannelInfo& info = channels.channels[channelOf[i]];
            EXPECT_EQ(expected[i][0], int(info.format)) << "channel " << channelOf[i];
            EXPECT_EQ(expected[i][1], int(info.GetDimension())) << "channel " << channelOf[i];
        }
        Mesh* plain = Load(2, assets);
        plain->AwakeFromLoad(0);
        const std::vector<DrawBytes> drawn = Draw(*plain);
        ASSERT_EQ(2u, drawn.size());
        EXPECT_EQ(drawn, Draw(*streamed));
        m_Loaded.clear();
        m_Handles.clear();
    }
}

// A mesh read from a big-endian file finds its streamed vertex bytes in that order too: they are
// swapped before any conversion, so it draws what its little-endian twin draws, stored in the
// device's layout or converted from another.
TEST_F(MeshAsyncUploadConcurrent, StreamedVerticesOfABigEndianFileDrawAsTheLittleEndianOnes)
{
    GetGraphicsCaps().vertexFormatUsage[kVertexFormatFloat32] = 0xF;
    GetGraphicsCaps().vertexFormatUsage[kVertexFormatUNorm8] = 0xF;
    const StreamedMeshLayout split = SplitHalfLayout();
    const struct
    {
        const char* name;
        int32_t indexFormat;
        const StreamedMeshLayout* layout;
    } cases[] = {
        {"device layout", kIndexFormat16, nullptr},
        {"split halves", kIndexFormat32, &split},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshPtr source = MakeStreamSource(7, c.indexFormat);
        const std::string little = std::string(c.name) + " little.resS", big = std::string(c.name) + " big.resS";
        std::vector<uint8_t> littleBytes, bigBytes;
        StreamedMeshRange range;
        SerializedFileWriter plainWriter, swappedWriter;
        swappedWriter.bigEndian = true;
        AddStreamedMesh(plainWriter, *source, 1, Path(little).c_str(), littleBytes, &range, c.layout);
        AddStreamedMesh(swappedWriter, *source, 1, Path(big).c_str(), bigBytes, nullptr, c.layout);
        // The writer swaps the scalars; the index bytes are swapped here, per index.
        SerializedFileWriter::ObjectData& object = swappedWriter.objects.back();
        size_t pos = 0;
        int32_t indexSize = 4;
        MeshStoredFormTests::SwapMeshStreamedForm(swappedWriter.types[object.typeIndex].tree->Root(),
            object.bytes.data(), pos, indexSize, false);
        ASSERT_EQ(object.bytes.size(), pos);
        WriteFile(little, littleBytes);
        Mesh* reference = Load(1, plainWriter.Write());
        ReverseFloatComponents(reference->GetStreamedLayout(), bigBytes, range.offset);
        WriteFile(big, bigBytes);
        Mesh* mesh = Load(1, swappedWriter.Write());
        ASSERT_TRUE(mesh->IsVertexDataStreamed());
        // A copy (made while the mesh still has its indices) streams from the same bytes in the
        // same order.
        MeshPtr copy = ProduceMesh();
        CopySerialized(*mesh, *copy);
        // Saved again (in this machine's order), it reads back as the little-endian vertex bytes.
        SerializedFileWriter resaveWriter;
        resaveWriter.AddObject(*mesh, 1);
        Mesh* resaved = Load(1, resaveWriter.Write());
        const VertexData& held = resaved->GetVertexData();
        EXPECT_FALSE(resaved->IsVertexDataStreamed());
        EXPECT_TRUE(resaved->GetStreamData().path.empty());
        EXPECT_TRUE(VertexData::SameLayout(held.GetChannels(), held.GetStreams(),
            reference->GetStreamedLayout().GetChannels(), reference->GetStreamedLayout().GetStreams()));
        ASSERT_EQ(uint64_t(range.size), held.GetDataSize());
        EXPECT_TRUE(std::equal(held.GetData(), held.GetData() + range.size, littleBytes.begin() + range.offset));
        Drain();
        reference->AwakeFromLoad(0);
        mesh->AwakeFromLoad(0);
        const std::vector<DrawBytes> expected = Draw(*reference);
        ASSERT_EQ(2u, expected.size());
        EXPECT_EQ(expected, Draw(*mesh));
        EXPECT_EQ(expected, Draw(*copy));
        m_Loaded.clear();
        m_Handles.clear();
    }
}

TEST_F(MeshAsyncUploadConcurrent, AnOwnersInstanceOfAStreamedMeshIsACopyThatLeavesTheSharedMeshAlone)
{
    MeshPtr source = MakeStreamSource(3, kIndexFormat16);
    std::vector<uint8_t> resource;
    const std::vector<uint8_t> object = StreamedObject(*source, resource, nullptr);
    WriteFile("meshes.resS", resource);
    Mesh* shared = Load(1, FileOf(*source, object));
    Drain();
    MeshPtr firstOwner = ProduceMesh(), secondOwner = ProduceMesh();
    LogCapture log;
    // While the shared mesh still holds its indices the copy is whole: it streams the same vertices.
    Mesh* instance = Mesh::InstantiateForOwner(shared, *firstOwner);
    ASSERT_NE(shared, instance) << "the shared mesh is not taken over";
    MeshPtr first(instance);
    EXPECT_EQ("m3 Instance", std::string(first->GetName()));
    EXPECT_EQ(first.get(), Mesh::InstantiateForOwner(first.get(), *firstOwner));
    shared->AwakeFromLoad(0);
    const std::vector<DrawBytes> expected = Draw(*shared);
    ASSERT_EQ(2u, expected.size());
    EXPECT_EQ(expected, Draw(*first));
    // Once it has let its indices go, another owner's copy still leaves it drawing its geometry.
    instance = Mesh::InstantiateForOwner(shared, *secondOwner);
    ASSERT_NE(shared, instance);
    MeshPtr second(instance);
    EXPECT_EQ(2u, shared->GetSubMeshCount());
    EXPECT_EQ(expected, Draw(*shared));
}
