// Output plug-ins: registered descriptions and the recorders that run them.
#include "Platform/SoundKit/SoundKitInternal.h"

using namespace FMOD;
using namespace SoundKitDetail;

struct OutputRecorder::Impl
{
    System* system = nullptr;
    const FMOD_OUTPUT_DESCRIPTION* description = nullptr;
    FMOD_OUTPUT_STATE state = {};
};

namespace
{
    const FMOD_OUTPUT_DESCRIPTION* OutputOfHandle(const System::Impl& sys, uint32_t handle)
    {
        if (handle < kOutputHandleBase || handle - kOutputHandleBase >= sys.outputs.size())
            return nullptr;
        return sys.outputs[handle - kOutputHandleBase];
    }

    void DeleteRecorder(OutputRecorder* recorder)
    {
        LUDEX_DELETE(recorder->m_Impl, kMemFMODOther);
        LUDEX_DELETE(recorder, kMemFMODOther);
    }
}

namespace SoundKitDetail
{
    void ReleaseRecorders(System::Impl& sys)
    {
        for (OutputRecorder* recorder : sys.recorders)
            DeleteRecorder(recorder);
        sys.recorders.clear();
    }
}

FMOD_RESULT System::registerOutput(FMOD_OUTPUT_DESCRIPTION* description, uint32_t* handle)
{
    if (description == nullptr || handle == nullptr || description->name == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    Impl& s = *m_Impl;
    for (size_t i = 0; i < s.outputs.size(); ++i)
        if (s.outputs[i] == description)
        {
            *handle = kOutputHandleBase + uint32_t(i);
            return FMOD_OK;
        }
    s.outputs.push_back(description);
    *handle = kOutputHandleBase + uint32_t(s.outputs.size() - 1);
    return FMOD_OK;
}

FMOD_RESULT System::getPluginInfo(uint32_t handle, char* name, int32_t namelen, uint32_t* version)
{
    const FMOD_OUTPUT_DESCRIPTION* description = OutputOfHandle(*m_Impl, handle);
    if (description == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (name && namelen > 0)
        snprintf(name, size_t(namelen), "%s", description->name);
    return OptionalOut(version, description->version);
}

FMOD_RESULT System::createOutputRecorder(uint32_t handle, OutputRecorder** recorder)
{
    if (recorder == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *recorder = nullptr;
    Impl& s = *m_Impl;
    const FMOD_OUTPUT_DESCRIPTION* description = OutputOfHandle(s, handle);
    if (description == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    OutputRecorder* created = LUDEX_NEW(OutputRecorder, kMemFMODOther)();
    created->m_Impl = LUDEX_NEW(OutputRecorder::Impl, kMemFMODOther)();
    created->m_Impl->system = this;
    created->m_Impl->description = description;
    FMOD_OUTPUT_STATE* state = &created->m_Impl->state;
    int32_t drivers = 0;
    FMOD_RESULT r = description->getnumdrivers ? description->getnumdrivers(state, &drivers) : FMOD_OK;
    if (r == FMOD_OK && drivers < 1)
        r = FMOD_ERR_OUTPUT_INIT;
    if (r == FMOD_OK && description->init)
    {
        int32_t rate = s.sampleRate;
        FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
        r = description->init(state, 0, 0, &rate, s.outputChannels, &format, int32_t(s.bufferLength), s.numBuffers,
            nullptr);
        // The kit hands outputs its float mix only.
        if (r == FMOD_OK && format != FMOD_SOUND_FORMAT_PCMFLOAT)
            r = FMOD_ERR_FORMAT;
    }
    if (r != FMOD_OK)
    {
        DeleteRecorder(created);
        return r;
    }
    s.recorders.push_back(created);
    *recorder = created;
    return FMOD_OK;
}

FMOD_RESULT OutputRecorder::release()
{
    RemoveItem(m_Impl->system->m_Impl->recorders, this);
    DeleteRecorder(this);
    return FMOD_OK;
}

FMOD_OUTPUT_STATE* OutputRecorder::getState()
{
    return &m_Impl->state;
}
