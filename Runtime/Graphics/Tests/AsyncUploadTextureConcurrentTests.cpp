// Textures whose pixels live in a resource file, loaded through the upload manager's read thread
// and uploaded in its time slice on a recording device; refusals of cut or mis-described data,
// bounded waits, and deletion behind an upload in flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncUploadTexture.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/LayeredTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/StreamedTextureWriter.h"

namespace
{
    std::atomic<uint64_t> s_Ticks{0};
    uint64_t FakeTicks()
    {
        return s_Ticks.load();
    }
    constexpr uint64_t kMillisecond = 1000000;

    struct DeviceUpload
    {
        TextureID id;
        int width, height, format, mipCount;
        size_t faceSize;
        std::vector<uint8_t> bytes;
    };

    // Keeps every upload's bytes and the order of uploads and deletions; each upload takes 1 ms of
    // the fake clock.
    class StreamingDevice : public RecordingGfxDevice
    {
    public:
        void UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
            int format, int mipCount, uint32_t flags) override
        {
            RecordingGfxDevice::UploadTexture2D(id, dimension, data, dataSize, width, height, format, mipCount, flags);
            Keep(id, width, height, format, mipCount, 0, data, dataSize);
        }
        void UploadTextureCube(TextureID id, const uint8_t* data, size_t dataSize, size_t faceSize, int size,
            int format, int mipCount, uint32_t flags) override
        {
            RecordingGfxDevice::UploadTextureCube(id, data, dataSize, faceSize, size, format, mipCount, flags);
            Keep(id, size, size, format, mipCount, faceSize, data, dataSize);
        }
        void UploadTexture3D(TextureID id, const uint8_t* data, size_t dataSize, int width, int height, int depth,
            int format, int mipCount, uint32_t flags) override
        {
            RecordingGfxDevice::UploadTexture3D(id, data, dataSize, width, height, depth, format, mipCount, flags);
            Keep(id, width, height, format, mipCount, size_t(depth), data, dataSize);
        }
        void UploadTexture2DArray(TextureID id, const uint8_t* data, size_t sliceSize, int width, int height, int depth,
            int format, int mipCount, uint32_t) override
        {
            Keep(id, width, height, format, mipCount, sliceSize, data, sliceSize * size_t(depth));
        }
        void UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t sliceSize, int size, int cubeCount,
            int format, int mipCount, uint32_t) override
        {
            Keep(id, size, size, format, mipCount, size_t(cubeCount), data, sliceSize);
        }
        void DeleteTexture(TextureID id) override
        {
            RecordingGfxDevice::DeleteTexture(id);
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back("delete " + std::to_string(id));
        }
        void FreeTextureID(TextureID id) override
        {
            RecordingGfxDevice::FreeTextureID(id);
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back("free " + std::to_string(id));
        }
        void* AsyncTextureCreate(TextureID id, int dimension, const void* data, int width, int height, int format,
            int mipCount, uint32_t flags, int usage) override
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                creationThreads.push_back(Thread::GetCurrentThreadID());
            }
            void* texture = RecordingGfxDevice::AsyncTextureCreate(id, dimension, data, width, height, format, mipCount,
                flags, usage);
            return failCreation.load() ? nullptr : texture;
        }

        std::mutex mutex;
        std::vector<DeviceUpload> uploads;
        std::vector<std::string> order;
        std::vector<Thread::ThreadID> creationThreads;
        std::atomic<bool> failCreation{false};

    private:
        void Keep(TextureID id, int width, int height, int format, int mips, size_t faceSize, const uint8_t* data,
            size_t size)
        {
            s_Ticks.fetch_add(kMillisecond);
            std::lock_guard<std::mutex> lock(mutex);
            uploads.push_back({id, width, height, format, mips, faceSize, std::vector<uint8_t>(data, data + size)});
            order.push_back("upload " + std::to_string(id));
        }
    };

    struct Destroyer
    {
        void operator()(Object* o) const { Object::DestroyObject(o); }
    };
    template<class T>
    using ObjectPtr = std::unique_ptr<T, Destroyer>;

    template<class T>
    ObjectPtr<T> Produce()
    {
        ObjectModelTests::EnsureObjectModelStarted();
        return ObjectPtr<T>(
            static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault)));
    }

    bool Logged(const LogCapture& log, const std::string& part)
    {
        for (const std::string& message : log.Messages())
            if (message.find(part) != std::string::npos)
                return true;
        return false;
    }

    // Pixel bytes that tell every image, mip and position apart.
    void FillPattern(Texture2D& texture, int seed)
    {
        SharedTextureData* data = const_cast<SharedTextureData*>(texture.GetSharedTextureData());
        for (size_t i = 0; i < data->m_Data.size(); ++i)
            data->m_Data[i] = uint8_t(i * 13 + size_t(seed) * 71 + (i >> 8));
    }

    class AsyncUploadTextureConcurrent : public ReadManagerTest
    {
    protected:
        void SetUp() override
        {
            ReadManagerTest::SetUp();
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().hasNPOT = 2;
            GetGraphicsCaps().maxTextureSize = 4096;
            m_Previous = InstalledGfxDevice();
            m_PreviousReal = InstalledRealGfxDevice();
            SetGfxDevice(&m_Device);
            s_Ticks.store(0);
            SetTickSource(&FakeTicks);
        }
        void TearDown() override
        {
            m_Loaded.clear();
            Drain();
            if (m_Bundle)
            {
                GetAsyncReadManager()->CloseCachedFile("/bundle/textures.resS");
                GetVirtualFileSystem()->Unmount(m_Bundle.get());
                m_Bundle.reset();
            }
            SetTickSource(nullptr);
            GetAsyncUploadManager().SetSyncWaitLimit(10000);
            Texture::SetUploadWaitLimit(10000);
            SetGfxDevice(m_Previous);
            SetRealGfxDevice(m_PreviousReal);
            GetGraphicsCaps() = m_SavedCaps;
            ReadManagerTest::TearDown();
        }

        static AsyncUploadSettings Settings()
        {
            AsyncUploadSettings settings;
            settings.bufferSizeMB = 4;
            return settings;
        }
        // Updates with long slices until nothing is in flight or queued (bounded).
        void Drain()
        {
            // A few more updates once idle: a release waiting for the next update runs too.
            int idle = 0;
            for (int i = 0; i < 4000 && idle < 3; ++i)
            {
                GetAsyncUploadManager().TimeSlicedUpdate(&m_Device, 1.0e6f, Settings());
                const bool done = GetAsyncUploadManager().GetInFlightCount() == 0 && Pending() == 0;
                idle = done ? idle + 1 : 0;
                if (!done)
                    Thread::Sleep(0.0005);
            }
        }
        size_t Pending()
        {
            size_t pending = 0;
            for (const AsyncUploadHandle& h : m_Handles)
                pending += AsyncUploadManager::IsComplete(h) ? 0 : 1;
            return pending;
        }
        // Waits (bounded) until every texture's data has been read and handed on for upload.
        bool WaitForReads(const std::vector<Texture2D*>& textures)
        {
            for (int i = 0; i < 4000; ++i)
            {
                bool arrived = GetAsyncUploadManager().GetInFlightCount() == 0;
                for (Texture2D* t : textures)
                    arrived = arrived && t->HasUploadDataArrived();
                if (arrived)
                    return true;
                Thread::Sleep(0.0005);
            }
            return false;
        }

        // Writes the textures into "textures.assets" with their pixels in "textures.resS"; in a bundle,
        // the resource file is inside an archive (LZ4 blocks) mounted at "/bundle".
        void WriteFiles(const std::vector<Texture2D*>& sources, bool bundle = false)
        {
            SerializedFileWriter writer;
            std::vector<uint8_t> resource;
            const std::string path = bundle ? "/bundle/textures.resS" : Path("textures.resS");
            for (size_t i = 0; i < sources.size(); ++i)
                AddStreamedTexture(writer, *sources[i], int64_t(i + 1), path.c_str(), resource);
            m_Assets = writer.Write();
            m_Resource = resource;
            if (!bundle)
            {
                WriteFile("textures.resS", m_Resource);
                return;
            }
            ArchiveWriterOptions options;
            options.blockTypes = {2};
            options.blockSize = 4096;
            ASSERT_TRUE(WriteArchiveFile(Path("textures.bundle"),
                {{"textures.resS", std::string(resource.begin(), resource.end()), 0}}, options));
            m_Bundle = std::make_unique<ArchiveFileSystem>(kMemFile, "/bundle");
            ASSERT_TRUE(m_Bundle->MountArchive(Path("textures.bundle").c_str()));
            ASSERT_TRUE(GetVirtualFileSystem()->Mount(m_Bundle.get()));
        }
        void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
        {
            FILE* f = std::fopen(Path(name).c_str(), "wb");
            ASSERT_NE(nullptr, f);
            if (!bytes.empty())
                std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        // Reads object localID into a new texture of class T and runs the post-load step.
        template<class T>
        T* Load(int64_t localID, const std::vector<uint8_t>& assets)
        {
            SerializedFile* file = new SerializedFile();
            EXPECT_EQ(0, file->InitializeReadFromMemory("textures.assets", assets.data(), assets.size(), 0));
            ObjectPtr<T> texture = Produce<T>();
            file->ReadObject(localID, 1, true, nullptr, nullptr, *texture);
            file->Release();
            texture->AwakeFromLoadThreaded();
            m_Handles.push_back(texture->GetPendingUpload());
            T* raw = texture.get();
            m_Loaded.push_back(ObjectPtr<Texture>(texture.release()));
            return raw;
        }
        template<class T>
        T* Load(int64_t localID)
        {
            return Load<T>(localID, m_Assets);
        }
        ObjectPtr<Texture2D> MakeSource(int size, int mips, int seed)
        {
            ObjectPtr<Texture2D> t = Produce<Texture2D>();
            t->InitTexture(size, size, kTexFormatRGBA32, mips > 1 ? uint32_t(Texture2D::kMipmapMask) : 0u, 1, mips);
            FillPattern(*t, seed);
            t->SetIsReadable(false);
            t->SetName(("tex" + std::to_string(seed)).c_str());
            return t;
        }
        std::vector<DeviceUpload> UploadsOf(TextureID id)
        {
            std::lock_guard<std::mutex> lock(m_Device.mutex);
            std::vector<DeviceUpload> result;
            for (const DeviceUpload& u : m_Device.uploads)
                if (u.id == id)
                    result.push_back(u);
            return result;
        }

        StreamingDevice m_Device;
        GfxDevice* m_Previous = nullptr;
        GfxDevice* m_PreviousReal = nullptr;
        GraphicsCaps m_SavedCaps;
        std::vector<uint8_t> m_Assets, m_Resource;
        std::vector<AsyncUploadHandle> m_Handles;
        std::vector<ObjectPtr<Texture>> m_Loaded;
        std::unique_ptr<ArchiveFileSystem> m_Bundle;
    };
}

