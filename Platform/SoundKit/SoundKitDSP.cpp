/*
 * Keeps the graph of DSP units and passes parameter calls on to them. Each link is one
 * DSPConnection, listed both in the inputs of the unit that receives the sound and in the outputs
 * of the unit that feeds it. The first input of a group's head is the group's effect chain, and
 * inserting or removing a unit keeps it first. Units with callbacks handle their own parameters;
 * the rest use a small array in the Impl.
 */
#include "Platform/SoundKit/SoundKitInternal.h"

using namespace FMOD;
using namespace SoundKitDetail;

// ---- DSP ----

namespace
{
    // Both lists must drop the link before it is deleted, or one unit would keep a dangling
    // pointer. Connection pointers handed out earlier end here too.
    void Disconnect(DSPConnection* conn)
    {
        RemoveItem(conn->m_Input->m_Impl->outputs, conn);
        RemoveItem(conn->m_Output->m_Impl->inputs, conn);
        LUDEX_DELETE(conn, kMemFMODOther);
    }

    // The output is the unit that receives the sound and the input is the one that feeds it. The
    // link goes to the end of both lists, with a mix of 1.
    DSPConnection* Connect(DSP* output, DSP* input)
    {
        DSPConnection* conn = LUDEX_NEW(DSPConnection, kMemFMODOther)();
        conn->m_Input = input;
        conn->m_Output = output;
        conn->m_Mix = 1.0f;
        output->m_Impl->inputs.push_back(conn);
        input->m_Impl->outputs.push_back(conn);
        return conn;
    }

    // Moves the last input of a DSP to the front of its inputs.
    void MoveLastInputFirst(DSP* dsp)
    {
        dynamic_array<DSPConnection*>& inputs = dsp->m_Impl->inputs;
        // Neighbour swaps keep the other inputs in order: a b c becomes a c b, then c a b. With
        // fewer than two inputs the loop does not run.
        for (size_t i = inputs.size(); i-- > 1;)
            std::swap(inputs[i], inputs[i - 1]);
    }

    // Compares addresses only, because the object may be a channel and must not be read as a
    // group.
    bool IsGroup(const System::Impl& s, const void* object)
    {
        if (object == s.master)
            return true;
        for (const ChannelGroup* g : s.groups)
            if (g == object)
                return true;
        return false;
    }
}

namespace SoundKitDetail
{
    void ConnectBelowHead(DSP* head, DSP* dsp)
    {
        // The unit below is read first, because Disconnect deletes the link that names it. With
        // head inputs mix and x, adding E gives the head E and x, and E gets mix as its input.
        DSP* below = head->m_Impl->inputs.empty() ? nullptr : head->m_Impl->inputs[0]->m_Input;
        if (below)
            Disconnect(head->m_Impl->inputs[0]);
        Connect(head, dsp);
        MoveLastInputFirst(head);
        if (below)
            Connect(dsp, below);
    }

    void SpliceOut(DSP* dsp)
    {
        DSP::Impl& d = *dsp->m_Impl;
        if (d.outputs.empty())
            return;
        DSP* above = d.outputs[0]->m_Output;
        DSP* below = d.inputs.empty() ? nullptr : d.inputs[0]->m_Input;
        // Noted before the cut, since Disconnect deletes the link being compared.
        const bool first = !above->m_Impl->inputs.empty() && above->m_Impl->inputs[0] == d.outputs[0];
        Disconnect(d.outputs[0]);
        if (below)
        {
            Disconnect(d.inputs[0]);
            Connect(above, below);
            // The rejoined chain must take the front place again, because ConnectBelowHead treats
            // the head's first input as the chain.
            if (first)
                MoveLastInputFirst(above);
        }
    }
}

FMOD_RESULT DSP::remove()
{
    Impl& d = *m_Impl;
    System::Impl& s = *d.system->m_Impl;
    if (d.attachedTo)
    {
        // Channel::addDSP makes no graph links, so only a unit attached to a group is spliced out.
        if (IsGroup(s, d.attachedTo))
            SpliceOut(this);
        // attachedTo does not tell which kind of object it points at, so the unit is taken out of
        // every channel's and group's list.
        for (Channel* c : s.channels)
            RemoveItem(c->m_Impl->dsps, this);
        RemoveItem(s.master->m_Impl->dsps, this);
        for (ChannelGroup* g : s.groups)
            RemoveItem(g->m_Impl->dsps, this);
        d.attachedTo = nullptr;
    }
    return FMOD_OK;
}

