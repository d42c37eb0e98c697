/*
 * Keeps the list of enabled reflection probes, publishes their render records and runs the
 * refreshes that capture and filter their textures. A refresh request goes through RenderProbe
 * into one of two step queues, which Update drains after it has rebuilt the records. The steps of
 * a refresh share a render context taken from a keyed pool; the last step copies the result to the
 * probe, rewrites its record and frees the context. Records, boxes and the default reflection live
 * in one data set behind a mutex, and the steps rely on each probe's index into it. Captures can
 * run scripts, so the code refuses new requests while steps execute and looks objects up again by
 * instance ID.
 */
#include "Runtime/Camera/ReflectionProbes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Camera/PerObjectReflectionProbes.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ScriptableRuntimeReflectionSystem.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/SpookyV2.h"

namespace
{
    // Returns the slot by reference, so Initialize and Cleanup assign through the same accessor
    // that GetReflectionProbesManager reads. It is null before Initialize and after Cleanup, which
    // is why callers test the manager first.
    ReflectionProbes*& ProbesManagerSlot()
    {
        static ReflectionProbes* s_Manager = nullptr;
        return s_Manager;
    }

    // Called with 0 after a probe joins the enabled list and with 1 while a probe is being
    // removed, before its state is cleared.
    ReflectionProbeEventHook s_EventHook = nullptr;
    DefaultReflectionSetHook s_DefaultReflectionSetHook = nullptr;

    Texture* ProbeManagerTextureOfID(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        return dynamic_ludex_cast<Texture>(PPtr<Object>::FromInstanceID(instanceID));
    }

    int32_t CurrentFrame()
    {
        return GetTimeSource().GetFrameCount();
    }

    // Clamped to 1 through 5, so a setting of 0 still captures once and a setting of 9 captures
    // five times. Without render settings it is 1.
    int32_t ReflectionBounces()
    {
        RenderSettings* settings = GetRenderSettingsPtr();
        return settings != nullptr ? std::min(std::max(settings->m_ReflectionBounces, int32_t(1)), int32_t(5)) : 1;
    }

    // Every system of the realtime global illumination has converged; true without a runtime.
    bool GlobalIlluminationReady()
    {
        IEnlighten* runtime = GetIEnlighten();
        return runtime == nullptr || runtime->AreAllSystemsReady();
    }

    // Counts as on when there are no quality settings to ask.
    bool RealtimeProbesOn()
    {
        QualitySettings* quality = GetQualitySettingsPtr();
        return quality == nullptr || quality->GetCurrent().realtimeReflectionProbes;
    }

    // Chains a value into the key: the hash reads the two words as its seed and writes its result
    // back to them, so both the order of calls and the width of each type shape the final key. It
    // hashes raw bytes, so T must have no padding.
    template<class T>
    void HashValue(const T& value, uint64_t key[2])
    {
        SpookyHash::Hash128(&value, sizeof(value), &key[0], &key[1]);
    }

    // Drops the idle contexts with their textures, since the next scene's probes may need other
    // sizes or formats. Contexts of a refresh under way stay.
    void OnActiveSceneChanged(LudexScene*, LudexScene*)
    {
        if (ReflectionProbes* manager = GetReflectionProbesManager())
            manager->ReleaseRenderContexts(true);
    }

    void OnDefaultReflectionChanged(int32_t cubemapInstanceID, float intensity)
    {
        if (ReflectionProbes* manager = GetReflectionProbesManager())
            manager->SetDefaultReflection(cubemapInstanceID, intensity);
    }

    // The shadow distance of the current quality level, set for the length of a capture.
    struct ShadowDistanceOverride
    {
        // Keeps the settings pointer so that the destructor restores the same object it changed.
        // With no quality settings both ends do nothing.
        explicit ShadowDistanceOverride(float distance) : quality(GetQualitySettingsPtr())
        {
            if (quality == nullptr)
                return;
            saved = quality->GetShadowDistance();
            quality->SetShadowDistance(distance);
        }
        ~ShadowDistanceOverride()
        {
            if (quality != nullptr)
                quality->SetShadowDistance(saved);
        }
        // Not copyable: each copy would write the saved distance back at its own destruction,
        // possibly in the middle of a capture.
        ShadowDistanceOverride(const ShadowDistanceOverride&) = delete;
        ShadowDistanceOverride& operator=(const ShadowDistanceOverride&) = delete;

        QualitySettings* quality;
        float saved = 0.0f;
    };

    // Sets what cube and card captures have in common. The aspect of 1 suits square cube faces;
    // the card path replaces it afterwards.
    void SetCaptureCamera(Camera& camera, const ReflectionProbe& probe)
    {
        camera.SetNearClipPlane(probe.GetNearClip());
        camera.SetFarClipPlane(probe.GetFarClip());
        camera.SetClearFlags(int(probe.GetClearFlags()));
        // Through 8-bit channels as the engine converts them (a NaN channel gives 0), alpha opaque.
        const ColorRGBA32 c = probe.GetBackgroundColor().ToColorRGBA32();
        camera.SetBackgroundColor(ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f));
        camera.SetCullingMask(probe.GetCullingMask());
        camera.SetAspect(1.0f);
    }
}

