// The engine's own audio kit: a system that owns sounds, channels, channel groups and DSP units,
// keeps their state on a DSP clock and mixes floats into a stereo buffer. Output goes nowhere, to a
// caller's buffer (MixOutput) or to a WAV file written by update(). Clips are RIFF WAV files
// (PCM 8/16/24/32-bit or float), decoded with libsndfile, Ogg Vorbis files, decoded with libvorbis
// (a compressed sample or stream of one reports FMOD_SOUND_FORMAT_VORBIS), MPEG audio over libmpg123,
// and tracker modules (MOD, S3M, XM, IT) rendered by libopenmpt.
//
// Threads: every call is made on one thread, except System::createSound, which may also be called
// from one other thread (an asynchronous read completion).
#pragma once

#include <cstdint>

typedef int FMOD_RESULT;
enum : FMOD_RESULT
{
    FMOD_OK = 0,
    FMOD_ERR_CHANNEL_ALLOC = 10,
    FMOD_ERR_FILE_BAD = 19,
    FMOD_ERR_FILE_COULDNOTSEEK = 20,
    FMOD_ERR_FILE_EOF = 22,
    FMOD_ERR_INITIALIZED = 32,
    FMOD_ERR_INVALID_ADDRESS = 33,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_INTERNAL = 28,
    FMOD_ERR_HTTP_TIMEOUT = 30,
    FMOD_ERR_INVALID_FLOAT = 35,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_NOTREADY = 54,
    FMOD_ERR_OUTPUT_INIT = 60,
    FMOD_ERR_UNSUPPORTED = 80,
    FMOD_RESULT_COUNT = 96,
};

// The kit's text for a result code; "Unknown error." outside the table.
const char* FMOD_ErrorString(FMOD_RESULT result);

typedef uint32_t FMOD_MODE;
enum : FMOD_MODE
{
    FMOD_DEFAULT = 0x0,
    FMOD_LOOP_OFF = 0x1,
    FMOD_LOOP_NORMAL = 0x2,
    FMOD_2D = 0x8,
    FMOD_3D = 0x10,
    FMOD_HARDWARE = 0x20,
    FMOD_SOFTWARE = 0x40,
    FMOD_CREATESTREAM = 0x80,
    FMOD_CREATESAMPLE = 0x100,
    FMOD_CREATECOMPRESSEDSAMPLE = 0x200,
    FMOD_OPENUSER = 0x400,
    FMOD_OPENMEMORY = 0x800,
    FMOD_ACCURATETIME = 0x4000,
    FMOD_NONBLOCKING = 0x10000,
    FMOD_OPENMEMORY_POINT = 0x10000000,
};

enum FMOD_SOUND_FORMAT : int32_t
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
    FMOD_SOUND_FORMAT_MPEG = 14,    // kept compressed: its samples cannot be locked
    FMOD_SOUND_FORMAT_VORBIS = 15,  // kept compressed: its samples cannot be locked
};

// The kit plays WAV, MPEG audio, Ogg Vorbis and tracker module (IT, MOD, S3M, XM) data; the codes are
// the ones the engine's clip types use.
enum FMOD_SOUND_TYPE : int32_t
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    FMOD_SOUND_TYPE_USER = 1,
    FMOD_SOUND_TYPE_IT = 10,
    FMOD_SOUND_TYPE_MOD = 12,
    FMOD_SOUND_TYPE_MPEG = 13,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_S3M = 17,
    FMOD_SOUND_TYPE_WAV = 20,
    FMOD_SOUND_TYPE_XM = 21,
};

typedef uint32_t FMOD_TIMEUNIT;
enum : FMOD_TIMEUNIT
{
    FMOD_TIMEUNIT_MS = 1,
    FMOD_TIMEUNIT_PCM = 2,
    FMOD_TIMEUNIT_PCMBYTES = 4,
};

enum FMOD_OPENSTATE : int32_t
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2,
};

enum FMOD_CHANNELINDEX : int32_t
{
    FMOD_CHANNEL_FREE = -1,
};

enum FMOD_CHANNEL_CALLBACKTYPE : int32_t
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
    FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE = 1,
};

enum FMOD_DELAYTYPE : int32_t
{
    FMOD_DELAYTYPE_END_MS = 0,
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
    FMOD_DELAYTYPE_MAX = 4,
};

