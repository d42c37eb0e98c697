// The UI vertex record split into per-channel managed lists and built back from them.
#include <cstddef>
#include <cstring>

#include "Modules/TextRendering/Public/UIVertex.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace UI
{
    namespace
    {
        // The split and the join copy raw bytes at these offsets, so a field moved in UIVertex has
        // to stop the build here, or channels would be read from the wrong bytes. Between uv0 at
        // 44 and uv3 at 68 lie 24 bytes: uv0's own 8 and the 16 that uv1 and uv2 take.
        static_assert(offsetof(UIVertex, normal) == 12 && offsetof(UIVertex, tangent) == 24 &&
                offsetof(UIVertex, color) == 40 && offsetof(UIVertex, uv0) == 44 && offsetof(UIVertex, uv3) == 68,
            "the record shared with scripts");

        // A managed List`1: its item array slot, count and version.
        struct StreamList
        {
            // Points at the slot inside the managed list, not at the array, so that
            // WriteStreamList can put a longer array in its place.
            ScriptingArrayPtr* items = nullptr;
            int32_t* size = nullptr;
            int32_t* version = nullptr;
        };

        // Adds the field's offset to the object's address, so writing through the result changes
        // the managed list directly. Null when the class has no field of that name.
        int32_t* StreamListIntField(ScriptingObjectPtr list, ScriptingClassPtr klass, const char* name)
        {
            ScriptingFieldPtr field = ScriptingApi::ClassFindField(klass, name);
            return field != nullptr
                ? reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + ScriptingApi::FieldOffset(field))
                : nullptr;
        }

        // Fails for a null object and for a class that lacks one of the three fields. On failure
        // some members of out may already be set, so callers use the view only after true.
        bool OpenStreamList(ScriptingObjectPtr list, StreamList& out)
        {
            if (list == nullptr)
                return false;
            ScriptingClassPtr klass = ScriptingApi::ObjectClass(list);
            ScriptingFieldPtr items = Scripting::GetListItemsField(klass);
            out.size = StreamListIntField(list, klass, "_size");
            out.version = StreamListIntField(list, klass, "_version");
            if (items == nullptr || out.size == nullptr || out.version == nullptr)
                return false;
            out.items = reinterpret_cast<ScriptingArrayPtr*>(
                reinterpret_cast<char*>(list) + ScriptingApi::FieldOffset(items));
            return true;
        }

        bool HasElementSize(ScriptingArrayPtr array, size_t elementSize)
        {
            // Only the element width is compared, not the element type: any array of 4-byte
            // elements passes for colors. The width is what the raw copies rely on to stay in step
            // with the array.
            return array != nullptr &&
                ScriptingApi::ArrayElementSize(ScriptingApi::ObjectClass(array)) == int32_t(elementSize);
        }

        // The records of a list being read, and how many; null for a list of another element type.
        const uint8_t* ReadStreamList(ScriptingObjectPtr list, size_t elementSize, const char* name, int32_t& count)
        {
            // Set before any check, so a caller that gets null also sees a count of zero.
            count = 0;
            StreamList view;
            if (!OpenStreamList(list, view))
            {
                LUDEX_LOG_ERROR("UI vertex streams: the list '%s' is missing.", name);
                return nullptr;
            }
            ScriptingArrayPtr array = *view.items;
            if (!HasElementSize(array, elementSize))
            {
                LUDEX_LOG_ERROR("UI vertex streams: the list '%s' does not hold %u-byte elements.", name,
                    unsigned(elementSize));
                return nullptr;
            }
            const int32_t length = int32_t(ScriptingApi::ArrayLength32NotNull(array));
            // The list's count is held between 0 and the array's length, so readers never step
            // past the array: a count of 5 over an array of 4 gives 4, and a negative count gives
            // 0.
            count = *view.size < 0 ? 0 : (*view.size > length ? length : *view.size);
            return static_cast<const uint8_t*>(Scripting::GetArrayElementAddress(array, 0));
        }

        // Makes the list hold count elements (a new backing array when the old one is shorter),
        // sets its count and moves its version on; the caller writes the elements.
        uint8_t* WriteStreamList(ScriptingObjectPtr list, size_t elementSize, int32_t count, const char* name)
        {
            StreamList view;
            if (!OpenStreamList(list, view))
            {
                LUDEX_LOG_ERROR("UI vertex streams: the list '%s' is missing.", name);
                return nullptr;
            }
            ScriptingArrayPtr array = *view.items;
            if (!HasElementSize(array, elementSize))
            {
                LUDEX_LOG_ERROR("UI vertex streams: the list '%s' does not hold %u-byte elements.", name,
                    unsigned(elementSize));
                return nullptr;
            }
            // A longer array is kept as it is, with its old elements left beyond the new count.
            // Only a shorter one is replaced, by an array of exactly count elements.
            if (int64_t(ScriptingApi::ArrayLength32NotNull(array)) < count)
            {
                ScriptingClassPtr elementClass = ScriptingApi::ClassElementClass(ScriptingApi::ObjectClass(array));
                // The element class comes from the old array, so the list keeps its managed type.
                // Old elements are not carried over, since the callers overwrite all count
                // elements. If the allocation fails, the list is still unchanged.
                ScriptingArrayPtr grown = ScriptingApi::NewArray(elementClass, int32_t(elementSize), count);
                if (grown == nullptr)
                    return nullptr;
                // The array goes in before the count is raised, so the count never exceeds the
                // array's length.
                ScriptingApi::StoreReference(view.items, grown);
                array = grown;
            }
            *view.size = count;
            // Managed enumerators compare this number, so a script that is in the middle of a
            // foreach over the list notices the change.
            ++*view.version;
            return static_cast<uint8_t*>(Scripting::GetArrayElementAddress(array, 0));
        }

        struct StreamChannel
        {
            ScriptingObjectPtr list;
            const char* name;
            size_t offset;
            size_t size;
        };
    }

    // Every output list ends up with one element per vertex, in vertex order. A missing or
    // mismatched output list is logged and passed over while the others are still filled; an
    // unreadable verts list ends the call before any output is touched.
    void CanvasRenderer::SplitUIVertexStreams(ScriptingObjectPtr verts, ScriptingObjectPtr positions,
        ScriptingObjectPtr colors, ScriptingObjectPtr uv0S, ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S,
        ScriptingObjectPtr uv3S, ScriptingObjectPtr normals, ScriptingObjectPtr tangents)
    {
        int32_t n = 0;
        const uint8_t* records = ReadStreamList(verts, sizeof(UIVertex), "verts", n);
        if (records == nullptr)
            return;
        // Each row gives the byte offset of a channel in the record and its width, which must also
        // be the element width of the target list.
        const StreamChannel channels[] = {
            {positions, "positions", offsetof(UIVertex, position), 12},
            {normals, "normals", offsetof(UIVertex, normal), 12},
            {colors, "colors", offsetof(UIVertex, color), 4},
            {uv0S, "uv0S", offsetof(UIVertex, uv0), 8},
            {uv1S, "uv1S", offsetof(UIVertex, uv1), 8},
            {uv2S, "uv2S", offsetof(UIVertex, uv2), 8},
            {uv3S, "uv3S", offsetof(UIVertex, uv3), 8},
            {tangents, "tangents", offsetof(UIVertex, tangent), 16},
        };
        for (const StreamChannel& channel : channels)
        {
            uint8_t* out = WriteStreamList(channel.list, channel.size, n, channel.name);
            if (out == nullptr)
                continue;
            // Gathers one field out of each record into a packed list: for i = 2, uv0 goes to byte
            // 16 of its list from byte 44 of the third record.
            for (int32_t i = 0; i < n; ++i)
                std::memcpy(out + size_t(i) * channel.size, records + size_t(i) * sizeof(UIVertex) + channel.offset,
                    channel.size);
        }
    }

    // Only the length of verts matters here. The indices are the plain sequence, so three vertices
    // give 0, 1, 2.
    void CanvasRenderer::SplitIndicesStreams(ScriptingObjectPtr verts, ScriptingObjectPtr indices)
    {
        int32_t n = 0;
        if (ReadStreamList(verts, sizeof(UIVertex), "verts", n) == nullptr)
            return;
        uint8_t* out = WriteStreamList(indices, sizeof(int32_t), n, "indices");
        if (out == nullptr)
            return;
        for (int32_t i = 0; i < n; ++i)
            std::memcpy(out + size_t(i) * 4, &i, 4);
    }

    // Produces one vertex per index, not per channel element: the indices 0, 1, 2, 2, 3, 0 give
    // six vertices, with elements 0 and 2 repeated. verts is written last, so a channel list that
    // cannot be read leaves it as it was.
    void CanvasRenderer::CreateUIVertexStream(ScriptingObjectPtr verts, ScriptingObjectPtr positions,
        ScriptingObjectPtr colors, ScriptingObjectPtr uv0S, ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S,
        ScriptingObjectPtr uv3S, ScriptingObjectPtr normals, ScriptingObjectPtr tangents, ScriptingObjectPtr indices)
    {
        int32_t indexCount = 0;
        const uint8_t* indexData = ReadStreamList(indices, sizeof(int32_t), "indices", indexCount);
        if (indexData == nullptr)
            return;
        struct Source
        {
            StreamChannel channel;
            const uint8_t* data;
            int32_t count;
        };
        Source sources[] = {
            {{positions, "positions", offsetof(UIVertex, position), 12}, nullptr, 0},
            {{normals, "normals", offsetof(UIVertex, normal), 12}, nullptr, 0},
            {{tangents, "tangents", offsetof(UIVertex, tangent), 16}, nullptr, 0},
            {{colors, "colors", offsetof(UIVertex, color), 4}, nullptr, 0},
            {{uv0S, "uv0S", offsetof(UIVertex, uv0), 8}, nullptr, 0},
            {{uv1S, "uv1S", offsetof(UIVertex, uv1), 8}, nullptr, 0},
            {{uv2S, "uv2S", offsetof(UIVertex, uv2), 8}, nullptr, 0},
            {{uv3S, "uv3S", offsetof(UIVertex, uv3), 8}, nullptr, 0},
        };
        for (Source& source : sources)
        {
            source.data = ReadStreamList(source.channel.list, source.channel.size, source.channel.name, source.count);
            if (source.data == nullptr)
                return;
        }
        dynamic_array<UIVertex> built(kMemTempAlloc);
        built.reserve(size_t(indexCount));
        int32_t skipped = 0;
        for (int32_t j = 0; j < indexCount; ++j)
        {
            int32_t k;
            std::memcpy(&k, indexData + size_t(j) * 4, 4);
            bool inside = k >= 0;
            // An index must lie inside every channel, so the shortest list sets the limit: with
            // four positions but three uv0 entries, index 3 is left out.
            for (const Source& source : sources)
                inside = inside && k < source.count;
            if (!inside)
            {
                // Later vertices move up to fill the gap, so after a skip the position in verts no
                // longer matches the position in indices.
                ++skipped;
                continue;
            }
            UIVertex v;
            for (const Source& source : sources)
                std::memcpy(reinterpret_cast<uint8_t*>(&v) + source.channel.offset,
                    source.data + size_t(k) * source.channel.size, source.channel.size);
            built.push_back(v);
        }
        if (skipped > 0)
            LUDEX_LOG_ERROR("UI vertex streams: %d indices lie outside the channel lists; their vertices are left out.",
                int(skipped));
        // Runs for an empty result too, which sets the count of verts to zero; only the copy is
        // left out then.
        uint8_t* out = WriteStreamList(verts, sizeof(UIVertex), int32_t(built.size()), "verts");
        if (out != nullptr && !built.empty())
            std::memcpy(out, built.data(), built.size() * sizeof(UIVertex));
    }
}