namespace
{
    // A count rather than a flag, so that nested scopes work: the inner scope's end takes it from
    // 2 to 1, and it reads 0 again once the outermost scope ends.
    int32_t s_ProbeRenderCount = 0;
}

int32_t GetProbeRenderCount()
{
    return s_ProbeRenderCount;
}

ProbeRenderScope::ProbeRenderScope()
{
    ++s_ProbeRenderCount;
}

ProbeRenderScope::~ProbeRenderScope()
{
    --s_ProbeRenderCount;
}

// The linear argument is true just when the project renders in linear space and the texture has a
// nonzero colour space. A null texture gets the decode values of usage mode 0, and the intensity
// is then not applied.
Vector4f GetTextureHDRDecodeValues(const Texture* texture, float intensity)
{
    if (texture == nullptr)
        return GetTextureDecodeValues(0, false);
    const int colorSpace = int(GetActiveColorSpace());
    const bool linear = colorSpace == kColorSpaceLinear && texture->GetColorSpace() != 0;
    return GetTextureDecodeValuesWithIntensity(texture->GetUsageMode(), linear, colorSpace, intensity);
}

ReflectionProbeDataSet::ReflectionProbeDataSet() : bounds(kMemRenderer), records(kMemRenderer) {}

ReflectionProbes::ReflectionProbes()
    : m_EnabledProbes(kMemRenderer)
    , m_RenderContexts(kMemRenderer)
    , m_ImmediateSteps(kMemRenderer)
    , m_TimeSlicedSteps(kMemRenderer)
{
}

ReflectionProbes::~ReflectionProbes()
{
    ReleaseRenderContexts(false);
}

// Does nothing when a manager exists, so a second call does not register the callbacks twice.
void ReflectionProbes::Initialize()
{
    if (ProbesManagerSlot() != nullptr)
        return;
    ProbesManagerSlot() = LUDEX_NEW(ReflectionProbes, kMemRenderer)();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.activeSceneChanged.Register(&OnActiveSceneChanged);
    // The built-in system is made once the assemblies load and again before the first scene; the
    // cached instance is fetched in between, once the game's managers are loaded.
    callbacks.assembliesLoaded.Register(&ScriptableRuntimeReflectionSystem::CreateBuiltinReflectionSystem);
    callbacks.beforeFirstSceneLoad.Register(&ScriptableRuntimeReflectionSystem::CreateBuiltinReflectionSystem);
    callbacks.didLoadGameManagerAssets.Register(&ScriptableRuntimeReflectionSystem::UpdateReflectionSystemInstance);
    SetRenderSettingsDefaultReflectionHook(&OnDefaultReflectionChanged);
    ReflectionProbeAnchorManager::Initialize();
}

// Takes the callbacks and hooks away before the manager goes, so none of them can fire into a
// half-destroyed object.
void ReflectionProbes::Cleanup()
{
    ReflectionProbes* manager = ProbesManagerSlot();
    if (manager == nullptr)
        return;
    ReflectionProbeAnchorManager::Cleanup();
    SetRenderSettingsDefaultReflectionHook(nullptr);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.didLoadGameManagerAssets.Unregister(&ScriptableRuntimeReflectionSystem::UpdateReflectionSystemInstance);
    callbacks.beforeFirstSceneLoad.Unregister(&ScriptableRuntimeReflectionSystem::CreateBuiltinReflectionSystem);
    callbacks.assembliesLoaded.Unregister(&ScriptableRuntimeReflectionSystem::CreateBuiltinReflectionSystem);
    callbacks.activeSceneChanged.Unregister(&OnActiveSceneChanged);
    // Emptied before the delete, so code reached from the destructor finds no manager instead of
    // one being torn down.
    ProbesManagerSlot() = nullptr;
    LUDEX_DELETE(manager, kMemRenderer);
}

ReflectionProbes* GetReflectionProbesManager()
{
    return ProbesManagerSlot();
}

void SetReflectionProbeEventHook(ReflectionProbeEventHook hook)
{
    s_EventHook = hook;
}

void SetDefaultReflectionSetHook(DefaultReflectionSetHook hook)
{
    s_DefaultReflectionSetHook = hook;
}

// OpenGL ES 2.0 needs two capabilities: sampling a chosen mip in the shader and rendering into a
// mip. Other devices, the null device included, go by the cubemap mip capability alone.
bool SupportsProbeMipmaps()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!IsNullGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererOpenGLES20)
        return caps.hasShaderTextureLodES2 && caps.hasRenderToMipmapES2;
    return caps.hasCubemapMipRendering;
}

