/*
 * Creates kit sounds from files, memory or script clips and brings them to the loaded state.
 * LoadFMODSound makes the instance and either opens the kit sound or starts a read whose callback
 * opens it; IntegrateFMODSound then records the details and links the instance into a manager
 * list. A blocking load is finished there, while a nonblocking one advances through repeated calls
 * of UpdateLoadState, ending in FinishLoad for a subsound. m_FSB holds the container and m_Sound
 * the playable sound; a container without subsounds is moved from the first to the second. The
 * read callback and the polling code meet in the atomic m_FSB and the load state.
 */
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/sound/SoundManager.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"

namespace
{
    const char* const kLoadingFile = "Modules/Audio/Public/sound/SoundManager";

    // The container's asset data; the kit is asked for this type first and falls back to detection.
    constexpr int32_t kSuggestedSoundType = 8;

    // Carries copies of what the read callback needs, because the caller's exinfo may be a local
    // that is gone by then. The instance is a plain pointer, so it must stay alive until the
    // callback has run.
    struct AsyncLoadContext
    {
        FMOD_CREATESOUNDEXINFO exinfo;
        FMOD_MODE mode;
        FMOD::System* system;
        SoundHandle::Instance* instance;
        core::string path;
    };

    // Null when there is no audio manager; CreateWithRetry turns that into FMOD_ERR_NOTREADY.
    FMOD::System* LoadingKitSystem()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager ? manager->GetFMODSystem() : nullptr;
    }

    // When the suggested type is rejected as a wrong format, the hint is cleared and the kit tries
    // once more, detecting the type itself. The hint stays cleared in the caller's exinfo. Without
    // an exinfo there is no second try.
    FMOD_RESULT CreateWithRetry(FMOD::System* system, const char* data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
        FMOD::Sound** sound)
    {
        if (system == nullptr)
            return FMOD_ERR_NOTREADY;
        FMOD_RESULT result = system->createSound(data, mode, exinfo, sound);
        if (result == FMOD_ERR_FORMAT && exinfo)
        {
            exinfo->suggestedsoundtype = 0;
            result = system->createSound(data, mode, exinfo, sound);
        }
        return result;
    }

    // Ends an asynchronous read. On success it publishes the container through m_FSB and leaves
    // the state at kLoadingContainer, which UpdateLoadState waits on; on failure it sets kFailed.
    // Both paths free the context and the command, so neither may be used after a final status.
    void OnFSBDataRead(AsyncReadCommand* command, int32_t status)
    {
        if (status == kAsyncReadInProgress)
            return;
        AsyncLoadContext* context = static_cast<AsyncLoadContext*>(command->userData);
        SoundHandle::Instance* instance = context->instance;
        const int32_t clipID = instance->GetClipInstanceID();
        if (status != kAsyncReadComplete)
        {
            LUDEX_LOG_ERROR_OBJECT(clipID, "Failed loading FSB data for AudioClip.");
            instance->SetState(SoundHandle::kFailed);
        }
        else
        {
            // The kit then works on the buffer in place instead of copying it, so m_LoadedData
            // must live as long as the sound.
            context->mode |= FMOD_OPENMEMORY_POINT;
            FMOD::Sound* fsb = nullptr;
            const FMOD_RESULT result = CreateWithRetry(context->system,
                static_cast<const char*>(instance->m_LoadedData), context->mode, &context->exinfo, &fsb);
            if (result != FMOD_OK)
            {
                LUDEX_LOG_ERROR("Error: Cannot create FMOD::Sound instance for resource %s, (%s).",
                    context->path.c_str(), FMOD_ErrorString(result));
                instance->SetState(SoundHandle::kFailed);
            }
            else
                instance->m_FSB.store(fsb, std::memory_order_release);
        }
        LUDEX_DELETE(context, kMemAudio);
        LUDEX_DELETE(command, kMemAudio);
    }

    void LoadFSBDataAsync(SoundHandle::Instance* instance, FMOD::System* system, FMOD_CREATESOUNDEXINFO* exinfo,
        const char* path, uint32_t offset, uint32_t length, FMOD_MODE mode)
    {
        // State, buffer and size are set before the request goes out, because the callback may run
        // before AsyncReadRequest returns and relies on them.
        instance->SetState(SoundHandle::kLoadingContainer);
        instance->m_LoadedData = LUDEX_MALLOC_ALIGNED(kMemAudio, length, 16);
        instance->m_LoadedDataSize = length;
        // The read already applies the offset, so the container starts at byte 0 of the buffer.
        // This must come before the exinfo is copied into the context.
        exinfo->fileoffset = 0;
        AsyncLoadContext* context = LUDEX_NEW(AsyncLoadContext, kMemAudio)();
        context->exinfo = *exinfo;
        context->mode = mode;
        context->system = system;
        context->instance = instance;
        context->path = path;
        AsyncReadCommand* command = LUDEX_NEW(AsyncReadCommand, kMemAudio)();
        command->path = path;
        command->buffer = instance->m_LoadedData;
        command->size = length;
        command->offset = offset;
        command->callback = &OnFSBDataRead;
        command->userData = context;
        AsyncReadRequest(command);
    }

    // Takes the pointer by reference so that the caller of LoadFMODSound sees null after a
    // failure.
    void DestroyNewInstance(SoundHandle::Instance*& out)
    {
        LUDEX_DELETE(out, kMemAudio);
        out = nullptr;
    }
}

