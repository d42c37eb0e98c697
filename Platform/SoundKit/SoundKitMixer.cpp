#include <algorithm>
#include <cstring>

#include "Platform/SoundKit/SoundKitInternal.h"

using namespace FMOD;
using namespace SoundKitDetail;

namespace
{
    constexpr float kPi = 3.14159265358979f;

    bool IsBuiltInFilter(const DSP::Impl& di)
    {
        return di.description.read == nullptr &&
            (di.type == FMOD_DSP_TYPE_LOWPASS || di.type == FMOD_DSP_TYPE_HIGHPASS);
    }

    // A built-in low-pass or high-pass filter: one pole per side at the cutoff of parameter 0 (Hz;
    // 0 or less is 5000), y += (1 - e^(-2 pi fc / rate)) (x - y); the high pass is x - y.
    struct BuiltInFilter
    {
        float a = 0.0f;
        bool high = false;
        float y[2] = {};

        void Load(const DSP::Impl& di)
        {
            const float rate = float(di.system->m_Impl->sampleRate);
            float cutoff = di.parameters[0] > 0.0f ? di.parameters[0] : 5000.0f;
            cutoff = cutoff < rate * 0.5f ? cutoff : rate * 0.5f;
            a = 1.0f - std::exp(-2.0f * kPi * cutoff / rate);
            high = di.type == FMOD_DSP_TYPE_HIGHPASS;
            y[0] = di.filterMemory[0];
            y[1] = di.filterMemory[1];
        }
        float Run(float x, int side)
        {
            y[side] += a * (x - y[side]);
            return high ? x - y[side] : y[side];
        }
    };

    // N built-in filters in a row over the block in one pass: each frame goes through them in turn,
    // both sides, so the filters' recurrences overlap instead of following one another. Every
    // sample meets the same operations in the same order as with one filter and side at a time.
    template<int N>
    void RunBuiltInFilters(DSP::Impl* const* run, float* buffer, uint32_t frames)
    {
        BuiltInFilter filters[N];
        for (int f = 0; f < N; ++f)
            filters[f].Load(*run[f]);
        for (uint32_t k = 0; k < frames; ++k)
        {
            float l = buffer[k * 2], r = buffer[k * 2 + 1];
            for (int f = 0; f < N; ++f)
            {
                l = filters[f].Run(l, 0);
                r = filters[f].Run(r, 1);
            }
            buffer[k * 2] = l;
            buffer[k * 2 + 1] = r;
        }
        for (int f = 0; f < N; ++f)
        {
            run[f]->filterMemory[0] = filters[f].y[0];
            run[f]->filterMemory[1] = filters[f].y[1];
        }
    }

    // A group's DSP takes its input at the mix of its input connection; a DSP with a second input (a
    // dry path around the one below) takes it whole, the dry path not being mixed.
    float InputMix(const DSP::Impl& di)
    {
        return di.inputs.size() == 1 ? di.inputs[0]->m_Mix : 1.0f;
    }

    bool IsRunningFilter(const DSP::Impl& di)
    {
        return di.active && !di.bypass && IsBuiltInFilter(di);
    }

    // True when the DSP takes a dry path around the one below it: a second input, from that one's
    // own input (the mixer lays it beside an effect with a wet level).
    bool HasDryPath(const DSP* consumer, const DSP* below)
    {
        if (consumer == nullptr || below == nullptr)
            return false;
        const DSP::Impl& c = *consumer->m_Impl;
        const DSP::Impl& b = *below->m_Impl;
        return c.inputs.size() == 2 && c.inputs[0]->m_Input == below && !b.inputs.empty() &&
            c.inputs[1]->m_Input == b.inputs[0]->m_Input;
    }

