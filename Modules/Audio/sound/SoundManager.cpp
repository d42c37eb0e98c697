/*
 * Requests for a sound enter through GetHandle, which shares an already loaded instance or opens a
 * new one and hands out a counted SoundHandle. An instance carries one manager node, so it moves
 * between the loading, loaded and disposed lists, and Update is what drives those moves. Channels
 * asked for during loading wait in the instance's pending list until Update sees the load
 * complete. Disposal is in two steps: DisposeSound only queues, and a later pass of Update deletes
 * once the load has settled. Code that needs the sounds gone before it continues calls
 * FlushDisposedSounds.
 */
#include "Modules/Audio/sound/SoundManager.h"

#include <unistd.h>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/FileVFS.h"

const char* const kSoundManagerFile = "Modules/Audio/Public/sound/SoundManager";

namespace
{
    // Yields null while there is no audio manager, so callers test the result before using it.
    FMOD::System* ManagerKitSystem()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager ? manager->GetFMODSystem() : nullptr;
    }

    void DestroyInstance(SoundHandle::Instance* instance)
    {
        LUDEX_DELETE(instance, kMemAudio);
    }
}

// ---- SoundHandle ----

SoundHandle::SoundHandle(Instance* instance) : m_Data(instance ? instance->m_SharedData : nullptr)
{
    if (m_Data)
        m_Data->AddRef();
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Data(other.m_Data)
{
    if (m_Data)
        m_Data->AddRef();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    if (this == &other || m_Data == other.m_Data)
        return *this;
    WeakPtr<Instance>::SharedData* old = m_Data;
    // The new block gains its reference before the old one loses its own. The old instance is also
    // read out before Release, because that call may drop the block's last reference.
    if (other.m_Data)
        other.m_Data->AddRef();
    Instance* oldInstance = old ? old->Get() : nullptr;
    if (old)
        old->Release();
    m_Data = other.m_Data;
    // Runs after the count has dropped and m_Data has moved on, since ReleaseIfNotReferenced
    // decides by the current count.
    if (oldInstance)
        oldInstance->ReleaseIfNotReferenced();
    return *this;
}

SoundHandle::~SoundHandle()
{
    Release();
}

void SoundHandle::Release()
{
    if (m_Data == nullptr)
        return;
    WeakPtr<Instance>::SharedData* old = m_Data;
    // Emptied first, so anything that reaches this handle again during the release finds it empty
    // and returns early.
    m_Data = nullptr;
    Instance* instance = old->Get();
    old->Release();
    if (instance)
        instance->ReleaseIfNotReferenced();
}

SoundHandleAPI* SoundHandle::operator->() const
{
    SOUND_MAIN_THREAD_GUARD();
    return GetInstance();
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    SOUND_MAIN_THREAD_GUARD();
    Instance* instance = GetInstance();
    if (instance == nullptr || instance->GetState() == kFailed)
        return SoundChannel();
    // The handle itself is passed along because a unique sound that is already playing may repoint
    // it to a fresh instance.
    return instance->CreateChannel(*this, paused);
}

// ---- SoundHandle::Instance ----

// A new instance is its maker's alone until the manager integrates it: the loading thread opens
// preloading clips' sounds (and drops one whose open failed) before their awake.
SoundHandle::Instance::Instance() : m_ManagerNode(this), m_SiblingNext(this), m_SiblingPrev(this)
{
    static const uint32_t tag = SoundUserDataTag(kSoundHandleUserDataText);
    m_UserData.tag = tag;
    m_UserData.owner = this;
    m_UserData.typeText = kSoundHandleUserDataText;
    // The instance keeps this reference for itself, so a count of 1 later means that no handle is
    // left.
    m_SharedData = LUDEX_NEW(WeakPtr<Instance>::SharedData, kMemAudio)(kMemAudio, this);
}

SoundHandle::Instance::~Instance()
{
    // The thread check applies only once the instance is in a manager list or has channels; before
    // that the loading thread may delete it.
    if (m_ManagerNode.IsLinked() || !m_Channels.Empty())
        SOUND_MAIN_THREAD_GUARD();
    while (!m_Channels.Empty())
    {
        SoundListNode<SoundChannelInstance>* first = m_Channels.next;
        first->owner->Stop();
        // A kit that never reported the end must not hold the loop.
        if (m_Channels.next == first)
            first->Unlink();
    }
    if (m_SharedData)
    {
        // Cleared before the release, so handles that still share the block see null instead of a
        // dead instance.
        m_SharedData->Clear();
        m_SharedData->Release();
        m_SharedData = nullptr;
    }
    LeaveSiblingRing();
    // With a container present, the container is released and m_Sound gets no release of its own.
    // m_Sound is released directly only when there is no container.
    if (FMOD::Sound* fsb = GetFSB())
        SOUND_CHECK_TEXT(kSoundManagerFile, fsb->release(), "m_FSB->release()");
    else if (m_Sound)
        SOUND_CHECK_AT(kSoundManagerFile, m_Sound->release());
    m_FSB.store(nullptr);
    m_Sound = nullptr;
    // The buffer goes after the kit sound, so a sound opened over this memory does not outlive it.
    if (m_LoadedData)
        LUDEX_FREE(kMemAudio, m_LoadedData);
    m_LoadedData = nullptr;
    m_ManagerNode.Unlink();
    m_Pending.DetachAll();
    m_Channels.DetachAll();
}

// Instances form a circular ring, and a lone one points at itself. Taking B out of A-B-C joins A
// to C and leaves B alone; on a lone instance the steps change nothing, so calling it again does
// no harm.
void SoundHandle::Instance::LeaveSiblingRing()
{
    m_SiblingPrev->m_SiblingNext = m_SiblingNext;
    m_SiblingNext->m_SiblingPrev = m_SiblingPrev;
    m_SiblingNext = m_SiblingPrev = this;
}

SampleClip* SoundHandle::Instance::GetClip() const
{
    return m_Clip.Get();
}

// Gives 0 when the clip is gone, so log calls can use the result without a test.
int32_t SoundHandle::Instance::GetClipInstanceID() const
{
    SampleClip* clip = GetClip();
    return clip ? clip->GetInstanceID() : 0;
}

FMOD_RESULT SoundManager::PlayOnKit(SoundHandle::Instance* instance, FMOD::Channel** channel)
{
    *channel = nullptr;
    FMOD::System* system = ManagerKitSystem();
    // The kit channel starts paused, which lets the caller apply volume and other settings before
    // anything is heard. A missing system is reported as not ready, the same result as a busy
    // streaming system.
    FMOD_RESULT result = system
        ? system->playSound(FMOD_CHANNEL_FREE, instance->m_Sound, true, channel)
        : FMOD_ERR_NOTREADY;
    if (result == FMOD_OK && *channel != nullptr)
        return FMOD_OK;
    const int32_t id = instance->GetClipInstanceID();
    if (result == FMOD_ERR_NOTREADY)
        LUDEX_LOG_WARNING_OBJECT(id, "Streaming system overload -- deferring playback. FMOD Error: %s",
            FMOD_ErrorString(result));
    else if (result == FMOD_ERR_CHANNEL_ALLOC)
        LUDEX_LOG_WARNING_OBJECT(id, "Ran out of virtual channels. Sound will not be played.");
    else
        LUDEX_LOG_ERROR_OBJECT(id, "Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result));
    // A success without a channel is turned into an error, so FMOD_OK from this method guarantees
    // a non-null channel.
    return result == FMOD_OK ? FMOD_ERR_INVALID_HANDLE : result;
}

// Chooses between three routes: a busy unique sound gets a sibling instance, a loaded sound starts
// on the kit at once, and a sound still loading parks the channel. An empty SoundChannel is the
// failure answer throughout.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    SOUND_MAIN_THREAD_GUARD();
    SoundManager* manager = GetSoundManager();
    if (GetState() == kFailed || manager == nullptr)
        return SoundChannel();
    if (m_Disposed)
    {
        LUDEX_LOG_ERROR("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    if ((m_Flags & kUnique) != 0 && !m_Channels.Empty())
    {
        // A unique instance serves one channel at a time. The forced request skips the search for
        // a shared sound, so the second channel gets its own kit sound.
        SoundHandle fresh = manager->GetHandle(m_Resource, m_SubsoundIndex, m_Mode, m_Flags, GetClip(), true);
        Instance* other = fresh.GetInstance();
        if (other == nullptr)
            return SoundChannel();
        // Join the ring just before this instance.
        other->LeaveSiblingRing();
        // With P before this instance, the ring P-this becomes P-other-this. The new node's links
        // are set before m_SiblingPrev is overwritten, since they are read from it.
        other->m_SiblingNext = this;
        other->m_SiblingPrev = m_SiblingPrev;
        m_SiblingPrev->m_SiblingNext = other;
        m_SiblingPrev = other;
        if (other->GetState() == kFailed)
        {
            // The caller's handle has not been changed yet, so after a failure it still refers to
            // the instance that is playing.
            manager->DisposeSound(other);
            return SoundChannel();
        }
        // The handle must change before the channel is created from it. This may drop the last
        // reference to the current instance, but DisposeSound only queues it, so its members stay
        // valid for the rest of the call.
        handle = fresh;
        // The recursion is one level deep: the fresh instance has no channels, so it skips the
        // unique branch.
        if (other->GetState() == kLoaded)
            return other->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(handle, paused);
        other->m_Pending.InsertBefore(channel->m_PendingNode);
        other->m_Channels.InsertBefore(channel->m_SoundNode);
        return channel;
    }
    if (GetState() == kLoaded)
    {
        SoundChannel channel = SoundChannel::Create(handle, paused);
        FMOD::Channel* kitChannel = nullptr;
        const FMOD_RESULT result = manager->PlayOnKit(this, &kitChannel);
        // The channel object exists before the kit is asked, but it joins m_Channels only after
        // the result is known. A refusal other than not-ready stops it and answers with an empty
        // channel.
        if (result == FMOD_OK)
        {
            channel->SetFMODChannel(kitChannel);
            m_Channels.InsertBefore(channel->m_SoundNode);
            return channel;
        }
        if (result == FMOD_ERR_NOTREADY)
        {
            m_Pending.InsertBefore(channel->m_PendingNode);
            m_Channels.InsertBefore(channel->m_SoundNode);
            return channel;
        }
        channel->Stop();
        return SoundChannel();
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    // The channel is linked twice: m_Pending marks it as waiting for a kit channel, and m_Channels
    // lets Dispose and the destructor stop it even if the load never completes.
    m_Pending.InsertBefore(channel->m_PendingNode);
    m_Channels.InsertBefore(channel->m_SoundNode);
    return channel;
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    // The one remaining reference is the instance's own. After Dispose the block is null, so
    // handles dropped later cause no second disposal.
    if (m_SharedData == nullptr || m_SharedData->GetRefCount() != 1)
        return;
    const LoadState state = GetState();
    if (state != kLoaded && state != kFailed)
        return;
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

void SoundHandle::Instance::Dispose()
{
    SOUND_MAIN_THREAD_GUARD();
    // This extra reference keeps the count above 1 while the channels stop and drop their handles,
    // so none of them triggers ReleaseIfNotReferenced in mid-loop. By the time it goes away the
    // block is cleared, and it resolves to null.
    SoundHandle self(this);
    for (SoundListNode<SoundChannelInstance>* node = m_Channels.next; node != &m_Channels;)
    {
        // Read before Stop, which may unlink the current node.
        SoundListNode<SoundChannelInstance>* next = node->next;
        node->owner->Stop();
        node = next;
    }
    if (m_SharedData)
    {
        m_SharedData->Clear();
        m_SharedData->Release();
        m_SharedData = nullptr;
    }
    LeaveSiblingRing();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

// ---- SoundHandleAPI ----

SoundHandle::LoadState SoundHandleAPI::GetLoadState() const
{
    SOUND_MAIN_THREAD_GUARD();
    // Callers get here through SoundHandle::operator->, whose pointer comes from GetInstance, so
    // the object is an Instance and the downcast holds.
    return static_cast<const SoundHandle::Instance*>(this)->GetState();
}

// ---- SoundManager ----

SoundManager::SoundManager()
{
    SOUND_MAIN_THREAD_GUARD();
    GlobalCallbacks::Get().exitPlayMode.Register(&SoundManager::OnExitPlayModeStatic);
    GlobalCallbacks::Get().beforeDomainUnload.Register(&SoundManager::OnBeforeDomainUnloadStatic);
}

SoundManager::~SoundManager()
{
    SOUND_MAIN_THREAD_GUARD();
    // The callbacks are removed first, so neither event can run against a manager that is being
    // taken apart.
    GlobalCallbacks::Get().exitPlayMode.Unregister(&SoundManager::OnExitPlayModeStatic);
    GlobalCallbacks::Get().beforeDomainUnload.Unregister(&SoundManager::OnBeforeDomainUnloadStatic);
    FMOD::System* system = ManagerKitSystem();
    // A sound whose background open never finishes would hold shutdown forever: give up after a bound.
    for (int i = 0; !m_Loading.Empty() && system && i < 1000; ++i)
    {
        Update();
        system->update();
    }
    // Each call moves the first node into m_Disposed, which is what shortens the list and ends the
    // loop.
    while (!m_Loaded.Empty())
        DisposeSound(m_Loaded.next->owner);
    while (!m_Loading.Empty())
        DisposeSound(m_Loading.next->owner);
    FlushDisposedSounds();
    // Channels and clips carry their own nodes and may outlive the manager. Detaching them keeps
    // those nodes from pointing at list heads inside freed memory.
    m_Channels.DetachAll();
    m_ModifiedClips.DetachAll();
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subsoundIndex, FMOD_MODE mode, uint32_t flags,
    SampleClip* clip, bool forceNew)
{
    SOUND_MAIN_THREAD_GUARD();
    if (!forceNew)
    {
        // Only loaded sounds are shared. If two requests for the same resource, index and mode
        // arrive while the first is still loading, the second opens its own sound; once one is in
        // m_Loaded, later requests get a handle to it. The clip is not compared, and unique sounds
        // never match.
        for (SoundListNode<SoundHandle::Instance>* n = m_Loaded.next; n != &m_Loaded; n = n->next)
        {
            SoundHandle::Instance* instance = n->owner;
            if (instance->m_Resource == resource && instance->m_SubsoundIndex == subsoundIndex &&
                instance->m_Mode == mode && (instance->m_Flags & SoundHandle::Instance::kUnique) == 0)
                return SoundHandle(instance);
        }
    }
    SoundHandle::Instance* instance = nullptr;
    if (LoadFMODSound(instance, resource.m_Source.c_str(), mode, clip, uint32_t(resource.m_Size),
            uint32_t(resource.m_Offset), nullptr) != FMOD_OK)
        return SoundHandle();
    return IntegrateFMODSound(instance, resource, flags, subsoundIndex, SoundHandle::kLoadingContainer);
}

// Queues the instance for deletion in Update. The flag makes repeated calls harmless, and
// deferring the delete lets callers go on using the instance until they return.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    SOUND_MAIN_THREAD_GUARD();
    if (instance->m_Disposed)
        return;
    m_Disposed.InsertBefore(instance->m_ManagerNode);
    instance->m_Disposed = true;
}

void SoundManager::UpdateChannels()
{
    SOUND_MAIN_THREAD_GUARD();
    for (SoundListNode<SoundChannelInstance>* n = m_Channels.next; n != &m_Channels;)
    {
        SoundListNode<SoundChannelInstance>* next = n->next;
        n->owner->Update();
        n = next;
    }
}

void SoundManager::Update()
{
    SOUND_MAIN_THREAD_GUARD();
    UpdateChannels();
    // The next node is saved because an instance that finishes or fails is relinked into another
    // list during its turn.
    for (SoundListNode<SoundHandle::Instance>* n = m_Loading.next; n != &m_Loading;)
    {
        SoundListNode<SoundHandle::Instance>* next = n->next;
        SoundHandle::Instance* instance = n->owner;
        instance->UpdateLoadState();
        if (instance->GetState() == SoundHandle::kLoaded)
        {
            for (SoundListNode<SoundChannelInstance>* p = instance->m_Pending.next; p != &instance->m_Pending;)
            {
                SoundListNode<SoundChannelInstance>* pnext = p->next;
                SoundChannelInstance* channel = p->owner;
                FMOD::Channel* kitChannel = nullptr;
                if (PlayOnKit(instance, &kitChannel) == FMOD_OK)
                {
                    // The kit channel is still paused here. Buffered parameters and volume go in
                    // first and the pause state last, so playback begins with the right settings.
                    channel->SetFMODChannel(kitChannel);
                    channel->ApplyBufferedParameters();
                    channel->UpdateVolume();
                    channel->UpdatePauseState();
                    p->Unlink();
                }
                p = pnext;
            }
            // If a call in the loop above disposed the instance, its node already waits in
            // m_Disposed; moving it to m_Loaded would take it out of the deletion queue.
            if (!instance->m_Disposed)
                m_Loaded.InsertBefore(instance->m_ManagerNode);
        }
        else if (instance->GetState() == SoundHandle::kFailed)
            DisposeSound(instance);
        n = next;
    }
    for (SoundListNode<SoundHandle::Instance>* n = m_Disposed.next; n != &m_Disposed;)
    {
        SoundListNode<SoundHandle::Instance>* next = n->next;
        SoundHandle::Instance* instance = n->owner;
        const SoundHandle::LoadState state = instance->GetState();
        // An instance is deleted only when its load has ended one way or the other. One that is
        // still opening is polled each pass and stays queued.
        if (state == SoundHandle::kLoaded || state == SoundHandle::kFailed)
            DestroyInstance(instance);
        else
            instance->UpdateLoadState();
        n = next;
    }
}

// Blocks the calling thread until the disposed list is empty, pausing 10,000 microseconds (10 ms)
// between rounds. A sound that needs about 50 ms to finish opening therefore costs around five
// rounds. Each round is a full Update, so channels and other loading sounds advance as well.
void SoundManager::FlushDisposedSounds()
{
    SOUND_MAIN_THREAD_GUARD();
    FMOD::System* system = ManagerKitSystem();
    while (!m_Disposed.Empty())
    {
        Update();
        if (system)
            system->update();
        if (m_Disposed.Empty())
            return;
        usleep(10000);
    }
}

// The clips collected here are the ones that OnExitPlayModeStatic reloads or unloads.
void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    SOUND_MAIN_THREAD_GUARD();
    if (&clip->m_ModifiedNode == &m_ModifiedClips)
        return;
    m_ModifiedClips.InsertBefore(clip->m_ModifiedNode);
}

void SoundManager::UnloadClip(SampleClip* clip)
{
    SOUND_MAIN_THREAD_GUARD();
    // Sounds are opened from the resource path made absolute.
    StreamedResource resource = clip->m_Resource;
    resource.m_Source = PathToAbsolutePath(clip->m_Resource.m_Source.c_str());
    SoundListNode<SoundHandle::Instance>* lists[] = {&m_Loading, &m_Loaded};
    for (SoundListNode<SoundHandle::Instance>* list : lists)
        for (SoundListNode<SoundHandle::Instance>* n = list->next; n != list;)
        {
            SoundListNode<SoundHandle::Instance>* next = n->next;
            SoundHandle::Instance* instance = n->owner;
            SampleClip* owner = instance->GetClip();
            // A sound whose clip is gone is matched by its resource instead. A sound of another
            // living clip is left alone even if the resource is the same.
            if (owner == clip || (owner == nullptr && instance->m_Resource == resource))
                instance->Dispose();
            n = next;
        }
    // Waits for the deletions, so when this returns no queued sound still has the clip's data
    // open.
    FlushDisposedSounds();
    clip->m_ModifiedNode.Unlink();
}

void SoundManager::OnExitPlayModeStatic()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    for (SoundListNode<SampleClip>* n = manager->m_ModifiedClips.next; n != &manager->m_ModifiedClips;)
    {
        // Saved first because unloading a clip can unlink its node, as UnloadClip does.
        SoundListNode<SampleClip>* next = n->next;
        SampleClip* clip = n->owner;
        if (clip->m_PreloadAudioData)
            clip->ReloadFromDisk();
        else
            clip->UnloadAudioData();
        n = next;
    }
}

void SoundManager::OnBeforeDomainUnloadStatic()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return;
    // Taken first: a clip made by script is destroyed by the call, and its sounds with it.
    dynamic_array<int32_t> clips(kMemTempAlloc);
    for (SoundListNode<SoundHandle::Instance>* n = manager->m_Loaded.next; n != &manager->m_Loaded; n = n->next)
        if (SampleClip* clip = n->owner->GetClip())
            clips.push_back(clip->GetInstanceID());
    // Each id is looked up again, since an earlier call in this loop may have destroyed the clip.
    // A clip with two loaded sounds is listed twice and, if it survives the first call, is called
    // twice.
    for (int32_t id : clips)
        if (SampleClip* clip = dynamic_ludex_cast<SampleClip>(Object::FindInstanceIDInMemory(id, true)))
            clip->OnScriptingDomainUnload();
}

SoundHandle::LoadState SoundHandle::GetLoadState() const
{
    SoundHandleAPI* api = operator->();
    return api ? api->GetLoadState() : kNoSound;
}
