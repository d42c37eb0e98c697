// Arbitrary bytes read as a particle system's stored settings (the main settings and the 22
// modules), then used: every value checked against its range, written and read again, curves and
// gradients evaluated, and particles added and stepped under the settings read. The first byte
// picks the reader (bit 0: the converting reader over the class's own tree) and, with bit 1, reads
// a particle renderer's stored form instead, whose layout then writes the quads of a few particles.
// Shared by the fuzz target and the mutation test.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

namespace particle_fuzz
{
    // The caller owns the object it gets: Run and BuildTree both end its life with
    // Object::DestroyObject.
    inline ParticleSystem* NewSystem()
    {
        return static_cast<ParticleSystem*>(Object::Produce(TypeOf<ParticleSystem>(), TypeOf<ParticleSystem>(), 0,
            kMemBaseObject, kCreateObjectDefault));
    }

    // Goes through TransferModules, the same entry that ReadSettings uses, so the bytes it returns
    // can be fed straight back to the plain reader.
    inline dynamic_array<uint8_t> WriteSettings(ParticleSystem& system)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        system.TransferModules(write);
        write.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    // The tree of a new object's layout, written by transfer (the builder, the object).
    template<class T, class Transfer>
    TypeTree* BuildTree(T* shape, const char* className, Transfer&& transfer)
    {
        // The tree is left on the heap for the caller, and both callers keep it in a function
        // static for the rest of the process.
        TypeTree* built = new TypeTree(kMemTypeTree);
        {
            // The builder has its own scope, so it is gone before the shape it walked is destroyed
            // and before the tree is handed out.
            TypeTreeBuilder builder(*built, 0);
            builder.BeginTransfer("Base", className, shape, 0);
            transfer(builder, *shape);
            builder.EndTransfer();
        }
        // Takes over the shape: callers pass a newly made object and must not touch it afterwards.
        Object::DestroyObject(shape);
        return built;
    }

    // The converting reader's tree: the layout of a new system, the same every run, so built once
    // (building it took most of a converting run).
    inline TypeTree& SettingsTree()
    {
        // A function static is initialised once, on the first call, so the reference returned
        // stays valid for later reads.
        static TypeTree* const tree = BuildTree(NewSystem(), "ParticleSystem",
            [](TypeTreeBuilder& builder, ParticleSystem& shape) {
                // TransferModules is called directly here, so the version of the root node is set
                // by hand before the modules are walked.
                builder.SetVersion(6);
                shape.TransferModules(builder);
            });
        return *tree;
    }

