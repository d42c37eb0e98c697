/*
 * Turns a provider's point cloud into arrays that the main thread can read. For each frame's job
 * the base class has NewJob make a CloudJob and a worker runs RunProvider; the provider then sizes
 * and fills the job's arrays through the static table functions, which receive the job itself as
 * their allocator. SetNumberOfPoints has to come before either buffer is asked for, since the
 * arrays start empty. If the provider reports success, ApplyJob copies the arrays into the
 * subsystem and calls the one handler shared by all instances.
 */
#include "Modules/XR/Subsystems/Trackables/XRDepthSubsystem.h"

#include <limits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/JSON/JSONRead.h"

namespace
{
    const XRKindInfo kXRDepthKind = {"depths", "XRDepthSubsystemDescriptor", "XRDepthSubsystem", kXRDepthInterfaceGUID,
        0};

    XRDepthSubsystem::CloudUpdatedFunction s_XRCloudUpdated = nullptr;

    // Used until a valid provider registers; its failure status keeps ApplyJob from running, so
    // the last cloud stays as it was.
    int32_t XRDepthDefaultCloud(LudexSubsystemHandle, void*, LudexXRDepthAllocator)
    {
        return kLudexXRFailure;
    }
}

// What a frame's job works on: the arrays the provider fills.
struct XRDepthSubsystem::CloudJob : Job
{
    explicit CloudJob(XRDepthSubsystem& owner) : Job(owner), positions(kMemTempJobAlloc), confidences(kMemTempJobAlloc)
    {
    }
    dynamic_array<float> positions;
    dynamic_array<float> confidences;
};

XRDepthSubsystemDescriptor::XRDepthSubsystemDescriptor() : XRBuiltinDescriptorOf(kXRDepthKind) {}

void XRDepthSubsystemDescriptor::RegisterProviderInterface()
{
    // The last two functions have the same signature, so the compiler would not notice if they
    // were swapped.
    RegisterXRProviderFunctions(kXRDepthInterfaceGUID, &XRDepthSubsystem::RegisterDepthProvider,
        &XRDepthSubsystem::SetNumberOfPoints, &XRDepthSubsystem::GetPointsBuffer,
        &XRDepthSubsystem::GetConfidenceBuffer);
}

void XRDepthSubsystemDescriptor::TransferKindFields(JSONRead& reader)
{
    reader.Transfer(supportsFeaturePoints, "supportsFeaturePoints");
}

XRDepthSubsystem::XRDepthSubsystem()
    : m_Provider{nullptr, &XRDepthDefaultCloud}, m_Positions(kMemVR), m_Confidences(kMemVR)
{
}

// Stop has to run here and not only in the base destructor: a worker may still be inside
// RunProvider, which is overridden in this class and reads m_Provider.
XRDepthSubsystem::~XRDepthSubsystem()
{
    Stop();
}

void XRDepthSubsystem::SetCloudUpdatedHandler(CloudUpdatedFunction handler)
{
    s_XRCloudUpdated = handler;
}

int32_t XRDepthSubsystem::RegisterDepthProvider(LudexSubsystemHandle handle, const LudexXRDepthProvider* provider)
{
    if (handle == nullptr || provider == nullptr)
        return kLudexXRInvalidArgument;
    auto& self = *static_cast<XRDepthSubsystem*>(static_cast<XRSubsystem*>(handle));
    if (provider->GetPointCloud == nullptr)
    {
        self.m_Provider = {nullptr, &XRDepthDefaultCloud};
        return kLudexXRInvalidArgument;
    }
    self.m_Provider = *provider;
    return kLudexXRSuccess;
}

int32_t XRDepthSubsystem::SetNumberOfPoints(LudexXRDepthAllocator allocator, uint64_t count)
{
    // A count whose byte size wraps would leave buffers smaller than the provider is told to fill.
    if (allocator == nullptr || count > std::numeric_limits<size_t>::max() / (3 * sizeof(float)))
        return kLudexXRInvalidArgument;
    CloudJob& job = *static_cast<CloudJob*>(allocator);
    // Clearing first makes the resize zero every element, so nothing from an earlier call in the
    // same job survives. For 4 points this gives 12 position floats and 4 confidences.
    job.positions.clear();
    job.positions.resize_initialized(size_t(count) * 3);
    job.confidences.clear();
    job.confidences.resize_initialized(size_t(count));
    return kLudexXRSuccess;
}

float* XRDepthSubsystem::GetPointsBuffer(LudexXRDepthAllocator allocator)
{
    return allocator ? static_cast<CloudJob*>(allocator)->positions.data() : nullptr;
}

float* XRDepthSubsystem::GetConfidenceBuffer(LudexXRDepthAllocator allocator)
{
    return allocator ? static_cast<CloudJob*>(allocator)->confidences.data() : nullptr;
}

void XRDepthSubsystem::Shutdown()
{
    ShutdownBase();
    m_Positions.clear_dealloc();
    m_Confidences.clear_dealloc();
}

XRFrameJobSubsystem::Job* XRDepthSubsystem::NewJob()
{
    return LUDEX_NEW(CloudJob, kMemTempJobAlloc)(*this);
}

int32_t XRDepthSubsystem::RunProvider(Job& job)
{
    return m_Provider.GetPointCloud(this, m_Provider.userData, static_cast<CloudJob*>(&job));
}

void XRDepthSubsystem::ApplyJob(Job& base)
{
    const CloudJob& job = static_cast<const CloudJob&>(base);
    // The job and its temporary memory are deleted right after this call, so the data is copied. A
    // provider that succeeds without setting a count leaves an empty cloud here.
    m_Positions.assign(job.positions.begin(), job.positions.end());
    m_Confidences.assign(job.confidences.begin(), job.confidences.end());
    if (s_XRCloudUpdated)
        s_XRCloudUpdated(*this);
}