TEST_F(AsyncUploadTextureConcurrent, TexturesStreamFromABundleThroughTheReadThreadWithinTheTimeSlice)
{
    std::vector<ObjectPtr<Texture2D>> sources;
    std::vector<Texture2D*> raw;
    for (int i = 0; i < 4; ++i)
    {
        sources.push_back(MakeSource(16, 5, i));
        raw.push_back(sources.back().get());
    }
    WriteFiles(raw, true);
    std::vector<Texture2D*> loaded;
    for (int i = 0; i < 4; ++i)
        loaded.push_back(Load<Texture2D>(i + 1));
    for (Texture2D* t : loaded)
    {
        ASSERT_TRUE(t->GetPendingUpload().IsValid());
        EXPECT_FALSE(t->IsUploadDone());
        // The loading integration holds the texture back meanwhile.
        EXPECT_FALSE(GetAsyncUploadManager().GetPendingUploadTicket(*t).IsEmpty());
    }
    // Nothing is read before the first update; the reads then arrive without any upload.
    GetAsyncUploadManager().TimeSlicedUpdate(&m_Device, 0.0f, Settings());
    ASSERT_TRUE(WaitForReads(loaded));
    EXPECT_TRUE(m_Device.uploads.empty());

    // Each upload takes 1 ms: a 2.5 ms slice uploads three, the next one the last.
    GetAsyncUploadManager().TimeSlicedUpdate(&m_Device, 2.5f, Settings());
    EXPECT_EQ(3u, m_Device.uploads.size());
    GetAsyncUploadManager().TimeSlicedUpdate(&m_Device, 2.5f, Settings());
    ASSERT_EQ(4u, m_Device.uploads.size());
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const std::vector<DeviceUpload> uploads = UploadsOf(loaded[i]->GetTextureID());
        ASSERT_EQ(1u, uploads.size());
        const SharedTextureData& source = *sources[i]->GetSharedTextureData();
        EXPECT_EQ(16, uploads[0].width);
        EXPECT_EQ(5, uploads[0].mipCount);
        EXPECT_EQ(std::vector<uint8_t>(source.m_Data.begin(), source.m_Data.begin() + source.m_ImageSize),
            uploads[0].bytes);
        EXPECT_TRUE(loaded[i]->IsUploadDone());
        EXPECT_TRUE(GetAsyncUploadManager().GetPendingUploadTicket(*loaded[i]).IsEmpty());
        // Awake finds the upload done: no second upload, the texture is known by its ID and keeps
        // no CPU copy.
        loaded[i]->AwakeFromLoad(0);
        EXPECT_EQ(loaded[i], Texture::FindTextureByID(loaded[i]->GetTextureID()));
        EXPECT_EQ(nullptr, loaded[i]->GetSharedTextureData());
    }
    EXPECT_EQ(4u, m_Device.uploads.size());
}

