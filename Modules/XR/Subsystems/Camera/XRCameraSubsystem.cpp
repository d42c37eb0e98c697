/*
 * Runs a camera provider once per frame and hands its results to the engine. While the subsystem
 * is started, an early-update callback gathers clip planes and screen data, asks the provider for
 * a frame, stores the values it marks as provided, and pushes matrices and textures to the chosen
 * camera and material. RegisterProvider may swap the provider functions, but they are never null,
 * so the update calls them unchecked. Cameras, materials and textures are held by instance ID and
 * looked up at each use.
 */
#include "Modules/XR/Subsystems/Camera/XRCameraSubsystem.h"

#include <cstring>

#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/JSON/JSONRead.h"
#include "Runtime/Shaders/Material.h"

namespace
{
    const XRKindInfo kXRCameraKindInfo = {"cameras", "XRCameraSubsystemDescriptor", "XRCameraSubsystem",
        kXRCameraInterfaceGUID, 0};
    constexpr uint32_t kXRCameraHideFlags = 61;
    constexpr int kXRCameraNativeTextureKind = 2;

    // One handler shared by all camera subsystems, which is why it receives the subsystem as its
    // argument; null means nobody is told.
    XRCameraSubsystem::FrameReceivedFunction s_XRCameraFrameReceived = nullptr;

    // Failing here makes UpdateFrame return early, so a subsystem without a provider changes
    // nothing.
    int32_t XRCameraDefaultGetFrame(LudexSubsystemHandle, void*, const LudexXRCameraParams*, LudexXRCameraFrame*)
    {
        return kLudexXRFailure;
    }
    void XRCameraDefaultOptional(LudexSubsystemHandle, void*) {}
    int32_t XRCameraDefaultRequired(LudexSubsystemHandle, void*)
    {
        return kLudexXRFailure;
    }
    const LudexXRCameraProvider kXRCameraDefaultProvider = {nullptr, &XRCameraDefaultGetFrame, &XRCameraDefaultOptional,
        &XRCameraDefaultRequired};

    // An ID of 0 means no object. Because of the lookup, an object destroyed elsewhere, or one of
    // another type, comes back as null instead of a dangling pointer.
    template<typename T>
    T* XRCameraObject(int32_t id)
    {
        return id == 0 ? nullptr : dynamic_cast<T*>(Object::FindInstanceIDInMemory(id, false));
    }

    // The 16 floats are copied in the order the provider wrote them, with no transposition.
    Matrix4x4f XRCameraMatrix(const float (&values)[16])
    {
        Matrix4x4f matrix;
        std::memcpy(matrix.m_Data, values, sizeof(matrix.m_Data));
        return matrix;
    }
}

XRCameraSubsystemDescriptor::XRCameraSubsystemDescriptor() : XRBuiltinDescriptorOf(kXRCameraKindInfo) {}

void XRCameraSubsystemDescriptor::RegisterProviderInterface()
{
    RegisterXRProviderFunctions(kXRCameraInterfaceGUID, &XRCameraSubsystem::RegisterProvider);
}

// These flags only describe the provider; UpdateFrame goes by the providedFields of each frame
// instead.
void XRCameraSubsystemDescriptor::TransferKindFields(JSONRead& reader)
{
    reader.Transfer(providesAverageBrightness, "providesAverageBrightness");
    reader.Transfer(providesAverageColorTemperature, "providesAverageColorTemperature");
    reader.Transfer(providesProjectionMatrix, "providesProjectionMatrix");
    reader.Transfer(providesDisplayMatrix, "providesDisplayMatrix");
    reader.Transfer(providesTimestamp, "providesTimestamp");
}

XRCameraSubsystem::XRCameraSubsystem()
    : m_Provider(kXRCameraDefaultProvider)
    , m_Camera(0)
    , m_Material(0)
    , m_Textures(kMemVR)
    , m_LastFrame(0)
    , m_AverageBrightness(0.0f)
    , m_AverageColorTemperature(0.0f)
    , m_ProjectionMatrix(Matrix4x4f::identity)
    , m_DisplayMatrix(Matrix4x4f::identity)
    , m_Timestamp(0)
    , m_Properties(0)
    , m_FrameUpdateRegistered(false)
{
}

// The callback list holds a raw pointer to this object, so a subsystem destroyed while still
// registered has to remove itself first.
XRCameraSubsystem::~XRCameraSubsystem()
{
    if (m_FrameUpdateRegistered)
        GetXRCallbacks().earlyUpdateSecond.Unregister(&XRCameraSubsystem::OnFrameUpdate, this);
    DestroyTextures();
}

void XRCameraSubsystem::SetFrameReceivedHandler(FrameReceivedFunction handler)
{
    s_XRCameraFrameReceived = handler;
}

