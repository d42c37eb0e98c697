/*
 * Keeps per-particle data in parallel arrays and runs the add, age, move and kill steps on it.
 * Adding takes two calls: AddParticles grows the arrays and returns an aligned start, the caller
 * fills the new entries, and CommitAddedParticles closes the gap and applies the ring-buffer mode.
 * IntegrateAndKill advances a range and fills the holes of dead particles from the end, so an
 * index is no lasting identity. Resizes and copies go through ForEachArray, which follows the uses
 * flags, with the bit sets and trails handled beside it. The space conversions at the end do not
 * touch the buffer.
 */
#include "Modules/ParticleSystem/ParticleSystemParticles.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Ages stop here in pause-until-replaced mode and can never exceed the other cap.
    constexpr uint32_t kAgeCapPausedBits = 0x42C7FFFFu;
    // 100.0f has the bits 0x42C80000, so this is the next float above it and the paused cap is the
    // next one below. The kill test is age > 100, which the first can pass and the second cannot.
    constexpr uint32_t kAgeCapBits = 0x42C80001u;

    float FloatFromBits(uint32_t bits)
    {
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }

    // For example 33 gives 64, while 32 stays 32 and 0 stays 0.
    size_t RoundUpTo32(size_t n)
    {
        return (n + 31) & ~size_t(31);
    }

    template<class Array>
    void ReserveExactly(Array& array, size_t capacity)
    {
        if (array.capacity() < capacity)
            array.reserve(capacity, true);
    }

    // New entries hold no defined value, so whoever grows an array has to write them. Capacity is
    // raised only when too small and is not given back on shrinking.
    template<class Array>
    void ResizeExactly(Array& array, size_t size)
    {
        if (array.capacity() < size)
            array.reserve(size, true);
        array.resize_uninitialized(size);
    }

    // Grows only: new bits are false, existing bits keep their value, and a smaller size leaves
    // the set as it is. The set may therefore be longer than the particle count.
    void ResizeBits(ParticleBitSet& bits, size_t size)
    {
        if (bits.size() < size)
            bits.resize(size, false);
    }

    void CopyBit(ParticleBitSet& bits, size_t dst, size_t src)
    {
        if (dst < bits.size() && src < bits.size())
            bits[dst] = static_cast<bool>(bits[src]);
    }
}

ParticleTrails::ParticleTrails(MemLabelId label)
    : points(label), headIndex(label), startIndex(label), pointCount(label), particleCapacity(0), maxPoints(0)
{
}

void ParticleTrails::Resize(size_t capacity, int pointsPerParticle)
{
    const uint64_t k = pointsPerParticle < 0
        ? std::max<uint64_t>(maxPoints, 4)
        : static_cast<uint64_t>(pointsPerParticle);
    // An empty ring has its head on the last slot, so the slot after it wraps to 0. With k of 0
    // there is no last slot, and k - 1 would wrap to a huge unsigned value.
    const uint64_t emptyHead = k == 0 ? 0 : k - 1;
    if (particleCapacity < capacity)
    {
        const size_t old = headIndex.size();
        headIndex.resize_initialized(capacity, emptyHead);
        startIndex.resize_initialized(capacity, uint64_t(0));
        pointCount.resize_initialized(capacity, uint64_t(0));
        for (size_t i = old; i < capacity; ++i)
            headIndex[i] = emptyHead;
    }
    // The block is laid out by k, so a change of k alone also forces the points to be moved.
    if (particleCapacity >= capacity && k == maxPoints)
        return;

    // A new block with every ring compacted to start at slot 0; a ring longer than the new one keeps its newest points.
    dynamic_array<ParticleTrailPoint> fresh(points.get_memory_label());
    fresh.resize_initialized(capacity * k);
    for (size_t i = 0; i < capacity; ++i)
    {
        const uint64_t stored = i < particleCapacity ? pointCount[i] : 0;
        const uint64_t count = std::min(stored, k);
        for (uint64_t n = 0; n < count; ++n)
        {
            // Skips the oldest stored - count points and unrolls the ring. With maxPoints 4,
            // startIndex 2, four stored points and k 3, count is 3 and slots 3, 0 and 1 land in 0,
            // 1 and 2. With nothing stored the loop does not run, so a maxPoints of 0 never
            // reaches the modulo.
            const uint64_t slot = (startIndex[i] + (stored - count) + n) % maxPoints;
            fresh[i * k + n] = points[i * maxPoints + slot];
        }
        pointCount[i] = count;
        startIndex[i] = 0;
        headIndex[i] = count == 0 ? emptyHead : count - 1;
    }
    // The old maxPoints was needed as the stride while reading the old block, so both sizes change
    // only after the copy.
    points.swap(fresh);
    particleCapacity = capacity;
    maxPoints = k;
}

