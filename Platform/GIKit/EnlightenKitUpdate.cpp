/*
 * Runs a lighting solve that reduces all lights and environments to one colour and writes it to
 * the textures of systems and the coefficient buffers of probe sets. Callers change state through
 * Enqueue methods, which wrap the work in a command. The base manager executes a command at once
 * on the calling thread, while the multithreaded manager queues it for one worker thread after the
 * first system or probe set is added. The maps of systems, probe sets, lights and environments are
 * changed inside commands, so their order is the order of enqueueing. RunSolve reads those maps
 * and spreads the output work over the thread group.
 */
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <new>
#include <thread>

#include "Platform/GIKit/EnlightenKit.h"

namespace Enlighten
{
    namespace
    {
        // Pairs with DeleteKitObject: the memory comes from Geo::AlignedMalloc, so a plain delete
        // must not be used on the result. Returns null when the allocation fails, and callers have
        // to check for that.
        template<class T, class... Args>
        T* NewKitObject(const char* description, Args&&... args)
        {
            void* memory = Geo::AlignedMalloc(sizeof(T), alignof(T), __FILE__, __LINE__, description);
            return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
        }

        template<class T>
        void DeleteKitObject(T* value, const char* description)
        {
            if (value == nullptr)
                return;
            value->~T();
            Geo::AlignedFree(value, __FILE__, __LINE__, description);
        }

        // Shared-exponent 9-9-9-5 form of a linear colour.
        uint32_t PackRGB9E5(const float* rgb)
        {
            // 65408 is 511 * 128, the largest nine-bit mantissa at the largest exponent, 31, so a
            // clamped colour fits the format.
            const float maxValue = 65408.0f;
            float c[3];
            // NaN and both infinities become 0 rather than the maximum, and negative values are
            // clamped to 0.
            for (int i = 0; i < 3; ++i)
                c[i] = std::clamp(std::isfinite(rgb[i]) ? rgb[i] : 0.0f, 0.0f, maxValue);
            const float largest = std::max(c[0], std::max(c[1], c[2]));
            // The brightest channel picks the exponent for all three. For 1.0 the logarithm is 0,
            // the exponent 16 and the scale 2^-8, which gives a mantissa of 256. The 1e-30 floor
            // keeps log2 away from zero; black then ends at exponent 0 with zero mantissas.
            int exponent = std::max(-16, int(std::floor(std::log2(std::max(largest, 1e-30f))))) + 16;
            float scale = std::ldexp(1.0f, exponent - 15 - 9);
            // Rounding can push the mantissa to 512, one more than nine bits hold. 0.9999 starts
            // with exponent 15 and scale 2^-9 and rounds to 512, so it moves to exponent 16, where
            // it is stored as 256.
            if (int(std::floor(largest / scale + 0.5f)) == 512)
            {
                scale *= 2.0f;
                ++exponent;
            }
            // The exponent takes the top five bits; red, green and blue follow from bit 0 upwards
            // with nine bits each.
            uint32_t word = uint32_t(std::clamp(exponent, 0, 31)) << 27;
            for (int i = 0; i < 3; ++i)
                word |= uint32_t(std::min(511.0f, std::floor(c[i] / scale + 0.5f))) << (9 * i);
            return word;
        }

        // Fills the whole texture with one 32-bit word. A missing texture, updater or texel
        // pointer makes it return without writing. With irradiance false, the colour is ignored
        // and a fixed word is written.
        void WriteOutput(IGpuTexture* texture, int32_t width, int32_t height, const float* color, bool irradiance)
        {
            IGpuTextureUpdater* updater = texture != nullptr ? texture->GetTextureUpdater() : nullptr;
            uint8_t* texels = updater != nullptr ? static_cast<uint8_t*>(updater->GetTexels()) : nullptr;
            if (texels == nullptr)
                return;
            uint32_t word = 0xFF808080u;
            if (irradiance && updater->HasFormat(kTextureFormatRGB9E5))
                word = PackRGB9E5(color);
            else if (irradiance)
            {
                // Without the shared-exponent format each channel is clamped to 0..1 and stored as
                // a byte, so 0.5 becomes 128 and anything brighter than 1 is lost.
                uint8_t bytes[4] = {0, 0, 0, 255};
                for (int i = 0; i < 3; ++i)
                    bytes[i] = uint8_t(std::lround(std::clamp(color[i], 0.0f, 1.0f) * 255.0f));
                std::memcpy(&word, bytes, 4);
            }
            updater->BeginUpdate();
            // Rows are addressed through GetRowBytes, not width * 4, because a row may be longer
            // than its visible texels.
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    std::memcpy(texels + size_t(y) * size_t(updater->GetRowBytes()) + size_t(x) * 4, &word, 4);
            updater->EndUpdate();
        }

