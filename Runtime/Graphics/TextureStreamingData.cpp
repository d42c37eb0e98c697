/*
 * Keeps the records of mip streaming and works out which mips to load or drop within a memory
 * budget. TextureStreamingData holds textures, renderers and the links between them, chaining
 * freed slots into lists inside its own arrays. TextureStreamingJob evaluates one slice of
 * renderers against the cameras, merges all slices, fits the mips into the budget and lists the
 * changes in TextureStreamingResults. Mip 0 is the largest image, so a lower number means more
 * memory.
 */
#include "Runtime/Graphics/TextureStreamingData.h"

#include <cfloat>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"

TextureStreamingData::TextureStreamingData()
{
    for (int32_t& head : freeLinkHeads)
        head = -1;
}

// The reference count is not copied: a clone is a new object with owners of its own.
TextureStreamingData::TextureStreamingData(const TextureStreamingData& other)
    : label(other.label)
    , textures(other.textures)
    , renderers(other.renderers)
    , links(other.links)
    , valid(other.valid)
    , freeTextureHead(other.freeTextureHead)
    , textureCount(other.textureCount)
    , freeTextureCount(other.freeTextureCount)
    , linksInUse(other.linksInUse)
    , freedLinks(other.freedLinks)
{
    for (int i = 0; i < 32; ++i)
        freeLinkHeads[i] = other.freeLinkHeads[i];
}

TextureStreamingData* TextureStreamingData::Create()
{
    return LUDEX_NEW(TextureStreamingData, kMemTextureStreaming)();
}

TextureStreamingData* TextureStreamingData::Clone() const
{
    return LUDEX_NEW(TextureStreamingData, kMemTextureStreaming)(*this);
}

// Rebuilds the links without the holes freed blocks leave. With the free lists emptied,
// AllocateLinks appends each block in renderer order: 3 links at 10 and 2 links at 4 move to 0 and
// 3. Texture and renderer indices stay valid.
TextureStreamingData* TextureStreamingData::CloneCompacted() const
{
    TextureStreamingData* copy = Clone();
    copy->links.clear_dealloc();
    copy->linksInUse = 0;
    copy->freedLinks = 0;
    for (int32_t& head : copy->freeLinkHeads)
        head = -1;
    for (TextureStreamingRenderer& renderer : copy->renderers)
    {
        const uint32_t count = renderer.LinkCount();
        if (count == 0 || renderer.firstLink < 0)
        {
            renderer.firstLink = -1;
            continue;
        }
        const int32_t first = copy->AllocateLinks(count);
        for (uint32_t i = 0; i < count; ++i)
            copy->links[size_t(first) + i] = links[size_t(renderer.firstLink) + i];
        renderer.firstLink = first;
    }
    return copy;
}

void TextureStreamingData::Release()
{
    // fetch_sub returns the count before the call, so 1 means the last owner is leaving. The
    // memory order makes other owners' writes visible before the delete.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        LUDEX_DELETE(this, kMemTextureStreaming);
}

int32_t TextureStreamingData::AllocateTexture()
{
    int32_t index = freeTextureHead;
    if (index >= 0)
    {
        // The link to the next free slot sits in memoryByTopMip[0] and has to be read before the
        // record is reset below.
        freeTextureHead = textures[size_t(index)].memoryByTopMip[0];
        --freeTextureCount;
        valid[size_t(index)] = 0;
    }
    else
    {
        index = int32_t(textures.size());
        GrowStreamingArray(textures, textures.size() + 1);
        GrowStreamingArray(valid, valid.size() + 1);
        textures.push_back(TextureStreamingTexture());
        valid.push_back(0);
    }
    ++textureCount;
    textures[size_t(index)] = TextureStreamingTexture();
    return index;
}

// The reset comes first because it would wipe the link to the next slot. Freeing 5 and then 2
// makes allocation return 2 first. The index must be in use: freed twice in a row, a slot would
// link to itself. Links that still name it stay, and EvaluateSlice skips them while valid is 0.
void TextureStreamingData::FreeTexture(int32_t index)
{
    TextureStreamingTexture& record = textures[size_t(index)];
    record = TextureStreamingTexture();
    record.texelCount = -1.0f;
    record.memoryByTopMip[0] = freeTextureHead;
    freeTextureHead = index;
    valid[size_t(index)] = 0;
    ++freeTextureCount;
    --textureCount;
}

