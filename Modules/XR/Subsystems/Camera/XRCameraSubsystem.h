// The camera kind: once a frame a provider hands the device camera's image textures, light
// estimates, projection and display matrices and timestamp. The engine wraps the native textures
// as engine textures, binds them to the material it feeds, gives the projection to the camera it
// feeds and tells scripts a frame came.
#pragma once

#include "Modules/XR/Subsystems/XRBuiltinKinds.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class Material;

class XRCameraSubsystem;

class XRCameraSubsystemDescriptor : public XRBuiltinDescriptorOf<XRCameraSubsystemDescriptor, XRCameraSubsystem>
{
public:
    XRCameraSubsystemDescriptor();
    void RegisterProviderInterface() override;
    void TransferKindFields(JSONRead& reader) override;

    bool providesAverageBrightness = false;
    bool providesAverageColorTemperature = false;
    bool providesProjectionMatrix = false;
    bool providesDisplayMatrix = false;
    bool providesTimestamp = false;
};

class XRCameraSubsystem : public XRSubsystem
{
public:
    // The properties mask of the last frame.
    enum Properties
    {
        kAverageBrightness = 1,
        kAverageColorTemperature = 2,
        kProjectionMatrix = 4,
        kDisplayMatrix = 8,
        kTimestamp = 16,
    };

    struct TextureEntry
    {
        int32_t textureID;  // the engine texture's instance id, 0 when there is none
        LudexXRCameraTextureDesc desc;
    };

    XRCameraSubsystem();
    ~XRCameraSubsystem() override;

    int32_t Start() override;
    void Stop() override;
    void Shutdown() override;
    const char* GetInstanceClassName() const override { return "XRCameraSubsystem"; }

    // Entry 1 of the camera table.
    static int32_t RegisterProvider(LudexSubsystemHandle handle, const LudexXRCameraProvider* provider);

    // What the frames feed (null: nothing).
    void SetCamera(Camera* camera);
    void SetMaterial(Material* material);
    Camera* GetCamera() const;
    Material* GetMaterial() const;

    // The frame update of list 1.
    void UpdateFrame();

    const dynamic_array<TextureEntry>& GetTextures() const { return m_Textures; }
    int32_t GetLastFrame() const { return m_LastFrame; }
    uint32_t GetPropertiesMask() const { return m_Properties; }
    float GetAverageBrightness() const { return m_AverageBrightness; }
    float GetAverageColorTemperature() const { return m_AverageColorTemperature; }
    const Matrix4x4f& GetProjectionMatrix() const { return m_ProjectionMatrix; }
    const Matrix4x4f& GetDisplayMatrix() const { return m_DisplayMatrix; }
    int64_t GetTimestamp() const { return m_Timestamp; }
    const LudexXRCameraProvider& GetProvider() const { return m_Provider; }

    // Called after every frame received; the managed layer installs it (null: nobody listens).
    typedef void (*FrameReceivedFunction)(XRCameraSubsystem& subsystem);
    static void SetFrameReceivedHandler(FrameReceivedFunction handler);

private:
    static void OnFrameUpdate(void* self);
    void UpdateTextures(const LudexXRCameraTextureDesc* descs, int count);
    void CreateTexture(TextureEntry& entry);
    void DestroyTexture(TextureEntry& entry);
    void DestroyTextures();

    LudexXRCameraProvider m_Provider;
    int32_t m_Camera;
    int32_t m_Material;
    dynamic_array<TextureEntry> m_Textures;
    int32_t m_LastFrame;
    float m_AverageBrightness;
    float m_AverageColorTemperature;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_DisplayMatrix;
    int64_t m_Timestamp;
    uint32_t m_Properties;
    bool m_FrameUpdateRegistered;
};