    // What a DSP of a chain takes in: its input connection's mix of the block below; with a dry path,
    // the wet connection's mix of the block below plus the dry connection's mix of what went into
    // that block (`dry`).
    void TakeInputs(const DSP* consumer, const DSP* below, float* buffer, const float* dry, uint32_t frames)
    {
        const DSP::Impl& c = *consumer->m_Impl;
        if (HasDryPath(consumer, below))
        {
            const float wet = c.inputs[0]->m_Mix, mix = c.inputs[1]->m_Mix;
            for (uint32_t k = 0; k < frames * 2; ++k)
                buffer[k] = buffer[k] * wet + dry[k] * mix;
            return;
        }
        // A DSP with a second input of another kind takes the block below whole.
        const float inputMix = c.inputs.size() == 1 ? c.inputs[0]->m_Mix : 1.0f;
        if (inputMix != 1.0f)
            for (uint32_t k = 0; k < frames * 2; ++k)
                buffer[k] *= inputMix;
    }

    // Runs a chain's DSPs from the one at `first` over the block, first added first; `head` (a group's,
    // or null) takes the last one's output as the chain's DSPs take each other's.
    void RunDSPs(const dynamic_array<DSP*>& dsps, float* buffer, float* scratch, uint32_t frames, DSP* head = nullptr,
        size_t first = 0)
    {
        if (dsps.empty())
            return;
        // The block that went into the DSP below, for a dry path around it.
        dynamic_array<float>& dry = dsps[0]->m_Impl->system->m_Impl->dryPath;
        const auto consumerOf = [&](size_t i) { return i + 1 < dsps.size() ? dsps[i + 1] : head; };
        for (size_t i = first; i < dsps.size(); ++i)
        {
            DSP::Impl& di = *dsps[i]->m_Impl;
            if (i > 0)
                TakeInputs(dsps[i], dsps[i - 1], buffer, dry.data(), frames);
            else
                TakeInputs(dsps[i], nullptr, buffer, nullptr, frames);
            if (HasDryPath(consumerOf(i), dsps[i]))
            {
                dry.resize_uninitialized(size_t(frames) * 2);
                memcpy(dry.data(), buffer, frames * 2 * sizeof(float));
            }
            if (!di.active || di.bypass)
                continue;
            if (di.description.read == nullptr)
            {
                if (!IsBuiltInFilter(di))
                    continue;
                // The next filter joins this one's pass when it runs and takes its input whole, and
                // nothing takes a dry path around it.
                DSP::Impl* run[2] = {&di, nullptr};
                if (i + 1 < dsps.size())
                {
                    DSP::Impl& next = *dsps[i + 1]->m_Impl;
                    const bool whole = next.inputs.empty() ||
                        (next.inputs.size() == 1 && next.inputs[0]->m_Mix == 1.0f);
                    if (whole && next.active && !next.bypass && IsBuiltInFilter(next) &&
                        !HasDryPath(consumerOf(i + 1), dsps[i + 1]))
                        run[1] = &next;
                }
                if (run[1] != nullptr)
                {
                    RunBuiltInFilters<2>(run, buffer, frames);
                    ++i;
                }
                else
                    RunBuiltInFilters<1>(run, buffer, frames);
                continue;
            }
            memcpy(scratch, buffer, frames * 2 * sizeof(float));
            if (di.description.read(DSPState(dsps[i]), scratch, buffer, frames, 2, 2) != FMOD_OK)
                memcpy(buffer, scratch, frames * 2 * sizeof(float));
        }
        if (HasDryPath(head, dsps.back()))
            TakeInputs(head, dsps.back(), buffer, dry.data(), frames);
    }

    float Attenuation3D(Channel* c, const KitListener& listener)
    {
        const Channel::Impl& ch = *c->m_Impl;
        if ((ch.mode & FMOD_3D) == 0 || ch.panLevel <= 0.0f)
            return 1.0f;
        const float dx = ch.pos.x - listener.pos.x, dy = ch.pos.y - listener.pos.y, dz = ch.pos.z - listener.pos.z;
        float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        float a;
        if (FMOD_3D_ROLLOFFCALLBACK rolloff = ch.system->m_Impl->rolloff)
        {
            a = rolloff(c, d);
            a = IsFinite(a) ? (a < 0.0f ? 0.0f : a) : 0.0f;
        }
        else
        {
            const float minD = ch.minDistance > 0.0f ? ch.minDistance : 0.0f;
            if (d > ch.maxDistance)
                d = ch.maxDistance;
            a = d <= minD || d <= 0.0f ? 1.0f : minD / d;
        }
        return 1.0f - ch.panLevel + ch.panLevel * a;
    }