        // Lets a lambda travel as a Command. Whatever the body needs must be captured by value, or
        // outlive the command, as it may execute later on another thread.
        template<class F>
        class LambdaCommand : public Command
        {
        public:
            explicit LambdaCommand(F body) : m_Body(std::move(body)) {}
            void Execute(BaseUpdateManager& manager) override { m_Body(manager); }

        private:
            F m_Body;
        };

        template<class F>
        Command* MakeCommand(F body)
        {
            return new LambdaCommand<F>(std::move(body));
        }

        // One parallel round: every task step takes the next unit.
        class RoundProcessor : public ITaskProcessor
        {
        public:
            // The colour is kept as a pointer and the manager as a reference, so both must outlive
            // the round.
            RoundProcessor(BaseUpdateManager& manager, int32_t units,
                void (*unit)(BaseUpdateManager&, int32_t, const float*), const float* color)
                : m_Manager(manager), m_Units(units), m_Unit(unit), m_Color(color)
            {
            }
            bool ExecuteTaskStep(int32_t) override
            {
                // The atomic increment hands each index to exactly one caller. With 3 units and 2
                // threads, indices 0 to 2 are worked on once and later calls get 3 or more and
                // return false. Relaxed order is enough because the counter only divides the work
                // and publishes no data.
                const int32_t index = m_Next.fetch_add(1, std::memory_order_relaxed);
                if (index >= m_Units)
                    return false;
                m_Unit(m_Manager, index, m_Color);
                return true;
            }

        private:
            BaseUpdateManager& m_Manager;
            int32_t m_Units;
            void (*m_Unit)(BaseUpdateManager&, int32_t, const float*);
            const float* m_Color;
            std::atomic<int32_t> m_Next{0};
        };
    }

    void CpuSystemSolutionSpace::PerformGpuTextureUpdate()
    {
        int32_t width = 0, height = 0;
        GetTextureSize(core, 1, width, height);
        WriteOutput(outputs[0], width, height, solvedColor, true);
        WriteOutput(outputs[1], width, height, solvedColor, false);
        // This records that an output texture is set, not that texels reached it.
        for (int i = 0; i < 2; ++i)
            updated[i] = outputs[i] != nullptr ? 1 : 0;
        // Cleared last with release order, so a thread that reads false with acquire order also
        // sees the updated flags.
        pending.store(false, std::memory_order_release);
    }

    CpuSystem::CpuSystem(const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility)
        : m_Workspace(workspace), m_Visibility(visibility)
    {
        if (workspace != nullptr)
            guid = workspace->id;
    }

    CpuSystem::~CpuSystem() = default;

    bool CpuSystem::UpdateGpuTextures()
    {
        // A system without a solution space, or one with no update due, reports false. Otherwise
        // the result depends on the second output alone, whatever happened to the first.
        if (m_SolutionSpace == nullptr || !m_SolutionSpace->IsGpuTextureUpdateRequired())
            return false;
        m_SolutionSpace->PerformGpuTextureUpdate();
        return m_SolutionSpace->updated[1] != 0;
    }

    BaseUpdateManager::BaseUpdateManager(const UpdateManagerProperties& properties) : m_Properties(properties) {}

    // Systems still in the kit go with their solution spaces.
    BaseUpdateManager::~BaseUpdateManager()
    {
        for (auto& entry : m_Systems)
        {
            // The space has to be read before the system is destroyed, since the pointer to it
            // lives in the system. Destroying a system does not free its space.
            CpuSystemSolutionSpace* space = entry.second->GetSolutionSpace();
            DestroySystem(entry.second);
            DeleteKitObject(space, "CpuSystemSolutionSpace");
        }
        for (auto& entry : m_ProbeSets)
            DeleteKitObject(entry.second, "BaseProbeSet");
        if (m_Properties.m_ThreadGroup != nullptr)
            m_Properties.m_ThreadGroup->Release();
    }

