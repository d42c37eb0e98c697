// The media loader's playback control: the composition rate multiplier, seeks, steps, looping and
// the answers to the end of the movie, failures, stalls and audio route changes.
#include <cmath>

#include "Modules/Video/Media/AVFoundation/AVFoundationMediaLoader.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    const char* const kPlaybackLogSource = "Modules/Video/Public/Media/AVFoundation/AVFoundationVideoPlayback";
}

// Play state 0 means play is wanted but the player is not ready, 1 playing and 2 paused, stopped
// or ended. Restarting the frame clock keeps time spent paused from counting as a streaming gap.
void AVFoundationMediaLoader::Play()
{
    if (IsReady())
    {
        SetEffectivePlayerRate(m_PlaybackRate);
        m_PlayState = 1;
        m_LastProducedPixelBufferTime = MediaKitHostTime();
    }
    else
        m_PlayState = 0;
}

void AVFoundationMediaLoader::Pause()
{
    if (m_Player)
        m_Player->pause();
    // Set even without a player, so that a waiting play request is cancelled.
    m_PlayState = 2;
}

void AVFoundationMediaLoader::Stop()
{
    if (IsReady())
    {
        m_Player->pause();
        SeekTo(kCMTimeZero, true, nullptr, nullptr, kCMTimeZero, kCMTimeZero);
    }
    m_PlayState = 2;
}

void AVFoundationMediaLoader::SetPlaybackRate(float rate)
{
    m_PlaybackRate = rate;
    if (m_PlayState == 1)
        SetEffectivePlayerRate(rate);
}

// Splits the wanted rate into a power-of-two composition multiplier c and a player rate d = r / c.
// From m = 1, rate 2 keeps c = 1, while rate 3 gives c = 4 and d = 0.75. Back at rate 1, m = 4
// drops to c = 1, but rate 3 keeps it. The gap between the two limits stops small rate changes
// from rescaling the composition.
void AVFoundationMediaLoader::SetEffectivePlayerRate(float r)
{
    if (!m_Player)
        return;
    if (!m_Composition)
    {
        m_Player->setRate(r);
        return;
    }
    const int32_t m = m_CompositionRateMultiplier;
    const float a = std::fabs(r);
    const int32_t half = m / 2;  // halved as an integer
    int32_t c = m;
    if (!m_ChangingCompositionRateMultiplier && ((m >= 2 && a <= float(half)) || a > 2.0f * float(m)))
        c = int32_t(std::exp2(std::floor(std::max(std::log2(double(a)), 0.0) + 0.5)));
    const float d = r / float(c);
    if (c == m && m_Player->rate() == d)
        return;
    m_Player->pause();
    // Converts to movie time with the old multiplier, so it has to happen before the composition
    // is scaled. A seek already pending keeps its target.
    if (CMTIME_IS_INVALID(m_PendingSeekTime))
        m_PendingSeekTime = m_PlayerItem ? CMTimeMultiply(m_PlayerItem->currentTime(), m) : kCMTimeZero;
    if (c != m)
    {
        m_CompositionRateMultiplier = c;
        m_ChangingCompositionRateMultiplier = true;
        ScaleComposition(c);
        ResetPitchAlgorithm();
    }
    const CMTime tolerance = CMTimeMakeWithSeconds(double(a) * 0.5 / double(c), GetTimeScale());
    // The tolerance lies on the side playback is heading for: forward play may land a little after
    // the target but not before it. At r = 4 and c = 4 it is half a second of item time.
    SeekTo(m_PendingSeekTime, false, nullptr, nullptr, r > 0 ? kCMTimeZero : tolerance,
        r < 0 ? kCMTimeZero : tolerance);
    // play() sets a rate of its own, so the wanted rate has to follow it.
    m_Player->play();
    m_Player->setRate(d);
}