    // The pan of a 3D channel: its side of the listener (-1 left .. 1 right), narrowed by the spread
    // (0 a point, 180 degrees centred, 360 mirrored) and blended with the 2D pan by the pan level.
    float ChannelPan(const Channel::Impl& ch, const KitListener& listener)
    {
        const float pan2D = ch.pan < -1.0f ? -1.0f : ch.pan > 1.0f ? 1.0f : ch.pan;
        if ((ch.mode & FMOD_3D) == 0 || ch.panLevel <= 0.0f)
            return pan2D;
        const FMOD_VECTOR& f = listener.forward;
        const FMOD_VECTOR& u = listener.up;
        const FMOD_VECTOR right = {u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
        const float rightLength = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
        const float dx = ch.pos.x - listener.pos.x, dy = ch.pos.y - listener.pos.y, dz = ch.pos.z - listener.pos.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        float pan3D = 0.0f;
        if (rightLength > 1e-6f && distance > 1e-6f && IsFinite(rightLength) && IsFinite(distance))
        {
            pan3D = (dx * right.x + dy * right.y + dz * right.z) / (rightLength * distance);
            pan3D *= std::cos(ch.spread * kPi / 360.0f);
            pan3D = pan3D < -1.0f ? -1.0f : pan3D > 1.0f ? 1.0f : pan3D;
        }
        const float level = ch.panLevel > 1.0f ? 1.0f : ch.panLevel;
        return pan2D * (1.0f - level) + pan3D * level;
    }

    // Left and right gains of a channel with nc source channels: volume, mute, 3D attenuation, then
    // a constant-power pan for mono and a balance for more channels.
    void ChannelGains(Channel* c, int32_t nc, float gain, const KitListener& listener, float& gl, float& gr)
    {
        const Channel::Impl& ch = *c->m_Impl;
        const float g = ch.mute ? 0.0f : gain * ch.volume * Attenuation3D(c, listener);
        const float p = ChannelPan(ch, listener);
        if (nc == 1)
        {
            const float angle = (p + 1.0f) * kPi * 0.25f;
            gl = g * std::cos(angle);
            gr = g * std::sin(angle);
        }
        else
        {
            gl = g * (p > 0.0f ? 1.0f - p : 1.0f);
            gr = g * (p < 0.0f ? 1.0f + p : 1.0f);
        }
    }

    // The frames [start, stop) of a block at clock that a channel's start and end delays leave it;
    // false when it starts after the block. endsHere: its end delay falls in the block.
    bool ChannelBlockWindow(const Channel::Impl& ch, uint64_t clock, uint32_t frames, uint32_t& start, uint32_t& stop,
        bool& endsHere)
    {
        const uint64_t startClock = (uint64_t(ch.delayHi[FMOD_DELAYTYPE_DSPCLOCK_START]) << 32) |
            ch.delayLo[FMOD_DELAYTYPE_DSPCLOCK_START];
        if (startClock > clock)
        {
            if (startClock >= clock + frames)
                return false;
            start = uint32_t(startClock - clock);
        }
        const uint64_t endClock = (uint64_t(ch.delayHi[FMOD_DELAYTYPE_DSPCLOCK_END]) << 32) |
            ch.delayLo[FMOD_DELAYTYPE_DSPCLOCK_END];
        if (endClock != 0 && endClock < clock + frames)
        {
            stop = endClock > clock ? uint32_t(endClock - clock) : 0;
            endsHere = true;
        }
        return true;
    }

    // Adds the frames a channel started by playDSP reads from its DSP; false once its end delay passed.
    bool MixDSPChannel(Channel* c, float* out, uint32_t frames, uint64_t clock, float gain, float post,
        const KitListener& listener, float* chainBuffer, float* scratch)
    {
        Channel::Impl& ch = *c->m_Impl;
        uint32_t start = 0, stop = frames;
        bool endsHere = false;
        if (!ChannelBlockWindow(ch, clock, frames, start, stop, endsHere))
            return true;
        memset(chainBuffer, 0, frames * 2 * sizeof(float));
        DSP::Impl& di = *ch.dspSource->m_Impl;
        if (di.active && !di.bypass && di.description.read != nullptr && start < stop)
        {
            const uint32_t n = stop - start;
            memset(scratch, 0, n * 2 * sizeof(float));
            float* out = chainBuffer + start * 2;
            if (di.description.channels == 1)
            {
                // A mono DSP writes the first half of the block; it is spread over both sides.
                if (di.description.read(DSPState(ch.dspSource), scratch, out, n, 1, 1) != FMOD_OK)
                    memset(out, 0, n * sizeof(float));
                for (uint32_t k = n; k-- > 0;)
                    out[k * 2] = out[k * 2 + 1] = out[k];
            }
            else if (di.description.read(DSPState(ch.dspSource), scratch, out, n, 2, 2) != FMOD_OK)
                memset(out, 0, n * 2 * sizeof(float));
        }
        if (!ch.dsps.empty())
            RunDSPs(ch.dsps, chainBuffer, scratch, frames);
        float gl, gr;
        ChannelGains(c, 2, gain, listener, gl, gr);
        if (start < stop)
            AddFramesScaled(out + start * 2, chainBuffer + start * 2, stop - start, 2, 1, gl, gr);
        System::Impl& sys = *ch.system->m_Impl;
        const float send = ReverbSend(sys, ch.reverb.Room) * post;
        if (send > 0.0f)
        {
            float* in = sys.reverb.in.data();
            for (uint32_t k = start; k < stop; ++k)
            {
                in[k * 2] += chainBuffer[k * 2] * gl * send;
                in[k * 2 + 1] += chainBuffer[k * 2 + 1] * gr * send;
            }
        }
        return !endsHere;
    }

    // The channel's step in source frames per output frame. A channel that starts backwards starts
    // from the last frame before end; streams read while they play do not go backwards (they stand).
    double ChannelStep(Channel::Impl& ch, const Sound::Impl& s, float pitch, int32_t outRate, double end)
    {
        const double step = double(ch.frequency) * pitch / outRate;
        if (step >= 0.0)
            return step;
        if (s.progressive || s.pcmRead)
            return 0.0;
        if (!ch.movedBackwards)
        {
            ch.movedBackwards = true;
            if (ch.position <= 0.0)
                ch.position = end - 1.0;
        }
        return step;
    }

    // A position moved past either end of the loop, back inside it. fmod, not repeated subtraction:
    // a huge rate must not spin here.
    double WrapIntoLoop(double pos, double loopStart, double loopEnd)
    {
        if (pos >= loopEnd)
            return loopStart + std::fmod(pos - loopStart, loopEnd - loopStart);
        if (pos < loopStart)
        {
            const double back = std::fmod(loopStart - pos, loopEnd - loopStart);
            return back > 0.0 ? loopEnd - back : loopStart;
        }
        return pos;
    }

    // Adds one channel's next frames to out (interleaved stereo); false once a one-shot has run out.
    bool MixChannel(Channel* c, float* out, uint32_t frames, uint64_t clock, int32_t outRate, float pitch, float gain,
        float post, const KitListener& listener, float* chainBuffer, float* scratch)
    {
        Channel::Impl& ch = *c->m_Impl;
        Sound::Impl& s = *ch.sound->m_Impl;
        uint32_t start = 0, stop = frames;
        bool endsHere = false;
        if (!ChannelBlockWindow(ch, clock, frames, start, stop, endsHere))
            return true;
        if (s.progressive)
        {
            // A stream read while it plays mixes only the frames that have arrived; the rest of the
            // block stays silent and the channel waits there (two frames for interpolation).
            const double speed = std::max(std::fabs(double(ch.frequency) * pitch / outRate), 1e-6);
            const double reach = ch.position + speed * double(stop - start) + 2.0;
            const uint32_t arrived = ReadStreamForBlock(ch, reach);
            if (!s.readEnded)
            {
                const double room = (double(arrived) - 2.0 - ch.position) / speed + 1.0;
                const uint32_t fit = room > 0.0 ? (room < double(stop - start) ? uint32_t(room) : stop - start) : 0u;
                stop = start + fit;
            }
        }
        const uint32_t length = s.clip.frames;
        const int32_t nc = s.clip.channels;
        if (length == 0 || nc == 0)
            return false;

        float gl, gr;
        ChannelGains(c, nc, gain, listener, gl, gr);
        const bool loop = (ch.mode & FMOD_LOOP_NORMAL) != 0;
        double loopStart = s.loopStart;
        const double loopEnd = double(s.loopEnd < length ? s.loopEnd : length - 1) + 1.0;
        if (loopStart >= loopEnd)
            loopStart = 0.0;
        const double step = ChannelStep(ch, s, pitch, outRate, loop ? loopEnd : double(length));
        if (s.pcmRead && !s.progressive && s.framesRead < length)
        {
            // A script stream is read up to the frames this block reaches (two more for interpolation).
            const double reach = ch.position + std::fabs(step) * double(frames) + 2.0;
            ReadUserFrames(ch.sound, reach >= double(length) || !(reach >= 0.0) ? length : uint32_t(reach));
        }
        const float* data = s.mix.data();
        const int32_t right = nc > 1 ? 1 : 0;

        // A channel with effects or a reverb send mixes into its own buffer first.
        System::Impl& sys = *ch.system->m_Impl;
        const float send = ReverbSend(sys, ch.reverb.Room) * post;
        const bool ownBuffer = !ch.dsps.empty() || send > 0.0f;
        float* target = out;
        if (ownBuffer)
        {
            memset(chainBuffer, 0, frames * 2 * sizeof(float));
            target = chainBuffer;
        }
        double pos = ch.position;
        bool finished = false;
        uint32_t i = start;
        if (step == 1.0 && pos == std::floor(pos))
        {
            // Same rate, whole position: no interpolation.
            while (i < stop && !finished)
            {
                uint64_t idx = uint64_t(pos);
                const double limit = loop ? loopEnd : double(length);
                uint32_t run = uint32_t(std::min<double>(stop - i, limit - pos));
                AddFramesScaled(target + i * 2, data + idx * nc, run, nc, right, gl, gr);
                i += run;
                pos += run;
                if (pos >= limit)
                {
                    if (loop)
                        pos = loopStart;
                    else
                        finished = true;
                }
            }
        }
        else
        {
            // Frames whose two source samples lie inside the region need no wrap or end checks; one
            // frame of margin keeps rounding in the running position from reaching the last sample.
            const double safeLimit = (loop ? loopEnd : double(length)) - 1.0;
            for (; i < stop; ++i)
            {
                if (step > 0.0 && pos < safeLimit)
                {
                    double fit = std::floor((safeLimit - pos) / step) - 1.0;
                    fit = fit < double(stop - i) ? fit : double(stop - i);
                    const uint32_t run = fit > 0.0 ? uint32_t(fit) : 0u;
                    for (uint32_t k = 0; k < run; ++k, ++i)
                    {
                        const uint64_t idx = uint64_t(pos);
                        const float frac = float(pos - double(idx));
                        const float* a = data + idx * nc;
                        const float* b = a + nc;
                        target[i * 2] += (a[0] + (b[0] - a[0]) * frac) * gl;
                        target[i * 2 + 1] += (a[right] + (b[right] - a[right]) * frac) * gr;
                        pos += step;
                    }
                    if (i >= stop)
                        break;
                }
                const uint64_t idx = uint64_t(pos);
                const float frac = float(pos - double(idx));
                uint64_t next = idx + 1;
                const float* a = data + idx * nc;
                float bl = 0.0f, br = 0.0f;
                if (loop && double(next) >= loopEnd)
                    next = uint64_t(loopStart);
                if (next < length)
                {
                    bl = data[next * nc];
                    br = data[next * nc + right];
                }
                const float l = a[0] + (bl - a[0]) * frac;
                const float r = a[right] + (br - a[right]) * frac;
                target[i * 2] += l * gl;
                target[i * 2 + 1] += r * gr;
                pos += step;
                if (loop)
                    pos = WrapIntoLoop(pos, loopStart, loopEnd);
                else if (pos >= double(length) || pos < 0.0)
                {
                    finished = true;
                    ++i;
                    break;
                }
            }
        }
        ch.position = pos;
        if (ownBuffer)
        {
            if (!ch.dsps.empty())
                RunDSPs(ch.dsps, chainBuffer, scratch, frames);
            AddValues(out, chainBuffer, size_t(frames) * 2);
            if (send > 0.0f)
                SendToReverb(sys, chainBuffer, frames, send);
        }
        return !finished && !endsHere;
    }
}

namespace
{
    // What a group hands on, from the pitch, gain and post gain it is mixed at: its channels' and
    // children's pitch, the gain they mix at (1 when the group mixes apart, in its own buffer, and
    // takes its gain after its effects), the gain what they mix gets after (their post), and the
    // group's own gain.
    struct GroupLevels
    {
        bool ownBuffer = false;
        float pitch = 1.0f;
        float gain = 1.0f;
        float innerGain = 1.0f;
        float innerPost = 1.0f;
    };

