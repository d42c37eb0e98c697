// Texture streaming end to end on a recording device: textures streamed from a resource file through
// the read thread, mesh renderers using them, a camera that moves, the budget job on a worker; the
// loaded mips follow the camera within the budget, never below the global mip limit, and a texture
// destroyed while its level loads is dropped safely.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/StreamedTextureWriter.h"

namespace
{
    // The top mip's width of every 2D upload, per texture ID.
    class WidthDevice : public RecordingGfxDevice
    {
    public:
        // The base call runs first and outside the lock, so the usual recording stays as it was.
        // The mutex guards just the map added here, which LastWidth reads as well.
        void UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
            int format, int mipCount, uint32_t flags) override
        {
            RecordingGfxDevice::UploadTexture2D(id, dimension, data, dataSize, width, height, format, mipCount, flags);
            std::lock_guard<std::mutex> lock(mutex);
            widths[id].push_back(width);
        }
        // Returns 0 for an ID that has had no 2D upload. The lookup through operator[] inserts an
        // empty entry for an unknown ID, so even this read changes the map and needs the lock.
        int LastWidth(TextureID id)
        {
            std::lock_guard<std::mutex> lock(mutex);
            return widths[id].empty() ? 0 : widths[id].back();
        }
        std::mutex mutex;
        std::map<TextureID, std::vector<int>> widths;
    };

    constexpr int kSize = 64;
    // The full chain of a 64 texel side: 64, 32, 16, 8, 4, 2, 1. Change it together with kSize.
    constexpr int kMips = 7;

    class TextureStreamingConcurrent : public ReadManagerTest
    {
    protected:
        void SetUp() override
        {
            ReadManagerTest::SetUp();
            ObjectModelTests::EnsureObjectModelStarted();
            // The capabilities are copied whole before the three changes below, so TearDown can
            // put them back in one assignment.
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().hasNPOT = 2;
            GetGraphicsCaps().maxTextureSize = 4096;
            GetGraphicsCaps().supportsMipStreaming = true;
            m_Previous = InstalledGfxDevice();
            SetGfxDevice(&m_Device);
            // The job queues are created just when the process has none. The flag tells TearDown
            // whether stopping them is this fixture's task or would take them from someone else.
            m_OwnsJobs = GetJobQueue() == nullptr;
            if (m_OwnsJobs)
            {
                CreateJobQueue("Job", "Worker", 2);
                CreateBackgroundJobQueue();
                CreateBatchedJobs();
            }
            // The manager is shared by the whole process: without the reset, budget, cameras and
            // records of an earlier test would leak into this one.
            GetTextureStreamingManager().Reset();
            WriteTextures(3);
        }
        void TearDown() override
        {
            GetAsyncReadManager()->CloseCachedFile(Path("textures.resS").c_str());
            TextureStreamingManager& manager = GetTextureStreamingManager();
            // The job is waited for before the objects are destroyed, so that it does not run
            // while the records it was scheduled for go away.
            manager.SyncJob();
            // IDs are looked up instead of keeping pointers: an object that a test has destroyed
            // itself is no longer found and is skipped.
            for (int32_t id : m_Made)
                if (Object* object = Object::IDToPointerThreadSafe(id, false))
                {
                    // Game objects take the high level path, which destroys their components with
                    // them; meshes, materials and textures are destroyed directly.
                    if (dynamic_ludex_cast<GameObject>(object) != nullptr)
                        DestroyObjectHighLevel(object);
                    else
                        Object::DestroyObject(object);
                }
            // Uploads still in flight finish here, while m_Device is installed and the job system
            // runs. Both are gone a few lines further down.
            Pump();
            manager.Reset();
            if (m_OwnsJobs)
            {
                StopJobSystem();
                DestroyJobSystem();
            }
            // One test raises this global limit; left in place it would reduce the textures of
            // every later test.
            Texture::SetMasterTextureLimit(0);
            // m_Device is a member and dies with the fixture, so the global device pointer must be
            // moved off it first.
            SetGfxDevice(m_Previous);
            GetGraphicsCaps() = m_SavedCaps;
            ReadManagerTest::TearDown();
        }

        // Writes count textures with local IDs 1 to count. The serialized objects end up in
        // m_Assets, in memory, and the streamed pixel data in textures.resS on disk. A second call
        // replaces both.
        void WriteTextures(int count)
        {
            SerializedFileWriter writer;
            std::vector<uint8_t> resource;
            for (int i = 0; i < count; ++i)
            {
                // The source texture lives just long enough to be written. No texels are filled
                // in, because the tests look at mip indices and upload widths.
                Texture2D* source = ObjectModelTests::NewTestObject<Texture2D>();
                source->InitTexture(kSize, kSize, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, kMips);
                source->SetIsReadable(false);
                source->SetStreamingMipmaps(true, 0);
                AddStreamedTexture(writer, *source, int64_t(i) + 1, Path("textures.resS").c_str(), resource);
                Object::DestroyObject(source);
            }
            m_Assets = writer.Write();
            // The read manager may still hold the file open from earlier loads; it is closed
            // before the file is truncated and written again.
            GetAsyncReadManager()->CloseCachedFile(Path("textures.resS").c_str());
            FILE* f = std::fopen(Path("textures.resS").c_str(), "wb");
            // In a helper this assertion leaves just the helper, not the test that called it.
            ASSERT_NE(nullptr, f);
            std::fwrite(resource.data(), 1, resource.size(), f);
            std::fclose(f);
        }
        // Makes a new texture object on every call, also for a local ID loaded before. The steps
        // keep the order of a real load: read the fields, the threaded awake, then the main awake.
        // The upload is not waited for, so callers pump afterwards.
        Texture2D* Load(int64_t localID)
        {
            SerializedFile* file = new SerializedFile();
            // EXPECT and not ASSERT, since the fatal form needs a function that returns void.
            EXPECT_EQ(0, file->InitializeReadFromMemory("textures.assets", m_Assets.data(), m_Assets.size(), 0));
            Texture2D* texture = ObjectModelTests::NewTestObject<Texture2D>();
            file->ReadObject(localID, 1, true, nullptr, nullptr, *texture);
            file->Release();
            m_Made.push_back(texture->GetInstanceID());
            texture->AwakeFromLoadThreaded();
            texture->AwakeFromLoad(0);
            return texture;
        }
        // A unit quad at x with a material that uses the texture, drawn by a mesh renderer through its
        // filter or by a skinned mesh renderer.
        void AddRenderer(Texture2D& texture, float x, bool skinned = false)
        {
            Mesh* mesh = ObjectModelTests::NewTestObject<Mesh>();
            m_Made.push_back(mesh->GetInstanceID());
            const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
            mesh->SetVertices(positions, 4);
            const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
            mesh->SetIndices(quad, 6, 0, Mesh::kTopologyTriangles, 0, 0);
            // The bounds come from the vertices, so they are computed after SetVertices.
            mesh->RecalculateBounds();
            Material* material = ObjectModelTests::NewTestObject<Material>();
            m_Made.push_back(material->GetInstanceID());
            // The texture is entered in the saved properties by instance ID, under the key 1; no
            // shader is assigned here.
            material->GetSavedProperties().m_TexEnvs[1].m_Texture = texture.GetInstanceID();
            GameObject& go = skinned
                ? CreateGameObject("streamed", "Transform", "SkinnedMeshRenderer", nullptr)
                : CreateGameObject("streamed", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            m_Made.push_back(go.GetInstanceID());
            // The quad spans x to x + 1, so a camera at x + 0.5 looks at its middle.
            go.QueryComponent<Transform>()->SetPosition(Vector3f(x, 0, 0));
            Renderer* renderer = go.QueryComponent<Renderer>();
            if (skinned)
                go.QueryComponent<SkinnedMeshRenderer>()->SetMesh(mesh);
            else
                go.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
            // The count comes first: slot 0 must exist before a material is put into it.
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(material->GetInstanceID(), 0);
        }
        // Drives the uploads until none is in flight. The loop is bounded at 4000 rounds, so a
        // load that never completes shows up as a failed expectation and not as a hang.
        void Pump()
        {
            AsyncUploadSettings settings;
            settings.bufferSizeMB = 4;
            for (int i = 0; i < 4000; ++i)
            {
                GetAsyncUploadManager().TimeSlicedUpdate(&m_Device, 1.0e6f, settings);
                // The first three rounds do not end the loop even at a count of zero; the earliest
                // exit is after the fourth update.
                if (GetAsyncUploadManager().GetInFlightCount() == 0 && i > 2)
                    break;
                Thread::Sleep(0.0005);
            }
        }
        // One frame: the camera, the streaming step, the uploads it started.
        void Frame(float cameraX)
        {
            TextureStreamingCamera camera;
            // One unit in front of the quads, which lie at z = 0, and at half their height.
            camera.position = Vector3f(cameraX, 0.5f, -1.0f);
            camera.pixelHeight = 400;
            camera.fieldOfView = 60.0f;
            // The camera is handed over anew before each update. The tests switch the inclusion of
            // all cameras off, so this one decides the levels.
            GetTextureStreamingManager().AddStreamingCamera(camera);
            GetTextureStreamingManager().Update();
            Pump();
        }
        // Several frames are needed for a change to arrive: one update schedules the job and a
        // later one issues the loads from its result.
        void Frames(float cameraX, int count = 8)
        {
            for (int i = 0; i < count; ++i)
                Frame(cameraX);
        }
        // Mip 0 is full size and larger numbers are smaller: for a side of 64, mip 2 means 16
        // texels.
        std::vector<int> LoadedMips(const std::vector<Texture2D*>& textures)
        {
            std::vector<int> mips;
            for (Texture2D* t : textures)
                mips.push_back(GetTextureStreamingManager().GetLoadedMip(*t));
            return mips;
        }
        // Size in bytes of the chain from the given mip to its end, taken from the manager's own
        // size function. Counting texels alone, mip 0 gives 4 * 5461 = 21844 bytes and mip 2 gives
        // 4 * 341 = 1364.
        static uint64_t Chain(int mip)
        {
            TextureStreamingTexture record;
            ComputeStreamingChainSizes(record, kSize, kSize, kTexFormatRGBA32);
            return uint64_t(record.ChainSize(mip));
        }

        WidthDevice m_Device;
        GfxDevice* m_Previous = nullptr;
        GraphicsCaps m_SavedCaps;
        bool m_OwnsJobs = false;
        std::vector<uint8_t> m_Assets;
        // Instance IDs of what Load and AddRenderer made, for TearDown to destroy.
        std::vector<int32_t> m_Made;
    };
}