// Reuses only a freed block of exactly this length, and only below 32 links; other requests are
// appended. A reused block still holds old entries, so the caller has to fill all of it.
int32_t TextureStreamingData::AllocateLinks(uint32_t count)
{
    linksInUse += count;
    if (count < 32 && freeLinkHeads[count] >= 0)
    {
        // A free block's first entry holds the next free block of its length.
        const int32_t first = freeLinkHeads[count];
        freeLinkHeads[count] = links[size_t(first)].textureIndex;
        freedLinks -= count;
        return first;
    }
    const int32_t first = int32_t(links.size());
    GrowStreamingArray(links, links.size() + count);
    links.resize_initialized(links.size() + count, TextureStreamingLink());
    return first;
}

// Blocks of 32 links or more join no list; CloneCompacted is what reclaims them. Freeing 3 links
// at 40 with that list empty stores -1 in entry 40 and sets freeLinkHeads[3] to 40.
void TextureStreamingData::FreeLinks(int32_t first, uint32_t count)
{
    if (first < 0 || count == 0)
        return;
    linksInUse -= count;
    freedLinks += count;
    if (count < 32)
    {
        links[size_t(first)].textureIndex = freeLinkHeads[count];
        freeLinkHeads[count] = first;
    }
}

void TextureStreamingData::ClearRendererLinks(TextureStreamingRenderer& renderer)
{
    // Runs before the count bits in uses are cleared, since LinkCount still needs them.
    FreeLinks(renderer.firstLink, renderer.LinkCount());
    renderer.firstLink = -1;
    renderer.uses &= ~kStreamingLinkCountMask;
}

namespace
{
    // CalculateCompressedImageSize gives 0 for crunched formats, so their memory is counted in the
    // block format they unpack to.
    TextureFormat UncrunchedFormat(TextureFormat format)
    {
        switch (format)
        {
            case kTexFormatDXT1Crunched: return 10;
            case kTexFormatDXT5Crunched: return 12;
            case kTexFormatETC_RGB4Crunched: return 34;
            case kTexFormatETC2_RGBA8Crunched: return 47;
            default: return format;
        }
    }
}

// Adds up from the smallest accounted mip, so entry k covers mip k and the smaller ones. For
// 256x256 DXT1, entries 0 and 1 differ by mip 0 alone, 64 * 64 * 8 = 32768 bytes. The sum is
// 64-bit and entries stop at INT32_MAX.
void ComputeStreamingChainSizes(TextureStreamingTexture& record, int width, int height, TextureFormat format)
{
    format = UncrunchedFormat(format);
    int64_t below = 0;
    for (int k = kStreamingAccountedMips - 1; k >= 0; --k)
    {
        const int w = std::max(width >> k, 1);
        const int h = std::max(height >> k, 1);
        below += int64_t(CalculateCompressedImageSize(w, h, format));
        record.memoryByTopMip[k] = int32_t(std::min<int64_t>(below, INT32_MAX));
    }
}

TextureStreamingResults::TextureStreamingResults()
{
    slices.emplace_back(kMemTextureStreaming);
}

TextureStreamingResults::TextureStreamingResults(const TextureStreamingResults& other)
    : label(other.label)
    , maxReduction(other.maxReduction)
    , minMip(other.minMip)
    , slices(other.slices)
    , sortedOrder(other.sortedOrder)
    , results(other.results)
    , changeList(other.changeList)
    , rendererCount(other.rendererCount)
    , renderersPerSlice(other.renderersPerSlice)
    , sliceCount(other.sliceCount)
    , changeCount(other.changeCount)
{
}

TextureStreamingResults* TextureStreamingResults::Create()
{
    return LUDEX_NEW(TextureStreamingResults, kMemTextureStreaming)();
}

TextureStreamingResults* TextureStreamingResults::CloneCompacted() const
{
    TextureStreamingResults* copy = LUDEX_NEW(TextureStreamingResults, kMemTextureStreaming)(*this);
    copy->results.shrink_to_fit();
    copy->sortedOrder.shrink_to_fit();
    for (auto& slice : copy->slices)
        slice.shrink_to_fit();
    return copy;
}