// A missing or non-texture ID gives the black cube. `usedDefault` may be null; otherwise it
// reports whether the fallback was taken.
Texture* GetTextureOrBlackCube(int32_t textureInstanceID, bool* usedDefault)
{
    Texture* texture = ProbeManagerTextureOfID(textureInstanceID);
    if (usedDefault != nullptr)
        *usedDefault = texture == nullptr;
    return texture != nullptr ? texture : static_cast<Texture*>(GetBlackCubeTexture());
}

// A linear search by address. It is the test for whether a probe may queue steps, so its cost
// grows with the number of enabled probes for every step requested.
bool ReflectionProbes::IsEnabled(const ReflectionProbe& probe) const
{
    return std::find(m_EnabledProbes.begin(), m_EnabledProbes.end(), &probe) != m_EnabledProbes.end();
}

// Adding a probe twice has no effect and does not call the hook again. The list holds raw
// pointers, so a probe must be removed before it is destroyed.
void ReflectionProbes::AddProbe(int32_t instanceID)
{
    ReflectionProbe* probe = dynamic_ludex_cast<ReflectionProbe>(PPtr<Object>::FromInstanceID(instanceID));
    if (probe == nullptr || IsEnabled(*probe))
        return;
    m_EnabledProbes.push_back(probe);
    if (s_EventHook != nullptr)
        s_EventHook(*probe, 0);
}

// Clears every reference the manager holds to the probe: list entry, queued steps and render
// context. It can run from a script during a capture, which is why the step loops copy a step
// before executing it.
void ReflectionProbes::RemoveProbe(int32_t instanceID)
{
    ReflectionProbe* probe = dynamic_ludex_cast<ReflectionProbe>(Object::FindInstanceIDInMemory(instanceID, false));
    if (probe == nullptr)
        return;
    if (s_EventHook != nullptr)
        s_EventHook(*probe, 1);
    // With -1, FillRecord and UpdateProbeTexture leave the data set alone, so a late call cannot
    // overwrite the record of another probe. The removed probe's own record remains until the next
    // PrepareProbeData.
    probe->dataIndex = -1;
    auto it = std::find(m_EnabledProbes.begin(), m_EnabledProbes.end(), probe);
    // The last probe takes the freed place, so order is not kept: removing A from A, B, C leaves
    // C, B. Record indices follow the list order and are handed out again by the next
    // PrepareProbeData.
    if (it != m_EnabledProbes.end())
    {
        *it = m_EnabledProbes.back();
        m_EnabledProbes.pop_back();
    }
    // Steps hold raw probe pointers, so those of this probe must leave both queues. The remaining
    // steps keep their order, which time-sliced refreshes depend on.
    auto ofProbe = [probe](const RefreshStep& step) { return step.probe == probe; };
    m_ImmediateSteps.erase(std::remove_if(m_ImmediateSteps.begin(), m_ImmediateSteps.end(), ofProbe),
        m_ImmediateSteps.end());
    m_TimeSlicedSteps.erase(std::remove_if(m_TimeSlicedSteps.begin(), m_TimeSlicedSteps.end(), ofProbe),
        m_TimeSlicedSteps.end());
    // Returning the context lets a later probe with the same key reuse its textures. Left marked
    // as in use, it would be passed over by both AcquireRenderContext and ReleaseRenderContexts.
    if (probe->renderContext != nullptr)
    {
        probe->renderContext->free = true;
        probe->renderContext = nullptr;
    }
}