// Top mips left out of the read: the file offset moves past them, and never below 8 texels a side.
TEST_F(AsyncUploadTextureConcurrent, AMipReductionReadsOnlyTheKeptMips)
{
    ObjectPtr<Texture2D> source = MakeSource(64, 7, 9);
    WriteFiles({source.get()});
    const struct
    {
        int reduction, size, mips;
    } cases[] = {{0, 64, 7}, {2, 16, 5}, {3, 8, 4}, {5, 8, 4}};
    const SharedTextureData& data = *source->GetSharedTextureData();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reduction);
        Texture2D* t = Load<Texture2D>(1);
        Drain();
        m_Device.uploads.clear();
        ASSERT_TRUE(t->QueueAsyncUpload(c.reduction, true));
        m_Handles.push_back(t->GetPendingUpload());
        Drain();
        const std::vector<DeviceUpload> uploads = UploadsOf(t->GetTextureID());
        ASSERT_EQ(1u, uploads.size());
        EXPECT_EQ(c.size, uploads[0].width);
        EXPECT_EQ(c.mips, uploads[0].mipCount);
        const uint64_t skipped = data.m_ImageSize - uploads[0].bytes.size();
        EXPECT_EQ(CalculateImageSizeWithMips(64, 64, kTexFormatRGBA32, 7 - c.mips), skipped);
        EXPECT_EQ(0, std::memcmp(data.m_Data.data() + skipped, uploads[0].bytes.data(), uploads[0].bytes.size()));
    }
}

