// The system's reverb "SFX Reverb" and the kit's own DSP units around it: every channel's room
// send feeds it, and it is heard where its output is connected (see ChannelGroup::getDSPHead).
#include "Platform/SoundKit/SoundKitInternal.h"

using namespace FMOD;
using namespace SoundKitDetail;

namespace
{
    // Delay lengths at 44.1 kHz; the right side's lines are a little longer.
    const uint32_t kCombLengths[KitReverb::kCombs] = {1116, 1277, 1422, 1557};
    const uint32_t kAllPassLengths[KitReverb::kAllPasses] = {556, 441};
    constexpr uint32_t kStereoSpread = 23;
    constexpr float kInputGain = 0.25f;
    constexpr float kDamping = 0.2f;
    constexpr float kAllPassFeedback = 0.5f;

    DSP* NewKitUnit(System* system, const char* name)
    {
        DSP* unit = nullptr;
        if (system->createDSPByType(FMOD_DSP_TYPE_MIXER, &unit) != FMOD_OK)
            return nullptr;
        snprintf(unit->m_Impl->description.name, sizeof(unit->m_Impl->description.name), "%s", name);
        return unit;
    }

    // Sizes the delay lines for the system's rate and empties them; no memory while the reverb is off.
    void ResetLines(System::Impl& sys)
    {
        KitReverb& r = sys.reverb;
        r.lines.clear_dealloc();
        r.in.clear_dealloc();
        r.out.clear_dealloc();
        if (r.props.Room <= -10000)
            return;
        const double scale = double(sys.sampleRate) / 44100.0;
        uint32_t total = 0;
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < KitReverb::kCombs + KitReverb::kAllPasses; ++i)
            {
                const uint32_t base = i < KitReverb::kCombs ? kCombLengths[i] : kAllPassLengths[i - KitReverb::kCombs];
                const int line = side * (KitReverb::kCombs + KitReverb::kAllPasses) + i;
                uint32_t length = uint32_t(double(base + (side ? kStereoSpread : 0)) * scale);
                r.length[line] = length > 1 ? length : 1;
                r.start[line] = total;
                r.index[line] = 0;
                total += r.length[line];
            }
        for (int c = 0; c < KitReverb::kCombs * 2; ++c)
        {
            const int line = (c / KitReverb::kCombs) * (KitReverb::kCombs + KitReverb::kAllPasses) +
                c % KitReverb::kCombs;
            // Each comb falls by 60 dB in the decay time.
            r.feedback[c] = std::pow(10.0f,
                -3.0f * float(r.length[line]) / (r.props.DecayTime * float(sys.sampleRate)));
            r.damped[c] = 0.0f;
        }
        r.lines.resize_initialized(total, 0.0f);
        r.in.resize_initialized(size_t(kMaxBlock) * 2, 0.0f);
        r.out.resize_initialized(size_t(kMaxBlock) * 2, 0.0f);
    }

    void RunReverb(System::Impl& sys, uint32_t frames)
    {
        KitReverb& r = sys.reverb;
        const float wet = std::pow(10.0f, float(r.props.Room) / 2000.0f);
        float* lines = r.lines.data();
        for (int side = 0; side < 2; ++side)
        {
            const int first = side * (KitReverb::kCombs + KitReverb::kAllPasses);
            for (uint32_t k = 0; k < frames; ++k)
            {
                const float x = r.in[k * 2 + side] * kInputGain;
                float acc = 0.0f;
                for (int c = 0; c < KitReverb::kCombs; ++c)
                {
                    const int line = first + c;
                    float& cell = lines[r.start[line] + r.index[line]];
                    const float y = cell;
                    float& damped = r.damped[side * KitReverb::kCombs + c];
                    damped = y * (1.0f - kDamping) + damped * kDamping;
                    cell = x + damped * r.feedback[side * KitReverb::kCombs + c];
                    acc += y;
                    if (++r.index[line] == r.length[line])
                        r.index[line] = 0;
                }
                for (int a = 0; a < KitReverb::kAllPasses; ++a)
                {
                    const int line = first + KitReverb::kCombs + a;
                    float& cell = lines[r.start[line] + r.index[line]];
                    const float b = cell;
                    cell = acc + b * kAllPassFeedback;
                    acc = b - acc;
                    if (++r.index[line] == r.length[line])
                        r.index[line] = 0;
                }
                r.out[k * 2 + side] = acc * wet;
            }
        }
    }

    // The mix of the connection from the reverb into point, or 0 when there is none.
    float ConnectionMix(const System::Impl& sys, const DSP* point)
    {
        if (sys.reverbUnit == nullptr || point == nullptr)
            return 0.0f;
        for (const DSPConnection* conn : sys.reverbUnit->m_Impl->outputs)
            if (conn->m_Output == point)
                return conn->m_Mix;
        return 0.0f;
    }
}

