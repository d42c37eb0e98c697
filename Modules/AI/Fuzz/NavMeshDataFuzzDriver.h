// Shared by the navigation-data loading fuzz target and its mutation test: the bytes are a data
// asset's contents from outside (tile blocks, each after its 16-bit size, then automatic links of
// 28 bytes each after a zero size), loaded by a navigation manager of its own, searched, updated
// in place and unloaded.
#pragma once

#include <cstring>
#include <limits>
#include <vector>

#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"
#include "Modules/AI/NavMeshPath.h"
#include "Modules/AI/Tests/NavMeshTestFixture.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Testing/FuzzSupport.h"

namespace nav_data_fuzz
{
    constexpr size_t kLinkBytes = 28;
    constexpr int kMaxTiles = 8;
    constexpr int kMaxLinks = 16;

    inline void AppendTile(std::vector<uint8_t>& out, const uint8_t* block, int32_t size)
    {
        out.push_back(uint8_t(size & 0xFF));
        out.push_back(uint8_t((size >> 8) & 0xFF));
        out.insert(out.end(), block, block + size);
    }

    inline void AppendLink(std::vector<uint8_t>& out, const Vector3f& start, const Vector3f& end, uint8_t area,
        uint8_t direction)
    {
        uint8_t record[kLinkBytes] = {};
        std::memcpy(record, &start, 12);
        std::memcpy(record + 12, &end, 12);
        record[24] = area;
        record[25] = direction;
        out.insert(out.end(), record, record + kLinkBytes);
    }

    // The fixture floor as one asset: its four tiles, an empty one, and two links.
    inline std::vector<uint8_t> FixtureAsset()
    {
        std::vector<uint8_t> out;
        for (const nav_fixture::TileSketch& sketch : nav_fixture::LFloorSketches())
        {
            int32_t size = 0;
            uint8_t* block = WriteNavMeshTile(nav_fixture::ToBuildInput(sketch), &size);
            AppendTile(out, block, size);
            LUDEX_FREE(kMemAI, block);
        }
        AppendTile(out, nullptr, 0);
        out.push_back(0xFF);
        out.push_back(0xFF);
        AppendLink(out, Vector3f(17, 0, 9), Vector3f(17, 0, 5), 2, 1);
        AppendLink(out, Vector3f(2, 3, 25), Vector3f(2, 0, 8), 0, 0);
        return out;
    }

    // Damaged data: the fixture with a tile at column 2^31-1 reaching 3e38, a link whose ends lie out
    // there and one whose ends are not numbers.
    inline std::vector<uint8_t> FarOutAsset()
    {
        std::vector<uint8_t> out = FixtureAsset();
        out.resize(out.size() - 2 * kLinkBytes - 2);
        const std::vector<uint8_t> far = nav_fixture::FarOutTile();
        AppendTile(out, far.data(), int32_t(far.size()));
        out.push_back(0xFF);
        out.push_back(0xFF);
        const Vector3f farPoint(1e38f, 0, 1e38f);
        AppendLink(out, farPoint, farPoint, 0, 1);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        AppendLink(out, Vector3f(nan, 0, 2), Vector3f(2, nan, 2), 0, 1);
        AppendLink(out, Vector3f(17, 0, 9), Vector3f(17, 0, 5), 2, 1);
        return out;
    }

    inline fuzz_support::Seeds Seeds()
    {
        fuzz_support::Seeds seeds;
        seeds.push_back(FixtureAsset());
        seeds.push_back(FarOutAsset());
        return seeds;
    }

    // Fills the asset from the bytes; false when they end inside a record.
    inline bool Parse(const uint8_t* bytes, size_t size, NavMeshData& data)
    {
        data.buildSettings = nav_fixture::FixtureSettings();
        size_t at = 0;
        while (at + 2 <= size && int(data.tiles.size()) < kMaxTiles)
        {
            const size_t length = size_t(bytes[at]) | (size_t(bytes[at + 1]) << 8);
            at += 2;
            if (length == 0xFFFF)
                break;
            if (at + length > size)
                return false;
            data.tiles.emplace_back();
            data.tiles.back().bytes.assign(bytes + at, bytes + at + length);
            at += length;
        }
        while (at + kLinkBytes <= size && int(data.offMeshLinks.size()) < kMaxLinks)
        {
            AutoOffMeshLinkData link;
            std::memcpy(&link.start, bytes + at, 12);
            std::memcpy(&link.end, bytes + at + 12, 12);
            link.area = bytes[at + 24];
            link.direction = bytes[at + 25];
            std::memcpy(&link.linkType, bytes + at + 26, 2);
            data.offMeshLinks.push_back(link);
            at += kLinkBytes;
        }
        return true;
    }

    inline float Run(const uint8_t* bytes, size_t size)
    {
        NavMeshManager manager;
        NavMeshData data(kMemAI, kCreateObjectDefault);
        if (!Parse(bytes, size, data))
            return 0.0f;
        const int32_t surface = manager.LoadData(data, Vector3f::zero, Quaternionf::identity);
        float sum = float(surface);
        if (surface == 0)
            return sum;
        NavMeshPath path;
        const QueryFilter filter;
        const Vector3f points[] = {{2, 0, 2}, {17, 0, 9}, {5, 3, 25}, {12, 0, 3}};
        for (const Vector3f& from : points)
            for (const Vector3f& to : points)
                sum += float(manager.CalculatePolygonPath(path, from, to, filter)) + float(path.status);
        // The last tile goes and comes back from the baked block; then the surface goes.
        const int32_t last = int32_t(data.tiles.size()) - 1;
        manager.RemoveTile(surface, last);
        manager.RestoreTile(surface, last);
        manager.RemoveSurface(surface);
        return sum;
    }
}