    GroupLevels Levels(const ChannelGroup::Impl& g, float pitch, float gain, float post)
    {
        GroupLevels levels;
        levels.ownBuffer = !g.dsps.empty();
        levels.pitch = pitch * g.pitch;
        // The audibility factor is a hint for voice selection, not a gain.
        levels.gain = g.mute ? 0.0f : gain * g.volume;
        levels.innerGain = levels.ownBuffer ? 1.0f : levels.gain;
        levels.innerPost = levels.ownBuffer ? post * levels.gain : post;
        return levels;
    }

    void MixGroupChannels(System::Impl& sys, ChannelGroup::Impl& g, float* target, uint32_t frames,
        const GroupLevels& levels, float* chain, float* scratch)
    {
        for (size_t i = 0; i < g.channels.size(); ++i)
        {
            Channel* c = g.channels[i];
            Channel::Impl& ch = *c->m_Impl;
            if (ch.paused || ch.ended || (ch.sound == nullptr && ch.dspSource == nullptr))
                continue;
            const bool going = ch.dspSource
                ? MixDSPChannel(c, target, frames, sys.dspClock, levels.innerGain, levels.innerPost, sys.listener,
                      chain, scratch)
                : MixChannel(c, target, frames, sys.dspClock, sys.sampleRate, levels.pitch, levels.innerGain,
                      levels.innerPost, sys.listener, chain, scratch);
            if (!going)
            {
                ch.ended = true;
                sys.channelEnded = true;
            }
        }
    }