// Copies only the points in use and puts them in the same slots, so the copied head and start stay
// valid. With maxPoints 4, startIndex 3 and two points, these are slots 3 and 0. Particles outside
// the capacity are ignored.
void ParticleTrails::CopyParticle(size_t dst, size_t src)
{
    if (dst == src || dst >= particleCapacity || src >= particleCapacity)
        return;
    headIndex[dst] = headIndex[src];
    startIndex[dst] = startIndex[src];
    pointCount[dst] = pointCount[src];
    for (uint64_t k = 0; k < pointCount[src] && maxPoints > 0; ++k)
    {
        const uint64_t slot = (k + startIndex[src]) % maxPoints;
        points[dst * maxPoints + slot] = points[src * maxPoints + slot];
    }
}

// Resets only the ring indices; the old points stay in the block but no longer count.
void ParticleTrails::ClearParticles(size_t first, size_t end)
{
    end = std::min(end, headIndex.size());
    for (size_t i = first; i < end; ++i)
    {
        headIndex[i] = maxPoints == 0 ? 0 : maxPoints - 1;
        startIndex[i] = 0;
        pointCount[i] = 0;
    }
}

// Starts with the optional arrays switched off, so ForEachArray visits just the mandatory ones,
// and with a reference count of 1 for the creator, who needs no Retain of its own.
ParticleSystemParticles::ParticleSystemParticles(MemLabelId inLabel)
    : label(inLabel)
    , position{ParticleFloatArray(inLabel), ParticleFloatArray(inLabel), ParticleFloatArray(inLabel)}
    , velocity{ParticleFloatArray(inLabel), ParticleFloatArray(inLabel), ParticleFloatArray(inLabel)}
    , animatedVelocity{ParticleFloatArray(inLabel), ParticleFloatArray(inLabel), ParticleFloatArray(inLabel)}
    , initialVelocity{ParticleFloatArray(inLabel), ParticleFloatArray(inLabel), ParticleFloatArray(inLabel)}
    , axisOfRotation{ParticleFloatArray(inLabel), ParticleFloatArray(inLabel), ParticleFloatArray(inLabel)}
    , rotation{ParticleFloatArray(inLabel), ParticleFloatArray(inLabel), ParticleFloatArray(inLabel)}
    , rotationalSpeed{ParticleFloatArray(inLabel), ParticleFloatArray(inLabel), ParticleFloatArray(inLabel)}
    , startSize{ParticleFloatArray(inLabel), ParticleFloatArray(inLabel), ParticleFloatArray(inLabel)}
    , size{ParticleFloatArray(inLabel), ParticleFloatArray(inLabel), ParticleFloatArray(inLabel)}
    , color(inLabel)
    , randomSeed(inLabel)
    , ribbonGroup(inLabel)
    , agePercent(inLabel)
    , invStartLifetime(inLabel)
    , noiseSum{ParticleFloatArray(inLabel), ParticleFloatArray(inLabel), ParticleFloatArray(inLabel)}
    , noiseValue{ParticleFloatArray(inLabel), ParticleFloatArray(inLabel), ParticleFloatArray(inLabel)}
    , speedModifier(inLabel)
    , emitAccumulator{ParticleFloatArray(inLabel), ParticleFloatArray(inLabel)}
    , collisionEvents(inLabel)
    , triggerLists{dynamic_array<int32_t>(inLabel), dynamic_array<int32_t>(inLabel), dynamic_array<int32_t>(inLabel),
          dynamic_array<int32_t>(inLabel)}
    , trails(inLabel)
    , customData{{ParticleFloatArray(inLabel), ParticleFloatArray(inLabel), ParticleFloatArray(inLabel),
                     ParticleFloatArray(inLabel)},
          {ParticleFloatArray(inLabel), ParticleFloatArray(inLabel), ParticleFloatArray(inLabel),
              ParticleFloatArray(inLabel)}}
    , meshIndex(inLabel)
    , usesAxisOfRotation(false)
    , usesRotationalSpeed(false)
    , usesSize(false)
    , uses3DRotation(false)
    , uses3DSize(false)
    , usesInitialVelocity(false)
    , usesNoiseSum(false)
    , usesNoiseValue(false)
    , usesSpeedModifier(false)
    , usesLightFlags(false)
    , usesTrails(false)
    , usesCustomData{false, false}
    , sendsCollisionEvents(false)
    , usesTriggerInside(false)
    , usesRibbonGroup(false)
    , usesMeshIndex(false)
    , emitAccumulatorCount(0)
    , refCount(1)
{
}

