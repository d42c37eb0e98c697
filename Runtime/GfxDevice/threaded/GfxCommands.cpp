/*
 * Expands the device's command list into a constant table and builds a second table at compile
 * time that leads from an id to its row, so a lookup needs no search. Payload strings are walked
 * item by item to find where a fixed payload ends.
 */
#include "Runtime/GfxDevice/threaded/GfxCommands.h"

#include <cstdlib>

namespace
{
    constexpr GfxCommandInfo kInfos[] = {
#define GFX_COMMAND_INFO(id, name, payload, family, kind, base, ret, params, args) \
    {id, #name, payload, kGfxCommandFamily##family},
        GFX_DEVICE_COMMANDS(GFX_COMMAND_INFO)
#undef GFX_COMMAND_INFO
    };
    constexpr int kInfoCount = sizeof(kInfos) / sizeof(kInfos[0]);

    struct InfoIndex
    {
        // One slot for each id in the range: 10218 - 10001 + 1 = 218.
        int16_t index[kGfxCommandLast - kGfxCommandFirst + 1];
        constexpr InfoIndex() : index()
        {
            // Unused ids need -1, since 0 is the row of the first command.
            for (int16_t& slot : index)
                slot = -1;
            for (int i = 0; i < kInfoCount; ++i)
                index[kInfos[i].id - kGfxCommandFirst] = static_cast<int16_t>(i);
        }
    };
    constexpr InfoIndex kIndex;
}

const GfxCommandInfo* FindGfxCommandInfo(uint32_t id)
{
    if (id < kGfxCommandFirst || id > kGfxCommandLast)
        return nullptr;
    const int16_t index = kIndex.index[id - kGfxCommandFirst];
    return index < 0 ? nullptr : &kInfos[index];
}

const GfxCommandInfo* GetGfxCommandInfos(int* count)
{
    *count = kInfoCount;
    return kInfos;
}

int64_t GfxCommandPayloadEnd(const char* payload, uint64_t offset)
{
    if (payload == nullptr)
        return -1;
    for (const char* item = payload; *item != '\0';)
    {
        if (*item == ' ')
        {
            ++item;
            continue;
        }
        const char kind = *item++;
        uint64_t size = 4;
        bool aligned = false;
        if (kind == 'p')
        {
            size = 8;
            aligned = true;
        }
        else if (kind == 'r' || kind == 'R')
        {
            char* end = nullptr;
            size = std::strtoull(item, &end, 10);
            item = end;
            aligned = kind == 'R';
        }
        // Payload "up" from offset 0: the integer ends at 4, alignment moves that to 8, and the
        // pointer ends at 16.
        if (aligned)
            offset = (offset + 7) & ~uint64_t(7);
        offset += size;
    }
    return static_cast<int64_t>(offset);
}
