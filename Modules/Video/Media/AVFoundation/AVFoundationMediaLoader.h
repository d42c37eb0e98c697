// Plays one movie for a video playback object over the media kit: opens a network URL, a local file
// or a byte range of a local file (through the "ludexvideo" scheme and its own resource loading),
// builds a time-scalable composition, and hands out frames as pixel buffers and audio tracks to
// sample providers. Work that kit threads start and that must run on the main thread waits in the
// update queue, which the owner drains on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Modules/Video/Media/AVFoundation/AVFoundationVideoPlayback.h"
#include "Platform/MediaKit/MediaKit.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/SimpleLock.h"

class VideoDataFileProvider;

struct DirectAudioInfo
{
    float volume = 1.0f;
    float mute = 0.0f;
};

class AVFoundationMediaLoader : public KVObserver, public AVAssetResourceLoaderDelegate
{
public:
    typedef void (*ErrorCallback)(void* target, const core::string& message);
    typedef void (*EventCallback)(void* target);
    typedef std::function<void()> DeferredTask;

    AVFoundationMediaLoader(PlayerPriv* priv, bool hasSplitAlpha);
    ~AVFoundationMediaLoader() override;
    AVFoundationMediaLoader(const AVFoundationMediaLoader&) = delete;
    AVFoundationMediaLoader& operator=(const AVFoundationMediaLoader&) = delete;

    void SetErrorCallback(ErrorCallback callback, void* target);
    void SetReadyCallback(EventCallback callback, void* target);
    void SetReachedEndCallback(EventCallback callback, void* target);

    bool Open(const std::shared_ptr<NSURL>& url);
    bool OpenWithFile(const core::string& path, uint64_t offset, uint64_t size);
    bool OpenWithURL(const core::string& text);
    void Close();
    void StopOutput();
    bool IsReady() const;
    bool IsTerminated() const { return m_PlayerPriv == nullptr; }
    int32_t GetStatus() const { return m_Status; }
    void SetStatus(int32_t status) { m_Status = status; }
    static bool SchemeSupported(const core::string& scheme);

    void UpdateQueueAdd(DeferredTask task);
    void UpdateQueueFlush();
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    int32_t GetPixelFormat() const;
    bool HasSplitAlpha() const { return m_HasSplitAlpha; }
    double GetFrameRate() const { return m_AssetTracksReady ? m_FrameRate : 0; }
    double GetDuration() const { return m_AssetTracksReady ? m_Duration : 0; }
    int32_t GetTimeScale() const { return m_AssetTracksReady ? m_TimeScale : 1000000000; }
    uint64_t GetReadChunkSize() const { return m_ReadChunkSize; }
    static uint64_t ReadChunkSizeFor(double dataRate, double frameRate);

    // Playback control.
    void Play();
    void Pause();
    void Stop();
    bool IsPlaying() const { return m_PlayState != 2; }
    void SetPlaybackRate(float rate);
    float GetPlaybackRate() const { return m_PlaybackRate; }
    void SetEffectivePlayerRate(float rate);
    void SeekTo(CMTime time, bool doCallbacks, EventCallback completion, void* target, CMTime toleranceBefore,
        CMTime toleranceAfter);
    void SeekTo(CMTime time);
    bool CanStep() const;
    void StepForward();
    bool GetLoop() const { return m_Looping; }
    void SetLoop(bool loop);
    CMTime GetCurrentTime() const;
    int32_t GetCompositionRateMultiplier() const { return m_CompositionRateMultiplier; }
    int32_t GetPlayState() const { return m_PlayState; }

    // Video and audio output.
    void ConfigureOutput();
    bool ConfigureAudioOutput();
    CVPixelBufferRef CopyPixelBufferForItemTime(CMTime time);
    uint16_t GetAudioTrackCount() const { return uint16_t(m_AudioTaps.size()); }
    core::string GetAudioLanguageCode(uint16_t track) const;
    const AudioFormatListItem* GetAudioFormat(uint16_t track) const;
    // A counted reference for the caller (release it through the audio module), or null.
    AudioSampleProvider* GetSampleProvider(uint16_t track) const;
    bool HasEnabledAudioSource(uint16_t track) const;
    uint16_t GetAudioChannelCount(uint16_t track) const;
    uint32_t GetAudioSampleRate(uint16_t track) const;
    void SetDirectAudioVolume(float volume, uint16_t track);
    float GetDirectAudioVolume(uint16_t track) const;
    void SetDirectAudioMute(bool mute, uint16_t track);
    bool GetDirectAudioMute(uint16_t track) const;
    size_t GetDirectAudioInfoCount() const { return m_DirectAudioInfos.size(); }

