/*
 * Captures presented frames and writes them as PNG files, normally on a background thread. A hook
 * counts the frames and reads back the wanted ones, and the writer puts them in a ring of slots
 * that its thread empties in order. One mutex guards the ring and its counters, and one condition
 * variable serves both sides; the thread starts with the first queued frame and ends when Finish
 * has let it drain the ring. With depth 0, or when no thread can start, the frame is written in
 * the calling thread.
 */
#include "Shell/Screenshot.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/EGL/ShellSurfaceEGL.h"
#include "Platform/UIKit/Output.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ImageReference.h"

namespace
{
    struct ScreenshotCapture
    {
        core::string pattern;
        int64_t every = 1;
        int64_t frame = 0;
        // The writer's total when the capture was installed. That total is never reset, so a
        // capture's own count is the difference: 8 now and 5 before make 3.
        int64_t writtenBefore = 0;
        // Read into on the thread that presents, then handed to the writer.
        dynamic_array<uint8_t> pixels{kMemScreenCapture};
    };
    ScreenshotCapture s_Screenshots;
    ScreenshotWriter s_ScreenshotWriter;

    // Has to run for each presented frame, since it does the counting. The count rises before the
    // test, so with `every` at 30 the frames 30, 60 and 90 are taken. ScreenshotCaptureFrame then
    // uses the same count in the file name.
    bool ScreenshotWantsFrame(void*)
    {
        ++s_Screenshots.frame;
        return s_Screenshots.frame % s_Screenshots.every == 0;
    }

    void ScreenshotCaptureFrame(int width, int height, void*)
    {
        dynamic_array<uint8_t>& pixels = s_Screenshots.pixels;
        if (!ReadFramePixels(width, height, pixels))
            return;
        char path[1200];
        // The pattern was checked to hold at most one integer conversion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(path, sizeof(path), s_Screenshots.pattern.c_str(), int(s_Screenshots.frame));
#pragma GCC diagnostic pop
        s_ScreenshotWriter.Write(path, width, height, pixels);
    }
}

bool WriteScreenshotPNG(const char* path, int width, int height, const uint8_t* pixels)
{
    png_image image;
    // libpng requires the unused fields, its opaque pointer among them, to be zero.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // No row filters and a low zlib level: about a sixth of the default's time for files a third larger.
    image.flags = PNG_IMAGE_FLAG_FAST;
    // The positive stride means the first row in memory is the top of the picture, the order both
    // read functions deliver.
    if (png_image_write_to_file(&image, path, 0, pixels, width * 4, nullptr) == 0)
    {
        plat::Log("ludex-player: cannot write the screenshot %s: %s", path, image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

ScreenshotWriter::ScreenshotWriter(int depth) : m_Depth(std::clamp(depth, 0, int(kMaxDepth))) {}

ScreenshotWriter::~ScreenshotWriter()
{
    Finish();
}

void ScreenshotWriter::SetDepth(int depth)
{
    // The ring is drained first because a slot is a counter modulo the depth; a new depth would
    // look for waiting frames in other slots.
    Finish();
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Depth = std::clamp(depth, 0, int(kMaxDepth));
}

void ScreenshotWriter::Write(const char* path, int width, int height, dynamic_array<uint8_t>& pixels)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    if (m_Depth > 0)
    {
        // Blocks the caller while the ring is full. With depth 3, 7 queued and 5 done, frames 5
        // and 6 occupy slots 2 and 0, and the new one goes into slot 1.
        m_Changed.wait(lock, [this] { return m_Queued - m_Done < m_Depth; });
        if (m_State == kRunning || StartThread())
        {
            // Filled under the lock, so the thread cannot end between the fill and the count.
            Frame& frame = m_Frames[m_Queued % m_Depth];
            frame.path = path;
            frame.width = width;
            frame.height = height;
            // The swap avoids a copy and gives the caller the slot's old buffer to reuse, so
            // `pixels` no longer holds this frame afterwards.
            frame.pixels.swap(pixels);
            ++m_Queued;
            m_Changed.notify_all();
            return;
        }
    }
    // Without a thread the frame is written here.
    lock.unlock();
    const bool written = WriteScreenshotPNG(path, width, height, pixels.data());
    lock.lock();
    ++(written ? m_Written : m_Failed);
    m_Changed.notify_all();
}

// Called with m_Lock held. Joining under the lock cannot deadlock: kEnded is set as the thread's
// last act under the lock, and it takes the lock no more. After a failed start the state is idle,
// so the next Write tries again.
bool ScreenshotWriter::StartThread()
{
    // A thread that ended is joined before the next starts.
    if (m_State == kEnded)
        m_Thread.WaitForExit();
    m_State = kIdle;
    m_Finishing = false;
    m_Thread.SetName("Screenshots");
    if (!m_Thread.Run(&ScreenshotWriter::Run, this))
        return false;
    m_State = kRunning;
    ++m_Starts;
    return true;
}

void* ScreenshotWriter::Run(void* data)
{
    ScreenshotWriter& writer = *static_cast<ScreenshotWriter*>(data);
    std::unique_lock<std::mutex> lock(writer.m_Lock);
    for (;;)
    {
        writer.m_Changed.wait(lock, [&] { return writer.m_Done < writer.m_Queued || writer.m_Finishing; });
        // Finishing alone does not end the thread; frames still waiting are written first.
        if (writer.m_Done == writer.m_Queued)
        {
            writer.m_State = kEnded;
            writer.m_Changed.notify_all();
            return nullptr;
        }
        // The slot is read without the lock while the file is written. That works because m_Done
        // rises only afterwards, so Write still counts the slot as taken.
        const Frame& frame = writer.m_Frames[writer.m_Done % writer.m_Depth];
        lock.unlock();
        const bool written = WriteScreenshotPNG(frame.path.c_str(), frame.width, frame.height, frame.pixels.data());
        lock.lock();
        ++(written ? writer.m_Written : writer.m_Failed);
        ++writer.m_Done;
        writer.m_Changed.notify_all();
    }
}

void ScreenshotWriter::Finish()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    if (m_State == kIdle)
        return;
    // Another Write may start a new thread before this call wakes up. The start count reveals
    // that, and the wait ends without waiting for the newer frames.
    const int64_t starts = m_Starts;
    m_Finishing = true;
    m_Changed.notify_all();
    m_Changed.wait(lock, [&] { return m_State != kRunning || m_Starts != starts; });
    // A thread started since holds only frames handed over after this call began.
    if (m_State == kEnded)
    {
        m_Thread.WaitForExit();
        m_State = kIdle;
    }
}

int64_t ScreenshotWriter::GetWritten() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Written;
}

