/*
 * Runs the life of an FMOD System and the objects it owns. Setters store values in System::Impl,
 * and init() builds the channel slots, mix buffers and master group from them. createSound() and
 * createDSP() fill the system's lists, playSound() and playDSP() bind a source to a free slot, and
 * MixOutput() pulls the group tree block by block. update() is the regular tick: it decodes queued
 * sounds, mixes, frees ended channels and reports driver changes. close() undoes init(), and
 * release() also deletes the system. The driver table and start-up records are shared by all
 * systems in the process.
 */
#include "Platform/SoundKit/SoundKitInternal.h"

using namespace FMOD;
using namespace SoundKitDetail;

namespace
{
    const char* ErrorText(FMOD_RESULT r)
    {
        switch (r)
        {
            case FMOD_OK: return "No errors.";
            case FMOD_ERR_CHANNEL_ALLOC: return "Every channel of the system is in use.";
            case FMOD_ERR_FILE_BAD: return "The sound data is empty, cut short or damaged.";
            case FMOD_ERR_FILE_COULDNOTSEEK: return "The sound's position could not be moved.";
            case FMOD_ERR_FILE_EOF: return "The end of the sound's data was reached.";
            case FMOD_ERR_INITIALIZED: return "The call must come before a system exists.";
            case FMOD_ERR_INVALID_ADDRESS: return "A null file handle was passed.";
            case FMOD_ERR_FILE_NOTFOUND: return "The sound file could not be opened.";
            case FMOD_ERR_FORMAT: return "The sound data is not in a format this system plays.";
            case FMOD_ERR_INTERNAL: return "A DSP or callback failed inside the system.";
            case FMOD_ERR_HTTP_TIMEOUT: return "A download did not answer in time.";
            case FMOD_ERR_INVALID_HANDLE: return "An invalid object handle was used.";
            case FMOD_ERR_INVALID_FLOAT: return "A value passed was not a finite number.";
            case FMOD_ERR_INVALID_PARAM: return "A parameter passed was invalid.";
            case FMOD_ERR_MEMORY: return "Not enough memory.";
            case FMOD_ERR_NOTREADY: return "The sound is not ready yet.";
            case FMOD_ERR_OUTPUT_INIT: return "Error initializing output device.";
            case FMOD_ERR_UNSUPPORTED: return "The operation is not supported for this object.";
            // Reached by codes inside the valid range that have no text of their own; codes
            // outside it are caught in FMOD_ErrorString.
            default: return "Unspecified error.";
        }
    }
}

const char* FMOD_ErrorString(FMOD_RESULT result)
{
    // The enum can carry any integer a caller casts to it, so the range is tested first and such
    // values get a different text from known codes without a message.
    if (result < 0 || result >= FMOD_RESULT_COUNT)
        return "Unknown error.";
    return ErrorText(result);
}

namespace
{
    // One output device as the table keeps it. The name lives in its own string and record.name is
    // nulled, so no pointer into the caller's list survives the call that set it.
    struct KitDriver
    {
        core::string name;
        SoundKitDriver record;
    };