// On failure out is null. FMOD_OK does not mean loaded: on the asynchronous path the read may
// still be running and m_FSB may be null.
FMOD_RESULT LoadFMODSound(SoundHandle::Instance*& out, const char* nameOrPath, FMOD_MODE mode, SampleClip* clip,
    uint32_t length, uint32_t offset, FMOD_CREATESOUNDEXINFO* exinfo)
{
    // Declared at function level because exinfo may point to it until the function returns.
    FMOD_CREATESOUNDEXINFO defaults = {};
    if (exinfo == nullptr)
    {
        defaults.cbsize = 216;
        defaults.length = length;
        defaults.fileoffset = offset;
        defaults.suggestedsoundtype = kSuggestedSoundType;
        exinfo = &defaults;
    }
    SoundHandle::Instance* instance = LUDEX_NEW(SoundHandle::Instance, kMemAudio)();
    out = instance;
    instance->SetState((mode & FMOD_NONBLOCKING) ? SoundHandle::kLoadingContainer : SoundHandle::kLoadingSubsound);
    instance->m_Mode = mode;
    instance->m_Clip = clip ? WeakPtr<SampleClip>(clip->GetWeakData()) : WeakPtr<SampleClip>();
    exinfo->userdata = &instance->m_UserData;
    FMOD::System* system = LoadingKitSystem();

    // What createSound will open: the given name, or a buffer in memory. The first matching case
    // below wins, so a script clip uses its name whatever the mode says. Streams, nonblocking
    // samples and plain blocking loads also open by name; only a blocking compressed sample is
    // read into memory here.
    const char* source = nameOrPath;
    if (clip && clip->HasScriptSound())
    {
        // Created from the given name, keeping any loaded data.
    }
    else if (mode & FMOD_CREATESTREAM)
    {
    }
    else if ((mode & FMOD_NONBLOCKING) && !(mode & FMOD_CREATESAMPLE))
    {
        // Returns before createSound below; OnFSBDataRead makes the kit sound once the data is
        // there.
        LoadFSBDataAsync(instance, system, exinfo, nameOrPath, offset, length, mode);
        return FMOD_OK;
    }
    else if (mode & FMOD_NONBLOCKING)
    {
    }
    else if (mode & FMOD_CREATECOMPRESSEDSAMPLE)
    {
        // Asks for at least one byte so that the allocation is never empty. A length of 0 is still
        // treated as a failed read below.
        void* buffer = LUDEX_MALLOC_ALIGNED(kMemAudio, length ? length : 1, 16);
        AsyncReadCommand command;
        command.path = nameOrPath;
        command.buffer = buffer;
        command.size = length;
        command.offset = offset;
        AsyncReadSync(&command);
        if (length == 0 || command.status.load() != kAsyncReadComplete)
        {
            LUDEX_LOG_ERROR_OBJECT(clip ? clip->GetInstanceID() : 0, "Failed reading FSB data for for AudioClip.");
            LUDEX_FREE(kMemAudio, buffer);
            DestroyNewInstance(out);
            return FMOD_ERR_FILE_BAD;
        }
        instance->m_LoadedData = buffer;
        instance->m_LoadedDataSize = length;
        // The buffer begins at the container, so the file offset must not be applied a second
        // time.
        exinfo->fileoffset = 0;
        mode |= FMOD_OPENMEMORY_POINT;
        source = static_cast<const char*>(buffer);
    }

    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result = CreateWithRetry(system, source, mode, exinfo, &sound);
    if (result != FMOD_OK)
    {
        // With data in memory, source points at raw bytes and cannot be printed, so the path is
        // logged instead.
        LUDEX_LOG_ERROR("Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
            (mode & FMOD_OPENMEMORY_POINT) ? nameOrPath : source, FMOD_ErrorString(result));
        DestroyNewInstance(out);
        return result;
    }
    instance->m_FSB.store(sound, std::memory_order_release);
    // Left null on purpose: the caller, or later UpdateLoadState, decides whether a subsound or
    // the container itself is played.
    instance->m_Sound = nullptr;
    if (source != instance->m_LoadedData && instance->m_LoadedData && !(clip && clip->HasScriptSound()))
    {
        LUDEX_FREE(kMemAudio, instance->m_LoadedData);
        instance->m_LoadedData = nullptr;
        instance->m_LoadedDataSize = 0;
    }
    return FMOD_OK;
}