// Queues a refresh rather than rendering at once; the work happens in ProcessRefreshQueues. The
// returned ID is the frame number of the request, and a request that finds one pending gets the
// earlier request's number unless it is forced.
int32_t ReflectionProbe::RenderProbe(int32_t timeSlicing, int32_t targetTextureID, bool force)
{
    ReflectionProbes* manager = GetReflectionProbesManager();
    if (manager == nullptr || !manager->IsEnabled(*this))
        LogMessageWithMode("Attempting to update a disabled Reflection Probe. Action will be ignored.", 512, __FILE__,
            __LINE__, GetInstanceID());
    if (refreshPending && !force)
        return renderID;
    refreshPending = false;
    renderContext = nullptr;
    targetTexture = targetTextureID;
    dataDirty = true;
    if (manager != nullptr)
    {
        // A disabled probe queues nothing, nor does a request refused as recursive; a refresh of
        // this probe still queued then stays pending.
        const bool queues = manager->IsEnabled(*this) && !manager->IsUpdating();
        // Without time slicing the refresh is a single step holding all bounces. Here
        // ScheduleRefreshStep sets the pending flag itself when it queues the step.
        if (timeSlicing == kReflectionProbeNoTimeSlicing)
        {
            manager->ScheduleRefreshStep(kRefreshStepFull, *this, kAllCubeFaces);
        }
        else
        {
            // Individual faces queue six captures with masks 1, 2, 4, 8, 16 and 32, then a
            // convolve and a finish step: eight steps, one per update, so at least eight updates.
            // All faces at once takes three steps. The order matters, because filtering needs all
            // six faces drawn.
            if (timeSlicing == kReflectionProbeIndividualFaces)
                for (int face = 0; face < 6; ++face)
                    manager->ScheduleRefreshStep(kRefreshStepRenderFaces, *this, 1u << face);
            else
                manager->ScheduleRefreshStep(kRefreshStepRenderFaces, *this, kAllCubeFaces);
            manager->ScheduleRefreshStep(kRefreshStepConvolve, *this, kAllCubeFaces);
            manager->ScheduleRefreshStep(kRefreshStepFinish, *this, kAllCubeFaces);
            // Only a queued refresh is pending: a pending flag without steps would make its every
            // later request return without queueing one.
            const dynamic_array<RefreshStep>& queued = manager->GetTimeSlicedSteps();
            refreshPending = queues || std::any_of(queued.begin(), queued.end(), [this](const RefreshStep& step) {
                return step.probe == this;
            });
        }
    }
    renderID = CurrentFrame();
    return renderID;
}

// Returns true when this update ran the finish step of a time-sliced refresh. Refreshes without
// time slicing do not affect the result.
bool ReflectionProbes::Update()
{
    static ProfilerMarker s_UpdateMarker(0, "ReflectionProbes.Update", 8);
    s_UpdateMarker.Begin();
    GfxDevice& device = GetGfxDevice();
    device.BeginProfileEvent(&s_UpdateMarker);
    ScheduleEveryFrameProbes();
    // Comes before the steps run, so that each probe's index is current when a finishing step
    // writes its record, and captures see the latest boxes and transforms.
    PrepareProbeData();
    const bool finished = ProcessRefreshQueues();
    device.EndProfileEvent(&s_UpdateMarker);
    s_UpdateMarker.End();
    return finished;
}

// Requests are not forced, so a probe whose time-sliced refresh is still pending is left to finish
// instead of starting over each frame.
void ReflectionProbes::ScheduleEveryFrameProbes()
{
    // Requests only queue steps, so the list does not change under the loop.
    for (size_t i = 0; i < m_EnabledProbes.size(); ++i)
    {
        ReflectionProbe& probe = *m_EnabledProbes[i];
        if (probe.GetMode() == kReflectionProbeRealtime && probe.GetRefreshMode() == kReflectionProbeRefreshEveryFrame)
            probe.RenderProbe(probe.GetTimeSlicingMode(), 0, false);
    }
}

// Disabled probes are dropped silently, while a request made during step execution is dropped with
// a message. Accepting the latter would let a probe that requests its own refresh from a capture
// callback keep the immediate loop running without end.
void ReflectionProbes::ScheduleRefreshStep(int32_t kind, ReflectionProbe& probe, uint32_t faces)
{
    if (!IsEnabled(probe))
        return;
    if (!m_NotUpdating)
    {
        LogFormattedWithMode(512, __FILE__, __LINE__, 0,
            "Reflection Probe '%s' cannot schedule a refresh at this point. Recursive rendering has been detected.",
            probe.GetName());
        return;
    }
    RefreshStep step;
    step.probe = &probe;
    step.faceMask = faces;
    step.kind = kind;
    // At most one full step per probe waits in the queue, since a second would only repeat the
    // same work. Time-sliced steps are not checked this way, because one refresh may need several
    // of the same kind.
    if (kind == kRefreshStepFull)
    {
        for (const RefreshStep& queued : m_ImmediateSteps)
            if (queued.probe == &probe && queued.kind == kRefreshStepFull)
                return;
        probe.refreshPending = true;
        m_ImmediateSteps.push_back(step);
        return;
    }
    m_TimeSlicedSteps.push_back(step);
}