    // Kit objects, for the owner and tests.
    const std::shared_ptr<AVPlayer>& GetPlayer() const { return m_Player; }
    const std::shared_ptr<AVPlayerItem>& GetPlayerItem() const { return m_PlayerItem; }
    const std::shared_ptr<AVMutableComposition>& GetComposition() const { return m_Composition; }

    // Kit callbacks.
    void observeValueForKeyPath(
        const std::string& keyPath, const void* object, bool newValueIsNull, void* context) override;
    bool resourceLoaderShouldWaitForLoadingOfRequestedResource(
        AVAssetResourceLoader* loader, AVAssetResourceLoadingRequest* request) override;
    void PlayerReachedEnd();
    void PlayerItemFailedToPlayToEndTime(const NSNotification& notification);
    void HandleStallNotification();
    void HandleAudioHardwareRouteChanged(const NSNotification& notification);
    void AudioTapFinishPrepare(struct AudioTapStorage* storage, int64_t maxFrames, uint16_t channels, uint32_t rate);

private:
    void Prepare(const std::shared_ptr<AVURLAsset>& asset, const std::vector<std::string>& keys);
    void ReadVideoTrack();
    void ObserveItem(bool observe);
    CMTime DivideTimeByMultiplier(CMTime time, int32_t multiplier) const;
    void ScaleComposition(int32_t divisor);
    void ResetPitchAlgorithm();
    std::string AssetURLText() const;
    bool MakeAudioTap(uint16_t track, const std::shared_ptr<AVAssetTrack>& assetTrack, AVAudioMix& mix);
    void ApplyDirectAudioMix(uint16_t track, float volume);
    std::shared_ptr<AVAssetTrack> AudioTrack(uint16_t track) const;

    std::shared_ptr<AVURLAsset> m_Asset;
    std::shared_ptr<AVPlayerItem> m_PlayerItem;
    std::shared_ptr<AVMutableComposition> m_Composition;
    int32_t m_CompositionRateMultiplier;
    CMTime m_PendingSeekTime;
    bool m_ChangingCompositionRateMultiplier;
    std::shared_ptr<AVPlayer> m_Player;
    std::shared_ptr<AVPlayerItemVideoOutput> m_VideoOutput;
    VideoDataFileProvider* m_DataProvider;
    SimpleLock m_DataProviderLock;
    std::vector<MTAudioProcessingTapRef> m_AudioTaps;
    dynamic_array<DirectAudioInfo> m_DirectAudioInfos;
    bool m_PlayerReady;
    int32_t m_PendingAudioTaps;
    bool m_PlayerItemReady;
    bool m_AssetTracksReady;
    uint64_t m_ReadChunkSize;
    int32_t m_FailedLoadTracksAttempts;
    int32_t m_PlayState;
    CGSize m_TrackSize;
    int32_t m_TimeScale;
    double m_Duration;
    float m_PlaybackRate;
    double m_FrameRate;
    bool m_SourceHasAlpha;
    bool m_HasSplitAlpha;
    int32_t m_Status;
    double m_LastProducedPixelBufferTime;
    bool m_HaveReportedConnectivityError;
    ErrorCallback m_ErrorCallback;
    EventCallback m_ReadyCallback;
    EventCallback m_ReachedEndCallback;
    EventCallback m_SeekCompletedCallback;
    void* m_ErrorCallbackTarget;
    void* m_ReadyCallbackTarget;
    void* m_ReachedEndCallbackTarget;
    void* m_SeekCompletedCallbackTarget;
    bool m_Looping;
    std::vector<DeferredTask> m_UpdateQueue;
    alignas(64) ReadWriteSpinLock m_UpdateQueueLock;
    PlayerPriv* m_PlayerPriv;
    // How kit work that may finish after the loader is gone reaches it: cleared, under its lock,
    // when the loader is destroyed.
    struct Reach
    {
        std::mutex lock;
        AVFoundationMediaLoader* loader = nullptr;
    };
    std::shared_ptr<Reach> m_Reach;
};

// One per audio processing tap.
struct AudioTapStorage
{
    PlayerPriv* priv = nullptr;
    dynamic_array<float> interleave;
    uint16_t trackIndex = 0;
    std::atomic<bool> stopped{false};
    AudioSampleProvider* provider = nullptr;
    // Set once the main thread has sized the buffer and stored the provider; the render thread reads
    // neither before.
    std::atomic<bool> published{false};
    AudioTapStorage() : interleave(kMemVideo) {}
};