// Null when there are no subsounds or the index is refused; callers then play the sound itself.
FMOD::Sound* GetSubSoundAtIndex(FMOD::Sound* sound, int index)
{
    int32_t numSubSounds = 0;
    SOUND_CHECK_AT(kLoadingFile, sound->getNumSubSounds(&numSubSounds));
    FMOD::Sound* subsound = nullptr;
    if (numSubSounds > 0 && sound->getSubSound(index, &subsound) == FMOD_OK)
        return subsound;
    return nullptr;
}

// The state passed in says how far the load has come. For a blocking load, m_Sound or m_FSB must
// already be set, since FinishLoad uses m_Sound at once.
SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
    uint32_t flags, int subsoundIndex, SoundHandle::LoadState state)
{
    SOUND_MAIN_THREAD_GUARD();
    if (state == SoundHandle::kLoadingContainer && !(instance->m_Mode & FMOD_NONBLOCKING))
    {
        instance->m_Sound = GetSubSoundAtIndex(instance->GetFSB(), subsoundIndex);
        if (instance->m_Sound == nullptr)
        {
            instance->m_Sound = instance->GetFSB();
            // The container is now the playable sound, so one kit sound is not held through both
            // pointers.
            instance->m_FSB.store(nullptr);
        }
        state = SoundHandle::kLoaded;
    }
    instance->m_Flags = flags;
    instance->m_SubsoundIndex = subsoundIndex;
    // A read that has already failed (even at once, on this thread) keeps its failed state:
    // overwriting it would leave the sound loading forever.
    SoundHandle::LoadState current = instance->m_LoadState.load();
    // A failed exchange reloads current, so a kFailed set meanwhile by the read callback ends the
    // loop.
    while (current != SoundHandle::kFailed && !instance->m_LoadState.compare_exchange_weak(current, state))
    {
    }
    // Read back because the requested state may have lost to kFailed. The choice of list depends
    // on it, and a failed sound goes into m_Loading.
    state = instance->GetState();
    instance->m_Resource = resource;
    if (instance->m_Sound)
        SOUND_CHECK_AT(kLoadingFile, instance->m_Sound->setUserData(&instance->m_UserData));
    if (state == SoundHandle::kLoaded)
        m_Loaded.InsertBefore(instance->m_ManagerNode);
    else
        m_Loading.InsertBefore(instance->m_ManagerNode);
    FMOD::Sound* kitSound = instance->GetFSB() ? instance->GetFSB() : instance->m_Sound;
    SampleClip* clip = instance->GetClip();
    if (kitSound && clip && clip->m_CompressionFormat == 7)
    {
        // For a 2 second clip at 44100 Hz the end is 88200 + 2112 = 90312. A negative, NaN or too
        // large result fails the range test and gives 4294967295, which avoids an undefined cast.
        const double wanted = double(clip->m_Length) * double(clip->m_Frequency) + 2112.0;
        const uint32_t end = wanted >= 0.0 && wanted < 4294967295.0 ? uint32_t(wanted) : 4294967295u;
        kitSound->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, end, FMOD_TIMEUNIT_PCM);
    }
    if (!(instance->m_Mode & FMOD_NONBLOCKING))
        instance->FinishLoad();
    return SoundHandle(instance);
}

FMOD_RESULT SoundManager::CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
    SoundHandle& out, uint32_t flags, SampleClip* clip)
{
    SOUND_MAIN_THREAD_GUARD();
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT result = LoadFMODSound(instance, name, mode, clip, 0, 0, exinfo);
    if (result != FMOD_OK)
    {
        out = SoundHandle();
        return result;
    }
    // The sound is played whole, so it moves straight to m_Sound and is integrated as loaded with
    // subsound index -1.
    instance->m_Sound = instance->GetFSB();
    instance->m_FSB.store(nullptr);
    out = IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoaded);
    return FMOD_OK;
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip*)
{
    SOUND_MAIN_THREAD_GUARD();
    if (instance == nullptr || (instance->GetFSB() == nullptr && instance->m_Sound == nullptr))
        return SoundHandle();
    FMOD::Sound* sound = instance->GetFSB() ? instance->GetFSB() : instance->m_Sound;
    // Reuses the instance that already wraps this kit sound, so the same sound does not get two.
    // The list is circular and ends at its head, whose owner is null and is never read.
    for (SoundListNode<SoundHandle::Instance>* n = m_Loaded.next; n != &m_Loaded; n = n->next)
        if (n->owner->GetState() == SoundHandle::kLoaded && n->owner->m_Sound == sound)
            return SoundHandle(n->owner);
    // Put back as a container, because IntegrateFMODSound looks for the subsound in m_FSB.
    instance->m_FSB.store(sound);
    instance->m_Sound = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoadingContainer);
}