void TextureStreamingResults::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        LUDEX_DELETE(this, kMemTextureStreaming);
}

// Rounds up and keeps at least one slice: 1000 renderers at 300 a slice need 4. New slices get one
// entry per result, so Resize has to size results before calling this.
void TextureStreamingResults::ResizeSlices()
{
    const int32_t perSlice = std::max(renderersPerSlice, 1);
    sliceCount = std::max(1, (rendererCount + perSlice - 1) / perSlice);
    const size_t textureRecords = results.size();
    while (int32_t(slices.size()) > sliceCount)
        slices.pop_back();
    while (int32_t(slices.size()) < sliceCount)
    {
        slices.emplace_back(kMemTextureStreaming);
        slices.back().resize_initialized(textureRecords, TextureStreamingSliceEntry{FLT_MAX, maxReduction});
    }
}

void TextureStreamingResults::Resize(int32_t textureRecords, int32_t rendererRecords)
{
    const size_t n = size_t(textureRecords);
    GrowStreamingArray(results, n);
    results.resize_initialized(n, TextureStreamingResult{FLT_MAX, maxReduction, maxReduction, 0});
    GrowStreamingArray(sortedOrder, n);
    sortedOrder.resize_initialized(n, 0);
    for (auto& slice : slices)
    {
        GrowStreamingArray(slice, n);
        slice.resize_initialized(n, TextureStreamingSliceEntry{FLT_MAX, maxReduction});
    }
    rendererCount = rendererRecords;
    ResizeSlices();
}

void TextureStreamingResults::SetRenderersPerSlice(int32_t count)
{
    if (count <= 0)
        return;
    renderersPerSlice = count;
    ResizeSlices();
}

// The length also limits how many changes one job can pick.
void TextureStreamingResults::SetChangeListSize(int32_t size)
{
    changeList.resize_initialized(size_t(std::max(size, 0)), -1);
    changeCount = std::min(changeCount, int32_t(changeList.size()));
}

// PI / 360 turns the angle in degrees into half of it in radians: 90 degrees and 1080 pixels give
// 540 / tan(45) = 540, squared 291600. The scale multiplies the square, so a scale of 4 lowers the
// wanted mip by one.
float StreamingCameraConstant(const TextureStreamingCamera& camera)
{
    const double halfHeight = double(camera.pixelHeight) * 0.5;
    const double k = halfHeight / std::tan(double(camera.fieldOfView) * M_PI / 360.0);
    double constant = k * k;
    if (camera.fieldOfViewScale > 1.0f)
        constant *= camera.fieldOfViewScale;
    return float(constant);
}

// Half the base-2 logarithm of squared texels per pixel, so doubling the distance adds one mip. A
// constant of 291600, squared distance 100, 1024 * 1024 texels and a metric of 1 give a ratio near
// 360 and a mip near 4.2. The result can be negative; EvaluateSlice rounds and clamps it.
float CalculateDesiredMip(const TextureStreamingCamera& camera, float cameraConstant,
    const TextureStreamingRenderer& renderer, float uvMetric, float texelCount)
{
    float d = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float outside = std::max(
            std::fabs(camera.position[axis] - renderer.center[axis]) - renderer.extents[axis], 0.0f);
        d += outside * outside;
    }
    // Inside or touching the box the finest mip is wanted; returning early also keeps 0 out of the
    // logarithm.
    if (d < 1e-6f)
        return 0.0f;
    float m = uvMetric * renderer.scale;
    // Keeps a metric of 0 from dividing by zero.
    if (m < 1e-6f)
        m = 1.0f;
    return 0.5f * std::log2(d * texelCount / (m * cameraConstant)) + camera.mipBias;
}

