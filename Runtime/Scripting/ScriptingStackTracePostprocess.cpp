/*
 * Rewrites a managed stack trace line by line: splits it, drops noise frames, then strips offsets
 * and turns the file part into " (at file:line)". The steps on one line depend on each other's
 * order, since later patterns match what earlier steps leave behind. The result is built aside and
 * assigned at the end.
 */
#include "Runtime/Scripting/ScriptingStackTracePostprocess.h"

#include <cstring>

#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

namespace
{
    const char* const kEngineNamespaces[] = {"LudexEditor.", "LudexEngine.", "System.", "LudexScript.Lang.",
        "Boo.Lang."};

    bool StartsWith(const core::string& text, const char* prefix)
    {
        const size_t length = std::strlen(prefix);
        return text.size() >= length && std::memcmp(text.c_str(), prefix, length) == 0;
    }

    bool Contains(const core::string& text, const char* part)
    {
        return text.find(part) != core::string::npos;
    }

    void RemoveAll(core::string& text, const core::string& part)
    {
        // An empty part would match at every position and erase nothing, so the loop would never
        // end.
        if (part.empty())
            return;
        // The search resumes where the erasure happened, so text joined across that point is not
        // matched again: removing "ab" from "aabb" leaves "ab".
        for (size_t at = text.find(part); at != core::string::npos; at = text.find(part, at))
            text.erase(at, part.size());
    }
}

bool IsEngineNamespaceFrame(const char* line)
{
    for (const char* prefix : kEngineNamespaces)
        if (std::strncmp(line, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

core::string GetStacktraceProjectFolder()
{
    core::string folder = GetCurrentDirectory();
    // An empty folder stays empty and RemoveAll then ignores it; a lone "/" would strip every
    // slash from the paths.
    if (!folder.empty())
        folder.append("/");
    for (size_t i = 0; i < folder.size(); ++i)
        if (folder[i] == '\\')
            folder[i] = '/';
    return folder;
}

void PostprocessStacktrace(const char* text, core::string& output)
{
    if (text == nullptr)
        return;
    PostprocessStacktrace(text, output, GetStacktraceProjectFolder());
}

void PostprocessStacktrace(const char* text, core::string& output, const core::string& projectFolder)
{
    if (text == nullptr)
        return;

    // Lines without the empty pieces of consecutive or trailing separators.
    dynamic_array<core::string> lines(kMemTempAlloc);
    for (const char* start = text; *start != 0;)
    {
        const char* end = std::strchr(start, '\n');
        const size_t length = end != nullptr ? size_t(end - start) : std::strlen(start);
        if (length != 0)
            lines.push_back(core::string(start, length, kMemTempAlloc));
        if (end == nullptr)
            break;
        start = end + 1;
    }

    core::string result(kMemString);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        core::string line = lines[i];
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == core::string::npos)
            continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);

        if (StartsWith(line, "in (unmanaged)"))
            continue;
        // This frame and all that follow it are cut off, not just skipped.
        if (StartsWith(line, "LudexEditor.EditorGUIUtility:RenderGameViewCameras"))
            break;
        // The last line of the input is exempt: it keeps its location even when it is an engine
        // frame.
        if (i + 1 < lines.size() && IsEngineNamespaceFrame(line.c_str()))
        {
            // Of a run of engine frames only the last stays, without its location.
            if (IsEngineNamespaceFrame(lines[i + 1].c_str()))
                continue;
            const size_t at = line.find(" (at");
            if (at != core::string::npos)
                line.erase(at);
        }
        if (Contains(line, "(wrapper managed-to-native)") || Contains(line, "(wrapper delegate-invoke)") ||
            Contains(line, "at <0x00000> <unknown method>"))
            continue;
        // Such lines include the "[file line n]" that ExtractStackTrace appends for native
        // entries.
        if (line[0] == '[' && line[line.size() - 1] == ']')
            continue;
        if (StartsWith(line, "at "))
            line.erase(0, 3);
        // Erasing only the bracketed offset leaves the spaces on both sides, which form the double
        // space the patterns below look for.
        const size_t offset = line.find("[0x");
        if (offset != core::string::npos)
        {
            const size_t close = line.find(']', offset);
            if (close != core::string::npos && close > offset)
                line.erase(offset, close - offset + 1);
        }
        RemoveAll(line, core::string("  in <filename unknown>:0", kMemTempAlloc));
        // Slashes are unified before the folder is removed, because the folder itself is spelled
        // with forward slashes.
        for (size_t k = 0; k < line.size(); ++k)
            if (line[k] == '\\')
                line[k] = '/';
        RemoveAll(line, projectFolder);
        // With folder "/p/", "at A.B () [0x00012] in /p/C.cs:5" has become "A.B ()  in C.cs:5"
        // here and ends as "A.B () (at C.cs:5)". Unknown locations are already gone, so they get
        // no "(at".
        const size_t in = line.rfind("  in ");
        if (in != core::string::npos)
        {
            line.replace(in, 5, " (at ");
            line.append(")");
        }
        result.append(line);
        result.append("\n");
    }
    // Nothing is written to output before this point, so text may point into output's own buffer.
    output = result;
}