// The bit sets and trails have no separate reserve step here, so they are brought to the full
// capacity at once. The -1 keeps the current number of trail points, or at least 4.
void ParticleSystemParticles::ArrayReserve(size_t capacity)
{
    ForEachArray([capacity](auto& array) { ReserveExactly(array, capacity); });
    if (usesLightFlags)
        ResizeBits(lightFlags, capacity);
    if (usesTriggerInside)
        ResizeBits(triggerInside, capacity);
    if (usesTrails)
        trails.Resize(capacity, -1);
}

void ParticleSystemParticles::ArrayResize(size_t newSize)
{
    // Must be read before the visit below, which resizes position[0] and with it array_size().
    const size_t oldSize = array_size();
    ForEachArray([newSize](auto& array) { ResizeExactly(array, newSize); });
    if (newSize > oldSize)
    {
        // Custom data and trails are the only per-particle data given a start value on growth. The
        // other arrays keep undefined values in [oldSize, newSize) until the caller writes them.
        for (int s = 0; s < 2; ++s)
            if (usesCustomData[s])
                for (ParticleFloatArray& a : customData[s])
                    std::fill(a.begin() + oldSize, a.begin() + newSize, 0.0f);
        if (usesTrails)
        {
            if (trails.particleCapacity < newSize)
                trails.Resize(newSize, -1);
            trails.ClearParticles(oldSize, newSize);
        }
    }
    if (usesLightFlags)
        ResizeBits(lightFlags, newSize);
    if (usesTriggerInside)
        ResizeBits(triggerInside, newSize);
}

// Copies every present array, the flags and the trail, so a new kind of per-particle data has to
// be added to ForEachArray or here, or it would stay behind when particles move. The array indices
// are not checked: both must lie within the arrays.
void ParticleSystemParticles::CopyParticle(size_t dst, size_t src)
{
    if (dst == src)
        return;
    ForEachArray([dst, src](auto& array) { array.data()[dst] = array.data()[src]; });
    if (usesLightFlags)
        CopyBit(lightFlags, dst, src);
    if (usesTriggerInside)
        CopyBit(triggerInside, dst, src);
    if (usesTrails)
        trails.CopyParticle(dst, src);
}

// Brings a newly enabled array level with the others. The fill runs past size() but within the
// reserved room: for 5 particles the size is 5 and 8 entries are written, so a kernel working on
// whole groups of four reads defined values.
template<class Array, class T>
void ParticleSystemParticles::EnableArray(Array& array, T value)
{
    // Room and defaults up to the count rounded up to four, like every array.
    const size_t count = array_size();
    ReserveExactly(array, std::max(array_capacity(), RoundUpToFour(count)));
    array.resize_uninitialized(count);
    std::fill(array.data(), array.data() + RoundUpToFour(count), value);
}

void ParticleSystemParticles::EnableAxisOfRotation()
{
    if (usesAxisOfRotation)
        return;
    usesAxisOfRotation = true;
    EnableArray(axisOfRotation[0], 0.0f);
    EnableArray(axisOfRotation[1], 1.0f);
    EnableArray(axisOfRotation[2], 0.0f);
}

// The x and y speeds exist only together with 3D rotation. Enable3DRotation makes the same check
// from its side, so the two calls give the same arrays in either order.
void ParticleSystemParticles::EnableRotationalSpeed()
{
    if (usesRotationalSpeed)
        return;
    usesRotationalSpeed = true;
    EnableArray(rotationalSpeed[2], 0.0f);
    if (uses3DRotation)
    {
        EnableArray(rotationalSpeed[0], 0.0f);
        EnableArray(rotationalSpeed[1], 0.0f);
    }
}