// A partial mip chain reads only its own mips; a texture of several images reads them all whole,
// whatever the reduction (each image follows the last with its whole chain).
TEST_F(AsyncUploadTextureConcurrent, PartialChainsAndSeveralImagesReadTheirStoredLayout)
{
    ObjectPtr<Texture2D> partial = Produce<Texture2D>();
    ASSERT_TRUE(partial->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, 3));
    FillPattern(*partial, 10);
    partial->SetIsReadable(false);
    ObjectPtr<Texture2D> images = Produce<Texture2D>();
    ASSERT_TRUE(images->InitTexture(16, 16, kTexFormatRGBA32, Texture2D::kMipmapMask, 2, -1));
    FillPattern(*images, 11);
    images->SetIsReadable(false);
    WriteFiles({partial.get(), images.get()});
    Texture2D* loaded[2] = {Load<Texture2D>(1), Load<Texture2D>(2)};
    Drain();
    const std::vector<DeviceUpload> partialUploads = UploadsOf(loaded[0]->GetTextureID());
    m_Device.uploads.clear();
    ASSERT_TRUE(loaded[1]->QueueAsyncUpload(1, true));
    m_Handles.push_back(loaded[1]->GetPendingUpload());
    Drain();
    ASSERT_EQ(1u, partialUploads.size());
    EXPECT_EQ(3, partialUploads[0].mipCount);
    const SharedTextureData& a = *partial->GetSharedTextureData();
    EXPECT_EQ(std::vector<uint8_t>(a.m_Data.begin(), a.m_Data.begin() + a.m_ImageSize), partialUploads[0].bytes);
    const std::vector<DeviceUpload> imageUploads = UploadsOf(loaded[1]->GetTextureID());
    ASSERT_EQ(1u, imageUploads.size());
    EXPECT_EQ(16, imageUploads[0].width);
    const SharedTextureData& b = *images->GetSharedTextureData();
    EXPECT_EQ(std::vector<uint8_t>(b.m_Data.begin(), b.m_Data.begin() + 2 * b.m_ImageSize), imageUploads[0].bytes);
}