// Polls without blocking and moves the state on as far as the kit allows; calling it on a loaded
// or failed sound changes nothing.
void SoundHandle::Instance::UpdateLoadState()
{
    const int32_t clipID = GetClipInstanceID();
    if (GetState() == kLoadingContainer)
    {
        FMOD::Sound* fsb = GetFSB();
        if (fsb == nullptr)
            return;  // the asynchronous read is still running
        FMOD_OPENSTATE openState = FMOD_OPENSTATE_LOADING;
        if (fsb->getOpenState(&openState, nullptr, nullptr) != FMOD_OK)
        {
            LUDEX_LOG_ERROR_OBJECT(clipID, "Failed getting load state of FSB.");
            return;
        }
        if (openState == FMOD_OPENSTATE_READY)
        {
            m_Sound = GetSubSoundAtIndex(fsb, m_SubsoundIndex);
            if (m_Sound == nullptr)
            {
                m_Sound = fsb;
                m_FSB.store(nullptr);
                SetState(kLoaded);
                return;
            }
            // There is no return here: a subsound that is ready at once is finished by the test
            // below in the same call.
            SetState(kLoadingSubsound);
        }
        else if (openState == FMOD_OPENSTATE_ERROR)
        {
            SetState(kFailed);
            LUDEX_LOG_ERROR_OBJECT(clipID, "Loading FSB failed.");
            return;
        }
        else
            return;
    }
    if (GetState() == kLoadingSubsound)
    {
        FMOD_OPENSTATE openState = FMOD_OPENSTATE_LOADING;
        // An error from the query itself leaves the state alone, so the next call asks again; only
        // an error open state fails the load.
        if (m_Sound->getOpenState(&openState, nullptr, nullptr) != FMOD_OK)
            LUDEX_LOG_ERROR_OBJECT(clipID, "Failed getting load state of subsound.");
        else if (openState == FMOD_OPENSTATE_READY)
            FinishLoad();
        else if (openState == FMOD_OPENSTATE_ERROR)
            SetState(kFailed);
    }
}

void SoundHandle::Instance::FinishLoad()
{
    SOUND_CHECK_AT(kLoadingFile, m_Sound->setUserData(&m_UserData));
    int32_t numChannels = 0;
    int32_t bitsPerSample = 0;
    SOUND_CHECK_AT(kLoadingFile, m_Sound->getFormat(NULL, &m_SampleFormat, &numChannels, &bitsPerSample));
    // Streams and compressed samples have no decoded PCM in memory, so m_PCMData is not set for
    // them.
    if (!(m_Mode & (FMOD_CREATESTREAM | FMOD_CREATECOMPRESSEDSAMPLE)))
    {
        uint32_t lengthSamples = 0;
        SOUND_CHECK_AT(kLoadingFile, m_Sound->getLength(&lengthSamples, FMOD_TIMEUNIT_PCM));
        void* ptr1 = nullptr;
        void* ptr2 = nullptr;
        uint32_t len1 = 0;
        uint32_t len2 = 0;
        // The product is in bits and needs 64 bits: 200000000 stereo 16-bit frames make 6400000000
        // bits, yet the 800000000 bytes fit in 32.
        const uint32_t bytes = uint32_t(uint64_t(numChannels) * lengthSamples * uint32_t(bitsPerSample) / 8);
        if (bytes > 0 && m_Sound->lock(0, bytes, &ptr1, &ptr2, &len1, &len2) == FMOD_OK)
        {
            // The address is kept past the unlock. It points into the kit's memory, so the
            // instance must not free it.
            m_PCMData = ptr1;
            SOUND_CHECK_AT(kLoadingFile, m_Sound->unlock(ptr1, ptr2, len1, len2));
        }
    }
    // Comes last so that, on the polling path, kLoaded is not seen before the format and PCM
    // pointer are filled in.
    SetState(kLoaded);
}
