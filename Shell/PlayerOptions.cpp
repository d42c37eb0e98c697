/*
 * Turns the command line into a PlayerOptions and checks it before the engine starts.
 * ParsePlayerOptions walks the arguments once: flags are set directly, options with a value are
 * looked up in a table whose parsers store the result, and the rest is passed on to the engine.
 * Checks that need the file system, and defaults that depend on several options, wait until the
 * walk is over, so the order of the options does not matter to them. A parser or check that
 * refuses its input leaves one line of text in the error string and returns false, which ends the
 * parse.
 */
#include "Shell/PlayerOptions.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "PlatformDependent/iPhoneFiles/UserFolders.h"

namespace
{
    // Returns false so that a caller can report and fail in one expression, as in "ParseCount(...)
    // || Fail(...)". The format must hold exactly one %s; messages with nothing to insert end in
    // %s and pass an empty string. Text beyond 1299 characters is cut off.
    bool Fail(core::string& error, const char* format, const char* argument)
    {
        char text[1300];
        std::snprintf(text, sizeof(text), format, argument);
        error = text;
        return false;
    }

    // Accepts decimal digits only, from 0 to the maximum, and leaves `out` untouched on failure.
    // The first character is tested because strtoll itself would skip leading spaces and take a
    // sign.
    bool ParseCount(const char* text, int64_t maximum, int64_t& out)
    {
        if (text == nullptr || *text < '0' || *text > '9')
            return false;
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(text, &end, 10);
        // errno catches a number too large for long long, which strtoll would otherwise return as
        // its largest value. A leftover character such as the "k" in "10k" is refused too.
        if (errno != 0 || *end != 0 || value < 0 || value > maximum)
            return false;
        out = value;
        return true;
    }

    // The first character must be a digit or a point, which keeps out signs, spaces, "inf" and
    // "nan". A lone "." gets through that test, but strtod converts nothing and leaves `end` on
    // the point, so it fails below.
    bool ParseDuration(const char* text, double& out)
    {
        if (text == nullptr || ((*text < '0' || *text > '9') && *text != '.'))
            return false;
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        // The test is written as !(value >= 0) so that a NaN would fail as well. An overflowing
        // number such as 1e400 becomes infinity and exceeds the upper bound.
        if (*end != 0 || !(value >= 0) || value > 1e7)
            return false;
        out = value;
        return true;
    }

    // Printable ASCII without spaces, at most 64 bytes.
    bool IsPlainWord(const char* text)
    {
        const size_t length = std::strlen(text);
        if (length == 0 || length > 64)
            return false;
        for (size_t i = 0; i < length; ++i)
        {
            // Bytes above ASCII fail whether char is signed or not: they are negative and so below
            // the space, or at least 0x80.
            if (text[i] <= ' ' || text[i] >= 0x7f)
                return false;
        }
        return true;
    }
}

// The accepted pattern is later used as a snprintf format with a single int argument, so any other
// conversion would read arguments that are not there. The length limit fits the 1200-byte path
// buffers: 1024 characters with a "%99d" among them grow to 1120 at most.
bool IsScreenshotPattern(const char* pattern)
{
    if (pattern == nullptr || *pattern == 0 || std::strlen(pattern) > 1024)
        return false;
    int conversions = 0;
    for (const char* at = pattern; *at; ++at)
    {
        if (*at != '%')
            continue;
        // Steps onto the character after the percent sign. If the pattern ends there, it is the
        // terminator, which fails the 'd' test below before the loop can move past it.
        ++at;
        if (*at == '%')
            continue;
        if (*at == '0')
            ++at;
        // In "%04d" the zero flag has been skipped and one digit is counted; "%100d" fails at its
        // third digit.
        for (int digits = 0; *at >= '0' && *at <= '9'; ++at)
        {
            if (++digits > 2)
                return false;
        }
        if (*at != 'd' || ++conversions > 1)
            return false;
    }
    return true;
}