// A size the device cannot take as it is: a scaled main texture and a padded unscaled copy, made on
// the job side from the bytes read; the same bytes with no job workers (run on the read thread) and
// with two.
TEST_F(AsyncUploadTextureConcurrent, DataTheDeviceCannotTakeIsConvertedIntoScaledAndPaddedCopies)
{
    GetGraphicsCaps().hasNPOT = 1;
    ObjectPtr<Texture2D> source = Produce<Texture2D>();
    ASSERT_TRUE(source->InitTexture(100, 100, kTexFormatRGBA32, Texture2D::kMipmapMask));
    FillPattern(*source, 3);
    source->SetIsReadable(false);
    WriteFiles({source.get()});
    const bool ownsJobs = GetJobQueue() == nullptr;
    std::vector<uint8_t> results[2][2];
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        if (run == 1 && ownsJobs)
        {
            CreateJobQueue("Job", "Worker", 2);
            CreateBackgroundJobQueue();
            CreateBatchedJobs();
        }
        if (run == 1)
        {
            ASSERT_NE(nullptr, GetJobQueue());
            ASSERT_GE(GetJobQueue()->GetWorkerCount(), 1);
        }
        m_Device.uploads.clear();
        Texture2D* t = Load<Texture2D>(1);
        Drain();
        const std::vector<DeviceUpload> main = UploadsOf(t->GetTextureID());
        const std::vector<DeviceUpload> unscaled = UploadsOf(t->GetUnscaledTextureID());
        ASSERT_EQ(1u, main.size());
        ASSERT_EQ(1u, unscaled.size());
        ASSERT_NE(t->GetTextureID(), t->GetUnscaledTextureID());
        EXPECT_EQ(128, main[0].width);
        EXPECT_EQ(128, unscaled[0].width);
        EXPECT_FLOAT_EQ(1.0f / 100.0f, t->GetTexelSize().x);
        // The unscaled copy holds the data at its top left, with the last column repeated after it.
        const SharedTextureData& data = *source->GetSharedTextureData();
        const uint8_t* row0 = unscaled[0].bytes.data();
        EXPECT_EQ(0, std::memcmp(data.m_Data.data(), row0, 100 * 4));
        EXPECT_EQ(0, std::memcmp(data.m_Data.data() + 99 * 4, row0 + 100 * 4, 4));
        // The scaled one starts with the first texel.
        EXPECT_EQ(0, std::memcmp(data.m_Data.data(), main[0].bytes.data(), 4));
        results[run][0] = main[0].bytes;
        results[run][1] = unscaled[0].bytes;
    }
    if (ownsJobs)
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    EXPECT_EQ(results[0][0], results[1][0]);
    EXPECT_EQ(results[0][1], results[1][1]);
}

TEST_F(AsyncUploadTextureConcurrent, AReducedCubemapIsReLaidFaceAfterFace)
{
    ObjectPtr<Cubemap> source = Produce<Cubemap>();
    ASSERT_TRUE(source->InitCubemap(32, 32, GetTextureGraphicsFormat(kTexFormatRGBA32, false), Texture2D::kMipmapMask));
    FillPattern(*source, 5);
    source->SetIsReadable(false);
    SerializedFileWriter writer;
    std::vector<uint8_t> resource;
    AddStreamedTexture(writer, *source, 1, Path("textures.resS").c_str(), resource);
    m_Assets = writer.Write();
    WriteFile("textures.resS", resource);
    Cubemap* cube = Load<Cubemap>(1);
    Drain();
    m_Device.uploads.clear();
    ASSERT_TRUE(cube->QueueAsyncUpload(1, true));
    m_Handles.push_back(cube->GetPendingUpload());
    Drain();
    const std::vector<DeviceUpload> uploads = UploadsOf(cube->GetTextureID());
    ASSERT_EQ(1u, uploads.size());
    const SharedTextureData& data = *source->GetSharedTextureData();
    const uint64_t kept = CalculateImageSizeWithMips(16, 16, kTexFormatRGBA32, data.m_MipCount - 1);
    EXPECT_EQ(16, uploads[0].width);
    EXPECT_EQ(data.m_MipCount - 1, uploads[0].mipCount);
    EXPECT_EQ(size_t(kept), uploads[0].faceSize);
    ASSERT_EQ(size_t(6 * kept), uploads[0].bytes.size());
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        const uint8_t* expected = data.GetImageData(face) + (data.m_ImageSize - kept);
        EXPECT_EQ(0, std::memcmp(expected, uploads[0].bytes.data() + face * kept, size_t(kept)));
    }
}

// Volume and array textures read their whole block and upload it with one call.
TEST_F(AsyncUploadTextureConcurrent, VolumeAndArrayTexturesStreamTheirWholeBlock)
{
    GetGraphicsCaps().has3DTextures = true;
    GetGraphicsCaps().maxTextureArraySlices = 64;
    GetGraphicsCaps().shaderCaps |= (1u << 10) | (1u << 13);  // 2D and cube arrays
    const GraphicsFormat format = GetTextureGraphicsFormat(kTexFormatRGBA32, false);
    ObjectPtr<Texture3D> volume = Produce<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(8, 8, 4, format, 1, -1));
    ObjectPtr<Texture2DArray> array = Produce<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(8, 8, 3, format, 1, -1));
    std::vector<uint8_t> resource;
    SerializedFileWriter writer;
    const struct
    {
        Texture* texture;
        uint8_t* pixels;
        uint64_t size;
    } sources[] = {{volume.get(), volume->GetPixelData(), volume->GetData().m_DataSize},
        {array.get(), array->GetSlice(0), array->GetData().m_DataSize}};
    for (size_t i = 0; i < 2; ++i)
    {
        for (uint64_t b = 0; b < sources[i].size; ++b)
            sources[i].pixels[b] = uint8_t(b * 7 + i * 91);
        AddStreamedTexture(writer, *sources[i].texture, sources[i].pixels, uint32_t(sources[i].size), int64_t(i + 1),
            Path("textures.resS").c_str(), resource);
    }
    m_Assets = writer.Write();
    WriteFile("textures.resS", resource);
    Texture* loaded[2] = {Load<Texture3D>(1), Load<Texture2DArray>(2)};
    Drain();
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const std::vector<DeviceUpload> uploads = UploadsOf(loaded[i]->GetTextureID());
        ASSERT_EQ(1u, uploads.size());
        EXPECT_EQ(8, uploads[0].width);
        EXPECT_EQ(loaded[i]->GetMipmapCount(), uploads[0].mipCount);
        EXPECT_EQ(int(format), uploads[0].format);
        ASSERT_EQ(size_t(sources[i].size), uploads[0].bytes.size());
        EXPECT_EQ(0, std::memcmp(sources[i].pixels, uploads[0].bytes.data(), uploads[0].bytes.size()));
        loaded[i]->AwakeFromLoad(0);
        EXPECT_EQ(1u, UploadsOf(loaded[i]->GetTextureID()).size());
    }
}