TEST_F(TextureStreamingConcurrent, LevelsFollowTheCameraWithinTheBudget)
{
    TextureStreamingManager& manager = GetTextureStreamingManager();
    manager.SetIncludeAllCameras(false);
    manager.SetActive(true);
    // Room for one texture at full size and one at the maximum reduction (2), besides the textures
    // that do not stream.
    const uint64_t budget = manager.GetNonStreamedMemory() + Chain(0) + Chain(2) + 64;
    // The budget is set in megabytes as a float. Dividing by 2^20 loses nothing, and a float keeps
    // 24 significant bits, so byte counts up to 16777216 pass unchanged; the spare 64 bytes leave
    // room for rounding above that.
    manager.SetMemoryBudget(float(double(budget) / (1024.0 * 1024.0)));
    std::vector<Texture2D*> textures = {Load(1), Load(2)};
    Pump();
    // Loaded at the maximum reduction: 16 texels a side.
    EXPECT_EQ((std::vector<int>{2, 2}), LoadedMips(textures));
    EXPECT_EQ(kSize / 4, m_Device.LastWidth(textures[0]->GetTextureID()));
    AddRenderer(*textures[0], 0.0f);
    AddRenderer(*textures[1], 100.0f);
    ASSERT_EQ(2, manager.GetRendererCount());

    // Close to the first: it rises to full size, the far one stays reduced.
    Frames(0.5f);
    // Both at full size would need two whole chains, which the budget does not hold, so the far
    // texture has to stay at mip 2.
    EXPECT_EQ((std::vector<int>{0, 2}), LoadedMips(textures));
    EXPECT_EQ(kSize, m_Device.LastWidth(textures[0]->GetTextureID()));
    EXPECT_LE(manager.GetStats().current, manager.GetMemoryBudgetBytes());

    // The camera moves to the second: it rises, and the first drops to make room.
    for (int i = 0; i < 8; ++i)
    {
        Frame(100.5f);
        // Checked in every frame, not just at the end: the planned total must stay within the
        // budget also while the two textures change places.
        EXPECT_LE(manager.GetStats().target, manager.GetMemoryBudgetBytes()) << i;
    }
    EXPECT_EQ((std::vector<int>{2, 0}), LoadedMips(textures));
    EXPECT_EQ(kSize / 4, m_Device.LastWidth(textures[0]->GetTextureID()));
    EXPECT_EQ(kSize, m_Device.LastWidth(textures[1]->GetTextureID()));
    EXPECT_LE(manager.GetStats().current, manager.GetMemoryBudgetBytes());
    EXPECT_EQ(0u, manager.GetMipLoadsInFlight());

    // A zero budget turns streaming off and brings everything back to full size.
    manager.SetMemoryBudget(0.0f);
    EXPECT_FALSE(manager.IsActive());
    // The updates go on with streaming off, because the return to full size is loaded through them
    // too.
    Frames(100.5f, 4);
    EXPECT_EQ((std::vector<int>{0, 0}), LoadedMips(textures));
    EXPECT_EQ(kSize, m_Device.LastWidth(textures[0]->GetTextureID()));
}

