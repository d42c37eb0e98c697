/*
 * Appends a numbered line of device counters per call to one open file. A single mutex guards the
 * file and the frame number together, so lines from different threads neither mix nor share a
 * number.
 */
#include "Shell/FrameStatsLog.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"

namespace
{
    std::mutex s_Mutex;
    std::FILE* s_File = nullptr;
    uint64_t s_Frame = 0;
}

bool OpenFrameStatsLog(const char* path)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (s_File != nullptr)
        std::fclose(s_File);
    s_File = std::fopen(path, "w");
    s_Frame = 0;
    return s_File != nullptr;
}

void WriteFrameStatsLine(const LudexFrameStats* stats)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (s_File == nullptr)
        return;
    // Null statistics still produce a line, with five zeros, so the numbering keeps step with the
    // presents.
    const uint64_t* c = stats != nullptr ? stats->counters : nullptr;
    const uint64_t zero[5] = {};
    if (c == nullptr)
        c = zero;
    std::fprintf(s_File,
        "frame %" PRIu64 ": draws %" PRIu64 " batches %" PRIu64 " primitives %" PRIu64 " vertices %" PRIu64
        " setpass %" PRIu64 "\n",
        ++s_Frame, c[0], c[1], c[2], c[3], c[4]);
}

void CloseFrameStatsLog()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (s_File != nullptr)
        std::fclose(s_File);
    // Cleared so that later writes return early and a second close does nothing.
    s_File = nullptr;
}