// Whether a device takes array textures is its capability bits, not its slice limit: with the bits
// cleared the streamed arrays are skipped without an error, however many slices the device allows.
TEST_F(AsyncUploadTextureConcurrent, ArrayTexturesTheDeviceDoesNotTakeAreSkipped)
{
    GetGraphicsCaps().maxTextureArraySlices = 64;
    GetGraphicsCaps().shaderCaps |= GraphicsCaps::kShaderCapsTextureArrays | GraphicsCaps::kShaderCapsCubeArrays;
    const GraphicsFormat format = GetTextureGraphicsFormat(kTexFormatRGBA32, false);
    ObjectPtr<Texture2DArray> array = Produce<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(8, 8, 3, format, 1, -1));
    ObjectPtr<CubemapArray> cubes = Produce<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(8, 8, 2, format, 1, -1));
    std::vector<uint8_t> resource;
    SerializedFileWriter writer;
    AddStreamedTexture(writer, *array, array->GetSlice(0), uint32_t(array->GetData().m_DataSize), 1,
        Path("textures.resS").c_str(), resource);
    AddStreamedTexture(writer, *cubes, cubes->GetPixelData(), uint32_t(cubes->GetData().m_DataSize), 2,
        Path("textures.resS").c_str(), resource);
    m_Assets = writer.Write();
    WriteFile("textures.resS", resource);
    const uint32_t bits[] = {GraphicsCaps::kShaderCapsTextureArrays, GraphicsCaps::kShaderCapsCubeArrays};
    for (uint32_t bit : bits)
        GetGraphicsCaps().shaderCaps &= ~bit;
    LogCapture log;
    Texture* loaded[2] = {Load<Texture2DArray>(1), Load<CubemapArray>(2)};
    Drain();
    for (Texture* texture : loaded)
    {
        SCOPED_TRACE(texture->GetName());
        EXPECT_TRUE(UploadsOf(texture->GetTextureID()).empty());
    }
    EXPECT_FALSE(log.Contains("AsyncResourceUpload failed."));
}

