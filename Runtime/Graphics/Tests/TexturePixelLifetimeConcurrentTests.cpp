// Textures hand their pixels to the device by reference: on a render thread the upload runs after the
// call returned, so the pixels must outlive whatever the main thread does to its texture meanwhile.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Threads/Semaphore.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Multiply-and-xor hash over the bytes in order, so swapped bytes change the result as well as
    // altered ones. Null data or a size of 0 returns the start value, so an upload without pixels
    // is recorded as a mismatch.
    uint64_t PixelChecksum(const uint8_t* data, size_t size)
    {
        uint64_t sum = 1469598103934665603ull;
        for (size_t i = 0; data != nullptr && i < size; ++i)
            sum = (sum ^ data[i]) * 1099511628211ull;
        return sum;
    }

    // What the render thread's device read, kept past the device's destruction.
    std::mutex s_UploadsMutex;
    // One entry per upload, in the order the device ran them. Keep appends on the render thread
    // while the test clears and compares, hence the mutex.
    std::vector<uint64_t> s_Uploads;
    // Points at the running fixture's semaphore, because the device comes from a plain factory
    // function that cannot be handed the fixture.
    Semaphore* s_Gate = nullptr;

    // Holds the render thread inside DrawProcedural until the gate opens, and keeps a checksum of
    // every upload's pixels.
    class GatedUploadDevice : public RecordingGfxDevice
    {
    public:
        // Each call uses up one signal, so every draw a test issues needs its own Signal or the
        // render thread stays blocked here.
        void DrawProcedural(int, uint32_t, uint32_t) override { s_Gate->WaitForSignal(); }
        void UploadTexture2D(TextureID, int, const uint8_t* data, size_t size, int, int, int, int, uint32_t) override
        {
            Keep(data, size);
        }
        void UploadTextureCube(TextureID, const uint8_t* data, size_t size, size_t, int, int, int, uint32_t) override
        {
            // The cubemap cases expect a single call whose size spans all images, since their
            // checksum covers m_ImageSize * m_ImageCount bytes.
            Keep(data, size);
        }

    private:
        // Hashes the pixels at the moment the device reads them. A stored pointer would not do, as
        // the memory may be gone by the time the test compares.
        static void Keep(const uint8_t* data, size_t size)
        {
            std::lock_guard<std::mutex> lock(s_UploadsMutex);
            s_Uploads.push_back(PixelChecksum(data, size));
        }
    };

    GfxDevice* MakeGatedUploadDevice(int)
    {
        return LUDEX_NEW(GatedUploadDevice, kMemGfxDevice)();
    }

    struct ObjectDeleter
    {
        void operator()(Object* o) const
        {
            if (o != nullptr)
                Object::DestroyObject(o);
        }
    };
    using TexturePtr = std::unique_ptr<Texture2D, ObjectDeleter>;

    // T is the concrete type that init needs; the result is held as a Texture2D, so T must be that
    // or derive from it.
    template<class T>
    TexturePtr PatternTexture(const std::function<bool(T&)>& init)
    {
        ObjectModelTests::EnsureObjectModelStarted();
        T* texture = ObjectModelTests::NewTestObject<T>();
        TexturePtr owned(texture);
        EXPECT_TRUE(init(*texture));
        SharedTextureData* data = const_cast<SharedTextureData*>(texture->GetSharedTextureData());
        // The pattern wraps at 256: bytes 0, 1 and 2 are 3, 10 and 17, byte 37 is 262 - 256 = 6.
        // It never forms a run of 0xEE, so overwritten pixels give another checksum.
        for (size_t i = 0; i < data->m_Data.size(); ++i)
            data->m_Data[i] = uint8_t(i * 7 + 3);
        return owned;
    }

    // Heap blocks of the pixels' size, filled: freed pixels are likely handed out again and
    // overwritten.
    void ReuseFreedBlocks(size_t size)
    {
        std::vector<std::unique_ptr<uint8_t[]>> blocks;
        for (int i = 0; i < 8; ++i)
        {
            blocks.emplace_back(new uint8_t[size]);
            std::memset(blocks.back().get(), 0xEE, size);
        }
        // Kept until the render thread has run.
        static std::vector<std::unique_ptr<uint8_t[]>> kept;
        // The previous call's blocks are freed only by this assignment, after the new ones were
        // allocated, so the new ones cannot simply land in the old ones' memory.
        kept = std::move(blocks);
    }

    class TexturePixelLifetimeConcurrent : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Mode = GetGfxThreadingMode();
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().hasNPOT = 2;
            GetGraphicsCaps().maxTextureSize = 16384;
            // The factory, the threading mode and the gate must all be in place before
            // CreateGfxDevice, which builds the device from them.
            SetRealGfxDeviceFactoryOverride(&MakeGatedUploadDevice);
            SetGfxThreadingMode(kGfxThreadingModeThreaded);
            s_Gate = &m_Gate;
            s_Uploads.clear();
            GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
            ASSERT_NE(nullptr, device);
            SetGfxDevice(device);
        }
        void TearDown() override
        {
            // The device goes first, while the gate its render thread may use is still set; the
            // saved globals are restored after it.
            DestroyGfxDevice();
            SetRealGfxDeviceFactoryOverride(nullptr);
            SetGfxThreadingMode(m_Mode);
            GetGraphicsCaps() = m_SavedCaps;
            s_Gate = nullptr;
        }

        Semaphore m_Gate;
        GfxThreadingMode m_Mode = kGfxThreadingModeDirect;
        GraphicsCaps m_SavedCaps;
    };

    TEST_F(TexturePixelLifetimeConcurrent, TheRenderThreadUploadsThePixelsOfTheCallWhateverTheCallerDoesAfter)
    {
        struct Case
        {
            const char* name;
            std::function<TexturePtr()> make;
            bool readable;
            // Runs on the main thread after the upload call, before the render thread reads.
            std::function<void(TexturePtr&)> after;
        };
        const auto texture2D = [] {
            return PatternTexture<Texture2D>([](Texture2D& t) { return t.InitTexture(64, 32, kTexFormatRGBA32, 0); });
        };
        const auto cubemap = [] {
            return PatternTexture<Cubemap>([](Cubemap& c) {
                return c.InitCubemap(16, 16, GetTextureGraphicsFormat(kTexFormatRGBA32, false));
            });
        };
        // A failed ASSERT leaves only this lambda, so the test still signals the gate afterwards.
        const auto overwrite = [](TexturePtr& t) {
            ImageReference image;
            ASSERT_TRUE(t->GetWritableImageReference(&image, 0, 0));
            for (int row = 0; row < image.height; ++row)
                std::memset(image.GetRow(row), 0xEE, size_t(image.rowBytes));
        };
        // The texture itself is left alone here: with readable off, the upload call is what may
        // drop the pixels. The blocks match their size, 64 * 32 * 4 = 8192 bytes.
        const auto reuse = [](TexturePtr&) { ReuseFreedBlocks(64 * 32 * 4); };
        const auto destroy = [](TexturePtr& t) {
            t.reset();
            ReuseFreedBlocks(64 * 32 * 4);
        };
        const Case cases[] = {
            {"readable, written again", texture2D, true, overwrite},
            {"not readable: its pixels dropped", texture2D, false, reuse},
            {"destroyed", texture2D, true, destroy},
            {"readable cubemap, written again", cubemap, true, overwrite},
            {"cubemap not readable: its pixels dropped", cubemap, false,
                [](TexturePtr&) { ReuseFreedBlocks(16 * 16 * 4 * 6); }},
        };
        for (const Case& c : cases)
        {
            TexturePtr texture = c.make();
            texture->SetIsReadable(c.readable);
            const SharedTextureData* data = texture->GetSharedTextureData();
            // Taken before the upload, because afterwards the pixels may be dropped, overwritten
            // or destroyed.
            const uint64_t expected = PixelChecksum(data->m_Data.data(),
                size_t(data->m_ImageSize * data->m_ImageCount));
            {
                std::lock_guard<std::mutex> lock(s_UploadsMutex);
                s_Uploads.clear();
            }
            // Queued ahead of the upload, this draw parks the render thread, so the upload cannot
            // read anything until the signal below and c.after is certain to run first.
            GetGfxDevice().DrawProcedural(0, 0, 0);
            texture->UploadTexture();
            c.after(texture);
            m_Gate.Signal();
            // Taking ownership and giving it back waits for the render thread to work through its
            // queue; without it the comparison could run before the upload.
            GetGfxDevice().AcquireThreadOwnership();
            GetGfxDevice().ReleaseThreadOwnership();
            std::lock_guard<std::mutex> lock(s_UploadsMutex);
            // Comparing whole vectors also fails on a missing or repeated upload, not just on
            // wrong pixels.
            EXPECT_EQ(std::vector<uint64_t>{expected}, s_Uploads) << c.name;
        }
    }
}