FMOD_RESULT DSP::release()
{
    Impl& d = *m_Impl;
    System::Impl& s = *d.system->m_Impl;
    // The kit's own units live as long as the system.
    if (IsKitUnit(s, this))
        return FMOD_ERR_INVALID_PARAM;
    // Must come before the links are deleted below, while SpliceOut can still join the units above
    // and below; otherwise the group's chain would be cut in two.
    remove();
    // A channel playing this DSP ends with it.
    for (Channel* c : s.channels)
        if (c->m_Impl->inUse && c->m_Impl->dspSource == this)
            EndChannel(c);
    // The unit's callback runs while its state, which lives in the Impl, still exists.
    if (d.description.release)
        d.description.release(DSPState(this));
    // Only the far unit's list is edited. Disconnect would also remove the link from the list this
    // loop is walking.
    for (DSPConnection* conn : d.inputs)
    {
        RemoveItem(conn->m_Input->m_Impl->outputs, conn);
        LUDEX_DELETE(conn, kMemFMODOther);
    }
    for (DSPConnection* conn : d.outputs)
    {
        RemoveItem(conn->m_Output->m_Impl->inputs, conn);
        LUDEX_DELETE(conn, kMemFMODOther);
    }
    RemoveItem(s.dsps, this);
    LUDEX_DELETE(m_Impl, kMemFMODOther);
    LUDEX_DELETE(this, kMemFMODOther);
    return FMOD_OK;
}

FMOD_RESULT DSP::getSystemObject(System** system)
{
    return RequiredOut(system, m_Impl->system);
}

FMOD_RESULT DSP::addInput(DSP* target, DSPConnection** connection)
{
    // The new input goes last, so a first input already there keeps its place.
    if (target == nullptr || target == this)
        return FMOD_ERR_INVALID_PARAM;
    MixMaySound(m_Impl->system);
    return OptionalOut(connection, Connect(this, target));
}

FMOD_RESULT DSP::getNumInputs(int32_t* numinputs)
{
    return RequiredOut(numinputs, int32_t(m_Impl->inputs.size()));
}