// Data that is cut short or whose stated range disagrees with the texture's layout is refused with
// a message, and nothing reaches the device; a waiting texture is never left blocked.
TEST_F(AsyncUploadTextureConcurrent, CutOrMisdescribedDataIsRefused)
{
    ObjectPtr<Texture2D> source = MakeSource(16, 5, 2);
    StreamedTextureRange range;
    std::vector<uint8_t> resource;
    SerializedFileWriter good;
    AddStreamedTexture(good, *source, 1, Path("textures.resS").c_str(), resource, &range);
    const std::vector<uint8_t> goodObject = good.objects.back().bytes;
    // The stream range sits after the empty image data: offset, size, path.
    const size_t rangeAt = goodObject.size() - 12 - ((Path("textures.resS").size() + 3) & ~size_t(3));
    const struct
    {
        const char* name;
        uint32_t offset, size;
        size_t fileBytes;
        const char* message;
    } cases[] = {
        {"cut file", range.offset, range.size, resource.size() - 1, "async texture load: failed to load tex2 from"},
        {"larger size", range.offset, range.size + 4, resource.size(), "holds 1368 bytes where its layout needs 1364"},
        {"smaller size", range.offset, range.size - 4, resource.size(), "holds 1360 bytes where its layout needs 1364"},
        {"no size", range.offset, 0, resource.size(), "holds 0 bytes where its layout needs 1364"},
        {"offset past the end", range.offset + 4096, range.size, resource.size(), "failed to load tex2 from"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> object = goodObject;
        std::memcpy(&object[rangeAt], &c.offset, 4);
        std::memcpy(&object[rangeAt + 4], &c.size, 4);
        SerializedFileWriter writer;
        writer.AddObject(*source, 1);
        writer.objects.back().bytes = object;
        WriteFile("textures.resS", std::vector<uint8_t>(resource.begin(), resource.begin() + c.fileBytes));
        m_Device.uploads.clear();
        LogCapture log;
        Texture2D* t = Load<Texture2D>(1, writer.Write());
        Drain();
        t->AwakeFromLoad(0);
        EXPECT_TRUE(m_Device.uploads.empty());
        EXPECT_TRUE(Logged(log, c.message)) << (log.Count() ? log.Messages()[0] : std::string());
        EXPECT_EQ(nullptr, t->GetSharedTextureData());
    }
}

// Data that never arrives (the read thread is held) ends the wait with a message after the limit.
TEST_F(AsyncUploadTextureConcurrent, AWaitForDataThatNeverComesIsBounded)
{
    ObjectPtr<Texture2D> source = MakeSource(16, 1, 4);
    WriteFiles({source.get()});
    GetAsyncUploadManager().TimeSlicedUpdate(&m_Device, 0.0f, Settings());
    WorkerGate gate;
    WritePattern("gate.bin", 16);
    ASSERT_TRUE(gate.Hold(Path("gate.bin")));
    Texture2D* t = Load<Texture2D>(1);
    GetAsyncUploadManager().SetSyncWaitLimit(50);
    Texture::SetUploadWaitLimit(50);
    {
        LogCapture log;
        EXPECT_FALSE(t->WaitForAsyncUpload());
        EXPECT_TRUE(Logged(log, "Async upload: gave up waiting after 50 ms"));
        EXPECT_TRUE(Logged(log, "Texture upload: gave up waiting after 50 ms for the data of tex4"));
    }
    gate.release.Signal();
    Drain();
    EXPECT_EQ(1u, UploadsOf(t->GetTextureID()).size());
}

// A texture destroyed mid-upload: its IDs are deleted and given back only after that upload, so a
// texture made meanwhile cannot receive them.
TEST_F(AsyncUploadTextureConcurrent, DestroyingATextureInFlightDeletesItsTexturesAfterTheUpload)
{
    ObjectPtr<Texture2D> source = MakeSource(16, 1, 6);
    WriteFiles({source.get()});
    GetAsyncUploadManager().TimeSlicedUpdate(&m_Device, 0.0f, Settings());
    WorkerGate gate;
    WritePattern("gate.bin", 16);
    ASSERT_TRUE(gate.Hold(Path("gate.bin")));
    Texture2D* t = Load<Texture2D>(1);
    const TextureID id = t->GetTextureID();
    m_Loaded.clear();  // destroyed while its read waits
    EXPECT_EQ(nullptr, Texture::FindTextureByID(id));
    ObjectPtr<Texture2D> other = MakeSource(8, 1, 7);
    EXPECT_NE(id, other->GetTextureID());
    {
        std::lock_guard<std::mutex> lock(m_Device.mutex);
        EXPECT_TRUE(m_Device.order.empty() || m_Device.order.back().rfind("delete " + std::to_string(id), 0) != 0);
    }
    gate.release.Signal();
    Drain();
    std::lock_guard<std::mutex> lock(m_Device.mutex);
    const std::vector<std::string>& order = m_Device.order;
    const auto upload = std::find(order.begin(), order.end(), "upload " + std::to_string(id));
    // The upload replaces the texture first; the release deletes it after.
    const auto erase = std::find(upload, order.end(), "delete " + std::to_string(id));
    const auto freed = std::find(order.begin(), order.end(), "free " + std::to_string(id));
    ASSERT_NE(order.end(), upload);
    ASSERT_NE(order.end(), erase);
    ASSERT_NE(order.end(), freed);
    EXPECT_LT(upload - order.begin(), erase - order.begin());
    EXPECT_LT(erase - order.begin(), freed - order.begin());
}

// Every byte of a streamed texture's object flipped: the texture loads, or is refused with a
// message; no crash, no hang, nothing read outside the file.
TEST_F(AsyncUploadTextureConcurrent, MutatedStreamedTexturesNeverCrashOrHang)
{
    ObjectPtr<Texture2D> source = MakeSource(8, 4, 8);
    SerializedFileWriter base;
    std::vector<uint8_t> resource;
    AddStreamedTexture(base, *source, 1, Path("textures.resS").c_str(), resource);
    WriteFile("textures.resS", resource);
    const std::vector<uint8_t> object = base.objects.back().bytes;
    GetAsyncUploadManager().SetSyncWaitLimit(2000);
    Texture::SetUploadWaitLimit(2000);
    for (size_t i = 0; i < object.size(); ++i)
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)})
        {
            SCOPED_TRACE(testing::Message() << "byte " << i << " flip " << int(flip));
            SerializedFileWriter writer;
            writer.AddObject(*source, 1);
            writer.objects.back().bytes = object;
            writer.objects.back().bytes[i] ^= flip;
            LogCapture log;
            Texture2D* t = Load<Texture2D>(1, writer.Write());
            Drain();
            t->AwakeFromLoad(0);
            m_Loaded.clear();
            m_Handles.clear();
            Drain();
        }
    EXPECT_EQ(0, GetAsyncUploadManager().GetInFlightCount());
}