// Without a filter the mesh is the skinned mesh renderer's: its texture rises where the camera is,
// as a mesh renderer's does.
TEST_F(TextureStreamingConcurrent, ASkinnedMeshRendererStreamsTheTexturesOfItsMesh)
{
    TextureStreamingManager& manager = GetTextureStreamingManager();
    manager.SetIncludeAllCameras(false);
    manager.SetActive(true);
    // The same budget as in the test above: one texture at mip 0 and one at mip 2, so a rise of
    // one forces the other down.
    const uint64_t budget = manager.GetNonStreamedMemory() + Chain(0) + Chain(2) + 64;
    manager.SetMemoryBudget(float(double(budget) / (1024.0 * 1024.0)));
    std::vector<Texture2D*> textures = {Load(1), Load(2)};
    Pump();
    // One texture is on a skinned renderer and the other on a mesh renderer, so the two kinds
    // compete under the same budget.
    AddRenderer(*textures[0], 0.0f, true);
    AddRenderer(*textures[1], 100.0f);
    ASSERT_EQ(2, manager.GetRendererCount());
    Frames(0.5f);
    EXPECT_EQ((std::vector<int>{0, 2}), LoadedMips(textures));
    Frames(100.5f);
    EXPECT_EQ((std::vector<int>{2, 0}), LoadedMips(textures));
}

