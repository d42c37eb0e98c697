// Textures whose pixels live in resource files, loaded onto the OpenGL ES device (Mesa): their
// images go to GL on the loading side, through contexts of the main one's share group, and the
// device then reads back the pixels of the files; with the switch off they go on the device thread.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/AsyncUploadTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/StreamedTextureWriter.h"

namespace
{
    // Where GL received texture images: the thread and the context current on it.
    struct ImageCall
    {
        Thread::ThreadID thread;
        void* context;
    };
    std::mutex s_CallsMutex;
    std::vector<ImageCall> s_Calls;
    decltype(&::glTexSubImage2D) s_TexSubImage2D = nullptr;
    decltype(&::glTexImage2D) s_TexImage2D = nullptr;

    void Note()
    {
        std::lock_guard<std::mutex> lock(s_CallsMutex);
        s_Calls.push_back({Thread::GetCurrentThreadID(), GetCurrentContextGLES()});
    }
    void GL_APIENTRY SpyTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
        GLenum format, GLenum type, const void* pixels)
    {
        Note();
        s_TexSubImage2D(target, level, x, y, width, height, format, type, pixels);
    }
    void GL_APIENTRY SpyTexImage2D(GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height,
        GLint border, GLenum format, GLenum type, const void* pixels)
    {
        Note();
        s_TexImage2D(target, level, internal, width, height, border, format, type, pixels);
    }

    class AsyncTextureCreationGLESConcurrent : public ReadManagerTest
    {
    protected:
        void SetUp() override
        {
            ReadManagerTest::SetUp();
            std::string reason;
            m_Device = StartTestDeviceGLES(m_SavedCaps, reason);
            if (m_Device == nullptr)
                GTEST_SKIP() << reason;
            // Contexts lent to the loading side copy the entry points when first borrowed.
            ApiGLES& api = m_Device->GetApi();
            s_TexSubImage2D = api.glTexSubImage2D;
            s_TexImage2D = api.glTexImage2D;
            api.glTexSubImage2D = &SpyTexSubImage2D;
            api.glTexImage2D = &SpyTexImage2D;
            s_Calls.clear();
        }
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                m_Device->GetApi().glTexSubImage2D = s_TexSubImage2D;
                m_Device->GetApi().glTexImage2D = s_TexImage2D;
                StopTestDeviceGLES(m_Device, m_SavedCaps);
            }
            AsyncUploadTexture::SetJobThreadCreation(true);
            ReadManagerTest::TearDown();
        }

        // A 16x16 RGBA32 texture with its mips, its pixels moved into a resource file of its own,
        // read back into a new object that queues its load.
        Texture2D* LoadStreamed(Texture2D*& source, int seed)
        {
            ObjectModelTests::EnsureObjectModelStarted();
            auto produce = [] {
                return static_cast<Texture2D*>(
                    Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            };
            source = produce();
            source->InitTexture(16, 16, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, 5);
            SharedTextureData* data = const_cast<SharedTextureData*>(source->GetSharedTextureData());
            for (size_t i = 0; i < data->m_Data.size(); ++i)
                data->m_Data[i] = uint8_t(i * 29 + (i >> 6) + size_t(seed) * 53);
            source->SetIsReadable(false);
            SerializedFileWriter writer;
            std::vector<uint8_t> resource;
            const std::string path = Path("textures" + std::to_string(seed) + ".resS");
            AddStreamedTexture(writer, *source, 1, path.c_str(), resource);
            const std::vector<uint8_t> assets = writer.Write();
            FILE* f = std::fopen(path.c_str(), "wb");
            std::fwrite(resource.data(), 1, resource.size(), f);
            std::fclose(f);
            SerializedFile* file = new SerializedFile();
            EXPECT_EQ(0, file->InitializeReadFromMemory("textures.assets", assets.data(), assets.size(), 0));
            Texture2D* texture = produce();
            file->ReadObject(1, 1, true, nullptr, nullptr, *texture);
            file->Release();
            texture->AwakeFromLoadThreaded();
            return texture;
        }
        // Updates until every upload is complete (bounded), then runs the awakes.
        void FinishLoads(const std::vector<Texture2D*>& textures)
        {
            AsyncUploadSettings settings;
            settings.bufferSizeMB = 4;
            auto complete = [&] {
                for (Texture2D* t : textures)
                    if (!AsyncUploadManager::IsComplete(t->GetPendingUpload()))
                        return false;
                return true;
            };
            for (int i = 0; i < 4000 && !complete(); ++i)
            {
                GetAsyncUploadManager().TimeSlicedUpdate(m_Device, 1.0e6f, settings);
                Thread::Sleep(0.0005);
            }
            ASSERT_TRUE(complete());
            for (Texture2D* t : textures)
                t->AwakeFromLoad(0);
        }
        // Mips 0 to 4 of the texture as the device reads them back equal the source's pixels.
        void ExpectPixelsOf(Texture2D* texture, Texture2D* source, int mips)
        {
            const SharedTextureData& pixels = *source->GetSharedTextureData();
            size_t offset = 0;
            for (int mip = 0; mip < mips; ++mip)
            {
                SCOPED_TRACE(mip);
                const size_t size = size_t(16 >> mip) * size_t(16 >> mip) * 4;
                AsyncReadbackRequest readback;
                readback.Init(size, true);
                readback.RequestTextureMip(texture, mip);
                ASSERT_EQ(kAsyncReadbackDone, readback.Update(true));
                EXPECT_EQ(0, std::memcmp(pixels.m_Data.data() + offset, readback.GetData(), size));
                offset += size;
            }
        }
        // Every image GL received came on another thread than this one, in a context other than the
        // main one, or (offThread false) all on this thread in the main one.
        static void ExpectImagesMade(bool offThread, void* mainContext)
        {
            std::lock_guard<std::mutex> lock(s_CallsMutex);
            ASSERT_FALSE(s_Calls.empty());
            for (const ImageCall& call : s_Calls)
            {
                EXPECT_EQ(offThread, !Thread::IsCurrentThread(call.thread));
                EXPECT_EQ(offThread, call.context != mainContext);
                EXPECT_NE(nullptr, call.context);
            }
            s_Calls.clear();
        }

        GfxDeviceGLES* m_Device = nullptr;
        GraphicsCaps m_SavedCaps;
    };
}

