/*
 * Follows a frame from the graphics device to a PNG on disk. The first test reads a small frame
 * through a fake device in three threading modes and checks the row order and the thread that read
 * it. The other two hand numbered frames to a ScreenshotWriter and check its counts and the files
 * it leaves. Those frames are computed from their number alone, so the expected pixels can be made
 * again when a file is read back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/UIKit/Output.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Shell/Screenshot.h"
#include "Testing/ProgramRun.h"
#include "Testing/RecordingGfxDevice.h"

namespace fs = std::filesystem;

namespace
{
    // Fills each row it is asked for with the row's number (from 1, bottom row first, as GL reads)
    // and notes the thread it ran on.
    class FrameReadbackDevice : public RecordingGfxDevice
    {
    public:
        bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override
        {
            // The base class notes the call with its arguments, which the test looks up later as
            // text.
            RecordingGfxDevice::ReadbackImage(image, x, y, width, height, destX, destY);
            readThread = std::this_thread::get_id();
            for (int row = 0; row < height; ++row)
                for (int i = 0; i < width * 4; ++i)
                    image.GetRow(destY + row)[destX * 4 + i] = static_cast<uint8_t>(row + 1);
            return true;
        }

        std::thread::id readThread;
    };

    // The factory is a plain function, so it leaves the device here for the test. The test uses it
    // only between CreateGfxDevice and DestroyGfxDevice of the same round.
    FrameReadbackDevice* s_FrameReadbackDevice = nullptr;

    GfxDevice* MakeFrameReadbackDevice(int)
    {
        s_FrameReadbackDevice = LUDEX_NEW(FrameReadbackDevice, kMemGfxDevice)();
        return s_FrameReadbackDevice;
    }

    TEST(ScreenshotConcurrent, FramesAreReadBackThroughTheDeviceAndTurnedTopRowFirst)
    {
        const GfxThreadingMode previous = GetGfxThreadingMode();
        SetRealGfxDeviceFactoryOverride(&MakeFrameReadbackDevice);
        for (GfxThreadingMode mode :
            {kGfxThreadingModeDirect, kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
        {
            SCOPED_TRACE(mode);
            SetGfxThreadingMode(mode);
            GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
            ASSERT_NE(nullptr, device);
            SetGfxDevice(device);
            dynamic_array<uint8_t> pixels(kMemTempAlloc);
            ASSERT_TRUE(ReadFramePixels(3, 2, pixels));
            ASSERT_EQ(3u * 2u * 4u, pixels.size());
            // A row is 3 pixels of 4 bytes, 12 bytes. The device read the bottom row as 1 and the
            // top row as 2, so after turning bytes 0 to 11 hold 2 and byte 12 starts the bottom
            // row.
            EXPECT_EQ(2, pixels[0]);
            EXPECT_EQ(2, pixels[11]);
            EXPECT_EQ(1, pixels[12]);
            // A threaded client reads on the render thread, in command order.
            device->AcquireThreadOwnership();
            EXPECT_TRUE(s_FrameReadbackDevice->Contains("ReadbackImage(0,0,3,2,0,0)"));
            // Compares two truths: the thread must differ in the threaded mode and must be the
            // test's own in the other two.
            EXPECT_EQ(mode == kGfxThreadingModeThreaded,
                s_FrameReadbackDevice->readThread != std::this_thread::get_id());
            EXPECT_FALSE(ReadFramePixels(0, 2, pixels));
            DestroyGfxDevice();
        }
        SetRealGfxDeviceFactoryOverride(nullptr);
        SetGfxThreadingMode(previous);
    }

    // A small frame whose every byte tells its number.
    void FillFrame(dynamic_array<uint8_t>& pixels, int number)
    {
        pixels.resize_uninitialized(5 * 3 * 4);
        // Byte i of frame n is n * 7 + i. Frame 23 ends at 161 + 59 = 220, so none of the 24
        // frames wraps, and neighbouring frames differ by 7 at each byte.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(number * 7 + int(i));
    }

    struct ScreenshotFolder
    {
        fs::path folder = fs::temp_directory_path() / ("ludex-screenshots-" + std::to_string(getpid()));
        ScreenshotFolder() { fs::create_directories(folder); }
        ~ScreenshotFolder() { fs::remove_all(folder); }
        std::string Path(int number) const { return (folder / ("f" + std::to_string(number) + ".png")).string(); }
    };

    // The frames come from one thread while another finishes the writer now and then, as the render thread
    // presents while the main thread waits for the frames so far: every frame is written, with its own pixels.
    TEST(ScreenshotConcurrent, EveryFrameHandedOverIsWrittenOnceTheWriterFinishes)
    {
        for (int depth : {0, 1, 3})
        {
            SCOPED_TRACE(depth);
            ScreenshotFolder shots;
            // Declared after the folder and so destroyed before it, while the files' folder still
            // exists.
            ScreenshotWriter writer(depth);
            constexpr int kFrames = 24;
            std::atomic<bool> done{false};
            std::thread presenter([&] {
                dynamic_array<uint8_t> pixels(kMemScreenCapture);
                for (int n = 0; n < kFrames; ++n)
                {
                    FillFrame(pixels, n);
                    writer.Write(shots.Path(n).c_str(), 5, 3, pixels);
                }
                done.store(true);
            });
            while (!done.load())
                writer.Finish();
            presenter.join();
            // The loop's last Finish may have begun before the last Write. After the join no more
            // frames can come, so this one covers them all.
            writer.Finish();
            EXPECT_EQ(kFrames, writer.GetWritten());
            EXPECT_EQ(0, writer.GetFailed());
            dynamic_array<uint8_t> expected(kMemScreenCapture);
            for (int n = 0; n < kFrames; ++n)
            {
                int width = 0, height = 0;
                std::vector<uint8_t> pixels;
                ASSERT_TRUE(ReadPngRgba(shots.Path(n), width, height, pixels)) << n;
                FillFrame(expected, n);
                EXPECT_EQ(5, width);
                EXPECT_EQ(3, height);
                EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), expected.begin(), expected.end())) << n;
            }
        }
    }

    TEST(ScreenshotConcurrent, AFrameThatCannotBeWrittenIsReportedAndTheOthersAreWritten)
    {
        // Static because a lambda passed as a plain function pointer cannot capture locals. The
        // lock allows for a report from another thread.
        static std::mutex s_Lock;
        static std::string s_Log;
        plat::SetOutputHook(
            [](plat::OutputStream, const char* text, void*) {
                std::lock_guard<std::mutex> lock(s_Lock);
                s_Log += text;
                return true;
            },
            nullptr);
        ScreenshotFolder shots;
        const std::string missing = (shots.folder / "missing" / "f.png").string();
        ScreenshotWriter writer(2);
        dynamic_array<uint8_t> pixels(kMemScreenCapture);
        for (int n = 0; n < 3; ++n)
        {
            FillFrame(pixels, n);
            // The bad frame is the middle one, so there is a good frame on either side of the
            // failure.
            writer.Write(n == 1 ? missing.c_str() : shots.Path(n).c_str(), 5, 3, pixels);
        }
        // Finishing comes before the hook is removed, so a failure reported late is still caught
        // in the log.
        writer.Finish();
        plat::SetOutputHook(nullptr, nullptr);
        EXPECT_EQ(2, writer.GetWritten());
        EXPECT_EQ(1, writer.GetFailed());
        EXPECT_TRUE(fs::exists(shots.Path(0)));
        EXPECT_TRUE(fs::exists(shots.Path(2)));
        EXPECT_NE(std::string::npos, s_Log.find("ludex-player: cannot write the screenshot " + missing + ": "))
            << s_Log;
    }
}