void ParticleSystemParticles::Enable3DRotation()
{
    if (uses3DRotation)
        return;
    uses3DRotation = true;
    EnableArray(rotation[0], 0.0f);
    EnableArray(rotation[1], 0.0f);
    if (usesRotationalSpeed)
    {
        EnableArray(rotationalSpeed[0], 0.0f);
        EnableArray(rotationalSpeed[1], 0.0f);
    }
}

// Spreads the single size over all three axes, so particles that already exist keep their
// proportions.
void ParticleSystemParticles::Enable3DSize()
{
    if (uses3DSize)
        return;
    uses3DSize = true;
    const size_t n = RoundUpToFour(array_size());
    // The copies below read whole groups, so the source needs room for n entries even if its size
    // is smaller.
    ReserveExactly(startSize[0], n);
    for (int c = 1; c < 3; ++c)
    {
        EnableArray(startSize[c], 0.0f);
        std::copy(startSize[0].data(), startSize[0].data() + n, startSize[c].data());
        if (usesSize)
        {
            ReserveExactly(size[0], n);
            EnableArray(size[c], 0.0f);
            std::copy(size[0].data(), size[0].data() + n, size[c].data());
        }
    }
}

// Current sizes start at 0 and are not taken from startSize, so they need to be written before
// use.
void ParticleSystemParticles::EnableSize()
{
    if (usesSize)
        return;
    usesSize = true;
    EnableArray(size[0], 0.0f);
    if (uses3DSize)
    {
        EnableArray(size[1], 0.0f);
        EnableArray(size[2], 0.0f);
    }
}

void ParticleSystemParticles::EnableInitialVelocity()
{
    if (usesInitialVelocity)
        return;
    usesInitialVelocity = true;
    for (ParticleFloatArray& a : initialVelocity)
        EnableArray(a, 0.0f);
}

void ParticleSystemParticles::EnableNoiseSum()
{
    if (usesNoiseSum)
        return;
    usesNoiseSum = true;
    for (ParticleFloatArray& a : noiseSum)
        EnableArray(a, 0.0f);
}

void ParticleSystemParticles::EnableNoiseValue()
{
    if (usesNoiseValue)
        return;
    usesNoiseValue = true;
    for (ParticleFloatArray& a : noiseValue)
        EnableArray(a, 0.0f);
}

void ParticleSystemParticles::EnableSpeedModifier()
{
    if (usesSpeedModifier)
        return;
    usesSpeedModifier = true;
    // IntegrateAndKill multiplies the movement by this value, so 1 leaves the speed unchanged.
    EnableArray(speedModifier, 1.0f);
}

void ParticleSystemParticles::EnableRibbonGroup()
{
    if (usesRibbonGroup)
        return;
    usesRibbonGroup = true;
    EnableArray(ribbonGroup, 0u);
}

// A stream other than 0 or 1, or one already enabled, is ignored, so values in use are not reset.
void ParticleSystemParticles::EnableCustomData(int stream)
{
    if (stream < 0 || stream > 1 || usesCustomData[stream])
        return;
    usesCustomData[stream] = true;
    for (ParticleFloatArray& a : customData[stream])
        EnableArray(a, 0.0f);
}

void ParticleSystemParticles::EnableMeshIndex()
{
    if (usesMeshIndex)
        return;
    usesMeshIndex = true;
    EnableArray(meshIndex, -1);
}

// Only accumulators that were not in use are set to 0. Going from 1 to 2 keeps the first and
// clears the second; lowering the count merely takes the array out of ForEachArray, and raising it
// again clears it.
void ParticleSystemParticles::SetEmitAccumulatorCount(int count)
{
    count = std::clamp(count, 0, 2);
    for (int i = emitAccumulatorCount; i < count; ++i)
        EnableArray(emitAccumulator[i], 0.0f);
    emitAccumulatorCount = count;
}

void ParticleSystemParticles::SetUsesTriggerInside(bool on)
{
    if (on == usesTriggerInside)
        return;
    usesTriggerInside = on;
    // Switching off swaps in an empty set, which releases the memory and also makes the next
    // switch-on start with every bit false, as resize sets only the bits it adds.
    if (on)
        triggerInside.resize(array_size(), false);
    else
        ParticleBitSet().swap(triggerInside);
}

void ParticleSystemParticles::SetSendsCollisionEvents(bool on)
{
    sendsCollisionEvents = on;
    if (!on)
        collisionEvents.clear();
}