enum FMOD_DSP_TYPE : int32_t
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    FMOD_DSP_TYPE_MIXER = 1,
    FMOD_DSP_TYPE_LOWPASS = 2,
    FMOD_DSP_TYPE_HIGHPASS = 3,
};

enum FMOD_OUTPUTTYPE : int32_t
{
    // The selected output device (see SoundKit_SetDrivers): mixes into the system's output file, if any.
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    // Writes every mixed block to the WAV file named at init.
    FMOD_OUTPUTTYPE_WAVWRITER = 1,
    FMOD_OUTPUTTYPE_NOSOUND = 2,
};

// 1 mono, 2 stereo ... 7 the last mode; the mixer always mixes stereo.
typedef int32_t FMOD_SPEAKERMODE;
enum : FMOD_SPEAKERMODE
{
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_MAX = 7,
};

struct FMOD_GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

enum FMOD_SYSTEM_CALLBACKTYPE : int32_t
{
    // The list of output devices changed; delivered by System::update.
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
};

struct FMOD_VECTOR
{
    float x, y, z;
};

// A channel's reverb send: Room is the level it feeds the system's reverb with, in millibels
// (-10000 sends nothing, 0 full level, at most 1000). Direct, Flags and ConnectionPoint are kept, unused.
struct FMOD_REVERB_CHANNELPROPERTIES
{
    int32_t Direct;
    int32_t Room;
    uint32_t Flags;
    void* ConnectionPoint;
};

// The system's reverb ("SFX Reverb", a DSP fed by every channel's room send). Room is its output
// level in millibels: -10000 (the default) switches it off, 0 is full level.
struct FMOD_REVERB_PROPERTIES
{
    int32_t Room;
    float DecayTime;  // seconds to fall by 60 dB, 0.1 .. 20
};

// The kit's debug output bits (this kit keeps the level and prints nothing).
typedef uint32_t FMOD_DEBUGLEVEL;

// Settings given before init. cbsize must be the record's size (128); the other members are the
// stack sizes of the kit's threads in bytes (0: the kit's own).
struct FMOD_ADVANCEDSETTINGS
{
    int32_t cbsize;
    uint32_t stackSizeStream;
    uint32_t stackSizeNonBlocking;
    uint32_t stackSizeMixer;
    uint8_t reserved[112];
};
static_assert(sizeof(FMOD_ADVANCEDSETTINGS) == 128, "the advanced settings are a 128-byte record");

// The driver data init takes on the phone's output: the audio session's category code (1 ambient,
// 2 solo ambient, 4 play and record), whether output is forced to the speaker, whether other
// applications' audio mixes in.
struct SoundKitIOSDriverData
{
    uint32_t sessionCategory;
    uint8_t forceSpeakerOutput;
    uint8_t mixWithOtherAudio;
};

// What a block of kit memory holds, as the memory callbacks are told.
typedef uint32_t FMOD_MEMORY_TYPE;
enum : FMOD_MEMORY_TYPE
{
    FMOD_MEMORY_STREAM_FILE = 1,    // file bytes read for a sound, until decoded
    FMOD_MEMORY_STREAM_DECODE = 2,  // decoded blocks of a stream
    FMOD_MEMORY_SAMPLEDATA = 4,     // a sound's samples as the mixer reads them
    FMOD_MEMORY_NORMAL = 8,         // everything else
    FMOD_MEMORY_ALL = 0xFFFFFFFF,
};
typedef void* (*FMOD_MEMORY_ALLOCCALLBACK)(uint32_t size, FMOD_MEMORY_TYPE type);
typedef void* (*FMOD_MEMORY_REALLOCCALLBACK)(void* ptr, uint32_t size, FMOD_MEMORY_TYPE type);
typedef void (*FMOD_MEMORY_FREECALLBACK)(void* ptr, FMOD_MEMORY_TYPE type);

// Opens name for reading: the file's size and a handle for the other three. The kit reads the
// sounds it opens by path through these when they are installed (System::setFileSystem).
typedef FMOD_RESULT (
    *FMOD_FILE_OPENCALLBACK)(const char* name, int32_t unicode, uint32_t* filesize, void** handle, void** userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSECALLBACK)(void* handle, void* userdata);