FMOD_RESULT DSP::getInput(int32_t index, DSP** input, DSPConnection** inputconnection)
{
    if (index < 0 || size_t(index) >= m_Impl->inputs.size())
        return FMOD_ERR_INVALID_PARAM;
    if (input)
        *input = m_Impl->inputs[size_t(index)]->m_Input;
    if (inputconnection)
        *inputconnection = m_Impl->inputs[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT DSP::getNumOutputs(int32_t* numoutputs)
{
    return RequiredOut(numoutputs, int32_t(m_Impl->outputs.size()));
}

FMOD_RESULT DSP::getOutput(int32_t index, DSP** output, DSPConnection** outputconnection)
{
    if (index < 0 || size_t(index) >= m_Impl->outputs.size())
        return FMOD_ERR_INVALID_PARAM;
    if (output)
        *output = m_Impl->outputs[size_t(index)]->m_Output;
    if (outputconnection)
        *outputconnection = m_Impl->outputs[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    // Each Disconnect shortens the list, so the loop ends when it is empty. attachedTo is not
    // touched: a group's effect stays in the group's list.
    while (inputs && !m_Impl->inputs.empty())
        Disconnect(m_Impl->inputs.back());
    while (outputs && !m_Impl->outputs.empty())
        Disconnect(m_Impl->outputs.back());
    MixMaySound(m_Impl->system);
    return FMOD_OK;
}

FMOD_RESULT DSP::getInfo(char* name, uint32_t* version, int32_t* channels, int32_t* configwidth, int32_t* configheight)
{
    // The caller's buffer must hold 32 characters: up to 31 of the name and the closing zero. The
    // limit also keeps the read inside a name that fills its array without a zero.
    if (name)
        snprintf(name, 32, "%.*s", 31, m_Impl->description.name);
    OptionalOut(version, 0u);
    OptionalOut(channels, 0);
    OptionalOut(configwidth, 0);
    return OptionalOut(configheight, 0);
}

FMOD_RESULT DSP::setActive(bool active)
{
    m_Impl->active = active;
    return FMOD_OK;
}

FMOD_RESULT DSP::getActive(bool* active)
{
    return RequiredOut(active, m_Impl->active);
}

FMOD_RESULT DSP::setBypass(bool bypass)
{
    m_Impl->bypass = bypass;
    return FMOD_OK;
}

FMOD_RESULT DSP::getBypass(bool* bypass)
{
    return RequiredOut(bypass, m_Impl->bypass);
}

// Fills in the state anew on each call, so callbacks get the description's current userdata. That
// is a different field from the one setUserData writes. The pointer is into the Impl and ends with
// the DSP.
FMOD_DSP_STATE* SoundKitDetail::DSPState(DSP* dsp)
{
    DSP::Impl& d = *dsp->m_Impl;
    d.state.instance = dsp;
    d.state.plugindata = d.description.userdata;
    return &d.state;
}

FMOD_RESULT DSP::reset()
{
    // The kit's own filter memory is cleared even when the unit has a reset callback.
    m_Impl->filterMemory[0] = m_Impl->filterMemory[1] = 0.0f;
    return m_Impl->description.reset ? m_Impl->description.reset(DSPState(this)) : FMOD_OK;
}

FMOD_RESULT DSP::getNumParameters(int32_t* numparams)
{
    return RequiredOut(numparams, m_Impl->description.numparameters);
}

FMOD_RESULT DSP::getParameterInfo(int32_t index, char* name, char* label, char* description, int32_t descriptionlen,
    float* min, float* max)
{
    const FMOD_DSP_DESCRIPTION& desc = m_Impl->description;
    if (index < 0 || index >= desc.numparameters || desc.paramdesc == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const FMOD_DSP_PARAMETERDESC& p = desc.paramdesc[index];
    // The name and label buffers have no length argument, so each must be as large as the matching
    // array in the descriptor. Only the description is cut to the caller's length.
    if (name)
        snprintf(name, sizeof(p.name), "%.*s", int(sizeof(p.name) - 1), p.name);
    if (label)
        snprintf(label, sizeof(p.label), "%.*s", int(sizeof(p.label) - 1), p.label);
    if (description && descriptionlen > 0)
        snprintf(description, size_t(descriptionlen), "%s", p.description ? p.description : "");
    if (min)
        *min = p.min;
    if (max)
        *max = p.max;
    return FMOD_OK;
}

FMOD_RESULT DSP::getParameter(int32_t index, float* value, char* valuestr, int32_t valuestrlen)
{
    const FMOD_DSP_DESCRIPTION& desc = m_Impl->description;
    // The two getParameter overloads call each other, but this one does so only without a callback
    // and the other only with one, so they cannot loop.
    if (desc.getparameter == nullptr)
    {
        if (valuestr && valuestrlen > 0)
            valuestr[0] = 0;
        return getParameter(index, value);
    }
    if (index < 0 || index >= desc.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    // The callback writes at most 16 characters of text.
    char text[32] = {};
    float v = 0.0f;
    // The callback writes to locals, so on failure the caller's outputs stay unchanged, and null
    // outputs never reach it.
    const FMOD_RESULT r = desc.getparameter(DSPState(this), index, &v, text);
    if (r != FMOD_OK)
        return r;
    if (value)
        *value = v;
    if (valuestr && valuestrlen > 0)
        snprintf(valuestr, size_t(valuestrlen), "%.*s", 16, text);
    return FMOD_OK;
}

FMOD_RESULT DSP::setParameter(int32_t index, float value)
{
    const FMOD_DSP_DESCRIPTION& desc = m_Impl->description;
    if (desc.setparameter)
    {
        if (index < 0 || index >= desc.numparameters)
            return FMOD_ERR_INVALID_PARAM;
        if (!IsFinite(value))
            return FMOD_ERR_INVALID_FLOAT;
        return desc.setparameter(DSPState(this), index, value);
    }
    // Without a callback the valid indexes are 0 to 15, whatever numparameters says.
    if (index < 0 || index >= 16)
        return FMOD_ERR_INVALID_PARAM;
    if (!IsFinite(value))
        return FMOD_ERR_INVALID_FLOAT;
    m_Impl->parameters[index] = value;
    return FMOD_OK;
}

FMOD_RESULT DSP::getParameter(int32_t index, float* value)
{
    if (m_Impl->description.getparameter)
        return getParameter(index, value, nullptr, 0);
    if (index < 0 || index >= 16 || value == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *value = m_Impl->parameters[index];
    return FMOD_OK;
}

FMOD_RESULT DSP::getUserData(void** userdata)
{
    return RequiredOut(userdata, m_Impl->userData);
}

FMOD_RESULT DSP::setUserData(void* userdata)
{
    m_Impl->userData = userdata;
    return FMOD_OK;
}

// ---- DSPConnection ----

FMOD_RESULT DSPConnection::setMix(float volume)
{
    // Negative and large mixes are accepted; only NaN and infinities are refused.
    if (!IsFinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    m_Mix = volume;
    return FMOD_OK;
}

FMOD_RESULT DSPConnection::getMix(float* volume)
{
    return RequiredOut(volume, m_Mix);
}

FMOD_RESULT DSPConnection::getInput(DSP** input)
{
    return RequiredOut(input, m_Input);
}

FMOD_RESULT DSPConnection::getOutput(DSP** output)
{
    return RequiredOut(output, m_Output);
}