// Runs the full refreshes that are ready and then at most one time-sliced step, which spreads the
// cost of those refreshes over several updates.
bool ReflectionProbes::ProcessRefreshQueues()
{
    const int32_t realtime = RealtimeProbesOn() ? 1 : 0;
    if (m_CachedRealtimeFlag != realtime)
        m_CachedRealtimeFlag = realtime;
    // The queues are kept as they are, so waiting refreshes resume once realtime probes are
    // switched on again.
    if (realtime == 0)
        return false;
    m_NotUpdating = false;
    for (size_t i = 0; i < m_ImmediateSteps.size();)
    {
        // Taken by value, because the entry is erased before it executes and the capture may
        // change the queue further through RemoveProbe. The loop rereads the size for the same
        // reason.
        const RefreshStep step = m_ImmediateSteps[i];
        // An on-awake probe waits until global illumination has converged, as it would otherwise
        // capture unfinished lighting. Its step stays queued and the loop moves on to the next
        // one.
        if (step.probe->GetRefreshMode() == kReflectionProbeRefreshOnAwake && !GlobalIlluminationReady())
        {
            ++i;
            continue;
        }
        m_ImmediateSteps.erase(m_ImmediateSteps.begin() + i);
        ExecuteRefreshStep(step);
        if (!IsNullGfxDevice())
            GetGfxDevice().ReleaseThreadOwnership();
    }
    bool finished = false;
    if (!m_TimeSlicedSteps.empty())
    {
        // Steps leave from the front in the order they were queued, so a probe's faces come before
        // its convolution. The queue is shared: with two probes waiting, the second starts after
        // the first has finished.
        const RefreshStep step = m_TimeSlicedSteps.front();
        m_TimeSlicedSteps.erase(m_TimeSlicedSteps.begin());
        ExecuteRefreshStep(step);
        finished = step.kind == kRefreshStepFinish;
    }
    m_NotUpdating = true;
    return finished;
}

void ReflectionProbes::ExecuteRefreshStep(const RefreshStep& step)
{
    ReflectionProbe& probe = *step.probe;
    switch (step.kind)
    {
        case kRefreshStepRenderFaces: RenderProbeFaces(probe, step.faceMask); break;
        case kRefreshStepConvolve: ConvolveProbe(probe, step.faceMask); break;
        case kRefreshStepFinish:
            FinishProbeConvolution(probe);
            FinishProbeRefresh(probe);
            break;
        case kRefreshStepFull:
            // Each bounce is a complete refresh that publishes its result, so the next one
            // captures surfaces already lit by it. The instance ID is read before the first
            // capture, since the probe may no longer exist to be asked afterwards.
            for (int32_t bounce = 0, bounces = ReflectionBounces(), id = probe.GetInstanceID(); bounce < bounces;
                 ++bounce)
            {
                RenderProbeFaces(probe, kAllCubeFaces);
                // The capture runs scripts, which may have destroyed or disabled the probe.
                if (Object::FindInstanceIDInMemory(id, true) == nullptr || !IsEnabled(probe))
                    break;
                ConvolveProbe(probe, kAllCubeFaces);
                FinishProbeConvolution(probe);
                FinishProbeRefresh(probe);
            }
            break;
        default: break;
    }
}

// Draws the given faces into the probe's context, acquiring one on the first step and keeping it
// on the probe for the steps that follow.
void ReflectionProbes::RenderProbeFaces(ReflectionProbe& probe, uint32_t faces)
{
    const bool singleBounce = ReflectionBounces() == 1;
    // With a single bounce, probes must not show up in each other's captures, so every enabled
    // cube probe, this one included, is published with the black cube for the time of the capture.
    // With more bounces the previous results stay visible.
    if (singleBounce)
        for (ReflectionProbe* other : m_EnabledProbes)
            UpdateProbeTexture(*other, 0);
    ReflectionProbeRenderContext& context = probe.renderContext != nullptr
        ? *probe.renderContext
        : AcquireRenderContext(probe);
    probe.renderContext = &context;
    if (context.captureTexture != nullptr)
        CaptureProbe(probe, *context.captureTexture, faces);
    // Puts the real textures back into the records that were blacked out above. Without it the
    // probes would render black until the next rebuild.
    if (singleBounce)
        PrepareProbeData();
}