const char* PlayerUsage()
{
    return "usage: ludex-player --bundle DIR [--data-dir DIR] [--frames N | --seconds S] [--realtime] [--fps N]\n"
           "                    [--input FILE | --input -] [--device MODEL] [--ios-version V]\n"
           "                    [--api gles3|gles2|metal|none] [--screenshot PATTERN [--screenshot-every N]]\n"
           "                    [--audio-out FILE.wav] [--random-seed N] [--frame-stats FILE] [--verbose]\n"
           "                    [-- ENGINE-ARGS]\n"
           "An input script file seeds the engine's random numbers with 0 (the same script draws the same\n"
           "numbers); --random-seed N (0 to 4294967295) gives another seed, with or without a script.\n"
           "--verbose also prints the engine's details: the driver's extensions, unload statistics and times,\n"
           "the device client and the start-up traces.\n";
}

namespace
{
    // Each option that takes a value, with its parser; `limit` options bound the run.
    struct ValueOption
    {
        const char* name;
        // True when the option decides how long the run lasts, which keeps the default frame count
        // from being applied.
        bool limit;
        bool (*parse)(const char* value, PlayerOptions& options, core::string& error);
    };

    bool ParseScreenSize(const char* value, PlayerOptions& options, core::string& error)
    {
        // Whole pixels on each side, from 1 to 8192.
        const char* times = std::strchr(value, 'x');
        int64_t width = 0, height = 0;
        // For "640x480" this is "640", and the height is parsed from the text after the x. Without
        // an x it is empty and never used as a size. A second x, as in "1x2x3", stays in the
        // height's text and makes ParseCount refuse it.
        const std::string widthText(value, times ? size_t(times - value) : 0);
        if (times == nullptr || !ParseCount(widthText.c_str(), 8192, width) || !ParseCount(times + 1, 8192, height) ||
            width == 0 || height == 0)
            return Fail(error, "--screen takes a size in pixels such as 256x256, not \"%s\"", value);
        // Both sides are stored only after both have passed, so a bad value never leaves half a
        // size behind.
        options.screenWidth = int(width);
        options.screenHeight = int(height);
        return true;
    }

    bool ParseRenderingAPI(const char* value, PlayerOptions& options, core::string& error)
    {
        if (std::strcmp(value, "gles3") == 0)
            options.renderingAPI = 3;
        else if (std::strcmp(value, "gles2") == 0)
            options.renderingAPI = 2;
        else if (std::strcmp(value, "metal") == 0)
            options.renderingAPI = 4;
        else if (std::strcmp(value, "none") == 0)
            options.renderingAPI = 0;
        else
            return Fail(error, "--api takes gles3, gles2, metal or none, not \"%s\"", value);
        return true;
    }