// Takes movie time and divides it by the current multiplier. With doCallbacks false, a completion
// callback stored by an earlier seek is left in place.
void AVFoundationMediaLoader::SeekTo(CMTime time, bool doCallbacks, EventCallback completion, void* target,
    CMTime before, CMTime after)
{
    if (doCallbacks)
    {
        m_SeekCompletedCallback = completion;
        m_SeekCompletedCallbackTarget = completion ? target : nullptr;
    }
    m_PendingSeekTime = time;
    if (!m_Player)
        return;
    m_Player->seekToTime(DivideTimeByMultiplier(time, m_CompositionRateMultiplier), before, after,
        [this, doCallbacks](bool finished) {
            // An interrupted seek must not clear the pending time, which may by now belong to a
            // newer seek.
            if (!finished)
                return;
            UpdateQueueAdd([this, doCallbacks] {
                m_PendingSeekTime = kCMTimeInvalid;
                m_LastProducedPixelBufferTime = MediaKitHostTime();
                if (m_ChangingCompositionRateMultiplier)
                {
                    // Lowered before the rate is applied again, because SetEffectivePlayerRate
                    // picks no new multiplier while it is raised. A rate set during the change is
                    // caught up with here.
                    m_ChangingCompositionRateMultiplier = false;
                    SetEffectivePlayerRate(m_PlaybackRate);
                }
                if (doCallbacks && m_SeekCompletedCallback)
                    m_SeekCompletedCallback(m_SeekCompletedCallbackTarget);
            });
        });
}

void AVFoundationMediaLoader::SeekTo(CMTime time)
{
    SeekTo(time, false, nullptr, nullptr, kCMTimeZero, kCMTimeZero);
}

bool AVFoundationMediaLoader::CanStep() const
{
    return m_PlayerItem && m_PlayerItem->canStepForward();
}

void AVFoundationMediaLoader::StepForward()
{
    if (CanStep())
        m_PlayerItem->stepByCount(1);
}

// A call before the player is ready is dropped, not remembered as Play does. With the action set
// to none the player keeps running at the end, and PlayerReachedEnd seeks back to the start.
void AVFoundationMediaLoader::SetLoop(bool loop)
{
    if (!IsReady())
        return;
    m_Looping = loop;
    m_Player->setActionAtItemEnd(loop ? AVPlayerActionAtItemEndNone : AVPlayerActionAtItemEndPause);
}

CMTime AVFoundationMediaLoader::GetCurrentTime() const
{
    if (!IsReady())
        return kCMTimeZero;
    // Until the seek lands, the item's time does not yet match the new multiplier, so the target
    // stands in for it.
    if (m_ChangingCompositionRateMultiplier)
        return m_PendingSeekTime;
    return m_PlayerItem ? CMTimeMultiply(m_PlayerItem->currentTime(), m_CompositionRateMultiplier) : kCMTimeZero;
}

void AVFoundationMediaLoader::PlayerReachedEnd()
{
    if (m_ChangingCompositionRateMultiplier)
        return;
    if (m_Looping)
        SeekTo(kCMTimeZero);
    else
        m_PlayState = 2;
    UpdateQueueAdd([this] {
        if (m_ReachedEndCallback)
            m_ReachedEndCallback(m_ReachedEndCallbackTarget);
    });
}

void AVFoundationMediaLoader::PlayerItemFailedToPlayToEndTime(const NSNotification& notification)
{
    ReportError("Player failed to play to end \"%s\"\n%s", AssetURLText().c_str(),
        notification.errorDescription.c_str());
}

void AVFoundationMediaLoader::HandleStallNotification()
{
    const CMTime now = GetCurrentTime();
    LUDEX_LOG_AT(kLogModeScriptingWarning, kPlaybackLogSource, 0,
        "Video playback stalled at %.2fs. Forcing resume.\n\nUnable to maintain real-time playback of clip.",
        CMTimeGetSeconds(now));
    SeekTo(now);
}

void AVFoundationMediaLoader::HandleAudioHardwareRouteChanged(const NSNotification& notification)
{
    if (m_PlayState != 1)
        return;
    auto it = notification.userInfo.find(AVAudioSessionRouteChangeReasonKey);
    if (it == notification.userInfo.end() || it->second != AVAudioSessionRouteChangeReasonOldDeviceUnavailable)
        return;
    LUDEX_LOG_AT(kLogModeLog, kPlaybackLogSource, 0, "Restarting video playback after audio device change");
    // Pausing brings the player's rate to 0, so SetEffectivePlayerRate does not take its early
    // return for an unchanged rate.
    m_Player->pause();
    SetEffectivePlayerRate(m_PlaybackRate);
}
