// The depth kind: a point cloud (positions with a confidence each) a provider fills once per frame
// from a job worker.
#pragma once

#include "Modules/XR/Subsystems/Trackables/XRFrameJobSubsystem.h"
#include "Modules/XR/Subsystems/XRBuiltinKinds.h"

class XRDepthSubsystem;

class XRDepthSubsystemDescriptor : public XRBuiltinDescriptorOf<XRDepthSubsystemDescriptor, XRDepthSubsystem>
{
public:
    XRDepthSubsystemDescriptor();
    void RegisterProviderInterface() override;
    void TransferKindFields(JSONRead& reader) override;

    bool supportsFeaturePoints = false;
};

class XRDepthSubsystem : public XRFrameJobSubsystem
{
public:
    XRDepthSubsystem();
    ~XRDepthSubsystem() override;

    void Shutdown() override;
    const char* GetInstanceClassName() const override { return "XRDepthSubsystem"; }

    // Entries 1 to 4 of the depth table.
    static int32_t RegisterDepthProvider(LudexSubsystemHandle handle, const LudexXRDepthProvider* provider);
    static int32_t SetNumberOfPoints(LudexXRDepthAllocator allocator, uint64_t count);
    static float* GetPointsBuffer(LudexXRDepthAllocator allocator);
    static float* GetConfidenceBuffer(LudexXRDepthAllocator allocator);

    // The last successful cloud (main thread).
    const dynamic_array<float>& GetPositions() const { return m_Positions; }
    const dynamic_array<float>& GetConfidences() const { return m_Confidences; }

    // Called after every successful cloud; the managed layer installs it (null: nobody listens).
    typedef void (*CloudUpdatedFunction)(XRDepthSubsystem& subsystem);
    static void SetCloudUpdatedHandler(CloudUpdatedFunction handler);

private:
    struct CloudJob;
    Job* NewJob() override;
    int32_t RunProvider(Job& job) override;
    void ApplyJob(Job& job) override;

    LudexXRDepthProvider m_Provider;
    dynamic_array<float> m_Positions;
    dynamic_array<float> m_Confidences;
};