    // Names are without the leading dashes. A new option needs only an entry here, plus its line
    // in the usage text. An option given twice is parsed twice and the later value replaces the
    // earlier one.
    const ValueOption kValueOptions[] = {
        {"bundle", false,
            [](const char* value, PlayerOptions& options, core::string&) {
                options.bundle = value;
                return true;
            }},
        {"data-dir", false,
            [](const char* value, PlayerOptions& options, core::string&) {
                options.dataFolder = value;
                return true;
            }},
        {"frames", true,
            [](const char* value, PlayerOptions& options, core::string& error) {
                // ParseCount writes straight into the option, which keeps its old value when the
                // text is refused. Zero is accepted here.
                return ParseCount(value, INT64_MAX / 2, options.frames) ||
                    Fail(error, "--frames takes a whole number of frames, not \"%s\"", value);
            }},
        {"seconds", true,
            [](const char* value, PlayerOptions& options, core::string& error) {
                return ParseDuration(value, options.seconds) ||
                    Fail(error, "--seconds takes a number of seconds, not \"%s\"", value);
            }},
        {"fps", false,
            [](const char* value, PlayerOptions& options, core::string& error) {
                int64_t fps = 0;
                // Zero passes ParseCount but is no usable rate, so it is refused separately.
                if (!ParseCount(value, 1000, fps) || fps == 0)
                    return Fail(error, "--fps takes a rate from 1 to 1000, not \"%s\"", value);
                options.framesPerSecond = int(fps);
                return true;
            }},
        {"input", true,
            [](const char* value, PlayerOptions& options, core::string&) {
                options.input = value;
                return true;
            }},
        {"device", false,
            [](const char* value, PlayerOptions& options, core::string& error) {
                if (!IsPlainWord(value))
                    return Fail(error, "--device takes a model name such as iPhone10,1, not \"%s\"", value);
                options.device = value;
                return true;
            }},
        {"ios-version", false,
            [](const char* value, PlayerOptions& options, core::string& error) {
                if (!IsPlainWord(value))
                    return Fail(error, "--ios-version takes a version such as 13.0, not \"%s\"", value);
                options.systemVersion = value;
                return true;
            }},
        {"api", false, ParseRenderingAPI},
        {"screenshot", false,
            [](const char* value, PlayerOptions& options, core::string& error) {
                // Checked here because both CheckScreenshotFolder and the capture code format with
                // this text.
                if (!IsScreenshotPattern(value))
                    return Fail(error,
                        "--screenshot takes a file name with at most one %%d (such as out/f%%04d.png), not \"%s\"",
                        value);
                options.screenshotPattern = value;
                return true;
            }},
        {"screenshot-every", false,
            [](const char* value, PlayerOptions& options, core::string& error) {
                // Zero would divide by zero in the capture's modulo, and the upper bound keeps the
                // later cast to int exact.
                if (!ParseCount(value, INT32_MAX, options.screenshotEvery) || options.screenshotEvery == 0)
                    return Fail(error, "--screenshot-every takes a whole number of frames from 1, not \"%s\"", value);
                return true;
            }},
        {"audio-out", false,
            [](const char* value, PlayerOptions& options, core::string& error) {
                if (*value == '\0')
                    return Fail(error, "--audio-out takes a file name such as out/sound.wav%s", "");
                options.audioOut = value;
                return true;
            }},
        {"frame-stats", false,
            [](const char* value, PlayerOptions& options, core::string& error) {
                if (*value == '\0')
                    return Fail(error, "--frame-stats takes a file name such as out/stats.txt%s", "");
                options.frameStats = value;
                return true;
            }},
        {"screen", false, ParseScreenSize},
        {"random-seed", false,
            [](const char* value, PlayerOptions& options, core::string& error) {
                // The bound is the largest 32-bit value. A given seed is thus never negative,
                // which leaves -1 free to mean that none was given.
                return ParseCount(value, UINT32_MAX, options.randomSeed) ||
                    Fail(error, "--random-seed takes a whole number from 0 to 4294967295, not \"%s\"", value);
            }},
    };

    // The whole name must match, so "--frames=60" is an unknown option and its value has to be the
    // next argument.
    const ValueOption* FindValueOption(const char* name)
    {
        for (const ValueOption& option : kValueOptions)
        {
            if (std::strcmp(name, option.name) == 0)
                return &option;
        }
        return nullptr;
    }