void ReflectionProbes::CaptureProbe(ReflectionProbe& probe, RenderTexture& capture, uint32_t faces)
{
    Camera* camera = GetProbeCamera();
    Transform* probeTransform = probe.GetGameObjectPtr() != nullptr
        ? probe.GetGameObjectPtr()->QueryComponent<Transform>()
        : nullptr;
    if (camera == nullptr || probeTransform == nullptr)
        return;
    Transform* cameraTransform = camera->GetGameObjectPtr()->QueryComponent<Transform>();
    // Both scope objects last until the function returns, so the shadow distance and the render
    // count are restored on each path out of the capture.
    ShadowDistanceOverride shadows(probe.GetShadowDistance());
    ProbeRenderScope rendering;
    SetCaptureCamera(*camera, probe);
    camera->SetOcclusionCulling(probe.GetUseOcclusionCulling());
    if (probe.GetProbeType() == kReflectionProbeTypeCube)
    {
        // The first argument is true only when all six faces are about to be drawn. A step drawing
        // a single face has to keep the faces that earlier steps left in the texture.
        capture.DiscardContents(faces == kAllCubeFaces, true);
        cameraTransform->SetRotation(Quaternionf::identity);
        cameraTransform->SetPosition(probeTransform->GetPosition());
        camera->SetOrthographic(false);
        camera->SetHDR(IsFloatFormat(GraphicsFormat(capture.GetColorFormat())));
        camera->RenderToCubemap(&capture, int(faces), 1, 2);
    }
    else if (probe.GetProbeType() == kReflectionProbeTypeCard)
    {
        const Matrix4x4f m = probeTransform->GetLocalToWorldMatrix();
        const Vector3f scale = probeTransform->GetLossyScale();
        // The lower bound keeps a flat or mirrored card from giving a zero or negative size, and
        // keeps the aspect's divisor above zero.
        const float sx = std::max(scale.x, 0.01f);
        const float sy = std::max(scale.y, 0.01f);
        const Vector3f forward = m.GetAxisZ();
        // The camera stands in front of the card by the near distance and looks back along the
        // card's forward axis. With a near clip of 0.3 and unit z scale, the near plane falls on
        // the card's own position, so the capture begins there.
        cameraTransform->SetPosition(m.GetPosition() + forward * probe.GetNearClip());
        Quaternionf rotation = Quaternionf::identity;
        LookRotationToQuaternion(-forward, -m.GetAxisY(), &rotation);
        cameraTransform->SetRotation(rotation);
        camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        camera->SetOrthographic(true);
        // A card scaled 4 by 2 gives an orthographic size of 2 and an aspect of 2. The aspect
        // replaces the square one set by SetCaptureCamera.
        camera->SetOrthographicSize(sy);
        camera->SetAspect(sx / sy);
        const int32_t previousTarget = camera->GetTargetTextureID();
        camera->SetTargetTexture(capture.GetInstanceID());
        // Read before rendering, because afterwards the pointer may refer to a destroyed camera
        // and the ID is all that can be checked.
        const int32_t cameraID = camera->GetInstanceID();
        camera->ScriptRender(4);
        // The capture's callbacks may have destroyed the camera; the next capture makes another.
        if (Camera::IsAlive(cameraID))
            camera->SetTargetTexture(previousTarget);
    }
}

// Filters the captured faces into the context's second texture. A capture without a mip chain has
// nothing to filter, and the step then passes without effect.
void ReflectionProbes::ConvolveProbe(ReflectionProbe& probe, uint32_t faces)
{
    ReflectionProbeRenderContext& context = probe.renderContext != nullptr
        ? *probe.renderContext
        : AcquireRenderContext(probe);
    probe.renderContext = &context;
    RenderTexture* capture = context.captureTexture;
    if (capture != nullptr && context.convolutionTexture != nullptr && capture->GetMipMap() &&
        capture->GetMipmapCount() > 1)
        FilterCubemapMips(*capture, *context.convolutionTexture, 1, faces, 1, 1, false);
}

// The closing filter pass covers all six faces whatever mask the earlier step had, and is skipped
// under the same conditions as ConvolveProbe.
void ReflectionProbes::FinishProbeConvolution(ReflectionProbe& probe)
{
    ReflectionProbeRenderContext& context = probe.renderContext != nullptr
        ? *probe.renderContext
        : AcquireRenderContext(probe);
    probe.renderContext = &context;
    RenderTexture* capture = context.captureTexture;
    if (capture != nullptr && context.convolutionTexture != nullptr && capture->GetMipMap() &&
        capture->GetMipmapCount() > 1)
        FilterCubemapMips(*capture, *context.convolutionTexture, 1, kAllCubeFaces, 2, -1, true);
}

// Must come last: once the context is marked free, another probe with the same key may take it and
// draw over its textures. The rendered cube is therefore copied to the probe first, and the record
// is rewritten after the copy so that it picks up the new texture.
void ReflectionProbes::FinishProbeRefresh(ReflectionProbe& probe)
{
    ReflectionProbeRenderContext& context = probe.renderContext != nullptr
        ? *probe.renderContext
        : AcquireRenderContext(probe);
    probe.renderContext = &context;
    if (context.captureTexture != nullptr)
        probe.CopyRenderedCube(*context.captureTexture);
    UpdateProbeData(probe, probe.dataIndex);
    probe.dataDirty = false;
    context.free = true;
    probe.renderContext = nullptr;
}

