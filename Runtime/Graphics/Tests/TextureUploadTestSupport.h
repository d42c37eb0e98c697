// The recording device and fixture of the texture upload tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/CrunchKit/CrunchKit.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureUpload.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/RecordingGfxDevice.h"

namespace TextureUploadTesting
{
    // One 2D upload as the device received it. The field order matters, as the record is built by
    // position in UploadTexture2D.
    struct UploadRecord
    {
        TextureID id;
        int width, height, format, mipCount;
        size_t dataSize;
        uint32_t flags;
        // Up to the first four bytes, enough for one 32-bit pixel; bytes holds the full data. Both
        // are copies, so they can be inspected after the uploader has released its buffer.
        std::vector<uint8_t> firstBytes;
        std::vector<uint8_t> bytes;
    };

    // Keeps the arguments of every 2D upload.
    class UploadCaptureDevice : public RecordingGfxDevice
    {
    public:
        void UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
            int format, int mipCount, uint32_t flags) override
        {
            // The base class logs the call first, so tests can use both the call list and the kept
            // arguments.
            RecordingGfxDevice::UploadTexture2D(id, dimension, data, dataSize, width, height, format, mipCount, flags);
            uploads.push_back({id, width, height, format, mipCount, dataSize, flags,
                std::vector<uint8_t>(data, data + std::min<size_t>(dataSize, 4)),
                std::vector<uint8_t>(data, data + dataSize)});
        }
        // Array uploads are only logged as text, with the slice size and dimensions. The pixels
        // and the flags are not kept.
        void UploadTexture2DArray(TextureID id, const uint8_t*, size_t sliceSize, int width, int height, int depth,
            int format, int mipCount, uint32_t) override
        {
            Record("UploadTexture2DArray(" + std::to_string(id) + "," + std::to_string(sliceSize) + "," +
                std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(depth) + "," +
                std::to_string(format) + "," + std::to_string(mipCount) + ")");
        }
        // Only the latest cube upload is kept: a second one replaces its flags and bytes.
        void UploadTextureCube(TextureID id, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
            int format, int mipCount, uint32_t flags) override
        {
            RecordingGfxDevice::UploadTextureCube(id, data, dataSize, faceDataSize, size, format, mipCount, flags);
            cubeFlags = flags;
            cubeBytes.assign(data, data + dataSize);
        }
        uint32_t cubeFlags = 0;
        std::vector<uint8_t> cubeBytes;
        // Lets a test pose as another renderer by setting the kind held in the base class.
        void SetRendererKind(GfxDeviceRenderer kind) { m_RendererType = kind; }
        std::vector<UploadRecord> uploads;

        // Staged uploads, taken only when `staged` is set; the job's texture fails when `jobTextureFails`.
        uint32_t GetUploadInfo(TextureID id) override
        {
            Record("GetUploadInfo(" + std::to_string(id) + ")");
            // Answering 0 tells the uploader that staged uploads are unsupported, which is the
            // default for these tests.
            return staged ? kStagedUploadSupported : 0;
        }
        // Logs everything but the data pointer. The returned job is only an address used as a
        // handle and must never be read as a real TextureUploadJob.
        TextureUploadJob* CreateUploadJob(TextureID id, int dimension, const void*, int width, int height, int format,
            int mipCount, uint32_t flags) override
        {
            Record("CreateUploadJob(" + std::to_string(id) + "," + std::to_string(dimension) + "," +
                std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(format) + "," +
                std::to_string(mipCount) + "," + std::to_string(flags) + ")");
            return reinterpret_cast<TextureUploadJob*>(&m_Job);
        }
        bool CreateJobTexture(TextureUploadJob* job, void** outToken) override
        {
            // A job other than the one handed out is marked in the log, so a mixed-up handle fails
            // the test's comparison of calls.
            Record(std::string("CreateJobTexture") + (job == Job() ? "" : "(other job)"));
            *outToken = jobTextureFails ? nullptr : &m_Token;
            return !jobTextureFails;
        }
        // This call and the two below log a question mark when they are given a handle that this
        // device did not hand out.
        void UploadJobData(TextureUploadJob* job) override { Record(job == Job() ? "UploadJobData" : "?"); }
        void ReleaseUploadToken(void* token) override { Record(token == &m_Token ? "ReleaseUploadToken" : "?"); }
        void FinishUploadJob(TextureUploadJob* job) override { Record(job == Job() ? "FinishUploadJob" : "?"); }
        bool staged = false, jobTextureFails = false;

    private:
        TextureUploadJob* Job() { return reinterpret_cast<TextureUploadJob*>(&m_Job); }
        // Only the addresses of these two are used; their values carry no meaning.
        int m_Job = 0, m_Token = 0;
    };

    // Objects made by Object::Produce are destroyed through Object::DestroyObject, so a plain
    // delete must not be used on them.
    struct UploadObjectDeleter
    {
        void operator()(Object* o) const { Object::DestroyObject(o); }
    };

    // Produces an object of type T with a unique pointer that destroys it. The object model is
    // started first because Produce depends on the registered types.
    template<class T>
    std::unique_ptr<T, UploadObjectDeleter> ProduceForUpload()
    {
        ObjectModelTests::EnsureObjectModelStarted();
        return std::unique_ptr<T, UploadObjectDeleter>(
            static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault)));
    }

    // Installs the capturing device and known capabilities for each test and restores both
    // afterwards, so a test may change the capabilities freely.
    class TextureUploadTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The whole structure is copied, so TearDown undoes any field a test changed and not
            // just the two set here.
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().hasNPOT = 2;
            GetGraphicsCaps().maxTextureSize = 4096;
            m_Previous = InstalledGfxDevice();
            SetGfxDevice(&m_Device);
        }
        void TearDown() override
        {
            // The previous device goes back in before m_Device is destroyed, otherwise the global
            // pointer would dangle.
            SetGfxDevice(m_Previous);
            GetGraphicsCaps() = m_SavedCaps;
            Texture::SetMasterTextureLimit(0);
        }

        UploadCaptureDevice m_Device;
        GfxDevice* m_Previous = nullptr;
        GraphicsCaps m_SavedCaps;
    };

    // Crunched data of `faces` faces whose every level's blocks hold the level's number.
    inline std::vector<uint8_t> MakeCrunched(crunchkit::Format format, int size, int levels, int faces = 1,
        uint32_t userData0 = 1)
    {
        crunchkit::TextureInfo info;
        info.width = info.height = uint32_t(size);
        info.levels = uint32_t(levels);
        info.format = format;
        // A value of 0 makes the unpacker refuse the data as coming from an older encoder; the
        // default of 1 is accepted.
        info.userData0 = userData0;
        std::vector<std::vector<std::vector<uint8_t>>> faceLevels(static_cast<size_t>(faces));
        for (auto& chain : faceLevels)
            for (int level = 0; level < levels; ++level)
            {
                // Blocks along one side, rounded up and at least one: 16 texels give 4, while 4, 2
                // and 1 texels give 1 each.
                const int blocks = (std::max(size >> level, 1) + 3) / 4;
                // Every byte of a level is the level number, so a single byte read from unpacked
                // data tells which level it came from.
                chain.push_back(
                    std::vector<uint8_t>(size_t(blocks * blocks) * crunchkit::BytesPerBlock(format), uint8_t(level)));
            }
        return crunchkit::Pack(info, faceLevels);
    }
}