    // The device that exists until a test or host supplies a list. Its zeros after the speaker
    // mode mean "no limit" to setSpeakerMode and setSoftwareFormat, which skip a maximum that is
    // not above 0.
    const SoundKitDriver kDefaultDriver = {"Default Output", {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, 48000,
        FMOD_SPEAKERMODE_STEREO, 0, 0, false};

    struct KitDriverTable
    {
        dynamic_array<KitDriver> drivers{kMemFMODOther};
        // Counts replacements of the list. Each System remembers the value it last saw, and
        // update() compares the two to notice a change without comparing devices.
        uint32_t generation = 0;

        KitDriverTable() { Set(&kDefaultDriver, 1); }
        // Replaces the whole list. Pointers from DriverAt point into this array, so they must not
        // be kept across a call to Set.
        void Set(const SoundKitDriver* list, int32_t count)
        {
            drivers.clear();
            for (int32_t i = 0; i < count; ++i)
            {
                KitDriver d;
                d.name = list[i].name ? list[i].name : "";
                d.record = list[i];
                d.record.name = nullptr;
                drivers.push_back(d);
            }
            ++generation;
        }
    };

    KitDriverTable& Drivers()
    {
        // Built on first use, which keeps it independent of the initialisation order of other
        // static objects. The constructor's own Set leaves generation at 1.
        static KitDriverTable table;
        return table;
    }

    const KitDriver* DriverAt(int32_t index)
    {
        KitDriverTable& t = Drivers();
        // A negative index is ruled out before the cast, since -1 as size_t would become a huge
        // number. An index chosen earlier may also be past the end once a shorter list is set; the
        // result is null then too.
        return index >= 0 && size_t(index) < t.drivers.size() ? &t.drivers[size_t(index)] : nullptr;
    }

    // The device a system's settings are checked against; null for the no-sound and file outputs.
    const KitDriver* SelectedDevice(const System::Impl& s)
    {
        return s.output == FMOD_OUTPUTTYPE_AUTODETECT ? DriverAt(s.driver) : nullptr;
    }
}

// ---- System ----

FMOD_RESULT FMOD::Memory_Initialize(void* poolmem, int32_t poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
    FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE memtypeflags)
{
    // The allocator may not change while a system exists, because memory taken from one set of
    // callbacks would then be handed back to another.
    if (g_KitSystems.load() != 0)
        return FMOD_ERR_INITIALIZED;
    // Memory comes from callbacks here; a fixed pool is refused.
    if (poolmem != nullptr || poollen != 0)
        return FMOD_ERR_UNSUPPORTED;
    KitMemoryCallbacks callbacks;
    // The three callbacks work as a set: all given installs them, none given puts back a
    // default-constructed set, and a partial set is an error that leaves the current one in place.
    if (useralloc && userrealloc && userfree)
    {
        callbacks.alloc = useralloc;
        callbacks.realloc = userrealloc;
        callbacks.free = userfree;
        callbacks.types = memtypeflags;
    }
    else if (useralloc || userrealloc || userfree)
        return FMOD_ERR_INVALID_PARAM;
    g_KitMemory = callbacks;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System_Create(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    System* s = LUDEX_NEW(System, kMemFMODOther)();
    s->m_Impl = LUDEX_NEW(System::Impl, kMemFMODOther)();
    s->m_Impl->self = s;
    // Counted from creation rather than from init(), so Memory_Initialize already refuses between
    // the two. release() takes the count back.
    g_KitSystems.fetch_add(1);
    *system = s;
    return FMOD_OK;
}

namespace
{
    // What the latest createSound() call asked for, kept for SoundKit_GetLastSoundRequest. The two
    // values are separate atomics, so a reader on another thread could see the mode of one call
    // beside the buffer size of the next.
    std::atomic<FMOD_MODE> s_LastSoundMode{0};
    std::atomic<uint32_t> s_LastDecodeBufferSize{0};
}

SoundKitSoundRequest SoundKit_GetLastSoundRequest()
{
    return SoundKitSoundRequest{s_LastSoundMode.load(), s_LastDecodeBufferSize.load()};
}

namespace
{
    // Written by the main thread's start-up calls, read by tests.
    std::atomic<FMOD_DEBUGLEVEL> s_DebugLevel{0};
    SoundKitStartUp s_StartUp = {};
}

SoundKitStartUp SoundKit_GetStartUp()
{
    // The debug level is kept apart as an atomic and merged into the copy here; the debugLevel
    // field inside s_StartUp itself is not updated.
    SoundKitStartUp record = s_StartUp;
    record.debugLevel = s_DebugLevel.load();
    return record;
}

FMOD_RESULT FMOD::Debug_GetLevel(FMOD_DEBUGLEVEL* level)
{
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *level = s_DebugLevel.load();
    return FMOD_OK;
}

FMOD_RESULT FMOD::Debug_SetLevel(FMOD_DEBUGLEVEL level)
{
    s_DebugLevel.store(level);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings)
{
    // cbsize must equal the size of the structure this code was built with, which catches a caller
    // who left it unset or uses another layout.
    if (settings == nullptr || settings->cbsize != int32_t(sizeof(FMOD_ADVANCEDSETTINGS)) || m_Impl->initialised)
        return FMOD_ERR_INVALID_PARAM;
    s_StartUp.advancedSettingsGiven = true;
    s_StartUp.advancedSettings = *settings;
    return FMOD_OK;
}

// Swaps the device list for all systems. A null or empty list brings back the default device, so
// the table has at least one entry and index 0 resolves. Systems learn of the change in their next
// update().
void SoundKit_SetDrivers(const SoundKitDriver* drivers, int32_t count)
{
    if (drivers == nullptr || count <= 0)
        Drivers().Set(&kDefaultDriver, 1);
    else
        Drivers().Set(drivers, count);
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    // The range test relies on the order of the enum's values, with AUTODETECT lowest and NOSOUND
    // highest among those accepted.
    if (m_Impl->initialised || output < FMOD_OUTPUTTYPE_AUTODETECT || output > FMOD_OUTPUTTYPE_NOSOUND)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->output = output;
    return FMOD_OK;
}

FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output)
{
    return RequiredOut(output, m_Impl->output);
}

// Stores where init() should write the mix when the output is AUTODETECT. Null or an empty path
// means no file. Setting it after init() affects the next init(), not the running system.
FMOD_RESULT System::setOutputFile(const char* path)
{
    m_Impl->outputFile = path ? path : "";
    return FMOD_OK;
}

FMOD_RESULT System::getVersion(uint32_t* version)
{
    return RequiredOut(version, 0x00010000);
}

// The device table counts for AUTODETECT alone. The no-sound and file outputs each present
// themselves as a single driver with index 0, a rule setDriver and getDriverInfo follow too.
FMOD_RESULT System::getNumDrivers(int32_t* numdrivers)
{
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numdrivers = m_Impl->output == FMOD_OUTPUTTYPE_AUTODETECT ? int32_t(Drivers().drivers.size()) : 1;
    return FMOD_OK;
}

FMOD_RESULT System::getDriver(int32_t* driver)
{
    return RequiredOut(driver, m_Impl->driver);
}

FMOD_RESULT System::setDriver(int32_t driver)
{
    Impl& s = *m_Impl;
    if (s.output != FMOD_OUTPUTTYPE_AUTODETECT)
        return driver == 0 ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
    const KitDriver* d = DriverAt(driver);
    if (d == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Before init() a failing device may be chosen, and init() then reports the error. On a
    // running system the switch itself fails and the earlier driver stays selected.
    if (s.initialised && d->record.failsInit)
        return FMOD_ERR_OUTPUT_INIT;
    s.driver = driver;
    return FMOD_OK;
}

FMOD_RESULT System::getDriverInfo(int32_t id, char* name, int32_t namelen, FMOD_GUID* guid)
{
    Impl& s = *m_Impl;
    const KitDriver* d = s.output == FMOD_OUTPUTTYPE_AUTODETECT ? DriverAt(id) : nullptr;
    if (s.output != FMOD_OUTPUTTYPE_AUTODETECT && id != 0)
        return FMOD_ERR_INVALID_PARAM;
    if (s.output == FMOD_OUTPUTTYPE_AUTODETECT && d == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // A null device at this point means a no-sound or file output, since an unknown id under
    // AUTODETECT has already returned.
    const char* text = d ? d->name.c_str() : (s.output == FMOD_OUTPUTTYPE_NOSOUND ? "No Sound" : "WAV Writer");
    if (name && namelen > 0)
    {
        // One byte is held back for the terminator, so a long name is cut rather than refused:
        // with namelen 8, "Default Output" is measured as 7 bytes and the caller gets "Default". A
        // namelen of 1 gives an empty string.
        const size_t n = strnlen(text, size_t(namelen) - 1);
        memcpy(name, text, n);
        name[n] = '\0';
    }
    if (guid)
    {
        if (d)
            *guid = d->record.guid;
        else
            memset(guid, 0, sizeof(*guid));
    }
    return FMOD_OK;
}

// Describes the device with the given id, not the selected one; the selected device merely decides
// whether the table is consulted. Without one the answer is 48000 Hz stereo for any id. Each
// output pointer may be null.
FMOD_RESULT System::getDriverCaps(int32_t id, uint32_t* caps, int32_t* controlpaneloutputrate,
    FMOD_SPEAKERMODE* controlpanelspeakermode)
{
    Impl& s = *m_Impl;
    const KitDriver* d = SelectedDevice(s) ? DriverAt(id) : nullptr;
    if (SelectedDevice(s) && d == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (caps)
        *caps = 0;
    if (controlpaneloutputrate)
        *controlpaneloutputrate = d ? d->record.rate : 48000;
    if (controlpanelspeakermode)
        *controlpanelspeakermode = d ? d->record.speakerMode : FMOD_SPEAKERMODE_STEREO;
    return FMOD_OK;
}

FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    Impl& s = *m_Impl;
    if (s.initialised || speakermode < 1 || speakermode > FMOD_SPEAKERMODE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    const KitDriver* d = SelectedDevice(s);
    // A maximum of 0 or less means the device sets no limit. The check is made against the driver
    // selected now, so the driver should be chosen before the speaker mode.
    if (d && d->record.maxSpeakerMode > 0 && speakermode > d->record.maxSpeakerMode)
        return FMOD_ERR_UNSUPPORTED;
    s.speakerMode = speakermode;
    return FMOD_OK;
}

FMOD_RESULT System::getSpeakerMode(FMOD_SPEAKERMODE* speakermode)
{
    return RequiredOut(speakermode, m_Impl->speakerMode);
}

FMOD_RESULT System::setSoftwareChannels(int32_t numsoftwarechannels)
{
    if (m_Impl->initialised || numsoftwarechannels < 0 || numsoftwarechannels > 4096)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->softwareChannels = numsoftwarechannels;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareChannels(int32_t* numsoftwarechannels)
{
    return RequiredOut(numsoftwarechannels, m_Impl->softwareChannels);
}

FMOD_RESULT System::setStreamBufferSize(uint32_t filebuffersize, FMOD_TIMEUNIT)
{
    // Streams are decoded whole when opened; the size is only checked.
    return filebuffersize == 0 ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
}

// Takes four callbacks or none; none clears those set before. A mixed set is refused because a
// file opened by one side could not be read or closed by the other. The last parameter is ignored.
FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
    FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek, int32_t)
{
    const bool all = useropen && userclose && userread && userseek;
    const bool none = !useropen && !userclose && !userread && !userseek;
    if (!all && !none)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->fileOpen = useropen;
    m_Impl->fileClose = userclose;
    m_Impl->fileRead = userread;
    m_Impl->fileSeek = userseek;
    return FMOD_OK;
}

FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    m_Impl->callback = callback;
    // Marks the current device list as already seen, so a new callback hears of later changes and
    // is not called for the list that was in place when it was installed.
    m_Impl->driverGeneration = Drivers().generation;
    return FMOD_OK;
}

FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    m_Impl->rolloff = callback;
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    // This test has to come before the range checks: every comparison with NaN is false, so NaN
    // would pass them and be stored.
    if (!IsFinite(dopplerscale) || !IsFinite(distancefactor) || !IsFinite(rolloffscale))
        return FMOD_ERR_INVALID_FLOAT;
    // Doppler and rolloff may be 0, but the distance factor must be above 0.
    if (dopplerscale < 0.0f || distancefactor <= 0.0f || rolloffscale < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->dopplerScale = dopplerscale;
    m_Impl->distanceFactor = distancefactor;
    m_Impl->rolloffScale = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    if (dopplerscale)
        *dopplerscale = m_Impl->dopplerScale;
    if (distancefactor)
        *distancefactor = m_Impl->distanceFactor;
    if (rolloffscale)
        *rolloffscale = m_Impl->rolloffScale;
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareFormat(int32_t samplerate, int32_t numoutputchannels)
{
    // Two output channels are required because the mix is interleaved stereo throughout: init()
    // sizes its buffers, and MixOutput() steps through them, at two floats per frame.
    if (m_Impl->initialised || samplerate < 8000 || samplerate > 192000 || numoutputchannels != 2)
        return FMOD_ERR_INVALID_PARAM;
    const KitDriver* d = SelectedDevice(*m_Impl);
    // As with the speaker mode, a maximum of 0 means no limit. With a maxRate of 48000, asking for
    // 96000 gives FMOD_ERR_UNSUPPORTED and keeps the old rate.
    if (d && d->record.maxRate > 0 && samplerate > d->record.maxRate)
        return FMOD_ERR_UNSUPPORTED;
    m_Impl->sampleRate = samplerate;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareFormat(int32_t* samplerate, int32_t* numoutputchannels)
{
    if (samplerate)
        *samplerate = m_Impl->sampleRate;
    if (numoutputchannels)
        *numoutputchannels = m_Impl->outputChannels;
    return FMOD_OK;
}

FMOD_RESULT System::setDSPBufferSize(uint32_t bufferlength, int32_t numbuffers)
{
    // bufferlength is the largest block MixOutput() mixes in one go, and init() allocates the mix
    // block for kMaxBlock frames. Raising this bound without that allocation would write past the
    // end of the block.
    if (m_Impl->initialised || bufferlength == 0 || bufferlength > kMaxBlock || numbuffers < 1)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->bufferLength = bufferlength;
    m_Impl->numBuffers = numbuffers;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPBufferSize(uint32_t* bufferlength, int32_t* numbuffers)
{
    if (bufferlength)
        *bufferlength = m_Impl->bufferLength;
    if (numbuffers)
        *numbuffers = m_Impl->numBuffers;
    return FMOD_OK;
}

// Turns the stored settings into a running system. Parameters, device and output file are checked
// before channels and groups are made, so those failures leave initialised false with no channels
// built. extradriverdata depends on the output: a file path for WAVWRITER, where it is required,
// and an optional SoundKitIOSDriverData for AUTODETECT.
FMOD_RESULT System::init(int32_t maxchannels, uint32_t, void* extradriverdata)
{
    Impl& s = *m_Impl;
    if (s.initialised || maxchannels <= 0 || maxchannels > 4096)
        return FMOD_ERR_INVALID_PARAM;
    const char* wavPath = nullptr;
    if (s.output == FMOD_OUTPUTTYPE_WAVWRITER)
    {
        if (extradriverdata == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        wavPath = static_cast<const char*>(extradriverdata);
    }
    else if (s.output == FMOD_OUTPUTTYPE_AUTODETECT)
    {
        // The driver is looked up again because the list may have been replaced since setDriver()
        // accepted the index.
        const KitDriver* d = DriverAt(s.driver);
        if (d == nullptr || d->record.failsInit)
            return FMOD_ERR_OUTPUT_INIT;
        // The data is copied, so the caller's structure need not outlive the call. When none is
        // given, an earlier init()'s data stays in the record, and this flag tells the two cases
        // apart.
        s_StartUp.driverDataGiven = extradriverdata != nullptr;
        if (extradriverdata != nullptr)
            s_StartUp.driverData = *static_cast<const SoundKitIOSDriverData*>(extradriverdata);
        if (!s.outputFile.empty())
            wavPath = s.outputFile.c_str();
    }
    if (wavPath)
    {
        SF_INFO info;
        memset(&info, 0, sizeof(info));
        info.samplerate = s.sampleRate;
        info.channels = 2;
        // Float samples match what MixOutput() passes to sf_writef_float, so the mix is stored
        // without rounding or clipping to integers.
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        s.wav = sf_open(wavPath, SFM_WRITE, &info);
        if (s.wav == nullptr)
            return FMOD_ERR_OUTPUT_INIT;
        // No PEAK chunk: it stamps the time of writing, so the same mix would give different files.
        sf_command(s.wav, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    }
    // Channels live in two blocks sized once here. The channels list and the handles given to
    // callers point into them, so the blocks must keep their size until close().
    s.channelBlock.resize_initialized(size_t(maxchannels));
    s.channelImplBlock.resize_initialized(size_t(maxchannels));
    s.channels.reserve(size_t(maxchannels));
    for (int32_t i = 0; i < maxchannels; ++i)
    {
        Channel* c = &s.channelBlock[size_t(i)];
        c->m_Impl = &s.channelImplBlock[size_t(i)];
        c->m_Impl->system = this;
        s.channels.push_back(c);
    }
    // Room for the longest block in interleaved stereo: two floats for each of kMaxBlock frames.
    s.block.resize_initialized(size_t(kMaxBlock) * 2);
    // kScratchBlocks stereo blocks of the same size, held in one allocation so that mixing need
    // not allocate.
    s.scratch.resize_initialized(size_t(kMaxBlock) * 2 * kScratchBlocks);
    s.master = NewGroup(this, "master");
    CreateKitUnits(this);
    s.initialised = true;
    // Forgets a result cached by an earlier run, so the first MixOutput() examines the new group
    // tree.
    s.knownSilent = false;
    return FMOD_OK;
}

// Tears down what init() and the create calls built, and returns OK when there is nothing to do.
// Channels go first, while the sounds, groups and DSPs they refer to still exist. Afterwards
// initialised is false, so the settings can be changed and init() called again. Handles to sounds,
// channels, groups and DSPs from before are dangling.
FMOD_RESULT System::close()
{
    Impl& s = *m_Impl;
    if (!s.initialised)
        return FMOD_OK;
    for (Channel* c : s.channels)
        if (c->m_Impl->inUse)
            EndChannel(c);
    // The pointers are dropped before the blocks they point into are freed.
    s.channels.clear();
    s.channelBlock.clear_dealloc();
    s.channelImplBlock.clear_dealloc();
    {
        Mutex::AutoLock lock(s.soundsMutex);
        for (Sound* sound : s.sounds)
            DeleteSound(sound);
        s.sounds.clear();
        // Sounds still waiting for update() are in s.sounds as well and have just been deleted, so
        // this list is emptied without deleting again.
        s.opening.clear();
    }
    for (ChannelGroup* g : s.groups)
    {
        LUDEX_DELETE(g->m_Impl, kMemFMODOther);
        LUDEX_DELETE(g, kMemFMODOther);
    }
    s.groups.clear();
    // The master group is not in s.groups, which holds the groups made by createChannelGroup(), so
    // it needs its own delete.
    LUDEX_DELETE(s.master->m_Impl, kMemFMODOther);
    LUDEX_DELETE(s.master, kMemFMODOther);
    s.master = nullptr;
    for (DSP* d : s.dsps)
    {
        // The user's release callback runs while the DSP and its state are still whole, so it can
        // free what its create callback set up.
        if (d->m_Impl->description.release)
            d->m_Impl->description.release(DSPState(d));
        // Each connection is deleted through the DSP that has it as an input, which frees it once
        // even though it joins two DSPs.
        for (DSPConnection* conn : d->m_Impl->inputs)
            LUDEX_DELETE(conn, kMemFMODOther);
        LUDEX_DELETE(d->m_Impl, kMemFMODOther);
        LUDEX_DELETE(d, kMemFMODOther);
    }
    s.dsps.clear();
    ReleaseKitUnits(s);
    if (s.wav)
        sf_close(s.wav);
    s.wav = nullptr;
    s.initialised = false;
    return FMOD_OK;
}

// Ends the system's life; the pointer is invalid afterwards. close() has to run first because it
// works through m_Impl. The system count drops last, so Memory_Initialize() keeps refusing until
// the teardown is over.
FMOD_RESULT System::release()
{
    close();
    ReleaseRecorders(*m_Impl);
    LUDEX_DELETE(m_Impl, kMemFMODOther);
    LUDEX_DELETE(this, kMemFMODOther);
    g_KitSystems.fetch_sub(1);
    return FMOD_OK;
}

FMOD_RESULT System::setUpdateFrames(uint32_t frames)
{
    // The number of frames update() mixes on its own with the samples thrown away, which moves
    // playback and the clock forward. With 0, update() does not mix and time advances through
    // direct MixOutput() calls.
    m_Impl->updateFrames = frames;
    return FMOD_OK;
}

// Mixes the given number of stereo frames. out must hold frames * 2 floats, or be null to advance
// playback and feed the output file without keeping the samples.
FMOD_RESULT System::MixOutput(float* out, uint32_t frames)
{
    Impl& s = *m_Impl;
    if (!s.initialised)
        return FMOD_ERR_NOTREADY;
    // A reverb that is on may still ring: it is mixed even when nothing plays.
    if (s.wav == nullptr && !ReverbOn(s) && (s.knownSilent || GroupIsSilent(s.master, 0)))
    {
        s.knownSilent = true;
        // Nothing plays and no effect can ring on: the mix is silence.
        if (out)
            memset(out, 0, size_t(frames) * 2 * sizeof(float));
        // Time passes during silence as well; without this, getDSPClock() would stand still
        // whenever nothing plays.
        s.dspClock += frames;
        return FMOD_OK;
    }
    while (frames > 0)
    {
        // Requests are cut into blocks of at most bufferLength frames. With a length of 512, a
        // request for 1000 becomes 512 and then 488.
        const uint32_t n = frames < s.bufferLength ? frames : s.bufferLength;
        // Cleared for each block because the last one's samples are still in it and the groups and
        // reverb are mixed into this buffer.
        memset(s.block.data(), 0, n * 2 * sizeof(float));
        // Read once per block so that BeginReverbBlock and AddReverb run as a pair even if the
        // state changes during MixGroup.
        const bool reverb = ReverbOn(s);
        if (reverb)
            BeginReverbBlock(s, n);
        MixGroup(s, s.master, s.block.data(), n, 1.0f, 1.0f, 1.0f, 0);
        if (reverb)
            AddReverb(s, s.outputUnit, s.block.data(), n, 1.0f);
        if (out)
        {
            memcpy(out, s.block.data(), n * 2 * sizeof(float));
            out += n * 2;
        }
        if (s.wav)
            sf_writef_float(s.wav, s.block.data(), n);
        s.dspClock += n;
        frames -= n;
    }
    return FMOD_OK;
}

// The order matters: sounds are decoded first, so they can be ready by the time of the mix, ended
// channels are freed after it, and the device callback comes last, when the system's own work is
// done.
FMOD_RESULT System::update()
{
    Impl& s = *m_Impl;
    if (!s.initialised)
        return FMOD_ERR_NOTREADY;
    dynamic_array<Sound*> opening(kMemFMODOther);
    // The flag lets the usual case, with nothing queued, skip the mutex. The acquire pairs with
    // the release store in createSound().
    if (s.openingQueued.load(std::memory_order_acquire))
    {
        Mutex::AutoLock lock(s.soundsMutex);
        // The queue is copied out so that decoding, which can be slow, happens without the lock
        // and does not hold up other users of the sound list.
        opening = s.opening;
        s.opening.clear();
        s.openingQueued.store(false, std::memory_order_relaxed);
    }
    for (Sound* sound : opening)
    {
        Sound::Impl& si = *sound->m_Impl;
        FMOD_RESULT r = DecodeSoundData(si, si.pendingBytes.data(), si.pendingBytes.size(), si.pendingType);
        // The encoded bytes are no longer needed once decoded; clear() alone may keep the
        // capacity, so shrink_to_fit() follows.
        si.pendingBytes.clear();
        si.pendingBytes.shrink_to_fit();
        FinishOpen(sound, r);
    }
    if (s.updateFrames > 0)
        MixOutput(nullptr, s.updateFrames);
    if (s.channelEnded)
    {
        // Lowered before the loop, so a channel end signalled while the loop runs is kept for the
        // next update().
        s.channelEnded = false;
        for (Channel* c : s.channels)
            if (c->m_Impl->inUse && c->m_Impl->ended)
                EndChannel(c);
    }
    if (s.driverGeneration != Drivers().generation)
    {
        // Stored before the callback runs, so a list set from inside the callback triggers a fresh
        // notice on the next update(). Several changes between two updates are reported once.
        s.driverGeneration = Drivers().generation;
        if (s.callback)
            s.callback(this, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    }
    return FMOD_OK;
}

// Splits the 64-bit frame count into two halves: a clock of 4294967301, which is 2^32 + 5, gives
// hi 1 and lo 5. Either pointer may be null.
FMOD_RESULT System::getDSPClock(uint32_t* hi, uint32_t* lo)
{
    if (hi)
        *hi = uint32_t(m_Impl->dspClock >> 32);
    if (lo)
        *lo = uint32_t(m_Impl->dspClock);
    return FMOD_OK;
}

// Takes one of three routes. FMOD_OPENUSER builds a raw PCM sound from exinfo alone. A stream with
// its own four file callbacks goes to CreateFileStream(). Anything else has its bytes collected
// and decoded, at once or, with FMOD_NONBLOCKING, in the next update(). *sound is null on the
// error returns past the first check.
FMOD_RESULT System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    Impl& s = *m_Impl;
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!s.initialised)
        return FMOD_ERR_NOTREADY;
    // Recorded before the request is examined further, so requests that fail later are recorded
    // too.
    s_LastSoundMode.store(mode);
    s_LastDecodeBufferSize.store(exinfo ? exinfo->decodebuffersize : 0);
    const uint32_t length = exinfo ? exinfo->length : 0;
    const uint32_t offset = exinfo ? exinfo->fileoffset : 0;

    if (mode & FMOD_OPENUSER)
    {
        if (exinfo == nullptr || exinfo->numchannels <= 0 || exinfo->numchannels > 8 || exinfo->defaultfrequency <= 0)
            return FMOD_ERR_INVALID_PARAM;
        int32_t bits = 0;
        switch (exinfo->format)
        {
            case FMOD_SOUND_FORMAT_PCM8: bits = 8; break;
            case FMOD_SOUND_FORMAT_PCM16: bits = 16; break;
            case FMOD_SOUND_FORMAT_PCM24: bits = 24; break;
            case FMOD_SOUND_FORMAT_PCM32:
            case FMOD_SOUND_FORMAT_PCMFLOAT: bits = 32; break;
            default: return FMOD_ERR_FORMAT;
        }
        // Bytes per frame across all channels: stereo PCM16 gives 2 * (16 / 8) = 4. A length of
        // 402 bytes then makes 100 frames, and the odd 2 bytes are dropped.
        const uint32_t frameBytes = uint32_t(exinfo->numchannels) * (bits / 8);
        // A stream of unknown length read by its callback plays until a read fails.
        const bool endless = length == 0xFFFFFFFFu && (mode & FMOD_CREATESTREAM) && exinfo->pcmreadcallback &&
            exinfo->numsubsounds == 0;
        // The endless marker is the largest 32-bit value, not a real size, so it is exempt from
        // the size limit.
        if ((length > kWavMaxSampleBytes && !endless) || exinfo->numsubsounds < 0 || exinfo->numsubsounds > 1024)
            return FMOD_ERR_INVALID_PARAM;
        auto makeUser = [&](Sound* parent) {
            // FMOD_NONBLOCKING is removed because there is nothing to decode later: the sound is
            // finished within this call.
            Sound* u = NewSound(this, mode & ~FMOD_NONBLOCKING);
            u->m_Impl->parent = parent;
            WavClip& c = u->m_Impl->clip;
            c.format = exinfo->format;
            c.channels = exinfo->numchannels;
            c.bits = bits;
            c.frequency = exinfo->defaultfrequency;
            // An endless sound starts with no frames; MakeEndlessStream() prepares it afterwards.
            c.frames = endless ? 0 : length / frameBytes;
            c.samples.resize_initialized(size_t(c.frames) * frameBytes);
            FinishOpen(u, FMOD_OK);
            return u;
        };
        Sound* created = makeUser(nullptr);
        if (endless && !MakeEndlessStream(created, frameBytes))
        {
            DeleteSound(created);
            return FMOD_ERR_MEMORY;
        }
        // Every subsound gets a buffer of the full length, not a share of it: 400 bytes and 3
        // subsounds means four buffers of 400 bytes, the parent's included.
        for (int32_t i = 0; i < exinfo->numsubsounds; ++i)
            created->m_Impl->subsounds.push_back(makeUser(created));
        created->m_Impl->userData = exinfo->userdata;
        created->m_Impl->pcmRead = exinfo->pcmreadcallback;
        created->m_Impl->pcmSetPos = exinfo->pcmsetposcallback;
        // A sound that is not a stream is filled completely here, so user data and callbacks must
        // be set by now. Streams are left to be read as they play.
        if (created->m_Impl->pcmRead && (mode & FMOD_CREATESTREAM) == 0)
            ReadUserFrames(created, created->m_Impl->clip.frames);
        // Locked after the read callback has run, so user code is not called with the mutex held.
        // The parent alone is listed; its subsounds are reached through it.
        Mutex::AutoLock lock(s.soundsMutex);
        s.sounds.push_back(created);
        *sound = created;
        return FMOD_OK;
    }

    // Memory has no end marker, so a length is required. For a file, 0 is allowed and passed on to
    // ReadFileRange().
    if ((mode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT)) && length == 0)
        return FMOD_ERR_FILE_BAD;
    if (name_or_data == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // The kit reads WAV, MPEG audio, Ogg Vorbis and tracker modules only: another suggested type than
    // those or "detect" is refused.
    const int32_t suggestedType = exinfo ? exinfo->suggestedsoundtype : FMOD_SOUND_TYPE_UNKNOWN;
    if (suggestedType != FMOD_SOUND_TYPE_UNKNOWN && suggestedType != FMOD_SOUND_TYPE_WAV &&
        suggestedType != FMOD_SOUND_TYPE_OGGVORBIS && suggestedType != FMOD_SOUND_TYPE_MPEG &&
        !IsTrackerSoundType(suggestedType))
        return FMOD_ERR_FORMAT;
    // A stream through its own file callbacks is read while it plays.
    const bool ownFile = exinfo && exinfo->useropen && exinfo->userclose && exinfo->userread && exinfo->userseek;
    // All four callbacks are needed for this route, and the memory modes are excluded because
    // name_or_data is then the data itself and not a name to open.
    if ((mode & FMOD_CREATESTREAM) && ownFile && (mode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT)) == 0)
        return CreateFileStream(this, name_or_data, mode, *exinfo, sound);

    Sound* created = NewSound(this, mode);
    Sound::Impl& si = *created->m_Impl;
    si.userData = exinfo ? exinfo->userdata : nullptr;
    FMOD_RESULT result = FMOD_OK;
    const uint8_t* bytes = nullptr;
    size_t byteCount = 0;
    if (mode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT))
    {
        if (length == 0)
            result = FMOD_ERR_FILE_BAD;
        // For FMOD_OPENMEMORY the length counts from the shifted start: offset 16 and length 100
        // cover bytes 16 to 115.
        bytes = reinterpret_cast<const uint8_t*>(name_or_data) + ((mode & FMOD_OPENMEMORY) ? offset : 0);
        byteCount = length;
    }
    else
    {
        result = ReadFileRange(s, exinfo, name_or_data, offset, length, si.pendingBytes);
        // Points into the sound's own buffer, so pendingBytes must stay untouched until the data
        // is decoded.
        bytes = si.pendingBytes.data();
        byteCount = si.pendingBytes.size();
    }
    if (result == FMOD_OK && (mode & FMOD_NONBLOCKING))
    {
        // Decoded by the next update(); errors show as FMOD_OPENSTATE_ERROR.
        if (bytes != si.pendingBytes.data() && !si.pendingBytes.assign(bytes, bytes + byteCount))
        {
            DeleteSound(created);
            return FMOD_ERR_MEMORY;
        }
        si.pendingType = suggestedType;
        // Until update() has finished the open, playSound() finds a state other than READY and
        // returns FMOD_ERR_NOTREADY. The data and type are stored before this, so they are
        // complete when the sound is queued.
        si.openState.store(FMOD_OPENSTATE_LOADING, std::memory_order_release);
        Mutex::AutoLock lock(s.soundsMutex);
        s.sounds.push_back(created);
        s.opening.push_back(created);
        // Raised while the lock is held and after the sound is in the queue, so an update() that
        // sees the flag also finds the sound.
        s.openingQueued.store(true, std::memory_order_release);
        *sound = created;
        return FMOD_OK;
    }
    if (result == FMOD_OK)
        result = DecodeSoundData(si, bytes, byteCount, suggestedType);
    si.pendingBytes.clear();
    si.pendingBytes.shrink_to_fit();
    if (result != FMOD_OK)
    {
        // The sound has not been added to s.sounds yet, so deleting it leaves no stale pointer for
        // close() to trip over.
        DeleteSound(created);
        return result;
    }
    FinishOpen(created, FMOD_OK);
    Mutex::AutoLock lock(s.soundsMutex);
    s.sounds.push_back(created);
    *sound = created;
    return FMOD_OK;
}

namespace
{
    // The free channel slot freed longest ago, reset for a new playback in the master group.
    Channel* TakeChannel(System::Impl& s, bool paused)
    {
        Channel* best = nullptr;
        // Reusing the slot that has been free the longest keeps an old handle from pointing at a
        // new playback for as long as possible. On a tie, the earlier slot wins. With all slots in
        // use the result is null; no playing channel is cut off.
        for (Channel* c : s.channels)
            if (!c->m_Impl->inUse && (best == nullptr || c->m_Impl->freedAt < best->m_Impl->freedAt))
                best = c;
        if (best == nullptr)
            return nullptr;
        Channel::Impl& ch = *best->m_Impl;
        System* system = ch.system;
        const uint64_t freedAt = ch.freedAt;
        // Destroying and rebuilding in place resets every field to its default while the address
        // stays the same, which the channel's m_Impl pointer needs. What must outlast the reset is
        // saved above and restored below.
        ch.~Impl();
        new (&ch) Channel::Impl();
        ch.system = system;
        ch.freedAt = freedAt;
        ch.inUse = true;
        ch.paused = paused;
        ch.group = s.master;
        s.master->m_Impl->channels.push_back(best);
        // The caller gives the channel its source before any mix.
        s.knownSilent = false;
        return best;
    }
}

// Starts a sound on a free channel. The checks come before TakeChannel(), because a slot once
// taken is in use and listed in the master group.
FMOD_RESULT System::playSound(FMOD_CHANNELINDEX, Sound* sound, bool paused, Channel** channel)
{
    Impl& s = *m_Impl;
    if (channel)
        *channel = nullptr;
    if (sound == nullptr || channel == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    Sound::Impl& si = *sound->m_Impl;
    if (si.openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    Channel* best = TakeChannel(s, paused);
    if (best == nullptr)
        return FMOD_ERR_CHANNEL_ALLOC;
    Channel::Impl& ch = *best->m_Impl;
    // The read position of a callback stream is kept in the Sound, not the channel, so it is
    // rewound here. The first playback needs no seek, hence the test of streamStarted.
    if (si.pcmRead && (si.mode & FMOD_CREATESTREAM))
    {
        // Each playback of a script stream reads it from the start.
        if (si.streamStarted && si.pcmSetPos)
            si.pcmSetPos(reinterpret_cast<FMOD_SOUND*>(sound), 0, 0, FMOD_TIMEUNIT_PCM);
        si.streamStarted = true;
        si.framesRead = 0;
        si.windowStart = 0;
        si.readEnded = false;
        // Restores the frame count to the size of the whole sample window. A window of 16000 bytes
        // in stereo PCM16 holds 16000 / (2 * 2) = 4000 frames.
        if (si.endless)
            si.clip.frames = uint32_t(
                si.clip.samples.size() / (uint32_t(si.clip.channels) * uint32_t(si.clip.bits / 8)));
    }
    ch.sound = sound;
    ch.frequency = float(si.clip.frequency);
    // Only the loop and 2D/3D bits carry over; the open flags concern the sound, not its playback.
    // If neither dimension is named, the channel is 2D.
    ch.mode = si.mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_2D | FMOD_3D);
    if ((ch.mode & (FMOD_2D | FMOD_3D)) == 0)
        ch.mode |= FMOD_2D;
    si.playing++;
    *channel = best;
    return FMOD_OK;
}

// Plays a DSP as a source in place of a sound. It must belong to this system, and it is taken out
// of any chain before it gets a channel.
FMOD_RESULT System::playDSP(FMOD_CHANNELINDEX, DSP* dsp, bool paused, Channel** channel)
{
    Impl& s = *m_Impl;
    if (channel)
        *channel = nullptr;
    if (dsp == nullptr || channel == nullptr || dsp->m_Impl->system != this)
        return FMOD_ERR_INVALID_PARAM;
    if (!s.initialised)
        return FMOD_ERR_NOTREADY;
    // A DSP is run by one chain or channel at a time.
    dsp->remove();
    for (Channel* c : s.channels)
        if (c->m_Impl->inUse && c->m_Impl->dspSource == dsp)
            return FMOD_ERR_INVALID_PARAM;
    Channel* best = TakeChannel(s, paused);
    if (best == nullptr)
        return FMOD_ERR_CHANNEL_ALLOC;
    Channel::Impl& ch = *best->m_Impl;
    ch.dspSource = dsp;
    // A DSP generates at the mixer's own rate, so the channel's frequency equals it and no
    // resampling is called for.
    ch.frequency = float(s.sampleRate);
    ch.mode = FMOD_2D;
    *channel = best;
    return FMOD_OK;
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    if (channelgroup == nullptr || !m_Impl->initialised)
        return FMOD_ERR_INVALID_PARAM;
    ChannelGroup* g = NewGroup(this, name);
    m_Impl->groups.push_back(g);
    m_Impl->master->addGroup(g);
    *channelgroup = g;
    return FMOD_OK;
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    return RequiredOut(channelgroup, m_Impl->master);
}

// Builds a bare DSP through createDSPByType(), attaches the user's description and then runs its
// create callback. *dsp is set on success alone.
FMOD_RESULT System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    if (description == nullptr || dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (description->numparameters < 0 || (description->numparameters > 0 && description->paramdesc == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    DSP* created = nullptr;
    FMOD_RESULT r = createDSPByType(FMOD_DSP_TYPE_UNKNOWN, &created);
    if (r != FMOD_OK)
        return r;
    // Stored before the create callback, so the callback finds its description and user data in
    // place. The copy is shallow: paramdesc still points to the caller's array.
    created->m_Impl->description = *description;
    created->m_Impl->userData = description->userdata;
    if (description->create && (r = description->create(DSPState(created))) != FMOD_OK)
    {
        // A DSP whose create failed goes without its release callback.
        created->m_Impl->description.release = nullptr;
        created->release();
        return r;
    }
    *dsp = created;
    return FMOD_OK;
}

FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    if (dsp == nullptr || type < FMOD_DSP_TYPE_UNKNOWN || type > FMOD_DSP_TYPE_HIGHPASS)
        return FMOD_ERR_INVALID_PARAM;
    DSP* d = LUDEX_NEW(DSP, kMemFMODOther)();
    d->m_Impl = LUDEX_NEW(DSP::Impl, kMemFMODOther)();
    d->m_Impl->system = this;
    d->m_Impl->type = type;
    // Listing the DSP here is what lets close() find and delete it if the caller never releases
    // it.
    m_Impl->dsps.push_back(d);
    *dsp = d;
    return FMOD_OK;
}

// There is one listener, index 0, and the velocity argument is ignored. All vectors are checked
// before the first is stored, so a bad forward vector leaves the position unchanged as well.
FMOD_RESULT System::set3DListenerAttributes(int32_t listener, const FMOD_VECTOR* pos, const FMOD_VECTOR*,
    const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    if (!IsFiniteVector(pos) || !IsFiniteVector(forward) || !IsFiniteVector(up))
        return FMOD_ERR_INVALID_FLOAT;
    if (pos)
        m_Impl->listener.pos = *pos;
    if (forward)
        m_Impl->listener.forward = *forward;
    if (up)
        m_Impl->listener.up = *up;
    return FMOD_OK;
}

FMOD_RESULT System::getChannelsPlaying(int32_t* channels)
{
    int32_t n = 0;
    // Counts occupied slots, which includes paused channels and those that have ended but wait for
    // update() to free them.
    for (Channel* c : m_Impl->channels)
        n += c->m_Impl->inUse ? 1 : 0;
    return OptionalOut(channels, n);
}
