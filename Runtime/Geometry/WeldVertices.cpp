/*
 * WeldVertices hashes each position into a chained table of kept positions, compacts the array in
 * place during the same pass, and then rewrites the indices through the remap.
 */
#include "Runtime/Geometry/WeldVertices.h"

#include <cstring>

namespace
{
    uint32_t WeldHash(const Vector3f& p)
    {
        uint32_t x, y, z;
        std::memcpy(&x, &p.x, 4);
        std::memcpy(&y, &p.y, 4);
        std::memcpy(&z, &p.z, 4);
        // Multiplying by odd factors keeps a lone sign bit in bit 31, so after the mask 0.0 and
        // -0.0 share a bucket.
        uint32_t a = (x + 11u * y - 17u * z) & 0x7FFFFFFFu;
        return a ^ (a >> 12) ^ (a >> 22);
    }
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap)
{
    const size_t n = positions.size();
    // The bucket count is the smallest power of two not below n, at least 1: 5 vertices give 8
    // buckets and mask 7.
    size_t m = 1;
    while (m < n)
        m <<= 1;
    const uint32_t mask = uint32_t(m - 1);
    // Bucket heads, then one chain link per kept position: a single temporary block.
    dynamic_array<int32_t> table(kMemTempAlloc);
    table.resize_uninitialized(m + n);
    int32_t* heads = table.data();
    int32_t* links = table.data() + m;
    for (size_t b = 0; b < m; ++b)
        heads[b] = -1;
    remap.resize_uninitialized(n);

    int32_t kept = 0;
    for (size_t v = 0; v < n; ++v)
    {
        const Vector3f p = positions[v];
        const uint32_t bucket = WeldHash(p) & mask;
        int32_t c = heads[bucket];
        while (c != -1 && !(positions[c].x == p.x && positions[c].y == p.y && positions[c].z == p.z))
            c = links[c];
        if (c != -1)
        {
            remap[v] = c;
            continue;
        }
        remap[v] = kept;
        // kept never exceeds v, so this write cannot overwrite a position still to be read.
        positions[kept] = p;
        links[kept] = heads[bucket];
        heads[bucket] = kept;
        ++kept;
    }
    if (size_t(kept) == n)
        return false;
    positions.resize(size_t(kept));
    for (uint32_t& index : indices)
        if (index < n)
            index = uint32_t(remap[index]);
    return true;
}