void ParticleSystemParticles::EnableLightFlags()
{
    if (usesLightFlags)
        return;
    usesLightFlags = true;
    lightFlags.resize(std::max(array_capacity(), array_size()), false);
}

// Has no early return when trails are already on, so a later call can change the number of points
// per particle; Resize itself returns early if nothing changes.
void ParticleSystemParticles::EnableTrails(int pointsPerParticle)
{
    usesTrails = true;
    trails.Resize(std::max(array_capacity(), array_size()), pointsPerParticle);
}

// The trail data stays allocated; resizes and particle copies just stop touching it.
void ParticleSystemParticles::DisableTrails()
{
    usesTrails = false;
}

size_t AddParticles(const ParticleBufferContext& context, ParticleSystemParticles& ps, size_t requested,
    size_t& outFirst, size_t& outAdded)
{
    const size_t count = ps.array_size();
    size_t n = requested;
    // Only mode 0 limits the number here. The ring-buffer modes accept the whole request and deal
    // with the surplus in CommitAddedParticles.
    if (context.ringBufferMode == 0)
    {
        const size_t maximum = static_cast<size_t>(std::max(context.maxNumParticles, 0));
        if (count >= maximum)
        {
            outFirst = count;
            outAdded = 0;
            return RoundUpToFour(count);
        }
        n = std::min(n, maximum - count);
    }
    // New particles begin on a group boundary so that whole groups can be initialised without
    // overwriting live ones. With 5 particles and 3 requested, the aligned start is 8, the size
    // becomes 12 and the reserve 32; the new ones go to 8, 9 and 10. Until the commit, the array
    // size is larger than the real count.
    const size_t newSize = RoundUpToFour(RoundUpToFour(count) + n);
    ps.ArrayReserve(RoundUpTo32(newSize));
    ps.ArrayResize(newSize);
    outFirst = count;
    outAdded = n;
    return RoundUpToFour(count);
}

void CommitAddedParticles(const ParticleBufferContext& context, ParticleSystemParticles& ps, size_t alignedStart,
    size_t first, size_t added)
{
    if (alignedStart != first)
    {
        // Close the gap of 0 to 3 scratch entries between the old count and the aligned start.
        const size_t gap = alignedStart - first;
        // Only as many as fit the gap are taken, from the end of the new block, so the rest need
        // not move. With first 5, aligned start 8 and 5 added, entries 10 to 12 move to 5 to 7 and
        // the final size is 10.
        const size_t moved = std::min(gap, added);
        for (size_t k = 0; k < moved; ++k)
            ps.CopyParticle(first + k, alignedStart + added - moved + k);
    }
    ps.ArrayResize(first + added);

    const size_t count = ps.array_size();
    const size_t maximum = static_cast<size_t>(std::max(context.maxNumParticles, 0));
    if (context.ringBufferMode == 0 || count <= maximum)
        return;
    // Without a ring index the replacement starts at 0 on each call and its progress is not kept.
    uint32_t dummyIndex = 0;
    uint32_t& ring = context.ringBufferIndex ? *context.ringBufferIndex : dummyIndex;
    if (context.ringBufferMode == 1)
    {
        if (maximum == 0)
        {
            for (size_t i = 0; i < count; ++i)
                if (context.onDeath)
                    context.onDeath(context.user, i);
            ring = 0;
            ps.ArrayResize(0);
            return;
        }
        for (size_t i = maximum; i < count; ++i)
        {
            // Brings the index back into range in case the maximum is now smaller than when it was
            // stored.
            ring %= static_cast<uint32_t>(maximum);
            // The callback has to run before the copy, while the old particle's data is still in
            // place.
            if (context.onDeath)
                context.onDeath(context.user, ring);
            // With a maximum of 4, 6 particles and ring at 3, particle 4 replaces 3 and particle 5
            // replaces 0, which leaves ring at 1 and the size at 4.
            ps.CopyParticle(ring, i);
            ring = static_cast<uint32_t>((ring + 1) % maximum);
        }
        ps.ArrayResize(maximum);
        return;
    }
    // Loop until replaced: new particles take the oldest places, the displaced ones move behind.
    if (maximum == 0)
    {
        ring = 0;
        return;
    }
    // One spare entry at index count serves as the temporary for the three-way swap below and is
    // dropped again afterwards.
    ps.ArrayResize(count + 1);
    // With a maximum of 4, first 4, count 6 and ring 0, new particles 4 and 5 swap places with 0
    // and 1. The displaced ones, now at or above the maximum, no longer loop their age in
    // IntegrateAndKill and die there normally, so onDeath is not called here.
    for (size_t j = first; j < count; ++j)
    {
        ring %= static_cast<uint32_t>(maximum);
        ps.CopyParticle(count, j);
        ps.CopyParticle(j, ring);
        ps.CopyParticle(ring, count);
        ring = static_cast<uint32_t>((ring + 1) % maximum);
    }
    ps.ArrayResize(count);
}

