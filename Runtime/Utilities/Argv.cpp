/*
 * Keeps a pointer to the process arguments and answers questions about them by scanning the vector
 * again on each lookup. ParseCommandLine stores the vector first, then caches the run-mode flags
 * and passes on the stack trace settings. Until it has run, lookups find nothing and the flags are
 * false. The mode queries combine the cached flags, and IsHeadless also asks the boot config.
 */
#include "Runtime/Utilities/Argv.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    int s_Argc = 0;
    const char* const* s_Argv = nullptr;
    bool s_Batchmode = false;
    bool s_Headless = false;
    bool s_NoGraphics = false;
    bool s_TestRun = false;
    bool s_Automated = false;

    // Just one dash is skipped, so "-batchmode" matches "batchmode" and "--batchmode" does not.
    bool MatchesSwitch(const char* argument, const char* name)
    {
        return argument && argument[0] == '-' && StrICmp(argument + 1, name) == 0;
    }

    // "-5" continues the values, while "-x", "-.5" and an empty argument end them.
    bool EndsValues(const char* argument)
    {
        return argument[0] == 0 ||
            (argument[0] == '-' && argument[1] != 0 && !(argument[1] >= '0' && argument[1] <= '9'));
    }

    // Index of the first value of the switch, or -1 when the switch is absent.
    int FindValuesStart(const char* name)
    {
        // The first match wins. A switch in last place returns s_Argc, one past the end, so
        // callers check the bound before reading.
        for (int i = 0; i < s_Argc; ++i)
            if (MatchesSwitch(s_Argv[i], name))
                return i + 1;
        return -1;
    }
}

void ParseCommandLine(int argc, const char* const* argv)
{
    // A null vector counts as empty. Both fields must be set before the flags below, whose lookups
    // read them.
    s_Argc = argv ? argc : 0;
    s_Argv = argv;
    s_Batchmode = HasCommandLineArgument("batchmode");
    s_Headless = HasCommandLineArgument("headless");
    s_NoGraphics = HasCommandLineArgument("nographics");
    s_Automated = HasCommandLineArgument("automated");
    s_TestRun = HasCommandLineArgument("runTests") || HasCommandLineArgument("runEditorTests") ||
        HasCommandLineArgument("runNativeTests");

    if (HasCommandLineArgument("stackTraceLogType"))
    {
        core::string value = GetCommandLineValue("stackTraceLogType");
        static const char* const kPolicies[] = {"None", "ScriptOnly", "Full"};
        // The index into kPolicies is the policy number passed on. Matching is case-sensitive, and
        // an unknown word changes nothing.
        for (int policy = 0; policy < 3; ++policy)
            if (StrCmp(value.c_str(), kPolicies[policy]) == 0)
                SetForcedStackTraceLogTypeAll(policy);
    }

    if (HasCommandLineArgument("forceFullStacktrace"))
    {
        static const char* const kTypes[] = {"Error", "Assert", "Warning", "Log", "Exception", "Debug"};
        dynamic_array<core::string> values = GetCommandLineValues("forceFullStacktrace");
        // kTypes follows the numbering of LogType, since the index is cast to it. "Error Log" sets
        // types 0 and 3 to policy 2, "Full" in the table above.
        for (const core::string& v : values)
            for (int type = 0; type < 6; ++type)
                if (StrCmp(v.c_str(), kTypes[type]) == 0)
                    SetForcedStackTraceLogType(LogType(type), 2);
    }
}

bool HasCommandLineArgument(const char* name)
{
    return FindValuesStart(name) >= 0;
}

dynamic_array<core::string> GetCommandLineValues(const char* name)
{
    dynamic_array<core::string> values;
    int i = FindValuesStart(name);
    if (i < 0)
        return values;
    for (; i < s_Argc && s_Argv[i] && !EndsValues(s_Argv[i]); ++i)
        values.emplace_back(core::string(s_Argv[i]));
    return values;
}

// An absent switch and a switch without a value both give an empty string; HasCommandLineArgument
// tells them apart.
core::string GetCommandLineValue(const char* name)
{
    int i = FindValuesStart(name);
    if (i < 0 || i >= s_Argc || !s_Argv[i] || EndsValues(s_Argv[i]))
        return core::string();
    return core::string(s_Argv[i]);
}

int GetCommandLineArgumentCount()
{
    return s_Argc;
}
const char* const* GetCommandLineArguments()
{
    return s_Argv;
}

bool IsBatchmode()
{
    return s_Batchmode;
}
void SetBatchmode(bool value)
{
    s_Batchmode = value;
}
bool IsNoGraphics()
{
    return s_NoGraphics;
}
bool IsAutomated()
{
    return s_Automated;
}
bool IsTestRun()
{
    return s_TestRun;
}

// The boot config is consulted on each call unless the flags already decide, so the answer can
// change once the config is loaded.
bool IsHeadless()
{
    return s_Headless || (s_Batchmode && s_NoGraphics) || HasBootConfigKey("headless");
}

bool IsInteractiveSession()
{
    return !(s_Batchmode || s_Automated || s_TestRun);
}

bool IsResourceLoadingSuppressed()
{
    return false;
}
bool IsAudioOutputSuppressed()
{
    return false;
}