// Reads up to sizebytes; fewer bytes than asked answer FMOD_ERR_FILE_EOF with the count read.
typedef FMOD_RESULT (
    *FMOD_FILE_READCALLBACK)(void* handle, void* buffer, uint32_t sizebytes, uint32_t* bytesread, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_SEEKCALLBACK)(void* handle, uint32_t pos, void* userdata);

// The C handle of a sound, as callbacks receive it (a FMOD::Sound*).
struct FMOD_SOUND;
// Fills datalen bytes of a user sound's samples, in its format, from its current read position.
typedef FMOD_RESULT (*FMOD_SOUND_PCMREADCALLBACK)(FMOD_SOUND* sound, void* data, uint32_t datalen);
// Moves a user sound's read position (a stream starting again).
typedef FMOD_RESULT (
    *FMOD_SOUND_PCMSETPOSCALLBACK)(FMOD_SOUND* sound, int32_t subsound, uint32_t position, FMOD_TIMEUNIT postype);

// Where the bytes of a sound are and, for FMOD_OPENUSER, what the sound holds.
struct FMOD_CREATESOUNDEXINFO
{
    int32_t cbsize;
    uint32_t length;      // bytes of the file range or memory; PCM bytes per subsound for FMOD_OPENUSER
    uint32_t fileoffset;  // start of the file range
    int32_t numchannels;  // FMOD_OPENUSER
    int32_t defaultfrequency;
    FMOD_SOUND_FORMAT format;
    int32_t numsubsounds;       // FMOD_OPENUSER: subsounds of the created container
    uint32_t decodebuffersize;  // a stream's decode block in sample frames; recorded only
    int32_t suggestedsoundtype;
    void* userdata;
    // FMOD_OPENUSER: a sample is read whole at creation, in blocks of at most 16 KiB; a stream is
    // read as its channels reach the data, once per playback (its loops replay what was read), and
    // each playback after the first sets the position to 0 first.
    FMOD_SOUND_PCMREADCALLBACK pcmreadcallback;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmsetposcallback;
    // A sound opened by name reads its file through these in place of the system's (all four, or
    // none); the open callback starts with fileuserdata as its user data.
    FMOD_FILE_OPENCALLBACK useropen;
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
    void* fileuserdata;
};

namespace FMOD
{
    class System;
    class Sound;
    class Channel;
    class ChannelGroup;
    class DSP;
    class DSPConnection;
    class OutputRecorder;
}

// An output plug-in (System::registerOutput): its drivers, and the initialisation that gets the
// output's rate and channel count and answers the sample format it takes.
struct FMOD_OUTPUT_STATE
{
    void* plugindata;
};
typedef FMOD_RESULT (*FMOD_OUTPUT_GETNUMDRIVERSCALLBACK)(FMOD_OUTPUT_STATE* state, int32_t* numdrivers);
typedef FMOD_RESULT (
    *FMOD_OUTPUT_GETDRIVERNAMECALLBACK)(FMOD_OUTPUT_STATE* state, int32_t id, char* name, int32_t namelen);
typedef FMOD_RESULT (*FMOD_OUTPUT_INITCALLBACK)(FMOD_OUTPUT_STATE* state, int32_t selecteddriver, uint32_t flags,
    int32_t* outputrate, int32_t outputchannels, FMOD_SOUND_FORMAT* outputformat, int32_t dspbufferlength,
    int32_t dspnumbuffers, void* extradriverdata);
struct FMOD_OUTPUT_DESCRIPTION
{
    const char* name;
    uint32_t version;
    int32_t polling;
    FMOD_OUTPUT_GETNUMDRIVERSCALLBACK getnumdrivers;
    FMOD_OUTPUT_GETDRIVERNAMECALLBACK getdrivername;
    FMOD_OUTPUT_INITCALLBACK init;
};

typedef FMOD_RESULT (
    *FMOD_SYSTEM_CALLBACK)(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commanddata1, void* commanddata2);
// Gain of a 3D channel at a distance from the listener, replacing the built-in inverse-distance rolloff.
typedef float (*FMOD_3D_ROLLOFFCALLBACK)(FMOD::Channel* channel, float distance);