    // Ends the object's life by hand and returns its memory to Geo, so the manager must have been
    // allocated with Geo::AlignedMalloc and must not be touched after this call.
    void BaseUpdateManager::Release()
    {
        this->~BaseUpdateManager();
        Geo::AlignedFree(this, __FILE__, __LINE__, "UpdateManager this");
    }

    void BaseUpdateManager::DestroySystem(CpuSystem* system)
    {
        DeleteKitObject(system, "CpuSystem");
    }

    CpuSystem* BaseUpdateManager::CreateSystem(const InputWorkspace* workspace,
        const PrecomputedVisibilityData* visibility)
    {
        return NewKitObject<CpuSystem>("CpuSystem", workspace, visibility);
    }

    bool BaseUpdateManager::IsUpdateQueueFull()
    {
        // The limit is at least one, so a setting of 0 or less still lets one solve through at a
        // time.
        return m_SolvesInFlight.load(std::memory_order_acquire) >= std::max(1, m_Properties.m_MaxSolvesInFlight);
    }

    // A request that arrives when the limit is reached is dropped, not postponed. The count raised
    // here is lowered at the end of RunSolve, so every successful call has to lead to exactly one
    // run.
    void BaseUpdateManager::EnqueueUpdate()
    {
        if (IsUpdateQueueFull())
            return;
        m_SolvesInFlight.fetch_add(1, std::memory_order_acq_rel);
        EnqueueCommand(MakeCommand([](BaseUpdateManager& manager) { manager.RunSolve(); }));
    }

    // Takes ownership of the command: it is executed on the calling thread and deleted before this
    // returns.
    void BaseUpdateManager::EnqueueCommand(Command* command)
    {
        ++m_CommandCount;
        command->Execute(*this);
        delete command;
    }

    // Answers from a set that is changed when an add or remove is enqueued, so the result can be
    // ahead of the systems map while the command still waits in a queue.
    bool BaseUpdateManager::IsSystemPresent(const GeoGuid& guid)
    {
        return m_PresentSystems.count(guid) != 0;
    }

    bool BaseUpdateManager::IsProbeSetPresent(const GeoGuid& guid)
    {
        return m_PresentProbeSets.count(guid) != 0;
    }

    CpuSystemSolutionSpace* BaseUpdateManager::AllocateSystemSolutionSpace(RadSystemCore* core,
        IGpuTexture* const* textures, int32_t irradianceFormat)
    {
        if (m_Properties.m_GpuTextureAllocator != nullptr)
        {
            Geo::GeoReport(kReportSeverityError,
                "AllocateSystemSolutionSpace failed : a GPU texture allocator is set, the textures are its own");
            return nullptr;
        }
        // The first texture is required, the second may be null. The array itself must have two
        // entries, as both are read below.
        if (textures == nullptr || textures[0] == nullptr)
        {
            Geo::GeoReport(kReportSeverityError, "AllocateSystemSolutionSpace failed : no irradiance output texture");
            return nullptr;
        }
        if (core == nullptr)
            return nullptr;
        CpuSystemSolutionSpace* space = NewKitObject<CpuSystemSolutionSpace>("CpuSystemSolutionSpace");
        if (space == nullptr)
            return nullptr;
        space->core = core;
        space->outputs[0] = textures[0];
        space->outputs[1] = textures[1];
        space->irradianceFormat = irradianceFormat;
        return space;
    }

    CpuSystem* BaseUpdateManager::AllocateSystem(const InputWorkspace* workspace,
        const PrecomputedVisibilityData* visibility, int32_t)
    {
        return workspace != nullptr ? CreateSystem(workspace, visibility) : nullptr;
    }

