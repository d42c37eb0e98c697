/*
 * Recognises tracker modules by their signature bytes and renders them through libopenmpt into a
 * float WavClip. DecodeTracker first holds the signature against the type the caller expects, then
 * loads the module and holds the loader's own type name against it too. A small adapter gives the
 * module the Channels, Rate and Decode calls that the DecodeAllFrames template works with.
 * DecodeTracker owns the module handle and the adapter only borrows it.
 */
#include "Platform/SoundKit/TrackerFile.h"

#include <cstring>
#include <libopenmpt/libopenmpt.h>

namespace
{
    constexpr int32_t kTrackerRate = 44100;

    // The four-byte tags at offset 1080 of a 31-sample MOD file: "M.K." and its kin, "FLTn",
    // "nCHN" and "nnCH".
    bool IsModTag(const uint8_t* t)
    {
        static const char* const kTags[] = {"M.K.", "M!K!", "M&K!", "N.T.", "FLT4", "FLT8", "CD81", "OKTA", "OCTA"};
        for (const char* tag : kTags)
            if (memcmp(t, tag, 4) == 0)
                return true;
        const auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
        if (digit(t[0]) && t[1] == 'C' && t[2] == 'H' && t[3] == 'N')
            return true;
        return digit(t[0]) && digit(t[1]) && t[2] == 'C' && t[3] == 'H';
    }

    // Feeds the renderer's frames to DecodeAllFrames.
    class TrackerRenderer
    {
    public:
        explicit TrackerRenderer(openmpt_module* module) : m_Module(module) {}
        int32_t Channels() const { return 2; }
        int32_t Rate() const { return kTrackerRate; }
        uint32_t Decode(float* out, uint32_t maxFrames)
        {
            // At the end of the song the library returns fewer frames than asked, and that short
            // count is what ends the loop in DecodeAllFrames.
            return uint32_t(openmpt_module_read_interleaved_float_stereo(m_Module, kTrackerRate, maxFrames, out));
        }

    private:
        openmpt_module* m_Module;
    };

    int32_t TypeOfDecoderName(const char* name)
    {
        // A missing name counts as unknown, which cannot equal the type in DecodeTracker, since
        // unknown types were turned away before loading.
        if (name == nullptr)
            return FMOD_SOUND_TYPE_UNKNOWN;
        return strcmp(name, "mod") == 0 ? FMOD_SOUND_TYPE_MOD
            : strcmp(name, "s3m") == 0  ? FMOD_SOUND_TYPE_S3M
            : strcmp(name, "xm") == 0   ? FMOD_SOUND_TYPE_XM
            : strcmp(name, "it") == 0
            ? FMOD_SOUND_TYPE_IT
            : FMOD_SOUND_TYPE_UNKNOWN;
    }
}

int32_t TrackerTypeOfData(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return FMOD_SOUND_TYPE_UNKNOWN;
    if (size >= 17 && memcmp(data, "Extended Module: ", 17) == 0)
        return FMOD_SOUND_TYPE_XM;
    if (size >= 4 && memcmp(data, "IMPM", 4) == 0)
        return FMOD_SOUND_TYPE_IT;
    // The tag sits at offset 44, so 48 bytes must be there before it is read; the MOD test
    // likewise needs 1080 + 4 = 1084.
    if (size >= 48 && memcmp(data + 44, "SCRM", 4) == 0)
        return FMOD_SOUND_TYPE_S3M;
    if (size >= 1084 && IsModTag(data + 1080))
        return FMOD_SOUND_TYPE_MOD;
    return FMOD_SOUND_TYPE_UNKNOWN;
}

FMOD_RESULT DecodeTracker(const uint8_t* data, size_t size, int32_t type, WavClip& clip)
{
    if (size == 0)
        return FMOD_ERR_FILE_BAD;
    // A cut file keeps its signature only when the cut is past it: before it, the bytes are nothing
    // the kit knows.
    const int32_t found = TrackerTypeOfData(data, size);
    if (found == FMOD_SOUND_TYPE_UNKNOWN || found != type)
        return FMOD_ERR_FORMAT;
    int error = OPENMPT_ERROR_OK;
    openmpt_module* module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent, nullptr,
        openmpt_error_func_ignore, nullptr, &error, nullptr, nullptr);
    if (module == nullptr)
        return FMOD_ERR_FILE_BAD;
    // Stays the answer when the loader's type differs, so that case still reaches the release
    // calls below.
    FMOD_RESULT result = FMOD_ERR_FILE_BAD;
    const char* loaded = openmpt_module_get_metadata(module, "type");
    // The decoder may read the bytes as a different format than their signature names.
    if (TypeOfDecoderName(loaded) == type)
    {
        // Zero repeats plays the song once; with endless repeats the render would run on until it
        // hit the size limit.
        openmpt_module_set_repeat_count(module, 0);
        TrackerRenderer renderer(module);
        result = DecodeAllFrames(renderer, clip);
    }
    // The string belongs to the caller and has to go back through the library's own free function.
    openmpt_free_string(loaded);
    openmpt_module_destroy(module);
    return result;
}