namespace
{
    // Counts from the nearest point of the box: extents of 1 around the origin and a camera at (4,
    // 0.5, 0) give 3 * 3 = 9.
    float SquaredDistance(const Vector3f& p, const TextureStreamingRenderer& renderer)
    {
        float d = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            const float outside = std::max(std::fabs(p[axis] - renderer.center[axis]) - renderer.extents[axis], 0.0f);
            d += outside * outside;
        }
        return d;
    }

    // Where a texture starts before any camera: the minimum when no renderer uses it, the maximum
    // reduction when one does, or its forced mip.
    uint8_t StartMip(const TextureStreamingData& data, size_t index, int lo, int hi)
    {
        const TextureStreamingTexture& record = data.textures[index];
        // 127 stands for no forced mip and ends at hi in the clamp. With lo 0 and hi 3, an unused
        // texture starts at 0, a used one at 3 and one forced to 7 at 3.
        const int forced = data.valid[index] && record.forcedMip < 128 ? record.forcedMip : 127;
        const int start = (record.loadedMip & kStreamingReferencedBit) == 0 && forced == 127 ? lo : forced;
        return uint8_t(std::max(lo, std::min(start, hi)));
    }

    // Writes only its own slice. Each entry starts at StartMip and, unless a mip is forced, links
    // can only lower it, so the finest need wins. At 300 renderers a slice, slice 2 covers 600 to
    // 899.
    void EvaluateSlice(const TextureStreamingJobData& job, dynamic_array<TextureStreamingSliceEntry>& slice)
    {
        const TextureStreamingData& data = *job.data;
        const TextureStreamingResults& results = *job.results;
        const int lo = job.minMip, hi = job.maxReduction;
        for (size_t i = 0; i < slice.size(); ++i)
            slice[i] = TextureStreamingSliceEntry{FLT_MAX, StartMip(data, i, lo, hi)};
        const int32_t per = std::max(results.renderersPerSlice, 1);
        const int32_t begin = job.slice * per;
        const int32_t end = std::min(int32_t(data.renderers.size()), begin + per);
        for (const TextureStreamingCamera& camera : job.cameras)
        {
            const float k = StreamingCameraConstant(camera);
            for (int32_t r = begin; r < end; ++r)
            {
                const TextureStreamingRenderer& renderer = data.renderers[size_t(r)];
                if (renderer.firstLink < 0)
                    continue;
                const float distance = SquaredDistance(camera.position, renderer);
                for (uint32_t l = 0; l < renderer.LinkCount(); ++l)
                {
                    const TextureStreamingLink& link = data.links[size_t(renderer.firstLink) + l];
                    const size_t t = size_t(link.textureIndex);
                    if (link.textureIndex < 0 || t >= slice.size() || !data.valid[t])
                        continue;
                    const TextureStreamingTexture& record = data.textures[t];
                    TextureStreamingSliceEntry& entry = slice[t];
                    if (record.forcedMip != kStreamingNoForcedMip)
                    {
                        entry = TextureStreamingSliceEntry{FLT_MAX, record.forcedMip};
                        continue;
                    }
                    const float wanted = CalculateDesiredMip(camera, k, renderer, link.uvMetric, record.texelCount);
                    // Clamps as a float, since converting an infinite or huge value to int is
                    // undefined. NaN goes to the coarsest mip, which lowers nothing.
                    const int mip = std::isnan(wanted) ? hi : int(std::clamp(std::floor(wanted), float(lo), float(hi)));
                    entry.mip = uint8_t(std::min(mip, int(entry.mip)));
                    // The nearest use orders the texture, as its mip is the finest use's; keeping
                    // the last link's distance would order it by whichever renderer came last.
                    entry.distance = std::min(entry.distance, distance);
                }
            }
        }
    }

    // Merges every slice, not just the one evaluated in this run, so the others count with what
    // they last held.
    void CombineSliceResults(const TextureStreamingJobData& job)
    {
        TextureStreamingResults& results = *job.results;
        for (size_t i = 0; i < results.results.size(); ++i)
        {
            const uint8_t start = StartMip(*job.data, i, job.minMip, job.maxReduction);
            results.results[i] = TextureStreamingResult{FLT_MAX, start, start, 0};
        }
        for (const auto& slice : results.slices)
            for (size_t i = 0; i < slice.size() && i < results.results.size(); ++i)
            {
                TextureStreamingResult& result = results.results[i];
                result.distance = std::min(result.distance, slice[i].distance);
                result.desiredMip = result.budgetMip = std::min(result.desiredMip, slice[i].mip);
            }
    }

    void SortByPriority(const TextureStreamingJobData& job)
    {
        TextureStreamingResults& results = *job.results;
        const TextureStreamingData& data = *job.data;
        for (size_t i = 0; i < results.results.size(); ++i)
        {
            TextureStreamingResult& result = results.results[i];
            // The inverted priority fills the top byte and the squared distance the lower 24 bits,
            // capped so it cannot spill over. Priority 1 gives 126 and sorts before priority 0
            // with 127, however far away; within a priority the nearer texture comes first.
            const uint32_t priority = uint32_t(127 - int(data.textures[i].priority)) & 0xFF;
            const float distance = std::min(result.distance, 16777215.0f);
            result.sortKey = (priority << 24) + uint32_t(distance);
            results.sortedOrder[i] = int32_t(i);
        }
        std::stable_sort(results.sortedOrder.begin(), results.sortedOrder.end(), [&](int32_t a, int32_t b) {
            return results.results[size_t(a)].sortKey < results.results[size_t(b)].sortKey;
        });
    }

    // Walks from the back of the order, coarsening textures one mip at a time until the total
    // fits. Only priorities up to threshold take part; it rises by one a pass, so with priorities
    // 0 and 2 the latter is spared for two passes. The total can stay over budget when nothing is
    // left to reduce.
    uint64_t ReduceToBudget(const TextureStreamingJobData& job, uint64_t total)
    {
        TextureStreamingResults& results = *job.results;
        const TextureStreamingData& data = *job.data;
        int threshold = 127;
        for (size_t i = 0; i < data.textures.size(); ++i)
            if (!data.textures[i].IsFree())
                threshold = std::min(threshold, int(data.textures[i].priority));
        while (total > job.memoryBudget)
        {
            bool changed = false, skippedHigher = false;
            for (size_t s = results.sortedOrder.size(); s-- > 0 && total > job.memoryBudget;)
            {
                const size_t t = size_t(results.sortedOrder[s]);
                const TextureStreamingTexture& record = data.textures[t];
                TextureStreamingResult& result = results.results[t];
                // A record that is not valid is not counted in the total, so reducing it would take
                // off memory that was never there and leave the valid textures over the budget.
                if (record.IsFree() || !data.valid[t] || result.budgetMip > 7)
                    continue;
                if (record.priority > threshold)
                {
                    skippedHigher = true;
                    continue;
                }
                if (result.budgetMip >= job.maxReduction)
                    continue;
                total = total - uint64_t(record.ChainSize(result.budgetMip)) +
                    uint64_t(record.ChainSize(result.budgetMip + 1));
                ++result.budgetMip;
                changed = true;
            }
            // Without changes the search goes on only while some texture waits above the
            // threshold.
            if (!changed && !skippedHigher)
                break;
            ++threshold;
        }
        return total;
    }

    // Spends spare budget on keeping finer mips that were already requested. With a budget of 100
    // and a total of 80, swapping a chain of 10 bytes for one of 30 gives exactly 100 and is
    // allowed. The first that does not fit ends the loop, so less important textures cannot
    // overtake it.
    uint64_t KeepLoadedMips(const TextureStreamingJobData& job, uint64_t total)
    {
        TextureStreamingResults& results = *job.results;
        const TextureStreamingData& data = *job.data;
        for (int32_t index : results.sortedOrder)
        {
            const size_t t = size_t(index);
            const TextureStreamingTexture& record = data.textures[t];
            TextureStreamingResult& result = results.results[t];
            const int requested = record.RequestedMip();
            if (!data.valid[t] || requested == kStreamingMipNone || result.budgetMip <= requested)
                continue;
            const uint64_t next = total - uint64_t(record.ChainSize(result.budgetMip)) +
                uint64_t(record.ChainSize(requested));
            if (next > job.memoryBudget)
                break;
            result.budgetMip = uint8_t(requested);
            total = next;
        }
        return total;
    }

    // Takes loads from the front of the order and drops from the back. A load that does not fit
    // waits for drops: with 10 bytes free, a load of 30 and a drop of 25, the drop goes first (35
    // free), then the load (5 left). With no drop left, loads skip that test.
    void SelectMipChanges(const TextureStreamingJobData& job, uint64_t currentMemory)
    {
        TextureStreamingResults& results = *job.results;
        const TextureStreamingData& data = *job.data;
        const int32_t count = int32_t(results.sortedOrder.size());
        // Differing requested and loaded mips mean a change is under way, and the texture gets no
        // second one.
        auto settled = [&](size_t t) {
            return data.valid[t] && data.textures[t].RequestedMip() == data.textures[t].LoadedMip();
        };
        auto isLoad = [&](int32_t s) {
            const size_t t = size_t(results.sortedOrder[size_t(s)]);
            return settled(t) && results.results[t].budgetMip < data.textures[t].LoadedMip();
        };
        auto isDrop = [&](int32_t s) {
            const size_t t = size_t(results.sortedOrder[size_t(s)]);
            return settled(t) && data.textures[t].LoadedMip() < results.results[t].budgetMip;
        };
        // Charges changes under way in advance; the sums are signed because drops count negative.
        int64_t pending = 0;
        for (size_t t = 0; t < data.textures.size(); ++t)
            if (data.valid[t] && !settled(t))
                pending += data.textures[t].ChainSize(data.textures[t].RequestedMip()) -
                    data.textures[t].ChainSize(data.textures[t].LoadedMip());
        int64_t free = int64_t(job.memoryBudget) - int64_t(currentMemory) - pending;
        int32_t load = 0;
        while (load < count && !isLoad(load))
            ++load;
        int32_t drop = count - 1;
        while (drop >= 0 && !isDrop(drop))
            --drop;
        auto need = [&](int32_t s) {
            const size_t t = size_t(results.sortedOrder[size_t(s)]);
            return data.textures[t].ChainSize(results.results[t].budgetMip) -
                data.textures[t].ChainSize(data.textures[t].LoadedMip());
        };
        const int32_t steps = std::min(data.textureCount + data.freeTextureCount, int32_t(results.changeList.size()));
        int32_t used = 0;
        while (used < steps && (load < count || drop >= 0))
        {
            if (load < count && (drop < 0 || free >= need(load)))
            {
                results.changeList[size_t(used++)] = results.sortedOrder[size_t(load)];
                free -= need(load);
                for (++load; load < count && !isLoad(load);)
                    ++load;
            }
            else
            {
                const size_t t = size_t(results.sortedOrder[size_t(drop)]);
                results.changeList[size_t(used++)] = int32_t(t);
                free += data.textures[t].ChainSize(data.textures[t].LoadedMip()) -
                    data.textures[t].ChainSize(results.results[t].budgetMip);
                for (--drop; drop >= 0 && !isDrop(drop);)
                    --drop;
            }
        }
        results.changeCount = used;
    }

    void ComputeStreamingBudget(TextureStreamingJobData& job)
    {
        const TextureStreamingData& data = *job.data;
        TextureStreamingResults& results = *job.results;
        uint64_t full = job.nonStreamedMemory, desired = job.nonStreamedMemory, current = job.nonStreamedMemory;
        for (size_t t = 0; t < data.textures.size(); ++t)
        {
            if (!data.valid[t])
                continue;
            const TextureStreamingTexture& record = data.textures[t];
            full += uint64_t(record.ChainSize(0));
            desired += uint64_t(record.ChainSize(results.results[t].desiredMip));
            current += uint64_t(record.ChainSize(record.LoadedMip()));
        }
        job.fullResolutionMemory = full;
        job.desiredMemory = desired;
        job.currentMemory = current;
        job.budgetMemory = job.memoryBudget;
        SortByPriority(job);
        // With desired memory within the budget, forceReduction reduces nothing but skips
        // KeepLoadedMips, so textures go to their desired mips.
        if (job.forceReduction || desired > job.memoryBudget)
            job.targetMemory = ReduceToBudget(job, desired);
        else
            job.targetMemory = KeepLoadedMips(job, desired);
        SelectMipChanges(job, current);
    }
}

// A slice out of range skips the evaluation, yet the merge and budget steps still run. Results
// need one entry per texture record, as the steps index one by the other. The job gives up its
// reference to data at the end, so data has to be set again for another run.
void TextureStreamingJob(TextureStreamingJobData* job)
{
    TextureStreamingResults& results = *job->results;
    if (job->slice >= 0 && size_t(job->slice) < results.slices.size())
        EvaluateSlice(*job, results.slices[size_t(job->slice)]);
    CombineSliceResults(*job);
    ComputeStreamingBudget(*job);
    job->data->Release();
    job->data = nullptr;
}
