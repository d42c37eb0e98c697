// The commands of the threaded device, from the device's command list (GfxDeviceCommands.h): id,
// name and, for commands of a fixed payload, the payload's items in order. The client's writers,
// the worker's readers and the tests follow this table.
//
// Payload items: "u" a 4-byte integer or enum, "f" a float, "b" a byte in a 4-byte slot (all at
// the cursor); "p" a pointer or 64-bit value, 8-aligned; "rN" a record of N bytes at the cursor;
// "RN" a record of N bytes holding 8-byte fields, 8-aligned. A null payload is variable: counted
// arrays, texts or data blocks follow, which only the command's own writer and reader know.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceCommands.h"

enum GfxCommand : uint32_t
{
#define GFX_COMMAND_ENUM(id, name, payload, family, kind, base, ret, params, args) kGfxCmd_##name = (id),
    GFX_DEVICE_COMMANDS(GFX_COMMAND_ENUM)
#undef GFX_COMMAND_ENUM
};

constexpr uint32_t kGfxCommandFirst = 10001;
constexpr uint32_t kGfxCommandLast = 10218;

// The worker's handler groups of the commands.
enum GfxCommandFamily : uint8_t
{
    kGfxCommandFamilyState,
    kGfxCommandFamilyShader,
    kGfxCommandFamilyDraw,
    kGfxCommandFamilyResource,
    kGfxCommandFamilySurface,
    kGfxCommandFamilyTexture,
    kGfxCommandFamilyFrame,
    kGfxCommandFamilyBuffer,
    kGfxCommandFamilyPlugin,
    kGfxCommandFamilyCompute,
    kGfxCommandFamilyReadback,
};

struct GfxCommandInfo
{
    uint32_t id;
    const char* name;     // without the "kGfxCmd_" prefix
    const char* payload;  // null for a variable payload
    GfxCommandFamily family;
};

// The command of the id; null for ids outside the table or left unused.
const GfxCommandInfo* FindGfxCommandInfo(uint32_t id);
// Every command of the table, in id order.
const GfxCommandInfo* GetGfxCommandInfos(int* count);
// The bytes a fixed payload takes when it starts at `offset` in an endless stream, and the offset
// where it ends; -1 for a variable payload.
int64_t GfxCommandPayloadEnd(const char* payload, uint64_t offset);