int32_t XRCameraSubsystem::RegisterProvider(LudexSubsystemHandle handle, const LudexXRCameraProvider* provider)
{
    if (handle == nullptr || provider == nullptr)
        return kLudexXRInvalidArgument;
    auto& self = *static_cast<XRCameraSubsystem*>(static_cast<XRSubsystem*>(handle));
    // A table that lacks a needed function also discards the provider set before it: the defaults
    // come back and the call fails. A missing OptionalFunction is accepted and replaced with one
    // that does nothing.
    if (provider->GetFrame == nullptr || provider->RequiredFunction == nullptr)
    {
        self.m_Provider = kXRCameraDefaultProvider;
        return kLudexXRInvalidArgument;
    }
    self.m_Provider.userData = provider->userData;
    self.m_Provider.GetFrame = provider->GetFrame;
    self.m_Provider.RequiredFunction = provider->RequiredFunction;
    self.m_Provider.OptionalFunction = provider->OptionalFunction != nullptr
        ? provider->OptionalFunction
        : &XRCameraDefaultOptional;
    return kLudexXRSuccess;
}

int32_t XRCameraSubsystem::Start()
{
    if (IsRunning())
        return kLudexXRSuccess;
    // The callback is added only once the base has started, so a failed start leaves nothing to
    // undo.
    const int32_t error = StartBase();
    if (error != kLudexXRSuccess)
        return error;
    GetXRCallbacks().earlyUpdateSecond.Register(&XRCameraSubsystem::OnFrameUpdate, this);
    m_FrameUpdateRegistered = true;
    return kLudexXRSuccess;
}

// The textures stay in the list here; Shutdown and the destructor are what destroy them.
void XRCameraSubsystem::Stop()
{
    if (!IsRunning())
        return;
    GetXRCallbacks().earlyUpdateSecond.Unregister(&XRCameraSubsystem::OnFrameUpdate, this);
    m_FrameUpdateRegistered = false;
    StopBase();
}

void XRCameraSubsystem::Shutdown()
{
    ShutdownBase();
    DestroyTextures();
    m_Textures.clear_dealloc();
}

void XRCameraSubsystem::SetCamera(Camera* camera)
{
    m_Camera = camera ? camera->GetInstanceID() : 0;
}

void XRCameraSubsystem::SetMaterial(Material* material)
{
    m_Material = material ? material->GetInstanceID() : 0;
}

Camera* XRCameraSubsystem::GetCamera() const
{
    return XRCameraObject<Camera>(m_Camera);
}

Material* XRCameraSubsystem::GetMaterial() const
{
    return XRCameraObject<Material>(m_Material);
}

void XRCameraSubsystem::OnFrameUpdate(void* self)
{
    static_cast<XRCameraSubsystem*>(self)->UpdateFrame();
}

void XRCameraSubsystem::UpdateFrame()
{
    Camera* camera = GetCamera();
    LudexXRCameraParams params = {};
    if (camera != nullptr)
    {
        params.zNear = camera->GetNearClipPlane();
        params.zFar = camera->GetFarClipPlane();
    }
    if (ScreenManager& screen = GetScreenManager(); screen.IsRegistered())
    {
        params.screenWidth = float(screen.GetWidth());
        params.screenHeight = float(screen.GetHeight());
        const int32_t orientation = screen.GetScreenOrientation();
        // Orientations outside 1 to 4 reach the provider as 0, the same value it sees when no
        // screen is registered.
        params.screenOrientation = orientation >= 1 && orientation <= 4 ? orientation : 0;
    }
    LudexXRCameraFrame frame;
    // Zeroed so that a field the provider leaves untouched reads as not provided, and an unset
    // texture count as 0.
    std::memset(&frame, 0, sizeof(frame));
    // On failure the values, property bits and textures of the last good frame all stay, and the
    // handler is not called.
    if (m_Provider.GetFrame(this, m_Provider.userData, &params, &frame) != kLudexXRSuccess)
        return;

    m_LastFrame = GetTimeSource().GetFrameCount();
    // The bits are rebuilt for each frame. A value missing from this frame keeps its old number in
    // the member, but its cleared bit marks it as not current.
    m_Properties = 0;
    const int32_t fields = frame.providedFields;
    if (fields & kLudexXRCameraProvidesAverageBrightness)
    {
        m_Properties |= kAverageBrightness;
        m_AverageBrightness = frame.averageBrightness;
    }
    if (fields & kLudexXRCameraProvidesAverageColorTemperature)
    {
        m_Properties |= kAverageColorTemperature;
        m_AverageColorTemperature = frame.averageColorTemperature;
    }
    if (fields & kLudexXRCameraProvidesTimestamp)
    {
        m_Properties |= kTimestamp;
        m_Timestamp = frame.timestamp;
    }
    if (fields & kLudexXRCameraProvidesProjectionMatrix)
    {
        m_Properties |= kProjectionMatrix;
        m_ProjectionMatrix = XRCameraMatrix(frame.projectionMatrix);
        if (camera != nullptr)
            camera->SetProjectionMatrix(m_ProjectionMatrix);
    }
    if (fields & kLudexXRCameraProvidesDisplayMatrix)
    {
        m_Properties |= kDisplayMatrix;
        m_DisplayMatrix = XRCameraMatrix(frame.displayMatrix);
        if (Material* material = GetMaterial())
            material->SetMatrix(PropertyIdFromName("_LudexDisplayTransform"), m_DisplayMatrix);
    }
    // The provider's 64-bit count is capped before it is narrowed to int.
    const uint64_t count = frame.textureCount < kLudexXRCameraMaxTextures
        ? frame.textureCount
        : kLudexXRCameraMaxTextures;
    UpdateTextures(frame.textures, int(count));
    // Called last, so the handler sees this frame's values and textures already in place.
    if (s_XRCameraFrameReceived)
        s_XRCameraFrameReceived(*this);
}

