/*
 * Keeps the tree of channel groups and the channels in each. A group owns a chain of DSPs that
 * runs from its mix unit up to its head, and added effects are put directly below the head. Parent
 * and child links are stored on both sides and change together, and the master group takes over
 * what a released group held.
 */
#include "Platform/SoundKit/SoundKitInternal.h"

using namespace FMOD;
using namespace SoundKitDetail;

namespace SoundKitDetail
{
    // Sets no parent and does not enter the group in the system's list of groups.
    ChannelGroup* NewGroup(System* system, const char* name)
    {
        ChannelGroup* group = LUDEX_NEW(ChannelGroup, kMemFMODOther)();
        group->m_Impl = LUDEX_NEW(ChannelGroup::Impl, kMemFMODOther)();
        group->m_Impl->system = system;
        group->m_Impl->name = name ? name : "";
        ChannelGroup::Impl& g = *group->m_Impl;
        system->createDSPByType(FMOD_DSP_TYPE_MIXER, &g.head);
        system->createDSPByType(FMOD_DSP_TYPE_MIXER, &g.mix);
        // DSP::getInfo reads this description, so the mix unit shows up under this name.
        snprintf(g.mix->m_Impl->description.name, sizeof(g.mix->m_Impl->description.name), "ChannelGroup");
        // The head draws from the mix; ConnectBelowHead later puts effects between the two.
        g.head->addInput(g.mix, nullptr);
        return group;
    }
}

// ---- ChannelGroup ----

FMOD_RESULT ChannelGroup::release()
{
    Impl& g = *m_Impl;
    System::Impl& s = *g.system->m_Impl;
    if (this == s.master)
        return FMOD_ERR_INVALID_PARAM;
    // Channels and child groups fall back to the master group.
    while (!g.channels.empty())
        g.channels.back()->setChannelGroup(s.master);
    // addGroup takes the child out of this list, which is what ends the loop.
    while (!g.groups.empty())
        s.master->addGroup(g.groups.back());
    if (g.parent)
        RemoveItem(g.parent->m_Impl->groups, this);
    // The DSPs outlive the group, so they must not keep its address.
    for (DSP* d : g.dsps)
        d->m_Impl->attachedTo = nullptr;
    RemoveItem(s.groups, this);
    LUDEX_DELETE(m_Impl, kMemFMODOther);
    LUDEX_DELETE(this, kMemFMODOther);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float volume)
{
    return SetLevel(m_Impl->volume, volume);
}

FMOD_RESULT ChannelGroup::getVolume(float* volume)
{
    return OptionalOut(volume, m_Impl->volume);
}

FMOD_RESULT ChannelGroup::setAudibilityFactor(float factor)
{
    return SetLevel(m_Impl->audibility, factor);
}

FMOD_RESULT ChannelGroup::setPitch(float pitch)
{
    return SetLevel(m_Impl->pitch, pitch);
}

FMOD_RESULT ChannelGroup::getPitch(float* pitch)
{
    return OptionalOut(pitch, m_Impl->pitch);
}

FMOD_RESULT ChannelGroup::setMute(bool mute)
{
    m_Impl->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getMute(bool* mute)
{
    return OptionalOut(mute, m_Impl->mute);
}

FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    if (group == nullptr || group == this || group == m_Impl->system->m_Impl->master)
        return FMOD_ERR_INVALID_PARAM;
    // Refuses a group that is already above this one. If A holds B, B.addGroup(A) meets A on the
    // way up and fails; a ring of parents would make this walk endless.
    for (ChannelGroup* p = this; p; p = p->m_Impl->parent)
        if (p == group)
            return FMOD_ERR_INVALID_PARAM;
    // Adding a group to the parent it already has moves it to the end of the list, without a
    // duplicate.
    if (group->m_Impl->parent)
        RemoveItem(group->m_Impl->parent->m_Impl->groups, group);
    group->m_Impl->parent = this;
    m_Impl->groups.push_back(group);
    MixMaySound(m_Impl->system);
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumGroups(int32_t* numgroups)
{
    return RequiredOut(numgroups, int32_t(m_Impl->groups.size()));
}

FMOD_RESULT ChannelGroup::getGroup(int32_t index, ChannelGroup** group)
{
    return ItemOut(group, m_Impl->groups, index);
}

FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group)
{
    return RequiredOut(group, m_Impl->parent);
}

FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    return RequiredOut(dsp, m_Impl->head);
}

FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    if (dsp == nullptr || dsp->m_Impl->attachedTo != nullptr || IsKitUnit(*m_Impl->system->m_Impl, dsp))
        return FMOD_ERR_INVALID_PARAM;
    dsp->m_Impl->attachedTo = this;
    m_Impl->dsps.push_back(dsp);
    MixMaySound(m_Impl->system);
    if (m_Impl->head == nullptr)
        return OptionalOut(connection, nullptr);
    // The newest effect sits nearest the head: adding A and then B gives mix, A, B, head. The new
    // link becomes the head's first input, so inputs[0] below is the one to return.
    ConnectBelowHead(m_Impl->head, dsp);
    return OptionalOut(connection, m_Impl->head->m_Impl->inputs[0]);
}

FMOD_RESULT ChannelGroup::getNumChannels(int32_t* numchannels)
{
    return RequiredOut(numchannels, int32_t(m_Impl->channels.size()));
}

FMOD_RESULT ChannelGroup::getChannel(int32_t index, Channel** channel)
{
    return ItemOut(channel, m_Impl->channels, index);
}