// Lowers only the caller's count, so the caller has to resize the arrays when it has finished
// killing. The callback comes first because the copy overwrites the dying particle. Order is not
// preserved.
void KillParticle(const ParticleBufferContext& context, ParticleSystemParticles& ps, size_t index, size_t& count)
{
    if (index >= count || count == 0)
        return;
    if (context.onDeath)
        context.onDeath(context.user, index);
    ps.CopyParticle(index, count - 1);
    --count;
}

void IntegrateAndKill(const ParticleBufferContext& context, ParticleSystemParticles& ps, size_t first, size_t& end,
    const float dt[4], size_t* pendingCount)
{
    const int mode = context.ringBufferMode;
    const size_t maximum = static_cast<size_t>(std::max(context.maxNumParticles, 0));
    const float cap = FloatFromBits(mode == 1 ? kAgeCapPausedBits : kAgeCapBits);
    const float loopEnd = context.ringBufferLoopRange.y * 100.0f;
    const float loopSpan = (context.ringBufferLoopRange.y - context.ringBufferLoopRange.x) * 100.0f;
    // Kernels run whole groups: the spare entries up to the next multiple of four are scratch.
    const size_t groupEnd = std::min(RoundUpToFour(end), ps.array_capacity());

    float* age = ps.agePercent.data();
    const float* inv = ps.invStartLifetime.data();
    for (size_t i = first; i < groupEnd; ++i)
    {
        // Age is a percentage of the lifetime: with an inverse lifetime of 0.5 and a step of 0.1,
        // it grows by 5.
        float a = age[i] + dt[i & 3] * 100.0f * inv[i];
        // Sends the age back by one loop span. For a loop range of 0.25 to 0.75, an age of 76
        // passes the end at 75 and becomes 26.
        if (mode == 2 && i < maximum && a >= loopEnd)
            a -= loopSpan;
        age[i] = std::min(a, cap);
    }

    // Has to precede the position step, or a dead particle waiting for its trail would drift on.
    if (context.lingeringTrails)
    {
        for (size_t i = first; i < groupEnd; ++i)
            if (age[i] > 100.0f)
                for (int c = 0; c < 3; ++c)
                    ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = 0.0f;
    }

    for (int c = 0; c < 3; ++c)
    {
        float* p = ps.position[c].data();
        const float* v = ps.velocity[c].data();
        const float* av = ps.animatedVelocity[c].data();
        const float* speed = ps.usesSpeedModifier ? ps.speedModifier.data() : nullptr;
        for (size_t i = first; i < groupEnd; ++i)
        {
            const float step = (v[i] + av[i]) * dt[i & 3];
            p[i] += speed ? step * speed[i] : step;
        }
    }

    size_t count = ps.array_size();
    // Mode 1 caps ages below 100, so nothing can die of age there and the pass is skipped.
    if (mode != 1)
    {
        size_t group = first & ~size_t(3);
        // In mode 2 the particles below the maximum loop and are not removed, so the search starts
        // at the group containing the maximum.
        if (mode == 2)
            group = std::max(group, maximum & ~size_t(3));
        while (group < end && group < count)
        {
            bool removed = false;
            for (int lane = 3; lane >= 0; --lane)
            {
                const size_t i = group + static_cast<size_t>(lane);
                if (i < first || i >= count || (mode == 2 && i < maximum))
                    continue;
                if (!(ps.agePercent.data()[i] > 100.0f))
                    continue;
                // A dead particle stays as long as its trail has points and is removed in a later
                // pass once the trail is empty.
                if (context.lingeringTrails && ps.usesTrails && i < ps.trails.pointCount.size() &&
                    ps.trails.pointCount[i] != 0)
                    continue;
                KillParticle(context, ps, i, count);
                removed = true;
                if (pendingCount && *pendingCount > 0)
                    --*pendingCount;
            }
            // After a removal the same group is tested again, since the particle moved in may be
            // dead too. With 8 particles of which 1 and 7 are dead, 7 first moves into 1 and only
            // the second look removes it.
            if (!removed)
                group += 4;
        }
        // One resize for all removals; end is lowered too, so that the caller's range does not
        // reach past the survivors.
        ps.ArrayResize(count);
        end = std::min(end, count);
    }

    if (ps.usesRotationalSpeed)
    {
        // Runs after the removals, so only survivors are turned, and the group end is worked out
        // again from the lowered end.
        const size_t rotationEnd = std::min(RoundUpToFour(end), ps.array_capacity());
        for (int c = ps.uses3DRotation ? 0 : 2; c < 3; ++c)
        {
            float* r = ps.rotation[c].data();
            const float* w = ps.rotationalSpeed[c].data();
            for (size_t i = first; i < rotationEnd; ++i)
                r[i] += w[i] * dt[i & 3];
        }
    }
}