typedef FMOD_RESULT (*FMOD_CHANNEL_CALLBACK)(FMOD::Channel* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* commanddata1,
    void* commanddata2);

// State handed to a custom DSP's read.
struct FMOD_DSP_STATE
{
    FMOD::DSP* instance;
    void* plugindata;
};

// Processes length frames of interleaved samples in place of copying inbuffer to outbuffer.
typedef FMOD_RESULT (*FMOD_DSP_READCALLBACK)(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, uint32_t length,
    int32_t inchannels, int32_t outchannels);

// Called by DSP::release before the DSP goes.
typedef FMOD_RESULT (*FMOD_DSP_RELEASECALLBACK)(FMOD_DSP_STATE* state);

// Called by System::createDSP once the DSP holds its description; a failure fails the creation
// (the release callback is then not called).
typedef FMOD_RESULT (*FMOD_DSP_CREATECALLBACK)(FMOD_DSP_STATE* state);
// Called by DSP::reset.
typedef FMOD_RESULT (*FMOD_DSP_RESETCALLBACK)(FMOD_DSP_STATE* state);
// Called by Channel::setPosition on a channel started by playDSP (position in PCM frames); without
// it the call is unsupported there.
typedef FMOD_RESULT (*FMOD_DSP_SETPOSITIONCALLBACK)(FMOD_DSP_STATE* state, uint32_t position);
// Called by DSP::setParameter and DSP::getParameter for an index below numparameters.
typedef FMOD_RESULT (*FMOD_DSP_SETPARAMCALLBACK)(FMOD_DSP_STATE* state, int32_t index, float value);
typedef FMOD_RESULT (*FMOD_DSP_GETPARAMCALLBACK)(FMOD_DSP_STATE* state, int32_t index, float* value, char* valuestr);

// One parameter of a custom DSP, as DSP::getParameterInfo reports it.
struct FMOD_DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};

struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    FMOD_DSP_READCALLBACK read;
    // Copied to the DSP's user data by System::createDSP.
    void* userdata;
    FMOD_DSP_RELEASECALLBACK release;
    int32_t channels;  // 1: read writes mono when played by playDSP (spread to both sides); else stereo
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_SETPOSITIONCALLBACK setposition;
    int32_t numparameters;
    // numparameters entries; the kit keeps the pointer, the caller keeps the array alive.
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    FMOD_DSP_GETPARAMCALLBACK getparameter;
};

// An output device of this machine as every system sees it. The table stands in for the
// platform's device list: tests replace it to make devices fail, refuse rates or come and go.
struct SoundKitDriver
{
    const char* name;
    FMOD_GUID guid;
    int32_t rate;  // the device's own output rate
    FMOD_SPEAKERMODE speakerMode;
    int32_t maxRate;                  // software rates above it are refused; 0: any
    FMOD_SPEAKERMODE maxSpeakerMode;  // speaker modes above it are refused; 0: any
    bool failsInit;                   // the device cannot be opened
};

// Replaces the device table (null or count 0: the one default device, 48 kHz stereo). Every system
// reports the change through its system callback at its next update. Main thread only.
void SoundKit_SetDrivers(const SoundKitDriver* drivers, int32_t count);

// What the last createSound of any system was asked for: its mode and decode buffer size.
struct SoundKitSoundRequest
{
    FMOD_MODE mode;
    uint32_t decodebuffersize;
};
SoundKitSoundRequest SoundKit_GetLastSoundRequest();

// What the last system was told while it started: the debug level, its advanced settings and the
// driver data of its last init on the device output.
struct SoundKitStartUp
{
    FMOD_DEBUGLEVEL debugLevel;
    bool advancedSettingsGiven;
    FMOD_ADVANCEDSETTINGS advancedSettings;
    bool driverDataGiven;
    SoundKitIOSDriverData driverData;
};
SoundKitStartUp SoundKit_GetStartUp();

namespace FMOD
{
    // Installs the memory callbacks the kit allocates sample and file memory with (memtypeflags:
    // the types they serve; the others keep the kit's own allocator). Only while no system exists;
    // null callbacks go back to the kit's own. The pool is not supported (must be null).
    FMOD_RESULT Memory_Initialize(void* poolmem, int32_t poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
        FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE memtypeflags);