namespace SoundKitDetail
{
    void CreateKitUnits(System* system)
    {
        System::Impl& sys = *system->m_Impl;
        sys.outputUnit = NewKitUnit(system, "Soundcard");
        sys.reverbUnit = NewKitUnit(system, "SFX Reverb");
        sys.masterMix = sys.master->m_Impl->mix;
        DSP* head = sys.master->m_Impl->head;
        if (sys.outputUnit == nullptr || sys.reverbUnit == nullptr || sys.masterMix == nullptr || head == nullptr)
            return;
        sys.outputUnit->addInput(head, nullptr);
        sys.outputUnit->addInput(sys.reverbUnit, nullptr);
        ResetLines(sys);
    }

    void ReleaseKitUnits(System::Impl& sys)
    {
        sys.outputUnit = sys.reverbUnit = sys.masterMix = nullptr;
        sys.reverb.lines.clear_dealloc();
        sys.reverb.in.clear_dealloc();
        sys.reverb.out.clear_dealloc();
    }

    bool IsKitUnit(const System::Impl& sys, const DSP* dsp)
    {
        return dsp != nullptr && (dsp == sys.outputUnit || dsp == sys.reverbUnit || dsp == sys.masterMix);
    }

    float ReverbSend(const System::Impl& sys, int32_t room)
    {
        if (!ReverbOn(sys) || room <= -10000)
            return 0.0f;
        return std::pow(10.0f, float(room < 1000 ? room : 1000) / 2000.0f);
    }

    void BeginReverbBlock(System::Impl& sys, uint32_t frames)
    {
        memset(sys.reverb.in.data(), 0, size_t(frames) * 2 * sizeof(float));
        sys.reverb.processed = false;
    }

    void AddReverb(System::Impl& sys, const DSP* point, float* target, uint32_t frames, float gain)
    {
        if (!ReverbOn(sys))
            return;
        const DSP::Impl& unit = *sys.reverbUnit->m_Impl;
        if (!sys.reverb.processed)
        {
            // A switched-off reverb neither rings on nor takes new sends.
            if (unit.active)
                RunReverb(sys, frames);
            sys.reverb.processed = true;
        }
        const float level = ConnectionMix(sys, point) * gain;
        if (!unit.active || unit.bypass || level == 0.0f)
            return;
        AddScaled(target, sys.reverb.out.data(), size_t(frames) * 2, level);
    }
}

FMOD_RESULT System::setReverbProperties(const FMOD_REVERB_PROPERTIES* prop)
{
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!IsFinite(prop->DecayTime))
        return FMOD_ERR_INVALID_FLOAT;
    if (prop->Room < -10000 || prop->Room > 0 || prop->DecayTime < 0.1f || prop->DecayTime > 20.0f)
        return FMOD_ERR_INVALID_PARAM;
    Impl& s = *m_Impl;
    const bool wasOn = s.reverb.props.Room > -10000;
    const bool sameDecay = s.reverb.props.DecayTime == prop->DecayTime;
    s.reverb.props = *prop;
    // A level change keeps the tail ringing; switching on or a new decay starts from silence.
    if (s.initialised && s.reverbUnit && !(wasOn && sameDecay && prop->Room > -10000))
        ResetLines(s);
    MixMaySound(this);
    return FMOD_OK;
}

FMOD_RESULT System::getReverbProperties(FMOD_REVERB_PROPERTIES* prop)
{
    return RequiredOut(prop, m_Impl->reverb.props);
}
