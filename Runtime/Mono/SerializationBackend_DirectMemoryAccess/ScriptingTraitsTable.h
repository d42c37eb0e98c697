// Filling the entry list of an executor table: the same class order in every kind.
#pragma once

#include "Modules/IMGUI/Public/IMGUIModule.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommands.h"

// The executors of one row: single, array elements, fixed buffer (null when the type cannot be one).
struct ScriptingTraitsRow
{
    SerializationCommandExecutor single;
    SerializationCommandExecutor array;
    SerializationCommandExecutor fixedBuffer;
};

// One row per entry class, in table order.
struct ScriptingTraitsRows
{
    ScriptingTraitsRow int32, boolean, single, string, vector3, vector3Int, vector2, vector2Int, quaternion, color,
        bounds, boundsInt, int16, int64, char_, vector4, rect, rectInt, matrix4x4, color32, layerMask, propertyName,
        sphericalHarmonicsL2, animationCurve, gradient, rectOffset, sByte, uInt32, uInt64, double_, guiStyle;
};

// The rows of the engine reference types over native values (AnimationCurve, Gradient, RectOffset,
// GUIStyle) for one standard kind: streamed read, streamed write, type tree, converting read or remapping.
void FillNativeValueScriptingTraitsRows(uint8_t kind, ScriptingTraitsRows& rows);

inline void AddScriptingTraitsEntry(TransferFunctionScriptingTraits& traits, ScriptingClassPtr klass,
    const ScriptingTraitsRow& row, uint32_t metaFlags = 0, bool emitInVariant = false)
{
    if (!klass || !row.single)
        return;
    traits.entries.push_back(
        ScriptingTraitsEntry{klass, row.single, row.array, row.fixedBuffer, metaFlags, emitInVariant});
}

// Rows 1 to 32, then the GUI style only while the GUI module answers its class. Byte shares Boolean's executors, UInt16 Char's.
inline void FillScriptingTraitsEntries(TransferFunctionScriptingTraits& traits, const SerializationScriptingClasses& c,
    const ScriptingTraitsRows& r)
{
    AddScriptingTraitsEntry(traits, c.int32, r.int32);
    AddScriptingTraitsEntry(traits, c.boolean, r.boolean, 0x100);
    AddScriptingTraitsEntry(traits, c.single, r.single);
    AddScriptingTraitsEntry(traits, c.string, r.string);
    AddScriptingTraitsEntry(traits, c.vector3, r.vector3);
    AddScriptingTraitsEntry(traits, c.vector3Int, r.vector3Int);
    AddScriptingTraitsEntry(traits, c.vector2, r.vector2);
    AddScriptingTraitsEntry(traits, c.vector2Int, r.vector2Int);
    AddScriptingTraitsEntry(traits, c.quaternion, r.quaternion);
    AddScriptingTraitsEntry(traits, c.color, r.color);
    AddScriptingTraitsEntry(traits, c.bounds, r.bounds);
    AddScriptingTraitsEntry(traits, c.boundsInt, r.boundsInt);
    AddScriptingTraitsEntry(traits, c.byte, r.boolean);
    AddScriptingTraitsEntry(traits, c.int16, r.int16);
    AddScriptingTraitsEntry(traits, c.int64, r.int64);
    AddScriptingTraitsEntry(traits, c.char_, r.char_, 0x2000000);
    AddScriptingTraitsEntry(traits, c.vector4, r.vector4);
    AddScriptingTraitsEntry(traits, c.rect, r.rect);
    AddScriptingTraitsEntry(traits, c.rectInt, r.rectInt);
    AddScriptingTraitsEntry(traits, c.matrix4x4, r.matrix4x4);
    AddScriptingTraitsEntry(traits, c.color32, r.color32);
    AddScriptingTraitsEntry(traits, c.layerMask, r.layerMask);
    AddScriptingTraitsEntry(traits, c.propertyName, r.propertyName);
    AddScriptingTraitsEntry(traits, c.sphericalHarmonicsL2, r.sphericalHarmonicsL2);
    AddScriptingTraitsEntry(traits, c.animationCurve, r.animationCurve);
    AddScriptingTraitsEntry(traits, c.gradient, r.gradient);
    AddScriptingTraitsEntry(traits, c.rectOffset, r.rectOffset);
    AddScriptingTraitsEntry(traits, c.sByte, r.sByte);
    AddScriptingTraitsEntry(traits, c.uInt16, r.char_);
    AddScriptingTraitsEntry(traits, c.uInt32, r.uInt32);
    AddScriptingTraitsEntry(traits, c.uInt64, r.uInt64);
    AddScriptingTraitsEntry(traits, c.double_, r.double_);
    AddScriptingTraitsEntry(traits, GetIMGUIModule().GetGUIStyleClass(), r.guiStyle, 0, true);
}