    // The plain reader takes the bytes in the exact order WriteSettings puts them, while the
    // converting one matches them against SettingsTree. Both end in TransferModules, so the
    // clamping done there applies to either path.
    inline void ReadSettings(ParticleSystem& system, const uint8_t* data, size_t size, bool converting)
    {
        // The input is copied into an array that outlives both readers. A size of zero is
        // possible, when the input was the selector byte alone.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(data, data + size);
        MemoryCacheReader source(bytes);
        if (!converting)
        {
            StreamedReadTransfer read(0, kMemBaseObject);
            read.GetCachedReader().InitRead(source, 0, bytes.size());
            system.TransferModules(read);
            return;
        }
        SafeBinaryRead read;
        read.Setup(SettingsTree().Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
        read.InitRead(source);
        // If the root does not begin, the system keeps the values it was made with and EndTransfer
        // is skipped, as it pairs with a transfer that has begun. The caller's checks then run on
        // those values.
        if (read.BeginTransfer("Base", "ParticleSystem", nullptr, true) == 0)
            return;
        system.TransferModules(read);
        read.EndTransfer();
    }

    // Calls abort rather than using assert, so a failed check also ends the process in builds that
    // define NDEBUG. As a comparison with NaN is false, a NaN fails the range checks built on this
    // too.
    inline void Check(bool condition)
    {
        if (!condition)
            std::abort();
    }

    // The ranges every read leaves the settings in.
    inline void CheckRanges(ParticleSystem& system)
    {
        // Run calls this before CheckConsistency, so the ranges have to hold from the read alone,
        // without a later repair.
        const ParticleSystemReadOnlyState& s = system.GetReadOnlyState();
        Check(s.lengthInSec >= 0.05f && s.lengthInSec <= 100000.0f);
        Check(s.simulationSpeed >= 0.0f && s.simulationSpeed <= 100.0f);
        Check(s.stopAction >= 0 && s.stopAction <= 3);
        Check(s.cullingMode >= 0 && s.cullingMode <= 3);
        Check(s.ringBufferMode >= 0 && s.ringBufferMode <= 2);
        Check(s.ringBufferLoopRange.x >= 0.0f && s.ringBufferLoopRange.y <= 1.0f);
        Check(s.startDelay.scalar >= 0.0f && s.startDelay.minScalar >= 0.0f);
        Check(s.moveWithTransform >= 0 && s.moveWithTransform <= 2);
        Check(s.scalingMode >= 0 && s.scalingMode <= 2);
        const ParticleSystemModuleSet& m = system.GetModules();
        Check(m.initial.maxNumParticles >= 0);
        // Use divides by this scalar: at the lower bound of 0.0001 the inverse lifetime is 10000,
        // still an ordinary finite float.
        Check(m.initial.startLifetime.scalar >= 0.0001f);
        Check(m.emission.data.burstCount >= 0 && m.emission.data.burstCount <= 8);
        for (const ParticleSystemEmissionBurst& burst : m.emission.data.bursts)
            Check(burst.probability >= 0.0f && burst.probability <= 1.0f && burst.repeatInterval >= 0.0001f);
        Check(m.uv.tilesX >= 1 && m.uv.tilesY >= 1 && m.uv.fps >= 0.0001f && m.uv.cycles <= 100000.0f);
        Check(m.clampVelocity.dampen >= 0.0f && m.clampVelocity.dampen <= 1.0f);
        Check(m.collision.quality >= 0 && m.collision.quality <= 2 && m.collision.voxelSize >= 0.0001f);
        // One end is tested for each of the two streams: the lower bound on the first, the upper
        // bound on the second.
        Check(m.customData.vectorComponentCount[0] >= 1 && m.customData.vectorComponentCount[1] <= 4);
        Check(m.externalForces.influenceFilter >= 0 && m.externalForces.influenceFilter <= 2);
        for (const SubEmitterData& entry : m.sub.subEmitters)
            Check(entry.type >= 0 && entry.type <= 4 && entry.emitProbability >= 0.0f && entry.emitProbability <= 1.0f);
        const TriggerModule& trigger = m.trigger;
        for (int32_t action : {trigger.inside, trigger.outside, trigger.enter, trigger.exit})
            Check(action >= 0 && action <= 2);
        Check(trigger.radiusScale >= 0.0001f);
        const LightsModule& lights = m.lights;
        Check(lights.ratio >= 0.0f && lights.ratio <= 1.0f && lights.maxLights >= 0);
        for (const MinMaxCurve* c : {&lights.rangeCurve, &lights.intensityCurve})
            Check(c->scalar >= 0.0f && c->minScalar >= 0.0f);
        const TrailModule& trail = m.trail;
        Check(trail.mode >= 0 && trail.mode <= 1 && trail.ratio >= 0.0f && trail.ratio <= 1.0f);
        Check(trail.lifetime.scalar >= 0.0f && trail.lifetime.scalar <= 1.0f && trail.lifetime.minScalar >= 0.0f &&
            trail.lifetime.minScalar <= 1.0f);
        Check(trail.minVertexDistance >= 0.0f && trail.textureMode >= 0 && trail.textureMode <= 3);
        Check(trail.ribbonCount >= 1 && trail.shadowBias >= 0.0f && trail.widthOverTrail.minScalar >= 0.0f);
        const NoiseModule& noise = m.noise;
        Check(noise.octaves >= 1 && noise.octaves <= 4 && noise.quality >= 0 && noise.quality <= 2);
        Check(noise.frequency >= 0.0001f && noise.frequency <= 100000.0f);
        Check(noise.octaveScale >= 1.0f && noise.octaveScale <= 4.0f);
        Check(noise.octaveMultiplier >= 0.0f && noise.octaveMultiplier <= 1.0f);
        for (const MinMaxCurve* c : {&noise.strength, &noise.strengthZ, &noise.scrollSpeed, &noise.remapY})
            Check(c->scalar >= -100000.0f && c->scalar <= 100000.0f && c->minScalar >= -100000.0f);
        const ShapeModule& shape = m.shape;
        Check(shape.type >= 0 && shape.type <= 20 && shape.placementMode >= 0 && shape.placementMode <= 2);
        Check(shape.angle >= 0.0f && shape.angle <= 90.0f && shape.length >= 0.0f);
        Check(shape.radius.value >= 0.0001f && shape.donutRadius >= 0.0001f);
        Check(shape.arc.value >= 0.0f && shape.arc.value <= 360.0f);
        Check(shape.arc.mode >= 0 && shape.arc.mode <= 3 && shape.radius.spread >= 0.0f && shape.radius.spread <= 1.0f);
        Check(shape.radiusThickness >= 0.0f && shape.radiusThickness <= 1.0f);
        Check(shape.textureClipChannel >= 0 && shape.textureClipChannel <= 3);
        Check(shape.textureUVChannel >= 0 && shape.textureUVChannel <= 7 && shape.meshMaterialIndex >= 0);
    }

    // Changes the system as it goes (the particle limit, the ring buffer mode, the play state and
    // the particles), so Run calls it after the written bytes have been compared.
    inline void Use(ParticleSystem& system)
    {
        ParticleSystemModuleSet& m = system.GetModules();
        // Both ends of the range and its middle are evaluated. The results are dropped, since what
        // matters is that the calls complete.
        for (float t : {0.0f, 0.5f, 1.0f})
        {
            (void)m.initial.startLifetime.Evaluate(t, 0.5f);
            (void)m.size.curve.Evaluate(t, 0.25f);
            (void)m.color.gradient.Evaluate(t, 0.75f);
            (void)m.initial.startColor.Evaluate(t, 1.0f);
            (void)m.customData.color[1].Evaluate(t, 0.0f);
        }
        (void)CalculateMinMaxCurveIntegralRange(m.force.x);
        (void)CalculateMinMaxCurveDoubleIntegralRange(m.clampVelocity.drag);
        float box[6];
        m.velocity.CalculateBoundsExtent(box, system.GetState().worldToLocal, 2.0f);

        // Particles added and stepped under the settings read, with the limit kept small.
        m.initial.maxNumParticles = std::min(m.initial.maxNumParticles, 64);
        // Made after the limit is lowered, so that the context comes from the lowered value.
        ParticleBufferContext context = system.MakeBufferContext();
        ParticleSystemParticles& ps = system.GetParticles();
        // Three rounds ask for 40 particles each, 120 in all against a limit of at most 64, so
        // unless enough of them die a later round meets the limit.
        for (int round = 0; round < 3; ++round)
        {
            size_t first = 0, added = 0;
            // The call reports through first and added what it really made room for, which can be
            // fewer than 40.
            const size_t aligned = AddParticles(context, ps, 40, first, added);
            // Fills up to the end of the last group of four, not just to the last particle: from 0
            // with 5 added, rows 0 to 7 are written. The spare lanes then hold real numbers when
            // whole groups are stepped.
            for (size_t i = aligned; i < RoundUpToFour(aligned + added); ++i)
            {
                for (int c = 0; c < 3; ++c)
                    ps.position[c].data()[i] = ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = 0.0f;
                ps.agePercent.data()[i] = 0.0f;
                ps.invStartLifetime.data()[i] = 1.0f / m.initial.startLifetime.scalar;
            }
            // Takes the same three numbers AddParticles produced, and runs once the new rows have
            // been filled.
            CommitAddedParticles(context, ps, aligned, first, added);
            // One time step per lane of a group of four.
            const float dt[4] = {0.5f, 0.5f, 0.5f, 0.5f};
            size_t end = ps.array_size();
            IntegrateAndKill(context, ps, 0, end, dt);
            // The size is read afresh because particles may have died in the step. Under a ring
            // buffer mode the limit of 64 is not asserted.
            Check(ps.array_size() <= 64 || context.ringBufferMode != 0);
        }

        // The simulation step and script emission under the settings read (no ring buffer, so the
        // limit holds the buffer small).
        system.GetReadOnlyState().ringBufferMode = 0;
        // The rounds above may have left more than 64 particles under a ring buffer mode, so the
        // frames below start from an empty buffer. The context is built again because the mode has
        // just changed.
        ClearParticles(system.MakeBufferContext(), ps);
        // Set directly, so the updates below run on a system marked as playing.
        system.GetState().playState = kParticleSystemPlaying;
        for (int frame = 0; frame < 3; ++frame)
        {
            ParticleSystemUpdateData data;
            data.system = &system;
            data.readOnlyState = &system.GetReadOnlyState();
            data.state = &system.GetState();
            data.deltaTime = 0.1f;
            ParticleSystem::Update(data, 0);
            Check(ps.array_size() <= 64);
        }
        // Seven is not a multiple of four, so the request ends part-way through a group.
        system.Emit(7);
        Particle record = {};
        // The rest of the record stays zero. The two lifetimes are equal, which describes a
        // particle at the start of a life of one second.
        record.startLifetime = record.remainingLifetime = 1.0f;
        system.EmitOld(record);
        Check(ps.array_size() <= 64);
    }

    inline ParticleSystemRenderer* NewRenderer()
    {
        return static_cast<ParticleSystemRenderer*>(Object::Produce(TypeOf<ParticleSystemRenderer>(),
            TypeOf<ParticleSystemRenderer>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // The counterpart of WriteSettings for an object written through its own Transfer. RunRenderer
    // compares two of these results byte for byte.
    template<class T>
    dynamic_array<uint8_t> WriteObject(T& object)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        object.Transfer(write);
        write.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    // The layout of a new renderer, built once as the system's is.
    inline TypeTree& RendererTree()
    {
        static TypeTree* const tree = BuildTree(NewRenderer(), "ParticleSystemRenderer",
            [](TypeTreeBuilder& builder, ParticleSystemRenderer& shape) { shape.Transfer(builder); });
        return *tree;
    }

    // Follows the same two paths as ReadSettings, but through the renderer's Transfer and
    // RendererTree.
    inline void ReadRenderer(ParticleSystemRenderer& renderer, const uint8_t* data, size_t size, bool converting)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(data, data + size);
        MemoryCacheReader source(bytes);
        if (!converting)
        {
            StreamedReadTransfer read(0, kMemBaseObject);
            read.GetCachedReader().InitRead(source, 0, bytes.size());
            renderer.Transfer(read);
            return;
        }
        SafeBinaryRead read;
        read.Setup(RendererTree().Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
        read.InitRead(source);
        // When the root does not begin, the renderer stays as NewRenderer made it, and RunRenderer
        // carries on with those values.
        if (read.BeginTransfer("Base", "ParticleSystemRenderer", nullptr, true) == 0)
            return;
        renderer.Transfer(read);
        read.EndTransfer();
    }

    // A renderer read from the bytes: its stream list ended within its 47 bytes, its layout within
    // the stride, and quads of five particles written within the room its stride gives.
    inline void RunRenderer(const uint8_t* data, size_t size, bool converting)
    {
        ParticleSystemRenderer* renderer = NewRenderer();
        ReadRenderer(*renderer, data, size, converting);
        // Comes before the checks here, unlike in Run, so the checks below cover the read and this
        // call together.
        renderer->CheckConsistency();
        ParticleRendererSettings& s = renderer->GetSettings();
        // The last slot must be unused or hold the end mark, so a walk along the list stops inside
        // it.
        Check(s.vertexStreams[kParticleStreamListSize - 1] == 0 ||
            s.vertexStreams[kParticleStreamListSize - 1] == kParticleStreamEnd);
        Check(s.minParticleSize >= 0.0f && s.maxParticleSize >= s.minParticleSize);
        Check(s.normalDirection >= 0.0f && s.normalDirection <= 1.0f);
        // Brings the layout and stride up to date with the streams just read, before the stride is
        // used below.
        renderer->UpdateVertexStreams(true);
        const dynamic_array<uint8_t> first = WriteObject(*renderer);
        ParticleSystemRenderer* again = NewRenderer();
        ReadRenderer(*again, first.data(), first.size(), false);
        // The second renderer has had neither CheckConsistency nor UpdateVertexStreams, so the
        // stored bytes must not depend on those having run.
        Check(WriteObject(*again) == first);
        Object::DestroyObject(again);
        // A stride of zero would make an empty output buffer, so no quads are written then. Render
        // modes past the vertical one are left out as well.
        if (s.vertexStride != 0 && s.renderMode <= kParticleRenderVertical)
        {
            ParticleSystemParticles ps(kMemParticles);
            // Room for eight but a size of five: the loop below fills eight rows, so the second
            // group of four has values in its three spare lanes.
            ps.ArrayReserve(8);
            ps.ArrayResize(5);
            for (size_t i = 0; i < 8; ++i)
            {
                for (int c = 0; c < 3; ++c)
                    ps.position[c].data()[i] = ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = float(i) -
                        2.0f;
                ps.rotation[2].data()[i] = float(i);
                ps.startSize[0].data()[i] = 1.0f;
                ps.color.data()[i] = 0xFFFFFFFFu;
                ps.randomSeed.data()[i] = uint32_t(i * 77);
                // Gives ages of 0, 30, 60, 90 and 120 percent for the five particles, so the last
                // one is past the end of its life.
                ps.agePercent.data()[i] = float(i) * 30.0f;
                ps.invStartLifetime.data()[i] = 1.0f;
            }
            ParticleGeometryParams params;
            params.flags |= kParticleFlagFlip;
            // Five particles fill two groups of four, so there is room for eight quads of four
            // vertices, 32 in all. With a stride of 24 that is 768 bytes.
            dynamic_array<uint8_t> out(size_t(32) * s.vertexStride, 0, kMemTempAlloc);
            ParticleGeometryScratch scratch;
            scratch.Allocate(5, false, s.sortMode != 0);
            // Comes before the quads are generated, as it fills the parameters from the settings
            // and shares the scratch memory with that call.
            PrepareJobParams(params, s, ps, nullptr, scratch);
            GenerateParticleQuads(out.data(), params, s, nullptr, ps, 5, scratch);
            scratch.Free();
        }
        Object::DestroyObject(renderer);
    }

    // The first byte is a selector and is not part of the stored data: 0 reads a system plainly, 1
    // converts it, 2 reads a renderer plainly and 3 converts it. Higher bits are ignored, so 5
    // acts as 1.
    inline void Run(const uint8_t* data, size_t size)
    {
        // Without a selector byte there is nothing to choose a reader by, and size - 1 would wrap
        // round.
        if (size == 0)
            return;
        if (data[0] & 2)
        {
            RunRenderer(data + 1, size - 1, (data[0] & 1) != 0);
            return;
        }
        ParticleSystem* system = NewSystem();
        ReadSettings(*system, data + 1, size - 1, (data[0] & 1) != 0);
        CheckRanges(*system);
        system->CheckConsistency();
        // What was read writes and reads back to the same bytes.
        const dynamic_array<uint8_t> first = WriteSettings(*system);
        ParticleSystem* again = NewSystem();
        // Uses the plain reader whichever one read the input, because WriteSettings writes the
        // plain layout.
        ReadSettings(*again, first.data(), first.size(), false);
        Check(WriteSettings(*again) == first);
        Object::DestroyObject(again);
        Use(*system);
        Object::DestroyObject(system);
    }
}
