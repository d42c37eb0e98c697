// Frames saved as PNG files: the player's --screenshot installs the engine's frame-capture hook,
// which reads the presented frame of every chosen frame back through the device and hands it to a
// writer thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

// RGBA8 rows, top row first, compressed for speed. False with a logged reason when the file cannot be written.
bool WriteScreenshotPNG(const char* path, int width, int height, const uint8_t* pixels);

// Writes frames as PNG on a thread of its own, so that whoever hands them over does not wait for the encoder; at
// most `depth` frames wait to be written at a time. Depth 0 writes each frame on the caller's thread.
class ScreenshotWriter
{
public:
    static constexpr int kMaxDepth = 8;
    static constexpr int kDefaultDepth = 4;

    explicit ScreenshotWriter(int depth = kDefaultDepth);
    ~ScreenshotWriter();
    ScreenshotWriter(const ScreenshotWriter&) = delete;
    ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

    // Takes the RGBA8 pixels (top row first; `pixels` gets an earlier frame's storage back) and returns once the
    // frame is queued, waiting while `depth` frames are. Starts the thread when it is not running. Called from one
    // thread at a time.
    void Write(const char* path, int width, int height, dynamic_array<uint8_t>& pixels);
    // Returns once every frame handed over is written or has failed with a logged reason; the thread ends.
    void Finish();
    // Finishes, then takes the depth (0 to kMaxDepth) for the frames that follow.
    void SetDepth(int depth);
    // Frames written and frames that failed, of those finished so far.
    int64_t GetWritten() const;
    int64_t GetFailed() const;

private:
    struct Frame
    {
        core::string path;
        int width = 0;
        int height = 0;
        dynamic_array<uint8_t> pixels{kMemScreenCapture};
    };
    enum State
    {
        kIdle,
        kRunning,
        kEnded,  // the thread returned and waits to be joined
    };
    static void* Run(void* writer);
    // With the lock held; false when no thread could be started.
    bool StartThread();

    Frame m_Frames[kMaxDepth];
    int m_Depth;
    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    int64_t m_Queued = 0;
    int64_t m_Done = 0;
    int64_t m_Written = 0;
    int64_t m_Failed = 0;
    int64_t m_Starts = 0;
    State m_State = kIdle;
    bool m_Finishing = false;
    Thread m_Thread;
};
// Reads the bound read framebuffer's RGBA8 pixels, top row first.
bool ReadFramebufferPixels(int width, int height, dynamic_array<uint8_t>& pixels);
// Reads the presented frame's RGBA8 pixels, top row first, through the device's readback (on a
// threaded client, its readback command); the bound framebuffer where no device can be asked.
bool ReadFramePixels(int width, int height, dynamic_array<uint8_t>& pixels);

// Frames are numbered from 1 as they are presented; every `every`-th one is written to the
// pattern (which has at most one integer conversion) with its number, by a writer that holds up to
// `queueDepth` frames (0: written on the thread that presents, before the present returns).
void InstallScreenshotCapture(const char* pattern, int64_t every, int queueDepth = ScreenshotWriter::kDefaultDepth);
void UninstallScreenshotCapture();
// Waits until every frame the capture has taken (on a threaded device, every capture the render thread was given) is
// written; the capture stays installed.
void FinishScreenshots();
// Files written since the capture was installed, once every frame taken is written.
int64_t GetScreenshotsWritten();