    // How many built-in filters a child group's effects start with that run in one pass (RunDSPs),
    // when the child can be mixed in a batch with its siblings: 0 when it cannot. A batch mixes its
    // groups' channels one group after another, runs those filters of all of them together, then
    // each group's other effects, and adds the groups to the parent's mix in their order; the other
    // effects of one group then run after the next group's channels mixed, so the groups must
    // have no child groups and channels that run nothing of the caller's (effects, DSP sources,
    // read callbacks, streams).
    size_t BatchFilters(const ChannelGroup* group)
    {
        const ChannelGroup::Impl& g = *group->m_Impl;
        if ((g.head != nullptr && !g.head->m_Impl->active) || !g.groups.empty() || g.dsps.empty())
            return 0;
        for (const Channel* c : g.channels)
        {
            const Channel::Impl& ch = *c->m_Impl;
            if (ch.dspSource != nullptr || !ch.dsps.empty() ||
                (ch.sound != nullptr && (ch.sound->m_Impl->pcmRead != nullptr || ch.sound->m_Impl->progressive)))
                return 0;
        }
        // A dry path around a DSP of the chain mixes what went into it: such a group mixes alone.
        for (size_t i = 1; i < g.dsps.size(); ++i)
            if (HasDryPath(g.dsps[i], g.dsps[i - 1]))
                return 0;
        if (HasDryPath(g.head, g.dsps.back()))
            return 0;
        const DSP::Impl& first = *g.dsps[0]->m_Impl;
        if (InputMix(first) != 1.0f || !IsRunningFilter(first))
            return 0;
        if (g.dsps.size() > 1 && InputMix(*g.dsps[1]->m_Impl) == 1.0f && IsRunningFilter(*g.dsps[1]->m_Impl))
            return 2;
        return 1;
    }

#if defined(__SSE2__)
    // The first N filters of V pairs of groups over their blocks, frame by frame: the four lanes of
    // a vector are the left and right sides of two groups, so 2 V groups' filters run side by side.
    template<int V, int N>
    void RunFilterLanes(const ChannelGroup::Impl* const* groups, float* const* buffers, uint32_t frames)
    {
        __m128 a[V][N], high[V][N], y[V][N];
        for (int v = 0; v < V; ++v)
            for (int f = 0; f < N; ++f)
            {
                BuiltInFilter lo, hi;
                lo.Load(*groups[v * 2]->dsps[f]->m_Impl);
                hi.Load(*groups[v * 2 + 1]->dsps[f]->m_Impl);
                a[v][f] = _mm_setr_ps(lo.a, lo.a, hi.a, hi.a);
                const int32_t loMask = lo.high ? -1 : 0, hiMask = hi.high ? -1 : 0;
                high[v][f] = _mm_castsi128_ps(_mm_setr_epi32(loMask, loMask, hiMask, hiMask));
                y[v][f] = _mm_setr_ps(lo.y[0], lo.y[1], hi.y[0], hi.y[1]);
            }
        for (uint32_t k = 0; k < frames; ++k)
            for (int v = 0; v < V; ++v)
            {
                float* lo = buffers[v * 2] + size_t(k) * 2;
                float* hi = buffers[v * 2 + 1] + size_t(k) * 2;
                __m128 x = _mm_loadh_pi(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(lo))),
                    reinterpret_cast<const __m64*>(hi));
                for (int f = 0; f < N; ++f)
                {
                    y[v][f] = _mm_add_ps(y[v][f], _mm_mul_ps(a[v][f], _mm_sub_ps(x, y[v][f])));
                    x = _mm_or_ps(_mm_and_ps(high[v][f], _mm_sub_ps(x, y[v][f])), _mm_andnot_ps(high[v][f], y[v][f]));
                }
                _mm_storel_pi(reinterpret_cast<__m64*>(lo), x);
                _mm_storeh_pi(reinterpret_cast<__m64*>(hi), x);
            }
        for (int v = 0; v < V; ++v)
            for (int f = 0; f < N; ++f)
            {
                alignas(16) float memory[4];
                _mm_store_ps(memory, y[v][f]);
                groups[v * 2]->dsps[f]->m_Impl->filterMemory[0] = memory[0];
                groups[v * 2]->dsps[f]->m_Impl->filterMemory[1] = memory[1];
                groups[v * 2 + 1]->dsps[f]->m_Impl->filterMemory[0] = memory[2];
                groups[v * 2 + 1]->dsps[f]->m_Impl->filterMemory[1] = memory[3];
            }
    }

    template<int N>
    void RunFilterLanes(const ChannelGroup::Impl* const* groups, float* const* buffers, size_t pairs, uint32_t frames)
    {
        switch (pairs)
        {
            case 1: RunFilterLanes<1, N>(groups, buffers, frames); break;
            case 2: RunFilterLanes<2, N>(groups, buffers, frames); break;
            case 3: RunFilterLanes<3, N>(groups, buffers, frames); break;
            default: RunFilterLanes<4, N>(groups, buffers, frames); break;
        }
    }
