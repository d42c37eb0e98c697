/*
 * Walks a playable graph from an output's source and runs callbacks on its audio nodes, one before
 * a node's inputs are visited and one after. State passed down the walk carries weights, play
 * state and the parent group, copied afresh for each input. Outputs link themselves into a shared
 * list on construction and leave it on destruction, so ReleaseAll can reach the live ones and
 * release the channel groups below them.
 */
#include "Modules/Audio/Director/AudioPlayable.h"

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/sound/SoundCommon.h"

namespace
{
    AudioPlayableOutput* s_Outputs = nullptr;

    // The index of the source's last output port that feeds the consumer.
    int32_t PortInto(const Playable* source, const Playable* consumer)
    {
        // The result -1 stands for no particular port; a passthrough node visited with it descends
        // into no input.
        if (source->GetOutputCount() < 2)
            return -1;
        for (int32_t p = source->GetOutputCount() - 1; p >= 0; --p)
            if (source->GetOutput(p) == consumer)
                return p;
        return -1;
    }

    void VisitInput(const AudioVisitor& visitor, const AudioVisit& visit, int32_t index, bool multi, bool audio)
    {
        const PlayableInput& input = visit.node->GetInput(index);
        Playable* s = input.source;
        AudioVisit child = visit;
        child.node = s;
        child.port = s != nullptr ? PortInto(s, visit.node) : -1;
        child.audioParent = audio ? visit.node : visit.audioParent;
        // Below an audio node the weight starts afresh; other nodes multiply it through. An input
        // weight of 0.5 under an audio node, followed by 0.5 under a plain one, gives 0.25.
        child.weight = audio ? input.weight : visit.weight * input.weight;
        child.mixWeight = visit.node->GetInputCount() <= 1 ? visit.mixWeight * input.weight : child.weight;
        child.mixing = audio ? multi : (multi || visit.mixing);
        const bool playing = s != nullptr && s->GetPlayState() == kPlayStatePlaying;
        child.parentPlaying = visit.parentPlaying && playing;
        child.playing = visit.playing && playing;
        AudioWalk(visitor, child);
    }

    void ReleaseGroup(AudioVisit& visit, void*)
    {
        AudioPlayable* curr = static_cast<AudioPlayable*>(visit.node);
        // The report names the release's place in the playable's public source.
        constexpr int kReleaseLine = 313;
        // A borrowed group is merely forgotten. Without a manager the release call is skipped, but
        // the fields are still cleared.
        if (curr->m_OwnsChannelGroup && curr->m_ChannelGroup != nullptr && GetAudioManagerPtr() != nullptr)
            CheckFMODResult(curr->m_ChannelGroup->release(), "Modules/Audio/Public/Director/AudioPlayable",
                kReleaseLine, "curr->m_ChannelGroup->release()");
        curr->m_ChannelGroup = nullptr;
        curr->m_OwnsChannelGroup = false;
    }

    void AttachGroup(AudioVisit& visit, void*)
    {
        static_cast<AudioPlayable*>(visit.node)->AttachToParentGroup(visit.parentGroup);
    }
}

// The visit is passed by reference and copied for the inputs after the pre callback, so changes
// that callback makes reach them.
void AudioWalk(const AudioVisitor& visitor, AudioVisit& visit)
{
    Playable* node = visit.node;
    if (node == nullptr)
        return;
    const bool audio = node->GetDataType() == kPlayableDataAudio;
    if (visitor.pre != nullptr && audio)
        visitor.pre(visit, visitor.user);
    const int32_t n = node->GetInputCount();
    const bool multi = n > 1;
    if (node->HasFlag(kPlayablePassthrough))
    {
        if (visit.port >= 0 && visit.port < n)
            VisitInput(visitor, visit, visit.port, multi, audio);
    }
    else
    {
        for (int32_t i = 0; i < n; ++i)
            VisitInput(visitor, visit, i, multi, audio);
    }
    if (visitor.post != nullptr && audio)
        visitor.post(visit, visitor.user);
}

AudioPlayableOutput::AudioPlayableOutput(PlayableGraph* graph) : PlayableOutput(graph, kPlayableDataAudio)
{
    // New outputs go to the head of the list.
    m_Next = s_Outputs;
    if (s_Outputs != nullptr)
        s_Outputs->m_Prev = this;
    s_Outputs = this;
}

AudioPlayableOutput::~AudioPlayableOutput()
{
    if (m_Prev != nullptr)
        m_Prev->m_Next = m_Next;
    else
        s_Outputs = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Prev = m_Prev;
}

void AudioPlayableOutput::ReleaseChannelGroups()
{
    Playable* source = GetSourcePlayable();
    if (source == nullptr)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    AudioVisit root;
    // The walk starts with the FMOD system in the place of a parent group, or null without a
    // manager.
    root.parentGroup = manager != nullptr ? static_cast<void*>(manager->GetFMODSystem()) : nullptr;
    root.node = source;
    AudioVisitor visitor;
    visitor.pre = &AttachGroup;
    // Running after the inputs have been walked, this releases their groups before the node's own.
    visitor.post = &ReleaseGroup;
    AudioWalk(visitor, root);
    m_ChannelGroupsReleased = true;
}

void AudioPlayableOutput::ReleaseAll()
{
    for (AudioPlayableOutput* output = s_Outputs; output != nullptr; output = output->m_Next)
        output->ReleaseChannelGroups();
}