TEST_F(AsyncTextureCreationGLESConcurrent, AStreamedTextureIsMadeOnTheLoadingSideAndReadsBackItsPixels)
{
    EXPECT_TRUE(GetGraphicsCaps().hasAsyncTextureCreation);
    void* mainContext = GetCurrentContextGLES();
    ASSERT_NE(nullptr, mainContext);
    for (bool offThread : {false, true})
    {
        SCOPED_TRACE(offThread);
        AsyncUploadTexture::SetJobThreadCreation(offThread);
        Texture2D* source = nullptr;
        Texture2D* texture = LoadStreamed(source, offThread ? 1 : 0);
        ASSERT_TRUE(texture->GetPendingUpload().IsValid());
        FinishLoads({texture});
        ExpectImagesMade(offThread, mainContext);
        EXPECT_EQ(offThread, m_Device->GetUploadContexts().GetContextCount() > 0);
        // The main context draws from the texture the loading side made: every mip reads back.
        ExpectPixelsOf(texture, source, 5);
        Object::DestroyObject(texture);
        Object::DestroyObject(source);
    }
}

// The device's wait for one upload: done when it returns, the texture reads back its pixels.
TEST_F(AsyncTextureCreationGLESConcurrent, TheDevicesUploadWaitCompletesTheTextureItNames)
{
    AsyncUploadTexture::SetJobThreadCreation(false);
    Texture2D* source = nullptr;
    Texture2D* texture = LoadStreamed(source, 3);
    const AsyncUploadHandle handle = texture->GetPendingUpload();
    ASSERT_TRUE(handle.IsValid());
    AsyncUploadSettings settings;
    settings.bufferSizeMB = 4;
    m_Device->UploadAsyncTextureData(handle, settings);
    EXPECT_TRUE(AsyncUploadManager::IsComplete(handle));
    texture->AwakeFromLoad(0);
    ExpectImagesMade(false, GetCurrentContextGLES());
    ExpectPixelsOf(texture, source, 5);
    Object::DestroyObject(texture);
    Object::DestroyObject(source);
}

// Several textures at once on two job workers: each worker borrows a context of its own from the
// pool, and every texture reads back its own pixels.
TEST_F(AsyncTextureCreationGLESConcurrent, TexturesMadeOnJobWorkersAtOnceEachReadBackTheirOwnPixels)
{
    const bool ownsJobs = GetJobQueue() == nullptr;
    if (ownsJobs)
    {
        CreateJobQueue("Job", "Worker", 2);
        CreateBackgroundJobQueue();
        CreateBatchedJobs();
    }
    ASSERT_GE(GetJobQueue()->GetWorkerCount(), 1);
    std::vector<Texture2D*> sources(8), textures(8);
    for (int i = 0; i < 8; ++i)
        textures[i] = LoadStreamed(sources[i], i);
    FinishLoads(textures);
    ExpectImagesMade(true, GetCurrentContextGLES());
    const size_t contexts = m_Device->GetUploadContexts().GetContextCount();
    EXPECT_GE(contexts, 1u);
    EXPECT_LE(contexts, size_t(GetJobQueue()->GetWorkerCount()) + 1);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        ExpectPixelsOf(textures[i], sources[i], 1);
        Object::DestroyObject(textures[i]);
        Object::DestroyObject(sources[i]);
    }
    if (ownsJobs)
    {
        // The loading thread may still be on its way out of scheduling the last texture's job: a command
        // queued behind the loads completes only once it is past them.
        AsyncReadCommand behind;
        behind.cancelled.store(1);
        AsyncReadRequest(&behind);
        while (behind.status.load() == kAsyncReadInProgress)
            Thread::Sleep(0.001);
        StopJobSystem();
        DestroyJobSystem();
    }
}