// A device that creates textures on job threads: both items of a converted texture are made there
// under fresh IDs, copied one after the other when the device asks for separate copies, and moved
// into the texture's own IDs by the final upload, which finishes both before it applies their
// settings; nothing is uploaded on the device thread. When
// the device makes none, the upload fails with a message and the fresh IDs are given back.
TEST_F(AsyncUploadTextureConcurrent, TexturesCreatedOnJobThreadsTakeTheirOwnIDsAfterTheCopies)
{
    GetGraphicsCaps().hasNPOT = 1;
    GetGraphicsCaps().hasAsyncTextureCreation = true;
    SetRealGfxDevice(&m_Device);
    ObjectPtr<Texture2D> source = Produce<Texture2D>();
    ASSERT_TRUE(source->InitTexture(100, 100, kTexFormatRGBA32, Texture2D::kMipmapMask));
    FillPattern(*source, 12);
    source->SetIsReadable(false);
    WriteFiles({source.get()});
    const struct
    {
        bool separateCopy, fail;
    } cases[] = {{false, false}, {true, false}, {true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "separate copy " << c.separateCopy << " fail " << c.fail);
        m_Device.SetAsyncTextureCreation(true, c.separateCopy);
        m_Device.failCreation.store(c.fail);
        m_Device.ClearCalls();
        m_Device.uploads.clear();
        m_Device.order.clear();
        m_Device.creationThreads.clear();
        LogCapture log;
        Texture2D* t = Load<Texture2D>(1);
        Drain();
        std::vector<std::string> calls;
        std::vector<TextureID> created;
        for (const std::string& call : m_Device.Calls())
        {
            if ((call.rfind("AsyncTexture", 0) != 0 && call.rfind("SetTextureParams", 0) != 0) ||
                call.rfind("AsyncTextureCreateSupported", 0) == 0)
                continue;
            calls.push_back(call);
            if (call.rfind("AsyncTextureCreate(", 0) == 0)
                created.push_back(TextureID(std::stoul(call.substr(19))));
        }
        ASSERT_EQ(2u, created.size());
        const TextureID own[2] = {t->GetTextureID(), t->GetUnscaledTextureID()};
        std::vector<std::string> expected;
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_NE(own[i], created[i]);
            EXPECT_EQ(0u, calls[i].find("AsyncTextureCreate(" + std::to_string(created[i]) + ",2,128,128,"));
            expected.push_back(calls[i]);
        }
        for (int i = 0; c.separateCopy && !c.fail && i < 2; ++i)
        {
            expected.push_back("AsyncTextureCopyBegin(" + std::to_string(created[i]) + ")");
            expected.push_back("AsyncTextureCopy(" + std::to_string(created[i]) + ")");
            expected.push_back("AsyncTextureCopyEnd");
        }
        // Both finish before either takes its sampler settings.
        for (int i = 0; !c.fail && i < 2; ++i)
            expected.push_back("AsyncTextureFinish(" + std::to_string(created[i]) + ")");
        for (int i = 0; !c.fail && i < 2; ++i)
            expected.push_back("SetTextureParams(" + std::to_string(own[i]) + ")");
        EXPECT_EQ(expected, calls);
        EXPECT_EQ(0u, m_Device.OpenTextureCopyCount());
        EXPECT_TRUE(m_Device.uploads.empty());
        for (Thread::ThreadID thread : m_Device.creationThreads)
            EXPECT_FALSE(Thread::IsCurrentThread(thread));
        EXPECT_EQ(c.fail, Logged(log, "AsyncResourceUpload failed."));
        // Each fresh ID is given back: after its texture moved into the texture's own, or unused.
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(1,
                std::count(m_Device.order.begin(), m_Device.order.end(), "free " + std::to_string(created[i])));
            EXPECT_EQ(c.fail ? 0 : 1,
                std::count(m_Device.order.begin(), m_Device.order.end(), "delete " + std::to_string(created[i])));
        }
        EXPECT_TRUE(t->IsUploadDone());
    }
}