    BaseProbeSet* BaseUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, int32_t, const void*, int32_t,
        float* output, uint32_t outputBytes)
    {
        // A null output is accepted only with a size of 0, which makes the solve loop write no
        // probes for this set.
        if (core == nullptr || (output == nullptr && outputBytes != 0))
            return nullptr;
        BaseProbeSet* probeSet = NewKitObject<BaseProbeSet>("BaseProbeSet");
        if (probeSet == nullptr)
            return nullptr;
        probeSet->guid = core->id;
        probeSet->core = core;
        probeSet->output = output;
        probeSet->outputBytes = outputBytes;
        return probeSet;
    }

    void BaseUpdateManager::EnqueueSetProperties(const SolverProperties& properties)
    {
        // Written as a negated comparison so that NaN is rejected along with zero and negative
        // values.
        if (!(properties.fifthValue > 0.0f))
            return;
        EnqueueCommand(
            MakeCommand([properties](BaseUpdateManager& manager) { manager.SetSolverProperties(properties); }));
    }

    // On true the manager owns the system and destroys it on removal, on replacement or in its own
    // destructor. On false it stays with the caller.
    bool BaseUpdateManager::EnqueueAddSystem(CpuSystem* system)
    {
        if (system == nullptr)
            return false;
        m_PresentSystems.insert(system->guid);
        EnqueueCommand(MakeCommand([system](BaseUpdateManager& manager) {
            CpuSystem*& slot = manager.GetSystems()[system->guid];
            // A different system under the same guid is destroyed before its slot is reused; its
            // solution space is not freed here. Adding the same pointer again must not destroy it,
            // hence the second test.
            if (slot != nullptr && slot != system)
                manager.DestroySystem(slot);
            slot = system;
        }));
        return true;
    }

    bool BaseUpdateManager::EnqueueAddProbeSet(BaseProbeSet* probeSet)
    {
        if (probeSet != nullptr && m_Properties.m_UseProbeSetLod)
            Geo::GeoReport(kReportSeverityError,
                "EnqueueAddProbeSet failed : probe sets cannot be added while m_UseProbeSetLod is set");
        // A rejected set is neither recorded as present nor owned by the manager, so the caller
        // still has to free it.
        if (probeSet == nullptr || m_Properties.m_UseProbeSetLod)
            return false;
        m_PresentProbeSets.insert(probeSet->guid);
        EnqueueCommand(MakeCommand([probeSet](BaseUpdateManager& manager) {
            BaseProbeSet*& slot = manager.GetProbeSets()[probeSet->guid];
            if (slot != nullptr && slot != probeSet)
                DeleteKitObject(slot, "BaseProbeSet");
            slot = probeSet;
        }));
        return true;
    }

    // The command takes over info and the spaces listed in it. They are freed even when no system
    // has this guid, so the caller must not use them after this call.
    void BaseUpdateManager::EnqueueRemoveSystem(const GeoGuid& guid, int32_t, ReleaseSolutionSpacesInfo* info)
    {
        m_PresentSystems.erase(guid);
        EnqueueCommand(MakeCommand([guid, info](BaseUpdateManager& manager) {
            auto it = manager.GetSystems().find(guid);
            if (it != manager.GetSystems().end())
            {
                // The system goes before its spaces, so it never holds a pointer to a freed one.
                // Erasing the entry also keeps the manager's destructor from reaching them a
                // second time.
                manager.DestroySystem(it->second);
                manager.GetSystems().erase(it);
            }
            if (info != nullptr)
                for (CpuSystemSolutionSpace* space : info->spaces)
                    DeleteKitObject(space, "CpuSystemSolutionSpace");
            DeleteKitObject(info, "ReleaseSolutionSpacesInfo");
        }));
    }

    void BaseUpdateManager::EnqueueRemoveProbeSet(const GeoGuid& guid, int32_t)
    {
        m_PresentProbeSets.erase(guid);
        EnqueueCommand(MakeCommand([guid](BaseUpdateManager& manager) {
            auto it = manager.GetProbeSets().find(guid);
            if (it == manager.GetProbeSets().end())
                return;
            DeleteKitObject(it->second, "BaseProbeSet");
            manager.GetProbeSets().erase(it);
        }));
    }

    const float kFalloffSampleDistances[kFalloffTableSize] = {1.0f, 1.0f, 0.68138516f, 0.53452247f, 0.44320264f,
        0.37796447f, 0.32732683f, 0.2857143f, 0.25f, 0.21821789f, 0.18898223f, 0.1611646f, 0.13363062f, 0.10482848f,
        0.07142857f, 0.0f};

    const InputLightFalloffTable& GetDefaultFalloffTable()
    {
        // Built on the first call and shared by all callers; the reference stays valid until the
        // program ends.
        static const InputLightFalloffTable table = {
            {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
        return table;
    }

    void BaseUpdateManager::EnqueueRemoveLight(const GeoGuid& guid)
    {
        EnqueueCommand(MakeCommand([guid](BaseUpdateManager& manager) { manager.GetLights().erase(guid); }));
    }

    // The record is copied into the command, so the caller may change or discard its own at once.
    // An existing light with the same guid is replaced.
    void BaseUpdateManager::EnqueueUpdateLight(const LightRecord& light)
    {
        EnqueueCommand(MakeCommand([light](BaseUpdateManager& manager) { manager.GetLights()[light.guid] = light; }));
    }

    void BaseUpdateManager::EnqueueRemoveEnvironment(const GeoGuid& guid)
    {
        EnqueueCommand(MakeCommand([guid](BaseUpdateManager& manager) {
            manager.GetEnvironments().erase(guid);
            for (auto& entry : manager.GetSystems())
                if (entry.second->environment == guid && entry.second->remainingUpdates == 0)
                    entry.second->remainingUpdates = 1;
        }));
    }

    // Null entries are skipped and a null array gives an empty list. The result is null if
    // allocation fails; otherwise EnqueueRemoveSystem is what frees it.
    ReleaseSolutionSpacesInfo* BaseUpdateManager::CreateReleaseSolutionSpacesInfo(CpuSystemSolutionSpace* const* spaces,
        int32_t count)
    {
        ReleaseSolutionSpacesInfo* info = NewKitObject<ReleaseSolutionSpacesInfo>("ReleaseSolutionSpacesInfo");
        if (info != nullptr && spaces != nullptr)
            for (int32_t i = 0; i < count; ++i)
                if (spaces[i] != nullptr)
                    info->spaces.push_back(spaces[i]);
        return info;
    }

    void BaseUpdateManager::EnqueueUpdateEnvironment(const GeoGuid& guid, int32_t resolution, const float* cube)
    {
        if (resolution <= 0 || cube == nullptr)
            return;
        // Six faces of resolution * resolution texels with four floats each: a resolution of 2
        // needs 96 floats. The cube is copied here because the command may execute after the
        // caller has reused its buffer.
        const size_t floats = size_t(resolution) * size_t(resolution) * 6 * 4;
        std::vector<float> copy(cube, cube + floats);
        // The lambda is mutable so that the copy can be moved into the map, which empties it; this
        // works because a command is executed once.
        EnqueueCommand(MakeCommand([guid, copy = std::move(copy)](BaseUpdateManager& manager) mutable {
            manager.GetEnvironments()[guid] = std::move(copy);
        }));
    }

    void BaseUpdateManager::EnqueueUpdateAllCubeMaps()
    {
        EnqueueCommand(MakeCommand([](BaseUpdateManager&) {}));
    }

    // Sets how many more solves each present system and probe set takes part in. 0 stops them, 2
    // gives two solves, and a negative value is never counted down, so it keeps them solving. Ones
    // added later are not affected.
    void BaseUpdateManager::EnqueueSetUpdateCounter(int32_t counter)
    {
        EnqueueCommand(MakeCommand([counter](BaseUpdateManager& manager) {
            for (auto& entry : manager.GetSystems())
                entry.second->remainingUpdates = counter;
            for (auto& entry : manager.GetProbeSets())
                entry.second->remainingUpdates = counter;
        }));
    }

    // Calls unit once for each index from 0 to unitCount - 1, in no fixed order when a thread
    // group is used. Units may run at the same time, so each must write only to its own item.
    void BaseUpdateManager::SolveRound(const char* name, int32_t unitCount,
        void (*unit)(BaseUpdateManager&, int32_t, const float*), const float* color)
    {
        if (unitCount <= 0)
            return;
        RoundProcessor processor(*this, unitCount, unit, color);
        IThreadGroup* group = m_Properties.m_ThreadGroup;
        const int32_t threads = group != nullptr ? std::max(1, group->GetNumThreads()) : 0;
        // Without a thread group the calling thread works through all units itself.
        if (threads == 0)
        {
            while (processor.ExecuteTaskStep(0))
            {
            }
            return;
        }
        std::vector<TaskRecord> tasks(static_cast<size_t>(threads));
        // There is one task per thread, not per unit; they share one processor and draw indices
        // from it until none are left. The processor and the task list are locals, so Execute must
        // not return before all tasks have finished.
        for (int32_t i = 0; i < threads; ++i)
            tasks[size_t(i)] = TaskRecord{&processor, nullptr, i};
        group->Execute(tasks.data(), name);
    }

    // The documented solve: one colour for every output of the systems and probe sets that still
    // have updates left.
    void BaseUpdateManager::ComputeInputLighting(float* outRgb) const
    {
        float* color = outRgb;
        color[0] = color[1] = color[2] = 0.0f;
        for (const auto& environment : m_Environments)
        {
            const std::vector<float>& cube = environment.second;
            // Each environment adds its average colour: at resolution 2 its 96 floats are 24
            // texels, and each adds 1/24 of its value. The fourth float of a texel is ignored. An
            // empty cube skips the loop, so nothing is divided by zero.
            const size_t texels = cube.size() / 4;
            for (size_t i = 0; i < texels; ++i)
                for (int c = 0; c < 3; ++c)
                    color[c] += cube[i * 4 + size_t(c)] / float(texels);
        }
        // Lights add their plain colour; no other part of the record is used.
        for (const auto& light : m_Lights)
            for (int c = 0; c < 3; ++c)
                color[c] += light.second.color[c];
    }

    void BaseUpdateManager::EnqueueCopyInputLightingBuffer(const CopyInputLightingBufferInfo& info)
    {
        if (info.buffer == nullptr)
            return;
        // The pointer in info is written when the command executes, so it must stay valid until
        // then. It is set to null first, so an unknown system, a workspace without points or a
        // failed allocation leaves null there.
        EnqueueCommand(MakeCommand([info](BaseUpdateManager& manager) {
            *info.buffer = nullptr;
            auto it = manager.GetSystems().find(info.system);
            const InputWorkspace* workspace = it != manager.GetSystems().end()
                ? it->second->GetInputWorkspace()
                : nullptr;
            const int32_t points = GetNumberOfPointsInInputWorkspace(workspace);
            if (points <= 0)
                return;
            float rgb[3];
            // This is the lighting before RunSolve applies its scales.
            manager.ComputeInputLighting(rgb);
            // Four floats per point, so 100 points take 1600 bytes. The receiver owns the block
            // and has to release it through Geo::AlignedFree.
            float* buffer = static_cast<float*>(
                Geo::AlignedMalloc(size_t(points) * 4 * sizeof(float), 16, __FILE__, __LINE__, "inputBuffer"));
            if (buffer == nullptr)
                return;
            for (int32_t i = 0; i < points; ++i)
            {
                float* texel = buffer + size_t(i) * 4;
                texel[0] = rgb[0];
                texel[1] = rgb[1];
                texel[2] = rgb[2];
                texel[3] = 1.0f;
            }
            *info.buffer = buffer;
        }));
    }

    void BaseUpdateManager::EnqueueSetSystemEnvironment(const GeoGuid& system, const GeoGuid& environment)
    {
        EnqueueCommand(MakeCommand([system, environment](BaseUpdateManager& manager) {
            auto it = manager.GetSystems().find(system);
            // A system that is not in the map when the command executes is ignored, so the add has
            // to be enqueued first. The update count is left alone: a system at 0 is not solved
            // again because of this.
            if (it != manager.GetSystems().end())
                it->second->environment = environment;
        }));
    }

    void BaseUpdateManager::EnqueueSetProbeSetEnvironment(const GeoGuid& probeSet, const GeoGuid& environment)
    {
        EnqueueCommand(MakeCommand([probeSet, environment](BaseUpdateManager& manager) {
            auto it = manager.GetProbeSets().find(probeSet);
            if (it != manager.GetProbeSets().end())
                it->second->environment = environment;
        }));
    }

    // Meant for a set the manager does not hold; freeing one that was added would leave a dangling
    // pointer in the map.
    void BaseUpdateManager::FreeProbeSet(BaseProbeSet* probeSet)
    {
        if (probeSet != nullptr)
            DeleteKitObject(probeSet, "BaseProbeSet");
    }

    // Must run as the command made by EnqueueUpdate, because it lowers the in-flight count at the
    // end.
    void BaseUpdateManager::RunSolve()
    {
        float color[3];
        ComputeInputLighting(color);
        for (float& c : color)
            c *= m_Solver.bounceScale * m_Solver.indirectOutputScale;

        // The items still to be solved are copied to a vector so that units can reach them by
        // index. The vectors must not change until their round is over.
        m_SolveSystems.clear();
        for (auto& entry : m_Systems)
            if (entry.second->remainingUpdates != 0)
                m_SolveSystems.push_back(entry.second);
        m_SolveProbeSets.clear();
        for (auto& entry : m_ProbeSets)
            if (entry.second->remainingUpdates != 0)
                m_SolveProbeSets.push_back(entry.second);

        SolveRound(
            "Enlighten Solvers", int32_t(m_SolveSystems.size()),
            [](BaseUpdateManager& manager, int32_t index, const float* rgb) {
                CpuSystem* system = manager.m_SolveSystems[size_t(index)];
                if (CpuSystemSolutionSpace* space = system->GetSolutionSpace())
                {
                    // The colour goes in before pending is raised, since the texture update that
                    // pending asks for reads it.
                    std::memcpy(space->solvedColor, rgb, sizeof(space->solvedColor));
                    space->pending.store(true, std::memory_order_release);
                    system->UpdateGpuTextures();
                }
                // The count drops even when the system has no solution space. Negative counts are
                // left as they are.
                if (system->remainingUpdates > 0)
                    --system->remainingUpdates;
            },
            color);
        SolveRound(
            "Enlighten Dynamic Object Interpolation", int32_t(m_SolveProbeSets.size()),
            [](BaseUpdateManager& manager, int32_t index, const float* rgb) {
                BaseProbeSet* probeSet = manager.m_SolveProbeSets[size_t(index)];
                // A probe takes 27 floats, or 108 bytes. An output of 250 bytes holds 2 probes,
                // and the last 34 bytes are not touched.
                const size_t probes = probeSet->outputBytes / 108;
                for (size_t p = 0; p < probes; ++p)
                {
                    float* coefficients = probeSet->output + p * 27;
                    std::fill(coefficients, coefficients + 27, 0.0f);
                    // Each channel has nine coefficients, so the colour lands at 0, 9 and 18 and
                    // the rest stay zero.
                    for (int c = 0; c < 3; ++c)
                        coefficients[c * 9] = rgb[c];
                }
                // Raised after the coefficients are written, so a reader that sees the new version
                // with acquire order also sees that solve's values.
                probeSet->outputVersion.fetch_add(1, std::memory_order_release);
                if (probeSet->remainingUpdates > 0)
                    --probeSet->remainingUpdates;
            },
            color);
        // The solve is counted before its place is given back, so whoever sees the lower in-flight
        // count can also see the higher solve count.
        m_SolveCount.fetch_add(1, std::memory_order_acq_rel);
        m_SolvesInFlight.fetch_sub(1, std::memory_order_acq_rel);
    }

    // State shared between callers and the worker thread. The mutex guards the queue, counters and
    // flags. The two counters only grow, which lets a flush wait for a position in the queue. Once
    // stopped is set, no worker is started again.
    struct MultithreadCpuUpdateManager::Worker
    {
        std::thread thread;
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable done;
        std::deque<Command*> queue;
        uint64_t enqueued = 0;
        uint64_t executed = 0;
        bool quit = false;
        bool running = false;
        bool stopped = false;
    };

    MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties)
        : CpuUpdateManager(properties), m_Worker(new Worker)
    {
    }

    // Does nothing if the worker is running or has been stopped. The new thread needs the mutex
    // held here, so it cannot look at the queue before this function returns.
    void MultithreadCpuUpdateManager::StartWorker()
    {
        std::lock_guard<std::mutex> lock(m_Worker->mutex);
        if (m_Worker->running || m_Worker->stopped)
            return;
        m_Worker->running = true;
        m_Worker->thread = std::thread([this] {
            IThreadGroup* group = m_Properties.m_ThreadGroup;
            if (group != nullptr)
                group->Start();
            std::unique_lock<std::mutex> lock(m_Worker->mutex);
            for (;;)
            {
                m_Worker->wake.wait(lock, [this] { return m_Worker->quit || !m_Worker->queue.empty(); });
                // The wait ends for a command or for quit. Leaving only on an empty queue means
                // that commands waiting at quit are still executed.
                if (m_Worker->queue.empty())
                    break;
                Command* command = m_Worker->queue.front();
                m_Worker->queue.pop_front();
                // The lock is released while the command executes, so callers can keep enqueueing
                // and a command can enqueue another without deadlock.
                lock.unlock();
                command->Execute(*this);
                delete command;
                lock.lock();
                // Counted only after the command has finished, so a flush that sees the number can
                // rely on its effects.
                ++m_Worker->executed;
                m_Worker->done.notify_all();
            }
            lock.unlock();
            if (group != nullptr)
                group->Stop();
        });
    }

    bool MultithreadCpuUpdateManager::IsWorkerRunning()
    {
        std::lock_guard<std::mutex> lock(m_Worker->mutex);
        return m_Worker->running;
    }

    bool MultithreadCpuUpdateManager::EnqueueAddSystem(CpuSystem* system)
    {
        // Started before the base call so that the add itself already goes through the queue.
        // Earlier commands were executed on their caller's thread.
        if (system != nullptr)
            StartWorker();
        return CpuUpdateManager::EnqueueAddSystem(system);
    }

    bool MultithreadCpuUpdateManager::EnqueueAddProbeSet(BaseProbeSet* probeSet)
    {
        // Repeats the base class's conditions for refusal, so a rejected set does not start a
        // thread.
        if (probeSet != nullptr && !m_Properties.m_UseProbeSetLod)
            StartWorker();
        return CpuUpdateManager::EnqueueAddProbeSet(probeSet);
    }

    MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
    {
        // The worker must be gone before anything is freed: it uses m_Worker, and its commands use
        // the systems and probe sets that the base destructor deletes.
        StopWorker();
        for (Command* command : m_Worker->queue)
            delete command;
        delete m_Worker;
    }

    void MultithreadCpuUpdateManager::EnqueueCommand(Command* command)
    {
        {
            std::lock_guard<std::mutex> lock(m_Worker->mutex);
            // The test and the push share one lock, so running cannot change between them.
            if (m_Worker->running)
            {
                ++m_CommandCount;
                m_Worker->queue.push_back(command);
                ++m_Worker->enqueued;
                m_Worker->wake.notify_one();
                return;
            }
        }
        // Reached with the mutex released, because the command executes right here and may enqueue
        // another; the mutex cannot be locked twice by one thread.
        BaseUpdateManager::EnqueueCommand(command);
    }

    // Waits for commands enqueued before the call, not for later ones: with 7 enqueued and 5
    // executed it returns once 7 are done. It must not be called from a command on the worker,
    // which would wait for its own end.
    void MultithreadCpuUpdateManager::FlushCommands()
    {
        std::unique_lock<std::mutex> lock(m_Worker->mutex);
        const uint64_t target = m_Worker->enqueued;
        // The running test releases waiters when the worker has been stopped, and lets a flush
        // return at once if none was started.
        m_Worker->done.wait(lock, [this, target] { return !m_Worker->running || m_Worker->executed >= target; });
    }

    // The queue is run out before the worker leaves.
    void MultithreadCpuUpdateManager::StopWorker()
    {
        {
            std::lock_guard<std::mutex> lock(m_Worker->mutex);
            m_Worker->stopped = true;
            if (!m_Worker->running)
                return;
            m_Worker->quit = true;
            m_Worker->wake.notify_one();
        }
        // Joined without the lock, since the worker needs it to empty the queue. Until the join is
        // over running stays true, so new commands are queued and do not execute beside the
        // worker.
        m_Worker->thread.join();
        std::lock_guard<std::mutex> lock(m_Worker->mutex);
        m_Worker->running = false;
        m_Worker->done.notify_all();
    }
}