    FMOD_RESULT System_Create(System** system);
    FMOD_RESULT Debug_GetLevel(FMOD_DEBUGLEVEL* level);
    FMOD_RESULT Debug_SetLevel(FMOD_DEBUGLEVEL level);

    class System
    {
    public:
        FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
        FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
        // The WAV file the auto-detected output writes (null: none). Kept across close and init.
        FMOD_RESULT setOutputFile(const char* path);
        FMOD_RESULT getVersion(uint32_t* version);
        FMOD_RESULT getNumDrivers(int32_t* numdrivers);
        FMOD_RESULT getDriver(int32_t* driver);
        // Switches devices; once initialised, a device that fails to open leaves the current one.
        FMOD_RESULT setDriver(int32_t driver);
        FMOD_RESULT getDriverInfo(int32_t id, char* name, int32_t namelen, FMOD_GUID* guid);
        FMOD_RESULT getDriverCaps(int32_t id, uint32_t* caps, int32_t* controlpaneloutputrate,
            FMOD_SPEAKERMODE* controlpanelspeakermode);
        FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE speakermode);
        FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* speakermode);
        FMOD_RESULT setSoftwareChannels(int32_t numsoftwarechannels);
        FMOD_RESULT getSoftwareChannels(int32_t* numsoftwarechannels);
        FMOD_RESULT setStreamBufferSize(uint32_t filebuffersize, FMOD_TIMEUNIT filebuffersizetype);
        FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
        // The file callbacks sounds opened by path are read through (all four, or none: the kit's own).
        // Set before sounds are created: a read on another thread is not fenced against a change.
        FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
            FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek, int32_t blockalign);
        FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
        FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
        FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
        FMOD_RESULT setSoftwareFormat(int32_t samplerate, int32_t numoutputchannels);
        FMOD_RESULT getSoftwareFormat(int32_t* samplerate, int32_t* numoutputchannels);
        FMOD_RESULT setDSPBufferSize(uint32_t bufferlength, int32_t numbuffers);
        FMOD_RESULT getDSPBufferSize(uint32_t* bufferlength, int32_t* numbuffers);
        // Refused (FMOD_ERR_INVALID_PARAM) without a record of the right size or once initialised.
        FMOD_RESULT setAdvancedSettings(FMOD_ADVANCEDSETTINGS* settings);
        // extradriverdata: the WAV file path for FMOD_OUTPUTTYPE_WAVWRITER; on the device output
        // (FMOD_OUTPUTTYPE_AUTODETECT) a SoundKitIOSDriverData or null.
        FMOD_RESULT init(int32_t maxchannels, uint32_t flags, void* extradriverdata);
        FMOD_RESULT close();
        FMOD_RESULT release();
        // Opens loading sounds, mixes the frames due (see setUpdateFrames) and fires end callbacks.
        FMOD_RESULT update();
        // Frames update() mixes each call (0: none, the caller pulls with MixOutput).
        FMOD_RESULT setUpdateFrames(uint32_t frames);
        // Mixes frames of interleaved stereo into out (null: mix and discard), advancing the DSP clock.
        FMOD_RESULT MixOutput(float* out, uint32_t frames);
        FMOD_RESULT getDSPClock(uint32_t* hi, uint32_t* lo);

        // name_or_data is a path, or the bytes with FMOD_OPENMEMORY / FMOD_OPENMEMORY_POINT; unused for FMOD_OPENUSER.
        // A suggested type of 0 takes the data's own (WAV, MPEG audio, Ogg Vorbis or a tracker module);
        // one of those suggested takes only that; any other is FMOD_ERR_FORMAT.
        FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
            Sound** sound);
        FMOD_RESULT playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel);
        // Plays what the DSP's read writes (its input is silence) on a free channel, taking the DSP
        // out of any chain; the channel ends when the DSP is released.
        FMOD_RESULT playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel);
        FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
        FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
        FMOD_RESULT createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp);
        FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
        // Where listener 0 is and which way it faces; 3D channels pan by their side of it.
        FMOD_RESULT set3DListenerAttributes(int32_t listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
            const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
        FMOD_RESULT getChannelsPlaying(int32_t* channels);
        // Output plug-ins: registering a description again answers its first handle; a recorder runs
        // a registered output (its init must take float samples) beside the system's own output.
        FMOD_RESULT registerOutput(FMOD_OUTPUT_DESCRIPTION* description, uint32_t* handle);
        FMOD_RESULT getPluginInfo(uint32_t handle, char* name, int32_t namelen, uint32_t* version);
        FMOD_RESULT createOutputRecorder(uint32_t handle, OutputRecorder** recorder);
        // The system's reverb; a decay outside 0.1 .. 20 s or a room level outside -10000 .. 0 is refused.
        FMOD_RESULT setReverbProperties(const FMOD_REVERB_PROPERTIES* prop);
        FMOD_RESULT getReverbProperties(FMOD_REVERB_PROPERTIES* prop);

        struct Impl;
        Impl* m_Impl;
    };

    class Sound
    {
    public:
        FMOD_RESULT release();
        FMOD_RESULT getSystemObject(System** system);
        // Sample memory of a ready, non-streamed sound from a byte offset; a range past the end wraps to
        // the start as a second region.
        FMOD_RESULT lock(uint32_t offset, uint32_t length, void** ptr1, void** ptr2, uint32_t* len1, uint32_t* len2);
        FMOD_RESULT unlock(void* ptr1, void* ptr2, uint32_t len1, uint32_t len2);
        FMOD_RESULT getNumSubSounds(int32_t* numsubsounds);
        FMOD_RESULT getSubSound(int32_t index, Sound** subsound);
        FMOD_RESULT getLength(uint32_t* length, FMOD_TIMEUNIT lengthtype);
        FMOD_RESULT getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int32_t* channels, int32_t* bits);
        FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int32_t* priority);
        FMOD_RESULT getOpenState(FMOD_OPENSTATE* openstate, uint32_t* percentbuffered, bool* starving);
        FMOD_RESULT setLoopPoints(uint32_t loopstart, FMOD_TIMEUNIT loopstarttype, uint32_t loopend,
            FMOD_TIMEUNIT loopendtype);
        FMOD_RESULT getLoopPoints(uint32_t* loopstart, FMOD_TIMEUNIT loopstarttype, uint32_t* loopend,
            FMOD_TIMEUNIT loopendtype);
        FMOD_RESULT getMode(FMOD_MODE* mode);
        FMOD_RESULT setUserData(void* userdata);
        FMOD_RESULT getUserData(void** userdata);

        struct Impl;
        Impl* m_Impl;
    };

    class Channel
    {
    public:
        FMOD_RESULT stop();
        FMOD_RESULT setPaused(bool paused);
        FMOD_RESULT getPaused(bool* paused);
        FMOD_RESULT setVolume(float volume);
        FMOD_RESULT getVolume(float* volume);
        FMOD_RESULT setFrequency(float frequency);
        FMOD_RESULT getFrequency(float* frequency);
        FMOD_RESULT setPan(float pan);
        FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo);
        FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo);
        FMOD_RESULT setMute(bool mute);
        FMOD_RESULT getMute(bool* mute);
        FMOD_RESULT setPriority(int32_t priority);
        FMOD_RESULT getPriority(int32_t* priority);
        FMOD_RESULT setPosition(uint32_t position, FMOD_TIMEUNIT postype);
        FMOD_RESULT getPosition(uint32_t* position, FMOD_TIMEUNIT postype);
        FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
        FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop);
        FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);
        FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
        FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
        FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
        FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
        FMOD_RESULT set3DSpread(float angle);
        FMOD_RESULT set3DPanLevel(float level);
        FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
        FMOD_RESULT isPlaying(bool* isplaying);
        FMOD_RESULT isVirtual(bool* isvirtual);
        FMOD_RESULT setMode(FMOD_MODE mode);
        FMOD_RESULT getMode(FMOD_MODE* mode);
        FMOD_RESULT getCurrentSound(Sound** sound);
        FMOD_RESULT setUserData(void* userdata);
        FMOD_RESULT getUserData(void** userdata);

        struct Impl;
        Impl* m_Impl;
    };

    class ChannelGroup
    {
    public:
        FMOD_RESULT release();
        FMOD_RESULT setVolume(float volume);
        FMOD_RESULT getVolume(float* volume);
        FMOD_RESULT setAudibilityFactor(float factor);
        FMOD_RESULT setPitch(float pitch);
        FMOD_RESULT getPitch(float* pitch);
        FMOD_RESULT setMute(bool mute);
        FMOD_RESULT getMute(bool* mute);
        // Moves the group under this one, away from its previous parent.
        FMOD_RESULT addGroup(ChannelGroup* group);
        FMOD_RESULT getNumGroups(int32_t* numgroups);
        FMOD_RESULT getGroup(int32_t index, ChannelGroup** group);
        FMOD_RESULT getParentGroup(ChannelGroup** group);
        // The group's head DSP. An added DSP goes between the head and its first input, so the chain
        // reads head <- last added <- ... <- first added (<- the master's mix unit). The master's
        // head is input 0 of the system's output unit, whose input 1 is the reverb "SFX Reverb";
        // the reverb is heard where it is connected: at the output unit, or in the master's mix unit
        // (then through the master's effects and volume).
        FMOD_RESULT getDSPHead(DSP** dsp);
        FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
        FMOD_RESULT getNumChannels(int32_t* numchannels);
        FMOD_RESULT getChannel(int32_t index, Channel** channel);

        struct Impl;
        Impl* m_Impl;
    };

    class DSP
    {
    public:
        FMOD_RESULT release();
        // Takes the DSP out of the channel or group chain that runs it (nothing when in none).
        FMOD_RESULT remove();
        FMOD_RESULT getSystemObject(System** system);
        FMOD_RESULT addInput(DSP* target, DSPConnection** connection);
        FMOD_RESULT getNumInputs(int32_t* numinputs);
        FMOD_RESULT getInput(int32_t index, DSP** input, DSPConnection** inputconnection);
        FMOD_RESULT getNumOutputs(int32_t* numoutputs);
        FMOD_RESULT getOutput(int32_t index, DSP** output, DSPConnection** outputconnection);
        // Cuts every input and/or output connection.
        FMOD_RESULT disconnectAll(bool inputs, bool outputs);
        // The DSP's name (32 bytes with its end) and a version of 0; the other outputs are 0 (each may be null).
        FMOD_RESULT getInfo(char* name, uint32_t* version, int32_t* channels, int32_t* configwidth,
            int32_t* configheight);
        FMOD_RESULT setActive(bool active);
        FMOD_RESULT getActive(bool* active);
        FMOD_RESULT setBypass(bool bypass);
        FMOD_RESULT getBypass(bool* bypass);
        // A custom DSP with parameters forwards these to its callbacks (index below numparameters);
        // the built-in types keep 16 values.
        FMOD_RESULT setParameter(int32_t index, float value);
        FMOD_RESULT getParameter(int32_t index, float* value);
        FMOD_RESULT getParameter(int32_t index, float* value, char* valuestr, int32_t valuestrlen);
        FMOD_RESULT getNumParameters(int32_t* numparams);
        FMOD_RESULT getParameterInfo(int32_t index, char* name, char* label, char* description, int32_t descriptionlen,
            float* min, float* max);
        FMOD_RESULT reset();
        FMOD_RESULT getUserData(void** userdata);
        FMOD_RESULT setUserData(void* userdata);

        struct Impl;
        Impl* m_Impl;
    };

    class DSPConnection
    {
    public:
        FMOD_RESULT setMix(float volume);
        FMOD_RESULT getMix(float* volume);
        FMOD_RESULT getInput(DSP** input);
        FMOD_RESULT getOutput(DSP** output);

        DSP* m_Input;
        DSP* m_Output;
        float m_Mix;
    };

    // An output plug-in run by the system (System::createOutputRecorder); released by its owner or
    // with the system.
    class OutputRecorder
    {
    public:
        FMOD_RESULT release();
        // The state its plug-in's callbacks get.
        FMOD_OUTPUT_STATE* getState();

        struct Impl;
        Impl* m_Impl;
    };
}

// The volumes the channel was given with setVolume since it started, oldest first: the most recent
// ones, up to capacity, are written to volumes; answers how many were set in all. Main thread only.
int32_t SoundKit_GetVolumesSet(FMOD::Channel* channel, float* volumes, int32_t capacity);