#endif

    // The first `filters` (1 or 2) filters of each group of a batch over its block.
    void RunBatchFilters(const ChannelGroup::Impl* const* groups, float* const* buffers, size_t count, size_t filters,
        uint32_t frames)
    {
        size_t done = 0;
#if defined(__SSE2__)
        done = count / 2 * 2;
        if (done > 0)
        {
            if (filters == 2)
                RunFilterLanes<2>(groups, buffers, done / 2, frames);
            else
                RunFilterLanes<1>(groups, buffers, done / 2, frames);
        }
#endif
        for (size_t b = done; b < count; ++b)
        {
            DSP::Impl* run[2] = {groups[b]->dsps[0]->m_Impl, filters == 2 ? groups[b]->dsps[1]->m_Impl : nullptr};
            if (filters == 2)
                RunBuiltInFilters<2>(run, buffers[b], frames);
            else
                RunBuiltInFilters<1>(run, buffers[b], frames);
        }
    }

    // Mixes `count` sibling groups (BatchFilters) into out, as MixGroup would one after another.
    void MixBatch(System::Impl& sys, ChannelGroup* const* children, size_t count, size_t filters, float* out,
        uint32_t frames, const GroupLevels& parent, int depth)
    {
        const size_t blockValues = size_t(kMaxBlock) * 2;
        float* chain = sys.scratch.data() + blockValues * (depth * 3 + 1);
        float* scratch = chain + blockValues;
        const ChannelGroup::Impl* groups[kMaxBatch];
        float* buffers[kMaxBatch];
        GroupLevels levels[kMaxBatch];
        for (size_t b = 0; b < count; ++b)
        {
            ChannelGroup::Impl& g = *children[b]->m_Impl;
            groups[b] = &g;
            buffers[b] = sys.scratch.data() + blockValues * (kMixDepths * 3 + b);
            levels[b] = Levels(g, parent.pitch, parent.innerGain, parent.innerPost);
            memset(buffers[b], 0, frames * 2 * sizeof(float));
            MixGroupChannels(sys, g, buffers[b], frames, levels[b], chain, scratch);
        }
        RunBatchFilters(groups, buffers, count, filters, frames);
        for (size_t b = 0; b < count; ++b)
        {
            RunDSPs(groups[b]->dsps, buffers[b], scratch, frames, groups[b]->head, filters);
            AddScaled(out, buffers[b], size_t(frames) * 2, levels[b].gain);
        }
    }
}

