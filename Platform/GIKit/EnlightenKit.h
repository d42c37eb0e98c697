// The realtime GI kit as the engine calls it: precomputed data objects with their stream readers and
// writers, the albedo and emission work buffers, systems with their solution spaces, probe sets, and
// the multithreaded update manager whose worker runs queued commands and spreads each solve over a
// host thread group.
//
// This kit does not solve light transport. A solve writes documented values (GIKit.md in docs):
// every irradiance texel of a system and the first coefficient of every probe take
// (environment average + sum of light colours) x bounce scale x indirect output scale; directionality
// texels are (128, 128, 128, 255).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "Platform/GIKit/GeoKit.h"

namespace Enlighten
{
    using Geo::GeoGuid;

    // A stored block: tag, solver platform tag and length, with its data in a 16-byte aligned kit
    // allocation (null when the length is below 1).
    struct DataBlock
    {
        void* m_Data = nullptr;
        int32_t m_Length = 0;
        uint16_t m_BlockTag = 0;
        uint16_t m_PlatformTag = 0;
    };

    // Stored data objects (layout in EnlightenKitData.cpp). The counts come from the stored headers
    // and main blocks when an object is prepared after loading.
    struct InputWorkspace
    {
        GeoGuid id;
        int32_t pointCount = 0;
        int32_t clusterCount = 0;
        DataBlock main;
        // Section bits 2, 8 and 16.
        DataBlock sections[3];
    };
    struct PrecomputedVisibilityData
    {
        uint32_t byteCount = 0;
        void* data = nullptr;
    };
    struct RadSystemCore
    {
        GeoGuid id;
        int32_t outputWidth = 0;
        int32_t outputHeight = 0;
        DataBlock main;
        // Section bits 8, 4 and 1.
        DataBlock sections[3];
    };
    struct ClusterAlbedoWorkspaceMaterialData
    {
        GeoGuid id;
        int32_t clusterCount = 0;
        DataBlock blocks[2];
    };
    struct RadProbeSetCore
    {
        GeoGuid id;
        int32_t probeCount = 0;
        // Section bits 1, 8, 2, 4 and 16.
        DataBlock sections[5];
    };

    constexpr uint32_t kDataObjectMagic = 0xAD105174;
    constexpr uint32_t kObjectTypeAlbedoMaterial = 12;
    constexpr uint32_t kObjectTypeInputWorkspace = 17;
    constexpr uint32_t kObjectTypeRadSystemCore = 37;
    constexpr uint32_t kObjectTypeRadProbeSetCore = 40;
    // The kit's error severity.
    constexpr int32_t kReportSeverityError = 16;

    // Largest counts a stored object may declare, and the largest stored block; larger ones fail to
    // read.
    constexpr int32_t kMaxStoredTextureSide = 4096;
    constexpr int32_t kMaxStoredCount = 1 << 22;
    constexpr int32_t kMaxStoredBlockBytes = 64 << 20;
    constexpr int32_t kAllSections = -1;