    // The bundle must be a folder, kept as an absolute path; a data folder that exists must be one,
    // and a relative one is taken from the working folder.
    bool CheckBundleAndDataFolder(PlayerOptions& options, core::string& error)
    {
        if (options.bundle.empty())
            return Fail(error, "no bundle: give --bundle DIR%s", "");
        struct stat info;
        if (stat(options.bundle.c_str(), &info) != 0)
            return Fail(error, "the bundle %s does not exist", options.bundle.c_str());
        if (!S_ISDIR(info.st_mode))
            return Fail(error, "the bundle %s is not a folder", options.bundle.c_str());
        char absolute[PATH_MAX];
        // If the path cannot be resolved, the bundle keeps the path as it was given.
        if (realpath(options.bundle.c_str(), absolute) != nullptr)
            options.bundle = absolute;
        // A data folder that does not exist yet is accepted; only an existing path of another kind
        // is refused.
        if (!options.dataFolder.empty() && stat(options.dataFolder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            return Fail(error, "the data folder %s is not a folder", options.dataFolder.c_str());
        options.dataFolder = PathFromWorkingFolder(options.dataFolder.c_str());
        return true;
    }

    // The folder of the first frame written: frames go nowhere when it is not there.
    bool CheckScreenshotFolder(const PlayerOptions& options, core::string& error)
    {
        if (options.screenshotPattern.empty())
            return true;
        char path[1200];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The first captured frame has the number screenshotEvery, because the capture counts from
        // 1 and takes multiples. With "out/f%04d.png" and 30 this gives "out/f0030.png", so the
        // folder checked is "out". A conversion in the folder part is checked for that first frame
        // only.
        std::snprintf(path, sizeof(path), options.screenshotPattern.c_str(), int(options.screenshotEvery));
#pragma GCC diagnostic pop
        char* slash = std::strrchr(path, '/');
        // A bare file name goes to the working folder, which needs no check.
        if (slash == nullptr)
            return true;
        // Cuts the file name off. When the only slash is the first character it is kept, so
        // "/f.png" leaves "/" and not an empty path.
        slash[slash == path ? 1 : 0] = 0;
        struct stat info;
        if (stat(path, &info) != 0)
            return Fail(error, "the screenshot folder %s does not exist", path);
        if (!S_ISDIR(info.st_mode))
            return Fail(error, "the screenshot folder %s is not a folder", path);
        return true;
    }
}

bool ParsePlayerOptions(int argc, const char* const* argv, PlayerOptions& options, core::string& error)
{
    options.engineArguments.clear();
    // The engine expects a program name in front, so one is supplied when argv has none. The list
    // holds argv's own pointers, and the strings must outlive it.
    options.engineArguments.push_back(argc > 0 && argv[0] ? argv[0] : "ludex-player");
    bool limitGiven = false;
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        // Everything after the separator goes to the engine unread, even if it looks like a player
        // option; the separator itself is dropped.
        if (std::strcmp(argument, "--") == 0)
        {
            for (++i; i < argc; ++i)
                options.engineArguments.push_back(argv[i]);
            break;
        }
        if (std::strncmp(argument, "--", 2) != 0)
        {
            options.engineArguments.push_back(argument);
            continue;
        }
        const char* name = argument + 2;
        // The three flags take no value and differ in their first letter, which picks the field to
        // set.
        if (std::strcmp(name, "help") == 0 || std::strcmp(name, "realtime") == 0 || std::strcmp(name, "verbose") == 0)
        {
            (name[0] == 'h' ? options.help : (name[0] == 'r' ? options.realTime : options.verbose)) = true;
            continue;
        }
        const ValueOption* option = FindValueOption(name);
        if (option == nullptr)
            return Fail(error, "unknown option %s", argument);
        if (i + 1 >= argc)
            return Fail(error, "%s needs a value", argument);
        // The next argument is taken as the value whatever it looks like, so "--input -" works and
        // "--device --verbose" makes "--verbose" the model name.
        if (!option->parse(argv[++i], options, error))
            return false;
        limitGiven = limitGiven || option->limit;
    }
    // Help needs no bundle, so it returns before the folder checks. An unknown or malformed option
    // anywhere in the walk has already failed by then, even with --help in front of it.
    if (options.help)
        return true;
    if (!CheckBundleAndDataFolder(options, error) || !CheckScreenshotFolder(options, error))
        return false;
    // Standard input forces real time and leaves the seed alone. A script file fixes the seed, but
    // only when --random-seed has not set one.
    if (options.input == "-")
        options.realTime = true;
    else if (!options.input.empty() && options.randomSeed < 0)
        options.randomSeed = PlayerOptions::kScriptRandomSeed;
    // This replaces the frame count only when no limiting option was given; a run with just
    // --input keeps -1, no frame limit.
    if (!limitGiven)
        options.frames = PlayerOptions::kDefaultFrames;
    return true;
}
