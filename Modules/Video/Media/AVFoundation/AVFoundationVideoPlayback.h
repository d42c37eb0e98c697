// The video playback object over the media loader: it owns the loader and its shared record, drains
// the loader's update queue once a frame, and copies the frame of the current time into a texture.
// Its static part is the pool of read buffers of in-file movies: eight size classes of 128 KiB << k,
// recently returned buffers kept and freed by a one-second trim timer while the pools hold any.
#pragma once

#include <cstdint>

#include "Modules/Video/Base/MediaComponent.h"
#include "Runtime/Core/Containers/String.h"

class AVFoundationMediaLoader;
class AVFoundationVideoPlayback;
class RenderTexture;

// The owner's record shared with the loader and its audio taps.
struct PixelBufferBlitter
{
    void* textureCache = nullptr;
    void* texture = nullptr;
};
struct PlayerPriv
{
    AVFoundationMediaLoader* loader = nullptr;
    AVFoundationVideoPlayback* owner = nullptr;
    bool ownerFlag = false;
    PixelBufferBlitter blitter;
};

class AVFoundationVideoPlayback : public MediaComponent
{
public:
    static constexpr int32_t kReadBufferClasses = 8;
    static constexpr int32_t kSmallestReadBuffer = 131072;

    // A buffer of at least `size` bytes (at most 16777216): the most recently returned one of its
    // class, or a new one.
    static void* AcquireReadBuffer(int32_t size);
    static void ReleaseReadBuffer(void* buffer, int32_t size);
    static void UpdateDispatchTimer();
    static void TrimReadBuffers();
    static int32_t GetReadBufferClass(int32_t size);
    // Buffers the pools hold, all classes and one.
    static int32_t GetPooledReadBufferCount();
    static int32_t GetPooledReadBufferCount(int32_t sizeClass);
    static bool HasDispatchTimer();

    AVFoundationVideoPlayback(bool hasSplitAlpha = false);
    ~AVFoundationVideoPlayback() override;

    AVFoundationMediaLoader& GetLoader() { return *m_Loader; }
    PlayerPriv& GetPlayerPriv() { return m_Priv; }
    void ResumeRequestedPlay() override;
    // Drains the loader's update queue (main thread).
    void Update();
    // Copies the frame for the movie time into `bgra` (width x height x 4 bytes, rows top first);
    // false when the loader has no new frame for it.
    bool CopyFrame(double seconds, uint8_t* bgra, uint32_t width, uint32_t height);
    // Uploads the frame for the movie time into the render texture's colour (upright: the frame's top
    // row at the texture's top); false when there is no new frame or the sizes differ.
    bool UpdateRenderTexture(RenderTexture* target, double seconds);

private:
    PlayerPriv m_Priv;
    AVFoundationMediaLoader* m_Loader;
};