int64_t ScreenshotWriter::GetFailed() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Failed;
}

bool ReadFramePixels(int width, int height, dynamic_array<uint8_t>& pixels)
{
    // Off the device's thread (or without a device) only the bound framebuffer can be read; so is a
    // multisampled back buffer, whose frame the shell has resolved into it.
    if (IsNullGfxDevice() || !IsGfxMainThread())
        return ReadFramebufferPixels(width, height, pixels);
    if (width <= 0 || height <= 0)
        return false;
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceBase* backBuffer = device.GetBackBufferColorSurface().object;
    if (backBuffer != nullptr && backBuffer->samples > 1)
        return ReadFramebufferPixels(width, height, pixels);
    // The frame is the back buffer's contents.
    if (!device.IsActiveRenderTargetBackBuffer())
    {
        GfxRenderTargetSetup setup{};
        setup.colors[0] = device.GetBackBufferColorSurface().object;
        setup.depthSurface = device.GetBackBufferDepthSurface().object;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        setup.depthSlice = -1;
        device.SetRenderTargets(setup);
    }
    const size_t row = size_t(width) * 4;
    dynamic_array<uint8_t> bottomUp(kMemTempAlloc);
    bottomUp.resize_uninitialized(row * size_t(height));
    ImageReference image(width, height, int32_t(row), kTexFormatRGBA32, bottomUp.data());
    if (!device.ReadbackImage(image, 0, 0, width, height, 0, 0))
        return false;
    pixels.resize_uninitialized(bottomUp.size());
    // The readback has the bottom row first, so the rows are reversed: with height 4, row 0 comes
    // from row 3.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + size_t(y) * row, bottomUp.data() + size_t(height - 1 - y) * row, row);
    return true;
}

bool ReadFramebufferPixels(int width, int height, dynamic_array<uint8_t>& pixels)
{
    const ShellFunctionsEGL* gl = GetShellFunctionsEGL();
    if (gl == nullptr || width <= 0 || height <= 0)
        return false;
    const size_t row = size_t(width) * 4;
    dynamic_array<uint8_t> bottomUp(kMemTempAlloc);
    bottomUp.resize_uninitialized(row * size_t(height));
    // RGBA rows are a multiple of 4 bytes long, so this alignment adds no padding and the rows lie
    // `row` bytes apart.
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    pixels.resize_uninitialized(bottomUp.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + size_t(y) * row, bottomUp.data() + size_t(height - 1 - y) * row, row);
    return true;
}

void InstallScreenshotCapture(const char* pattern, int64_t every, int queueDepth)
{
    FinishScreenshots();
    s_ScreenshotWriter.SetDepth(queueDepth);
    s_Screenshots.pattern = pattern;
    s_Screenshots.every = every > 0 ? every : 1;
    s_Screenshots.frame = 0;
    s_Screenshots.writtenBefore = s_ScreenshotWriter.GetWritten();
    const FrameCaptureHook hook = {&ScreenshotWantsFrame, &ScreenshotCaptureFrame, nullptr};
    // The hook is set last, once the state its callbacks read is complete.
    SetFrameCaptureHook(&hook);
}

void UninstallScreenshotCapture()
{
    // The hook goes first so that no new capture begins while the rest is drained and cleared.
    // writtenBefore stays, so the count can still be asked for afterwards.
    SetFrameCaptureHook(nullptr);
    FinishScreenshots();
    s_Screenshots.pattern.clear();
    s_Screenshots.every = 1;
    s_Screenshots.frame = 0;
    s_Screenshots.pixels.clear_dealloc();
}

void FinishScreenshots()
{
    // Captures the render thread was given before now have been handed to the writer once this returns.
    LudexRunOnGfxThread([] {});
    // Must follow the empty job above; the other way round, a pending capture could queue a frame
    // after the writer had finished.
    s_ScreenshotWriter.Finish();
}

int64_t GetScreenshotsWritten()
{
    FinishScreenshots();
    return s_ScreenshotWriter.GetWritten() - s_Screenshots.writtenBefore;
}