// Reuses a free context whose key matches or makes a new one. The pool stores pointers, so
// references returned earlier stay valid when it grows.
ReflectionProbeRenderContext& ReflectionProbes::AcquireRenderContext(ReflectionProbe& probe)
{
    // The key covers what decides whether textures can be shared: probe type, size, HDR and colour
    // space. Two HDR cube probes of size 128 can use one context in turn, while a probe of size
    // 256 gets another.
    uint64_t key[2] = {0, 0};
    const uint64_t deviceValue = 0;
    HashValue(deviceValue, key);
    HashValue(int32_t(probe.GetProbeType()), key);
    const RenderTexture* target = probe.GetTargetTexture();
    // A custom target's width takes precedence over the probe's own resolution, since the capture
    // has to match the texture it is copied to.
    HashValue(int32_t(target != nullptr ? target->GetWidth() : probe.GetResolution()), key);
    const bool hdr = probe.UsesHDR();
    HashValue(uint8_t(hdr ? 1 : 0), key);
    const int32_t colorSpace = int32_t(GetActiveColorSpace());
    HashValue(colorSpace, key);
    HashValue(uint8_t(colorSpace == kColorSpaceLinear && !hdr ? 1 : 0), key);
    for (ReflectionProbeRenderContext* context : m_RenderContexts)
        if (context->free && context->key[0] == key[0] && context->key[1] == key[1])
        {
            context->free = false;
            return *context;
        }
    ReflectionProbeRenderContext* context = LUDEX_NEW(ReflectionProbeRenderContext, kMemRenderer)();
    context->key[0] = key[0];
    context->key[1] = key[1];
    context->free = false;
    const bool mipmaps = SupportsProbeMipmaps();
    context->captureTexture = probe.CreateRealtimeTexture(mipmaps);
    context->convolutionTexture = probe.CreateRealtimeTexture(mipmaps);
    context->ownsTextures = true;
    m_RenderContexts.push_back(context);
    return *context;
}

// Compacts the pool in place. With a free A, a used B and a free C, B moves to the front and one
// entry is kept. Used contexts must survive because a probe still points at them.
void ReflectionProbes::ReleaseRenderContexts(bool destroyTextures)
{
    size_t kept = 0;
    for (ReflectionProbeRenderContext* context : m_RenderContexts)
    {
        if (!context->free)
        {
            m_RenderContexts[kept++] = context;
            continue;
        }
        if (destroyTextures && context->ownsTextures)
        {
            if (context->captureTexture != nullptr)
                Object::DestroyObject(context->captureTexture);
            if (context->convolutionTexture != nullptr)
                Object::DestroyObject(context->convolutionTexture);
        }
        LUDEX_DELETE(context, kMemRenderer);
    }
    m_RenderContexts.resize_uninitialized(kept);
}