void ClearParticles(const ParticleBufferContext& context, ParticleSystemParticles& ps)
{
    ps.ArrayResize(0);
    for (dynamic_array<int32_t>& list : ps.triggerLists)
        list.clear();
    // Clears the bits but keeps the length. ResizeBits sets only added bits to false, so old flags
    // would otherwise pass to new particles.
    ps.triggerInside.reset();
    if (context.ringBufferIndex)
        *context.ringBufferIndex = 0;
}

namespace
{
    // Takes the upper 3x3 part, so translation is left out. Scaling each column equals scaling the
    // vector's components before the matrix is applied.
    math::float3x3 Columns(const Matrix4x4f& m, const Vector3f& scale = Vector3f(1.0f, 1.0f, 1.0f))
    {
        math::float3x3 out;
        for (int c = 0; c < 3; ++c)
        {
            const float s = c == 0 ? scale.x : (c == 1 ? scale.y : scale.z);
            out[c] = math::float4(m.Get(0, c) * s, m.Get(1, c) * s, m.Get(2, c) * s, 0.0f);
        }
        return out;
    }

    math::float3x3 Diagonal(const Vector3f& d)
    {
        math::float3x3 out;
        out.c0 = math::float4(d.x, 0, 0, 0);
        out.c1 = math::float4(0, d.y, 0, 0);
        out.c2 = math::float4(0, 0, d.z, 0);
        return out;
    }
}

// Returns false with two identity matrices when both spaces are the same, so a caller can tell
// that no conversion is needed. For a world simulation and a local module, toSimulation is
// localToWorld and toModule is worldToLocal.
bool GetSpaceConversion3x3(math::float3x3& toSimulation, math::float3x3& toModule, bool simulationInWorld,
    bool moduleInWorld, const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal)
{
    if (simulationInWorld == moduleInWorld)
    {
        toSimulation = toModule = Diagonal(Vector3f(1.0f, 1.0f, 1.0f));
        return false;
    }
    toSimulation = Columns(simulationInWorld ? localToWorld : worldToLocal);
    toModule = Columns(simulationInWorld ? worldToLocal : localToWorld);
    return true;
}

// Chooses the matrices like the 3x3 version but keeps the whole matrix, translation included.
void GetSpaceConversion4x4(Matrix4x4f& toSimulation, Matrix4x4f& toModule, bool simulationInWorld, bool moduleInWorld,
    const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal)
{
    if (simulationInWorld == moduleInWorld)
    {
        toSimulation.SetIdentity();
        toModule.SetIdentity();
        return;
    }
    toSimulation = simulationInWorld ? localToWorld : worldToLocal;
    toModule = simulationInWorld ? worldToLocal : localToWorld;
}

// The scale counts only for a module in world space: alone if the simulation is in world space
// too, otherwise applied to the vector before worldToLocal. For a module in local space it is
// ignored.
void GetSpaceConversionScaled3x3(math::float3x3& out, bool simulationInWorld, bool moduleInWorld,
    const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal, const Vector3f& scale)
{
    if (!simulationInWorld && !moduleInWorld)
        out = Diagonal(Vector3f(1.0f, 1.0f, 1.0f));
    else if (simulationInWorld && moduleInWorld)
        out = Diagonal(scale);
    else if (simulationInWorld)
        out = Columns(localToWorld);
    else
        out = Columns(worldToLocal, scale);
}