    // Each reader reads from the stream's position and leaves it after the object. A wrong magic
    // is reported as "invalid data format", another object type yields null silently, a short or
    // malformed stream is reported as "corrupt data"; nothing is kept on failure. Sections whose
    // bit is not in the mask are skipped and stay empty.
    InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream& stream, int32_t sectionMask);
    PrecomputedVisibilityData* ReadPrecomputedVisibilityData(Geo::IGeoInputStream& stream);
    RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream& stream, int32_t sectionMask);
    ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream& stream);
    RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream& stream, int32_t sectionMask);
    // The texture's own stored form: u32 magic, u32 version 1, 16 bytes unused, u32 width, u32
    // height, texels.
    Geo::GeoRGBXTexture* ReadRGBXTexture(Geo::IGeoInputStream& stream);

    // Solver platform names by tag: 0 "ref", 1 "sse", 5 "neo", any other "nil"; -1 means 5.
    const char* GetSolverPlatformName(int32_t platformTag);
    // The platform of an object's main (or first section) block; "ref" for null.
    const char* GetInputWorkspacePlatformName(const InputWorkspace* value);
    const char* GetRadSystemCorePlatformName(const RadSystemCore* value);
    const char* GetRadProbeSetCorePlatformName(const RadProbeSetCore* value);

    bool WriteInputWorkspace(const InputWorkspace& value, Geo::IGeoStream& stream);
    bool WritePrecomputedVisibilityData(const PrecomputedVisibilityData& value, Geo::IGeoStream& stream);
    bool WriteRadSystemCore(const RadSystemCore& value, Geo::IGeoStream& stream);
    bool WriteClusterAlbedoWorkspaceMaterialData(const ClusterAlbedoWorkspaceMaterialData& value,
        Geo::IGeoStream& stream);
    bool WriteRadProbeSetCore(const RadProbeSetCore& value, Geo::IGeoStream& stream);
    bool WriteRGBXTexture(const Geo::GeoRGBXTexture& value, Geo::IGeoStream& stream);

    // Objects made in memory (fixtures, tools): blocks of platform "neo", zero-filled but for the
    // counts the main blocks hold.
    InputWorkspace* CreateInputWorkspace(const GeoGuid& id, int32_t pointCount, int32_t clusterCount);
    PrecomputedVisibilityData* CreatePrecomputedVisibilityData(uint32_t byteCount);
    RadSystemCore* CreateRadSystemCore(const GeoGuid& id, int32_t outputWidth, int32_t outputHeight);
    ClusterAlbedoWorkspaceMaterialData* CreateClusterAlbedoWorkspaceMaterialData(const GeoGuid& id,
        int32_t clusterCount);
    RadProbeSetCore* CreateRadProbeSetCore(const GeoGuid& id, int32_t probeCount);

    // Blocks first, then the object; null is ignored.
    void DeleteInputWorkspace(InputWorkspace* value, const char* file, int line, const char* description);
    void DeletePrecomputedVisibilityData(PrecomputedVisibilityData* value, const char* file, int line,
        const char* description);
    void DeleteRadSystemCore(RadSystemCore* value, const char* file, int line, const char* description);
    void DeleteClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* value, const char* file, int line,
        const char* description);
    void DeleteRadProbeSetCore(RadProbeSetCore* value, const char* file, int line, const char* description);

    // Texture kind 1 is the output lightmap.
    bool GetTextureSize(const RadSystemCore* core, int32_t kind, int32_t& width, int32_t& height);

    // Input sample points: block 0 holds each point's position (four floats), block 1 its flags.
    struct InputWorkspaceDebugPoint
    {
        float position[3];
        uint32_t flags;
    };
    int32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);
    bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, int32_t index, InputWorkspaceDebugPoint& out);
    // The point's lit colour from a buffer CopyInputLightingBuffer made (four floats a point).
    bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, const float* buffer, int32_t index,
        float* outRgb);

    // Work buffers live in memory the host gives; each creator answers null for a null input or memory.
    // The stand-in keeps one colour per buffer: the mean RGB of the texture it was made from.
    struct DynamicMaterialWorkspace
    {
        int32_t clusterCount;
        // Set by SetMaterialEmissiveColour: emissive buffers take this colour over the texture's.
        int32_t dynamicEmissive;
        float dynamicEmissiveColour[3];
        // The colours the last UpdateAlbedoBuffer and UpdateEmissiveBuffer took.
        float albedo[3];
        float emission[3];
    };
    struct AlbedoBuffer
    {
        int32_t pointCount;
        float colour[3];
    };
    struct EmissiveBuffer
    {
        int32_t pointCount;
        float colour[3];
    };
    uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* material);
    DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* material,
        void* memory);
    uint32_t CalcAlbedoBufferSize(const InputWorkspace* workspace);
    AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory);
    uint32_t CalcEmissiveBufferSize(const InputWorkspace* workspace);
    EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory);

    // An input image: albedo as RGBA8 texels, emission as RGBA half floats, rows rowBytes apart.
    struct InputTextureView
    {
        const void* texels;
        int32_t width;
        int32_t height;
        int32_t rowBytes;
    };
    // False for a null argument or an empty texture.
    bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace,
        const ClusterAlbedoWorkspaceMaterialData* material, const InputTextureView& texture, AlbedoBuffer* buffer);
    bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace,
        const ClusterAlbedoWorkspaceMaterialData* material, const InputTextureView& texture, EmissiveBuffer* buffer);
    // The buffer's colour becomes the material's current one.
    bool UpdateAlbedoBuffer(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* material,
        const AlbedoBuffer* buffer);
    bool UpdateEmissiveBuffer(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* material,
        const EmissiveBuffer* buffer);
    uint32_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* material);
    // The stand-in has one material a system: the GUIDs are not matched.
    bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace,
        const ClusterAlbedoWorkspaceMaterialData* material, const GeoGuid& instance, const GeoGuid& mesh,
        const GeoGuid& materialId, void* lookupWorkspace);
    bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace,
        const ClusterAlbedoWorkspaceMaterialData* material, const GeoGuid& instance, const GeoGuid& mesh,
        const GeoGuid& materialId, void* lookupWorkspace, const float* linearRgb);

    // Where a system's output goes: the kit writes rows of texels, row bytes apart.
    class IGpuTextureUpdater : public Geo::IGeoReleasable
    {
    public:
        virtual void* GetTexels() = 0;
        virtual int32_t GetRowBytes() = 0;
        virtual int32_t GetTextureIndex() = 0;
        virtual bool IsReady() = 0;
        virtual void BeginUpdate() = 0;
        virtual void EndUpdate() = 0;
        virtual void Lock() = 0;
        virtual void Unlock() = 0;
        virtual bool HasFormat(int32_t formatCode) = 0;
    };
    // Output texture formats: 3 RGBA8, 11 RGB9e5.
    constexpr int32_t kTextureFormatRGBA8 = 3;
    constexpr int32_t kTextureFormatRGB9E5 = 11;

    class IGpuTexture : public Geo::IGeoReleasable
    {
    public:
        virtual IGpuTextureUpdater* GetTextureUpdater() = 0;
    };

    // A system's outputs: what the last solve wrote and which outputs the host still has to take.
    class CpuSystemSolutionSpace
    {
    public:
        RadSystemCore* core = nullptr;
        IGpuTexture* outputs[2] = {};
        int32_t irradianceFormat = 6;
        // Set per output by each texture update; the host copies it.
        uint8_t updated[2] = {};
        std::atomic<bool> pending{false};

        bool IsGpuTextureUpdateRequired() const { return pending.load(std::memory_order_acquire); }
        void PerformGpuTextureUpdate();
        // The colour of the last solve, linear RGB.
        float solvedColor[3] = {};
    };

    struct ReleaseSolutionSpacesInfo
    {
        std::vector<CpuSystemSolutionSpace*> spaces;
    };

    // The surface inputs a system solves with: textures or, with fromBuffers, the work buffers.
    struct SystemAlbedoData
    {
        const InputTextureView* albedoTexture;
        const InputTextureView* emissiveTexture;
        const AlbedoBuffer* albedoBuffer;
        const EmissiveBuffer* emissiveBuffer;
        const void* transparencyBuffer;
        bool fromBuffers;
    };

    class BaseSystem
    {
    public:
        virtual ~BaseSystem() = default;
        GeoGuid guid;
        // Solves left before the system rests; negative keeps it updating.
        int32_t remainingUpdates = -1;
        GeoGuid environment;
        SystemAlbedoData albedoData = {};
        uint32_t albedoVersion = 0;
        void SetAlbedoData(const SystemAlbedoData& data)
        {
            albedoData = data;
            ++albedoVersion;
        }
    };

    class CpuSystem : public BaseSystem
    {
    public:
        CpuSystem(const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility);
        ~CpuSystem() override;
        // Hands the last solve to the system's GPU textures; true when an output was updated.
        virtual bool UpdateGpuTextures();
        CpuSystemSolutionSpace* GetSolutionSpace() { return m_SolutionSpace; }
        void SetSolutionSpace(CpuSystemSolutionSpace* space) { m_SolutionSpace = space; }
        const InputWorkspace* GetInputWorkspace() const { return m_Workspace; }
        const PrecomputedVisibilityData* GetVisibility() const { return m_Visibility; }

    private:
        const InputWorkspace* m_Workspace;
        const PrecomputedVisibilityData* m_Visibility;
        CpuSystemSolutionSpace* m_SolutionSpace = nullptr;
    };

    class BaseProbeSet
    {
    public:
        GeoGuid guid;
        int32_t remainingUpdates = -1;
        GeoGuid environment;
        const RadProbeSetCore* core = nullptr;
        float* output = nullptr;
        uint32_t outputBytes = 0;
        std::atomic<uint32_t> outputVersion{0};
    };

    // Work a thread group runs: each step takes the next unit from the shared counter.
    class ITaskProcessor
    {
    public:
        virtual ~ITaskProcessor() = default;
        // False when no unit was left.
        virtual bool ExecuteTaskStep(int32_t workerIndex) = 0;
    };
    class IStopCheck
    {
    public:
        virtual ~IStopCheck() = default;
        virtual bool ShouldStop() = 0;
    };
    struct TaskRecord
    {
        ITaskProcessor* processor = nullptr;
        IStopCheck* stopCheck = nullptr;
        int32_t workerIndex = 0;
    };
    inline bool ExecuteTaskStep(ITaskProcessor* processor, int32_t workerIndex)
    {
        return processor != nullptr && processor->ExecuteTaskStep(workerIndex);
    }

    // The host's threads: Start and Stop run on the kit's worker thread, Execute once per round.
    class IThreadGroup : public Geo::IGeoReleasable
    {
    public:
        ~IThreadGroup() override = default;
        virtual void Start() = 0;
        virtual void Stop() = 0;
        virtual int32_t GetNumThreads() = 0;
        virtual void Execute(TaskRecord* tasks, const char* roundName) = 0;
    };

    // The update manager's properties record, 80 bytes.
    struct UpdateManagerProperties
    {
        void* m_GpuTextureAllocator = nullptr;
        int32_t m_IrradianceOutputFormat = 6;
        int32_t m_CubemapOutputFormat = 0;
        int32_t m_OutputFormatByteOrder = 1;
        int32_t m_SolveType = 0;
        int32_t m_MaxSolvesInFlight = 4;
        int32_t m_Reserved0 = 0;
        void* m_StatsProfile = nullptr;
        IThreadGroup* m_ThreadGroup = nullptr;
        void* m_Limiter = nullptr;
        void* m_ThreadCreationCommand = nullptr;
        int64_t m_Reserved1 = -1;
        int32_t m_InputLightingPrecisionHint = 0;
        bool m_UseEntireProbeSetSolver = false;
        bool m_UseProbeSetLod = false;
    };
    static_assert(sizeof(void*) != 8 || sizeof(UpdateManagerProperties) == 80, "the properties record is 80 bytes");

    // The solver values the host sends.
    struct SolverProperties
    {
        int32_t state = 1;
        float indirectOutputScale = 1.0f;
        float bounceScale = 0.9f;
        float settingsValue = 1.0f;
        float fourthValue = 0.0625f;
        float fifthValue = 1.0f;
        float sixthValue = 0.0f;
        uint8_t flags = 0x3C;
    };

    // Light attenuation as 16 samples at fixed normalised distances, nearest last.
    constexpr int32_t kFalloffTableSize = 16;
    extern const float kFalloffSampleDistances[kFalloffTableSize];
    struct InputLightFalloffTable
    {
        float values[kFalloffTableSize];
    };
    // Every sample 1: no attenuation.
    const InputLightFalloffTable& GetDefaultFalloffTable();

    // Light kinds of the update-light commands.
    enum LightKind : int32_t
    {
        kSpotlight = 0,
        kDirectionalLight = 1,
        kPointLight = 2
    };

    // A light as the kit holds it; the falloff samples are copied when the command is enqueued.
    struct LightRecord
    {
        GeoGuid guid;
        int32_t kind = kDirectionalLight;
        float position[3] = {};
        float direction[3] = {};
        float color[3] = {};
        float range = 0.0f;
        float coneAngle = 0.0f;
        float innerConeAngle = 0.0f;
        float shape0 = 0.0f;
        bool hasFalloff = false;
        float falloff[kFalloffTableSize] = {};
    };

    // What the copy of a system's input lighting fills: a kit allocation of four floats per input
    // point ("inputBuffer"), or null when the system is unknown. The host frees it.
    struct CopyInputLightingBufferInfo
    {
        GeoGuid system;
        float** buffer = nullptr;
    };

    class BaseUpdateManager;
    class Command
    {
    public:
        virtual ~Command() = default;
        virtual void Execute(BaseUpdateManager& manager) = 0;
    };

    // The update manager's operations the host calls, all from one thread.
    class IUpdateManager : public Geo::IGeoReleasable
    {
    public:
        ~IUpdateManager() override = default;
        virtual void EnqueueUpdate() = 0;
        virtual void FlushCommands() = 0;
        virtual void StopWorker() = 0;
        virtual bool IsUpdateQueueFull() = 0;
        virtual bool IsSystemPresent(const GeoGuid& guid) = 0;
        virtual bool IsProbeSetPresent(const GeoGuid& guid) = 0;
        virtual CpuSystemSolutionSpace* AllocateSystemSolutionSpace(RadSystemCore* core, IGpuTexture* const* textures,
            int32_t irradianceFormat) = 0;
        virtual CpuSystem* AllocateSystem(const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility,
            int32_t flags) = 0;
        virtual BaseProbeSet* AllocateProbeSet(const RadProbeSetCore* core, int32_t unused, const void* positions,
            int32_t outputCode, float* output, uint32_t outputBytes) = 0;
        virtual void EnqueueSetProperties(const SolverProperties& properties) = 0;
        virtual bool EnqueueAddSystem(CpuSystem* system) = 0;
        virtual bool EnqueueAddProbeSet(BaseProbeSet* probeSet) = 0;
        virtual void EnqueueRemoveSystem(const GeoGuid& guid, int32_t unused, ReleaseSolutionSpacesInfo* info) = 0;
        virtual void EnqueueRemoveProbeSet(const GeoGuid& guid, int32_t unused) = 0;
        virtual void EnqueueRemoveLight(const GeoGuid& guid) = 0;
        virtual void EnqueueRemoveEnvironment(const GeoGuid& guid) = 0;
        virtual ReleaseSolutionSpacesInfo* CreateReleaseSolutionSpacesInfo(CpuSystemSolutionSpace* const* spaces,
            int32_t count) = 0;
        // The cube (res x res texels of four floats, six faces) is copied when enqueued.
        virtual void EnqueueUpdateEnvironment(const GeoGuid& guid, int32_t resolution, const float* cube) = 0;
        virtual void EnqueueUpdateAllCubeMaps() = 0;
        virtual void EnqueueSetUpdateCounter(int32_t counter) = 0;
        // Adds or updates a light.
        virtual void EnqueueUpdateLight(const LightRecord& light) = 0;
        virtual void EnqueueCommand(Command* command) = 0;
        // Every input point takes the light that reaches the system before bouncing: the
        // environments' average plus the lights' colours.
        virtual void EnqueueCopyInputLightingBuffer(const CopyInputLightingBufferInfo& info) = 0;
        // The environment a system or probe set is lit by.
        virtual void EnqueueSetSystemEnvironment(const GeoGuid& system, const GeoGuid& environment) = 0;
        virtual void EnqueueSetProbeSetEnvironment(const GeoGuid& probeSet, const GeoGuid& environment) = 0;
        // Frees a probe set that was allocated but never added.
        virtual void FreeProbeSet(BaseProbeSet* probeSet) = 0;
    };

    // Systems, probe sets, lights and the environment, and the documented solve. Commands run at
    // once here; the multithreaded manager runs them on its worker.
    class BaseUpdateManager : public IUpdateManager
    {
    public:
        explicit BaseUpdateManager(const UpdateManagerProperties& properties);
        ~BaseUpdateManager() override;

        void Release() override;
        void EnqueueUpdate() override;
        void FlushCommands() override {}
        void StopWorker() override {}
        bool IsUpdateQueueFull() override;
        bool IsSystemPresent(const GeoGuid& guid) override;
        bool IsProbeSetPresent(const GeoGuid& guid) override;
        CpuSystemSolutionSpace* AllocateSystemSolutionSpace(RadSystemCore* core, IGpuTexture* const* textures,
            int32_t irradianceFormat) override;
        CpuSystem* AllocateSystem(const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility,
            int32_t flags) override;
        BaseProbeSet* AllocateProbeSet(const RadProbeSetCore* core, int32_t unused, const void* positions,
            int32_t outputCode, float* output, uint32_t outputBytes) override;
        void EnqueueSetProperties(const SolverProperties& properties) override;
        bool EnqueueAddSystem(CpuSystem* system) override;
        bool EnqueueAddProbeSet(BaseProbeSet* probeSet) override;
        void EnqueueRemoveSystem(const GeoGuid& guid, int32_t unused, ReleaseSolutionSpacesInfo* info) override;
        void EnqueueRemoveProbeSet(const GeoGuid& guid, int32_t unused) override;
        void EnqueueRemoveLight(const GeoGuid& guid) override;
        void EnqueueRemoveEnvironment(const GeoGuid& guid) override;
        ReleaseSolutionSpacesInfo* CreateReleaseSolutionSpacesInfo(CpuSystemSolutionSpace* const* spaces,
            int32_t count) override;
        void EnqueueUpdateEnvironment(const GeoGuid& guid, int32_t resolution, const float* cube) override;
        void EnqueueUpdateAllCubeMaps() override;
        void EnqueueSetUpdateCounter(int32_t counter) override;
        void EnqueueUpdateLight(const LightRecord& light) override;
        void EnqueueCommand(Command* command) override;
        void EnqueueCopyInputLightingBuffer(const CopyInputLightingBufferInfo& info) override;
        void EnqueueSetSystemEnvironment(const GeoGuid& system, const GeoGuid& environment) override;
        void EnqueueSetProbeSetEnvironment(const GeoGuid& probeSet, const GeoGuid& environment) override;
        void FreeProbeSet(BaseProbeSet* probeSet) override;

        // The system factory: every system AllocateSystem makes comes from here.
        virtual CpuSystem* CreateSystem(const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility);

        // Worker-side state, touched only by commands.
        const SolverProperties& GetSolverProperties() const { return m_Solver; }
        std::map<GeoGuid, CpuSystem*>& GetSystems() { return m_Systems; }
        std::map<GeoGuid, BaseProbeSet*>& GetProbeSets() { return m_ProbeSets; }
        std::map<GeoGuid, LightRecord>& GetLights() { return m_Lights; }
        std::map<GeoGuid, std::vector<float>>& GetEnvironments() { return m_Environments; }
        void SetSolverProperties(const SolverProperties& properties) { m_Solver = properties; }
        // Solves finished since creation (read after a flush).
        uint64_t GetSolveCount() const { return m_SolveCount.load(std::memory_order_acquire); }
        // Commands enqueued since creation.
        uint64_t GetCommandCount() const { return m_CommandCount; }
        IThreadGroup* GetThreadGroup() const { return m_Properties.m_ThreadGroup; }
        void RunSolve();
        // The environments' average plus the lights' colours.
        void ComputeInputLighting(float* outRgb) const;
        void DestroySystem(CpuSystem* system);

    protected:
        UpdateManagerProperties m_Properties;
        std::atomic<int32_t> m_SolvesInFlight{0};
        uint64_t m_CommandCount = 0;

    private:
        void SolveRound(const char* name, int32_t unitCount, void (*unit)(BaseUpdateManager&, int32_t, const float*),
            const float* color);
        SolverProperties m_Solver;
        std::map<GeoGuid, CpuSystem*> m_Systems;
        std::map<GeoGuid, BaseProbeSet*> m_ProbeSets;
        std::map<GeoGuid, LightRecord> m_Lights;
        std::map<GeoGuid, std::vector<float>> m_Environments;
        std::vector<CpuSystem*> m_SolveSystems;
        std::vector<BaseProbeSet*> m_SolveProbeSets;
        std::atomic<uint64_t> m_SolveCount{0};
        // What the caller's thread has added and not removed, so presence needs no flush.
        std::set<GeoGuid> m_PresentSystems;
        std::set<GeoGuid> m_PresentProbeSets;
    };

    // Hands a value to a system's setter on the worker; a system no longer present is skipped.
    template<class System, class Value>
    class SetParameterCommand : public Command
    {
    public:
        using Setter = void (System::*)(const Value&);
        SetParameterCommand(const GeoGuid& guid, Setter setter, const Value& value)
            : m_Guid(guid), m_Setter(setter), m_Value(value)
        {
        }
        void Execute(BaseUpdateManager& manager) override
        {
            auto found = manager.GetSystems().find(m_Guid);
            if (found != manager.GetSystems().end() && found->second != nullptr)
                (static_cast<System&>(*found->second).*m_Setter)(m_Value);
        }

    private:
        GeoGuid m_Guid;
        Setter m_Setter;
        Value m_Value;
    };

    class CpuUpdateManager : public BaseUpdateManager
    {
    public:
        using BaseUpdateManager::BaseUpdateManager;
    };

    // Commands go to a worker thread that starts the thread group, runs the queue in order and
    // stops the group when it leaves. The worker starts with the first system or probe set added;
    // until then (and after it stopped) commands run at once on the calling thread, so a manager
    // without data starts no thread.
    class MultithreadCpuUpdateManager : public CpuUpdateManager
    {
    public:
        explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
        ~MultithreadCpuUpdateManager() override;
        void FlushCommands() override;
        void StopWorker() override;
        void EnqueueCommand(Command* command) override;
        bool EnqueueAddSystem(CpuSystem* system) override;
        bool EnqueueAddProbeSet(BaseProbeSet* probeSet) override;
        bool IsWorkerRunning();

    private:
        void StartWorker();
        struct Worker;
        Worker* m_Worker;
    };
}