namespace SoundKitDetail
{
    void MixGroup(System::Impl& sys, ChannelGroup* group, float* out, uint32_t frames, float pitch, float gain,
        float post, int depth)
    {
        ChannelGroup::Impl& g = *group->m_Impl;
        // A group whose head is switched off mixes nothing, nor do its children.
        if (g.head != nullptr && !g.head->m_Impl->active)
            return;
        const GroupLevels levels = Levels(g, pitch, gain, post);
        const size_t blockValues = size_t(kMaxBlock) * 2;
        float* buffer = sys.scratch.data() + blockValues * (depth * 3);
        float* chain = buffer + blockValues;
        float* scratch = chain + blockValues;
        float* target = out;
        if (levels.ownBuffer)
        {
            memset(buffer, 0, frames * 2 * sizeof(float));
            target = buffer;
        }
        MixGroupChannels(sys, g, target, frames, levels, chain, scratch);
        // Children in a row that can be mixed in a batch (BatchFilters) are.
        for (size_t i = 0; depth + 1 < kMixDepths && i < g.groups.size();)
        {
            const size_t filters = BatchFilters(g.groups[i]);
            size_t count = 1;
            while (filters > 0 && count < kMaxBatch && i + count < g.groups.size() &&
                BatchFilters(g.groups[i + count]) == filters)
                ++count;
            if (count > 1)
                MixBatch(sys, &g.groups[i], count, filters, target, frames, levels, depth + 1);
            else
                MixGroup(sys, g.groups[i], target, frames, levels.pitch, levels.innerGain, levels.innerPost, depth + 1);
            i += count;
        }
        // The reverb rerouted into the master's mix goes through the master's effects and volume.
        if (group == sys.master)
            AddReverb(sys, sys.masterMix, target, frames, levels.innerGain);
        if (levels.ownBuffer)
        {
            RunDSPs(g.dsps, buffer, scratch, frames, g.head);
            AddScaled(out, buffer, size_t(frames) * 2, levels.gain);
        }
    }

    // True when mixing the group adds nothing: no channel of it or its children plays and none of
    // them runs effects (an effect may keep sounding after its input stops).
    bool GroupIsSilent(const ChannelGroup* group, int depth)
    {
        const ChannelGroup::Impl& g = *group->m_Impl;
        if (g.head != nullptr && !g.head->m_Impl->active)
            return true;
        if (!g.dsps.empty())
            return false;
        for (const Channel* c : g.channels)
        {
            const Channel::Impl& ch = *c->m_Impl;
            if (!(ch.paused || ch.ended || (ch.sound == nullptr && ch.dspSource == nullptr)))
                return false;
        }
        for (const ChannelGroup* child : g.groups)
            if (depth + 1 < kMixDepths && !GroupIsSilent(child, depth + 1))
                return false;
        return true;
    }
}
