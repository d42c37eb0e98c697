// Arbitrary bytes through every stored type-tree form. The first byte picks the format version and
// the byte order; the rest is the stored tree. After a successful read every node's texts and
// relatives are visited, so an offset or level that slipped through shows up as an invalid access.
// Shared by the fuzz target and the mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Serialize/TypeTree.h"

namespace type_tree_fuzz
{
    // Formats the reader accepts: every recursive one and every blob one.
    inline int FormatFor(uint8_t selector)
    {
        static const int kFormats[] = {2, 3, 5, 9, 10, 11, 12, 15, 17, 18, 19, 21};
        return kFormats[selector % (sizeof(kFormats) / sizeof(kFormats[0]))];
    }

    inline size_t Run(const uint8_t* data, size_t size)
    {
        if (size == 0)
            return 0;
        const int format = FormatFor(data[0] & 0x7F);
        const bool swap = (data[0] & 0x80) != 0;
        TypeTree tree(kMemTypeTree);
        const uint8_t* cursor = data + 1;
        const uint8_t* end = data + size;
        if (!tree.Read(cursor, end, format, swap))
            return 0;
        if (cursor < data + 1 || cursor > end)
            __builtin_trap();
        size_t sum = 0;
        const size_t count = tree.data->nodes.size();
        for (size_t i = 0; i < count; ++i)
        {
            TypeTreeIterator it(&tree, tree.data, i);
            sum += std::strlen(it.Name()) + std::strlen(it.Type());
            sum += it.ChildCount();
            if (!it.Parent().IsNull())
                sum += it.Parent().index;
            if (!it.Next().IsNull())
                sum += it.Next().index;
        }
        return sum;
    }
}