// Runs with the data set's mutex held by PrepareProbeData. The infinite extents make the default
// box contain every point, and both slots get the same record because a renderer's record always
// has two probes.
void ReflectionProbes::BuildDefaultReflectionRecords()
{
    bool usedDefault = false;
    Texture* texture = GetTextureOrBlackCube(m_DefaultReflection, &usedDefault);
    DefaultReflectionRecord record;
    record.center = Vector3f(0.0f, 0.0f, 0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    record.halfExtents = Vector3f(inf, inf, inf);
    record.texture = texture != nullptr ? int32_t(texture->GetTextureID()) : 0;
    record.decodeValues = GetDefaultReflectionHDRDecodeValues(texture);
    m_ProbeData.defaults[0] = record;
    m_ProbeData.defaults[1] = record;
}

Vector4f ReflectionProbes::GetDefaultReflectionHDRDecodeValues(const Texture* texture) const
{
    return GetTextureHDRDecodeValues(texture, m_DefaultReflectionIntensity);
}

// Locks the mutex so that the two entries cannot come from different rebuilds. The blend factor of
// 1 puts the full weight on the first of them.
void CopyDefaultReflection(const ReflectionProbeDataSet& data, ReflectionProbeContext& out)
{
    data.mutex.Lock();
    for (int i = 0; i < 2; ++i)
    {
        ReflectionProbeEntry& entry = out.defaultRecord.probes[i];
        entry.boxCenter = data.defaults[i].center;
        entry.boxExtents = data.defaults[i].halfExtents;
        entry.textureID = data.defaults[i].texture;
        entry.hdrDecode = data.defaults[i].decodeValues;
        entry.position = Vector4f();
    }
    out.defaultRecord.blendFactor = 1.0f;
    data.mutex.Unlock();
}

// Rebuilds the whole data set under one lock, so a reader that takes the mutex never sees it half
// filled.
void ReflectionProbes::PrepareProbeData()
{
    m_ProbeData.mutex.Lock();
    m_ProbeData.bounds.clear();
    m_ProbeData.records.clear();
    m_ProbeData.bounds.reserve(m_EnabledProbes.size());
    m_ProbeData.records.reserve(m_EnabledProbes.size());
    BuildDefaultReflectionRecords();
    for (ReflectionProbe* probe : m_EnabledProbes)
    {
        // Boxes and records grow together and share an index, which only cube probes occupy. For a
        // cube A, a card B and a cube C the indices are 0, 0 and 1: B's 0 names no record, and
        // FillRecord and UpdateProbeTexture test the type before using it.
        int64_t index = 0;
        if (probe->GetProbeType() == kReflectionProbeTypeCube)
        {
            index = int64_t(m_ProbeData.records.size());
            m_ProbeData.bounds.push_back(ReflectionProbeBounds());
            m_ProbeData.records.push_back(ReflectionProbeRenderRecord());
        }
        FillRecord(*probe, index);
    }
    m_ProbeData.mutex.Unlock();
}

// Rewrites a single record between rebuilds, for a refresh that has just finished. An index of -1,
// as RemoveProbe leaves it, changes nothing.
void ReflectionProbes::UpdateProbeData(ReflectionProbe& probe, int64_t index)
{
    m_ProbeData.mutex.Lock();
    FillRecord(probe, index);
    m_ProbeData.mutex.Unlock();
}

// Takes no lock itself, so callers must hold the data set's mutex. The index is stored on the
// probe even when no record is written for it.
void ReflectionProbes::FillRecord(ReflectionProbe& probe, int64_t index)
{
    if (index == -1)
        return;
    probe.dataIndex = index;
    if (probe.GetProbeType() != kReflectionProbeTypeCube || index >= int64_t(m_ProbeData.records.size()))
        return;
    m_ProbeData.bounds[size_t(index)] = probe.GetBounds();
    ReflectionProbeRenderRecord& record = m_ProbeData.records[size_t(index)];
    const int32_t textureID = probe.GetTexture();
    // The record may show the black cube while its `textureInstanceID` below stays 0, so readers
    // can tell a probe without a texture from one that has its own.
    Texture* texture = GetTextureOrBlackCube(textureID, nullptr);
    record.texture = texture != nullptr ? int32_t(texture->GetTextureID()) : 0;
    record.decodeValues = GetTextureHDRDecodeValues(texture, probe.GetIntensityMultiplier());
    record.boxOffset = probe.GetBoxOffset();
    record.blendDistance = probe.GetBlendDistance();
    const Transform* transform = probe.GetGameObjectPtr() != nullptr
        ? probe.GetGameObjectPtr()->QueryComponent<Transform>()
        : nullptr;
    record.transform = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    record.importance = probe.GetImportance();
    record.textureInstanceID = ProbeManagerTextureOfID(textureID) != nullptr ? textureID : 0;
    record.boxProjection = probe.GetBoxProjection();
    const ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager();
    record.isAnchor = anchors != nullptr && transform != nullptr && anchors->IsAnchor(*transform);
    record.probeInstanceID = probe.GetInstanceID();
    record.sceneMask = ~uint64_t(0);
    record.cullingMask = probe.GetCullingMask();
}

// Changes just the texture and decode values of a published record and leaves the probe's own
// texture alone, so the next PrepareProbeData undoes it. It locks the mutex and must not be called
// from code that already holds it.
void ReflectionProbes::UpdateProbeTexture(ReflectionProbe& probe, int32_t textureInstanceID)
{
    if (probe.GetProbeType() != kReflectionProbeTypeCube || probe.dataIndex < 0)
        return;
    m_ProbeData.mutex.Lock();
    if (probe.dataIndex < int64_t(m_ProbeData.records.size()))
    {
        ReflectionProbeRenderRecord& record = m_ProbeData.records[size_t(probe.dataIndex)];
        Texture* own = ProbeManagerTextureOfID(textureInstanceID);
        Texture* texture = own != nullptr ? own : static_cast<Texture*>(GetBlackCubeTexture());
        record.texture = texture != nullptr ? int32_t(texture->GetTextureID()) : 0;
        record.decodeValues = GetTextureHDRDecodeValues(own, probe.GetIntensityMultiplier());
    }
    m_ProbeData.mutex.Unlock();
}

// Rebuilds the records at once instead of waiting for the next update, and calls the hook last so
// that it finds the new values published.
void ReflectionProbes::SetDefaultReflection(int32_t textureInstanceID, float intensity)
{
    m_DefaultReflection = textureInstanceID;
    m_DefaultReflectionIntensity = intensity;
    PrepareProbeData();
    if (s_DefaultReflectionSetHook != nullptr)
        s_DefaultReflectionSetHook(textureInstanceID);
}

// The camera is made on first use and remembered by instance ID, so one destroyed by a scene
// change or a script is noticed and replaced. A null result makes CaptureProbe return without
// drawing.
Camera* ReflectionProbes::GetProbeCamera()
{
    if (Camera* camera = dynamic_ludex_cast<Camera>(Object::FindInstanceIDInMemory(m_ProbeCamera, false)))
        return camera;
    GameObject& go = CreateGameObjectWithHideFlags("Reflection Probes Camera", true, 61, "Transform", "Camera",
        nullptr);
    Camera* camera = go.QueryComponent<Camera>();
    if (camera == nullptr)
        return nullptr;
    m_ProbeCamera = camera->GetInstanceID();
    // Disabled so that it does not render on its own as a scene camera; CaptureProbe asks for each
    // render explicitly.
    camera->SetEnabled(false);
    camera->SetCameraType(kCameraTypeReflection);
    return camera;
}