// Works by position in three steps: shared slots are reused or rebuilt, surplus ones destroyed,
// new ones added. With three stored and two described, slots 0 and 1 are compared and slot 2 is
// destroyed; with one stored and three described, slots 1 and 2 are created.
void XRCameraSubsystem::UpdateTextures(const LudexXRCameraTextureDesc* descs, int count)
{
    const int kept = count < int(m_Textures.size()) ? count : int(m_Textures.size());
    for (int i = 0; i < kept; ++i)
    {
        TextureEntry& entry = m_Textures[i];
        const LudexXRCameraTextureDesc& desc = descs[i];
        const Texture2D* texture = XRCameraObject<Texture2D>(entry.textureID);
        // A slot whose creation failed has ID 0, finds no texture here and is therefore tried
        // again on the next frame.
        if (texture != nullptr && entry.desc.width == desc.width && entry.desc.height == desc.height &&
            entry.desc.format == desc.format)
        {
            // With size and format unchanged, a new native handle is attached to the existing
            // texture, which keeps its instance ID. Storing the handle stops the same registration
            // from being repeated every frame.
            if (entry.desc.nativeTexture != desc.nativeTexture)
            {
                GetGfxDevice().RegisterNativeTexture(texture->GetTextureID(),
                    reinterpret_cast<void*>(uintptr_t(desc.nativeTexture)), kXRCameraNativeTextureKind);
                entry.desc.nativeTexture = desc.nativeTexture;
            }
            continue;
        }
        DestroyTexture(entry);
        entry.desc = desc;
        CreateTexture(entry);
    }
    // Must run before the list shrinks, as the IDs needed to find these textures are lost with
    // their entries.
    for (size_t i = size_t(count); i < m_Textures.size(); ++i)
        DestroyTexture(m_Textures[i]);
    if (size_t(count) < m_Textures.size())
        m_Textures.resize_uninitialized(size_t(count));
    for (int i = kept; i < count; ++i)
    {
        TextureEntry entry = {0, descs[i]};
        CreateTexture(entry);
        m_Textures.push_back(entry);
    }
}

void XRCameraSubsystem::CreateTexture(TextureEntry& entry)
{
    // The name comes from the provider, so it is terminated here before being used as a string
    // below.
    entry.desc.propertyName[sizeof(entry.desc.propertyName) - 1] = '\0';
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture != nullptr)
    {
        texture->Reset();
        texture->SetHideFlags(kXRCameraHideFlags);
        // The sizes are checked before the casts: a width of 3000000000 does not fit an int, and
        // the short circuit then skips InitTexture.
        const bool ready = entry.desc.width <= uint64_t(INT32_MAX) && entry.desc.height <= uint64_t(INT32_MAX) &&
            texture->InitTexture(int(entry.desc.width), int(entry.desc.height),
                TextureFormat(GetTextureFormat(GraphicsFormat(entry.desc.format))), 0, 1, 1,
                reinterpret_cast<void*>(uintptr_t(entry.desc.nativeTexture)));
        if (ready)
        {
            texture->SetWrapMode(1);
            texture->SetColorSpace(1);
            texture->SetFilterMode(1);
        }
        else
        {
            DestroyObjectHighLevel(texture);
            texture = nullptr;
        }
    }
    // Also runs when creation failed: the null texture then replaces whatever the material held
    // under that name.
    if (Material* material = GetMaterial())
        material->SetTexture(PropertyIdFromName(entry.desc.propertyName), texture);
    entry.textureID = texture ? texture->GetInstanceID() : 0;
}

void XRCameraSubsystem::DestroyTexture(TextureEntry& entry)
{
    if (Texture2D* texture = XRCameraObject<Texture2D>(entry.textureID))
        DestroyObjectHighLevel(texture);
    // Clearing the ID makes a second call on the same entry harmless.
    entry.textureID = 0;
}

void XRCameraSubsystem::DestroyTextures()
{
    for (TextureEntry& entry : m_Textures)
        DestroyTexture(entry);
}