TEST_F(TextureStreamingConcurrent, NoLevelIsLoadedBelowTheGlobalMipLimit)
{
    // Set before the textures are loaded, so the limit holds from their first upload on. TearDown
    // sets it back to 0.
    Texture::SetMasterTextureLimit(1);
    TextureStreamingManager& manager = GetTextureStreamingManager();
    manager.SetIncludeAllCameras(false);
    manager.SetActive(true);
    std::vector<Texture2D*> textures = {Load(1), Load(2)};
    Pump();
    AddRenderer(*textures[0], 0.0f);
    // The second texture is used by nobody: it wants the minimum as well.
    Frames(0.5f);
    EXPECT_EQ((std::vector<int>{1, 1}), LoadedMips(textures));
    // Mip 1 of a side of 64 is 32 texels wide. The width seen by the device confirms what the
    // manager reports.
    EXPECT_EQ(kSize / 2, m_Device.LastWidth(textures[0]->GetTextureID()));
    EXPECT_EQ(kSize / 2, m_Device.LastWidth(textures[1]->GetTextureID()));
    // Turning streaming off restores "full" resolution within the limit too.
    manager.SetActive(false);
    Frames(0.5f, 3);
    EXPECT_EQ((std::vector<int>{1, 1}), LoadedMips(textures));
}

TEST_F(TextureStreamingConcurrent, ATextureDestroyedWhileItsLevelLoadsIsDroppedSafely)
{
    TextureStreamingManager& manager = GetTextureStreamingManager();
    manager.SetIncludeAllCameras(false);
    manager.SetActive(true);
    std::vector<Texture2D*> textures = {Load(1), Load(2), Load(3)};
    Pump();
    AddRenderer(*textures[0], 0.0f);
    AddRenderer(*textures[1], 0.0f);
    EXPECT_EQ(3, manager.GetStreamedTextureCount());
    // The first update schedules the job, the second issues the loads.
    Frame(0.5f);
    // The camera is set up by hand because Frame would pump the uploads, and the loads have to be
    // still in flight below.
    TextureStreamingCamera camera;
    camera.position = Vector3f(0.5f, 0.5f, -1.0f);
    camera.pixelHeight = 400;
    manager.AddStreamingCamera(camera);
    manager.Update();
    // The unused third texture wants the minimum too.
    ASSERT_EQ(3u, manager.GetMipLoadsInFlight());
    // Makes sure the destruction really falls into the middle of a load.
    ASSERT_FALSE(textures[0]->IsUploadDone());

    // textures[0] dangles from here on and must not be used again.
    Object::DestroyObject(textures[0]);
    // The record is given up at once, not when its load ends.
    EXPECT_EQ(2, manager.GetStreamedTextureCount());
    Frames(0.5f);
    // The load of the destroyed texture must leave the count too, or it would stay above zero.
    EXPECT_EQ(0u, manager.GetMipLoadsInFlight());
    EXPECT_EQ(0, manager.GetLoadedMip(*textures[1]));

    // A texture loaded now takes the freed record and streams like the others.
    WriteTextures(1);
    Texture2D* again = Load(1);
    Pump();
    // Index 0 belonged to the destroyed texture, the first one loaded.
    EXPECT_EQ(0, again->GetTextureStreamingIndex());
    AddRenderer(*again, 0.0f);
    Frames(0.5f);
    EXPECT_EQ(0, manager.GetLoadedMip(*again));
}
