// Audio in a playable graph: audio playables (data type 1) may own a kit channel group; an audio
// output connects such a tree to the audio system. The audio walk hands weights, ports and play
// states down the tree; at the system's close every output's walk releases the groups its
// playables own, so that no group outlives the kit system.
#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Director/Core/PlayableGraph.h"

class AudioPlayable : public Playable
{
public:
    AudioPlayable() : Playable(kPlayableDataAudio) {}

    // Called by the release walk before the children, with the visit's parent group.
    virtual void AttachToParentGroup(void* parentGroup) { (void)parentGroup; }

    FMOD::ChannelGroup* m_ChannelGroup = nullptr;
    bool m_OwnsChannelGroup = false;
};

// One step of the audio walk, copied for each child.
struct AudioVisit
{
    void* parentGroup = nullptr;
    Playable* node = nullptr;
    Playable* audioParent = nullptr;  // nearest audio ancestor
    int32_t port = -1;                // the output port walked through, when the node has two or more
    float weight = 1.0f;              // relative to the audio parent
    float mixWeight = 1.0f;           // accumulated through single-input chains
    bool mixing = true;               // a mixing ancestor below the audio parent
    bool parentPlaying = false;
    bool playing = false;
};

struct AudioVisitor
{
    void (*pre)(AudioVisit& visit, void* user) = nullptr;
    void (*post)(AudioVisit& visit, void* user) = nullptr;
    void* user = nullptr;
};

// Depth first; pre and post see the audio playables only.
void AudioWalk(const AudioVisitor& visitor, AudioVisit& visit);

class AudioPlayableOutput : public PlayableOutput
{
public:
    explicit AudioPlayableOutput(PlayableGraph* graph);
    ~AudioPlayableOutput() override;

    void CollectProcessCallbacks(dynamic_array<PlayableProcessCallback>&) override {}
    void OnSourceChanged() override {}

    // Releases every owned channel group of the tree (through the kit while an audio manager
    // exists) and clears every playable's group; nothing without a valid source.
    void ReleaseChannelGroups();
    bool GetChannelGroupsReleased() const { return m_ChannelGroupsReleased; }
    // Every live audio output, as the audio manager's close does it.
    static void ReleaseAll();

private:
    bool m_ChannelGroupsReleased = false;
    AudioPlayableOutput* m_Prev = nullptr;
    AudioPlayableOutput* m_Next = nullptr;
};
