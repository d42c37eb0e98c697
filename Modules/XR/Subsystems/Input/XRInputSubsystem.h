// The XR input kind: device definitions a provider fills when a device connects, the state buffer
// laid out from their features and filled every update, the input subsystem, and the hub every
// input subsystem reports its devices to and every input listener hears them from.
#pragma once

#include <cstdint>

#include "Modules/XR/Subsystems/XRBuiltinKinds.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_array.h"

class AtomicQueue;
struct Vector3f;

// Usage ids are the XXH32 of the name's bytes with this seed.
constexpr uint32_t kXRInputUsageSeed = 0x8F37154Bu;
uint32_t XRInputUsageId(const char* name);

// The state bytes of a feature type; 0 for custom and unknown types.
uint32_t GetFeatureTypeSize(uint32_t featureType);

// (hub index of the owning subsystem << 32) | the provider's device id.
inline uint64_t MakeXRInputDeviceId(int32_t hubIndex, uint32_t providerDeviceId)
{
    return (uint64_t(uint32_t(hubIndex)) << 32) | providerDeviceId;
}

struct XRInputFeatureUsage
{
    core::string name;
    uint32_t id = 0;
};

struct XRInputFeatureDefinition
{
    core::string name;
    uint32_t featureType = kLudexXRInputInvalidFeatureIndex;
    dynamic_array<XRInputFeatureUsage> usageHints{kMemVR};
    uint32_t customSize = kLudexXRInputInvalidFeatureIndex;
};

// The operations a provider reaches a definition through (entries 5 to 13 of the input table).
class ILudexXRInputDeviceDefinition
{
public:
    virtual int32_t SetName(const char* name) = 0;
    virtual int32_t SetRole(uint32_t role) = 0;
    virtual int32_t SetManufacturer(const char* manufacturer) = 0;
    virtual int32_t SetSerialNumber(const char* serialNumber) = 0;
    virtual int32_t SetCanQueryForDeviceStateAtTime(bool canQuery) = 0;
    virtual uint32_t AddFeature(const char* name, uint32_t featureType) = 0;
    virtual uint32_t AddCustomFeature(const char* name, uint32_t size) = 0;
    virtual uint32_t AddFeatureForUsage(const char* name, uint32_t featureType, const char* usage) = 0;
    virtual int32_t AddUsageToFeature(uint32_t index, const char* usage) = 0;

protected:
    ILudexXRInputDeviceDefinition() = default;
    ILudexXRInputDeviceDefinition(const ILudexXRInputDeviceDefinition&) = default;
    ILudexXRInputDeviceDefinition& operator=(const ILudexXRInputDeviceDefinition&) = default;
    ~ILudexXRInputDeviceDefinition() = default;
};

class LudexXRInputDeviceDefinition final : public ILudexXRInputDeviceDefinition
{
public:
    LudexXRInputDeviceDefinition() = default;
    LudexXRInputDeviceDefinition(const LudexXRInputDeviceDefinition&) = default;
    LudexXRInputDeviceDefinition& operator=(const LudexXRInputDeviceDefinition&) = default;
    ~LudexXRInputDeviceDefinition() = default;

    int32_t SetName(const char* name) override;
    int32_t SetRole(uint32_t role) override;
    int32_t SetManufacturer(const char* manufacturer) override;
    int32_t SetSerialNumber(const char* serialNumber) override;
    int32_t SetCanQueryForDeviceStateAtTime(bool canQuery) override;
    uint32_t AddFeature(const char* name, uint32_t featureType) override;
    uint32_t AddCustomFeature(const char* name, uint32_t size) override;
    uint32_t AddFeatureForUsage(const char* name, uint32_t featureType, const char* usage) override;
    int32_t AddUsageToFeature(uint32_t index, const char* usage) override;

    core::string deviceName;
    core::string manufacturer;
    core::string serialNumber;
    int32_t deviceRole = -1;
    bool canQueryForDeviceStateAtTime = false;
    uint64_t deviceId = 0;
    dynamic_array<XRInputFeatureDefinition> inputFeatures{kMemVR};
};

// The live values of one device: one slot per feature at its offset in a zero-filled buffer.
struct XRInputDeviceState
{
    XRInputDeviceState() = default;
    ~XRInputDeviceState();
    XRInputDeviceState(const XRInputDeviceState&) = delete;
    XRInputDeviceState& operator=(const XRInputDeviceState&) = delete;

    // Lays the state out from the features, once: a state that has a buffer is left alone.
    void Layout(const LudexXRInputDeviceDefinition& definition);
    // The byte length of feature i's slot, up to the next feature's offset, alignment padding
    // included (0 when i is out of range).
    uint32_t SlotSize(uint32_t index) const;
    // The bytes feature i itself takes (0 when i is out of range).
    uint32_t FeatureSize(uint32_t index) const { return index < sizes.size() ? sizes[index] : 0; }

    uint32_t featureCount = 0;
    dynamic_array<uint32_t> offsets{kMemVR};
    dynamic_array<uint32_t> sizes{kMemVR};
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    int64_t time = 0;
};

// The state writers of the provider table: 2 for a null state, an index out of range or a slot too
// small; WriteCustom answers 1 when the size differs from the feature's own length.
namespace XRInputStateWriters
{
    int32_t WriteCustom(LudexXRInputDeviceStateHandle state, uint32_t index, const void* data, uint32_t size);
    int32_t WriteBinary(LudexXRInputDeviceStateHandle state, uint32_t index, bool value);
    int32_t WriteDiscreteStates(LudexXRInputDeviceStateHandle state, uint32_t index, uint32_t value);
    int32_t WriteAxis1D(LudexXRInputDeviceStateHandle state, uint32_t index, float x);
    int32_t WriteAxis2D(LudexXRInputDeviceStateHandle state, uint32_t index, float x, float y);
    int32_t WriteAxis3D(LudexXRInputDeviceStateHandle state, uint32_t index, float x, float y, float z);
    int32_t WriteRotation(LudexXRInputDeviceStateHandle state, uint32_t index, float x, float y, float z, float w);
    int32_t WriteBone(LudexXRInputDeviceStateHandle state, uint32_t index, const void* bone);
    int32_t WriteHand(LudexXRInputDeviceStateHandle state, uint32_t index, const void* hand);
    int32_t WriteEyes(LudexXRInputDeviceStateHandle state, uint32_t index, const void* eyes);
    // 2 for a negative time, which keeps the old one.
    int32_t SetStateTime(LudexXRInputDeviceStateHandle state, int64_t time);
}

// One connected device, owned by its subsystem: the copied definition, the state every update
// fills, and the state a query at a time fills.
struct XRInputDeviceRecord
{
    explicit XRInputDeviceRecord(const LudexXRInputDeviceDefinition& source);

    LudexXRInputDeviceDefinition definition;
    XRInputDeviceState state;
    XRInputDeviceState queryState;
};

// Readers of a device's current state: true and the value when the feature has exactly that type
// and its slot is laid out.
bool ReadBinary(const XRInputDeviceRecord& device, uint32_t index, bool& value);
bool ReadDiscreteStates(const XRInputDeviceRecord& device, uint32_t index, uint32_t& value);
bool ReadAxis1D(const XRInputDeviceRecord& device, uint32_t index, float& value);
bool ReadAxis2D(const XRInputDeviceRecord& device, uint32_t index, float& x, float& y);
bool ReadAxis3D(const XRInputDeviceRecord& device, uint32_t index, Vector3f& value);
// x, y, z, w.
bool ReadRotation(const XRInputDeviceRecord& device, uint32_t index, float (&value)[4]);
// The first feature with a usage of that id; -1 when none.
int32_t FindFeatureByUsage(const LudexXRInputDeviceDefinition& definition, const XRInputFeatureUsage& usage);
int32_t FindFeatureByUsage(const LudexXRInputDeviceDefinition& definition, uint32_t usageId);
// The feature's type; -1 when out of range.
int32_t GetFeatureType(const LudexXRInputDeviceDefinition& definition, int32_t index);

// The face of an input source the hub and the listeners use.
class IXRInputSubsystem
{
public:
    virtual void Update(uint32_t updateType) = 0;
    virtual int32_t HandleEvent(uint32_t eventType, uint64_t deviceId, void* buffer, uint32_t size) = 0;
    // Null unless the id's high 32 bits are this subsystem's hub index.
    virtual XRInputDeviceRecord* TryGetDevice(uint64_t deviceId) = 0;
    virtual dynamic_array<uint64_t> GetDeviceIds() = 0;
    // The device whose id has the same low 32 bits, or null.
    virtual XRInputDeviceRecord* GetDevice(uint64_t deviceId) = 0;
    virtual const char* GetDescriptorId() = 0;
    virtual int32_t QueryDeviceStateAtTime(uint64_t deviceId, int64_t time) = 0;

protected:
    IXRInputSubsystem() = default;
    IXRInputSubsystem(const IXRInputSubsystem&) = default;
    IXRInputSubsystem& operator=(const IXRInputSubsystem&) = default;
    ~IXRInputSubsystem() = default;
};

// Hears every connection, disconnection and update of the hub. A device is given as its record;
// its definition is the record's.
class IXRInputSubsystemListener
{
public:
    IXRInputSubsystemListener() = default;
    virtual ~IXRInputSubsystemListener() = default;
    IXRInputSubsystemListener(const IXRInputSubsystemListener&) = delete;
    IXRInputSubsystemListener& operator=(const IXRInputSubsystemListener&) = delete;

    virtual void Reset() {}
    virtual void OnDeviceConnected(const XRInputDeviceRecord* device) = 0;
    virtual void OnDeviceDisconnected(const XRInputDeviceRecord* device) = 0;
    virtual void Update(uint32_t updateType) = 0;

protected:
    // Adds the listener to the hub and replays the devices already connected; the destructor of
    // the listener calls Leave.
    void JoinHub();
    void LeaveHub();
};

class XRInputSubsystemDescriptor final : public XRBuiltinDescriptor
{
public:
    XRInputSubsystemDescriptor();
    XRSubsystem* CreateSubsystem() override;
    void RegisterProviderInterface() override;
    void TransferKindFields(JSONRead& reader) override;
    XRSubsystemDescriptor* NewEmptyDescriptor() const override;

    bool disablesLegacyInput = false;
};

class XRInputSubsystem final : public XRSubsystem, public IXRInputSubsystem
{
public:
    XRInputSubsystem();
    ~XRInputSubsystem() override;

    int32_t Initialize() override;
    int32_t Start() override;
    void Stop() override;
    void Shutdown() override;
    const char* GetInstanceClassName() const override { return "XRInputSubsystem"; }

    // 2 for a null record or one without FillDeviceDefinition, UpdateDeviceState or HandleEvent,
    // which puts the defaults back.
    int32_t RegisterInputProvider(const LudexXRInputProvider* provider);
    // Queue a request for the next dynamic update; safe from any thread. 2 for the id 0xFFFFFFFF.
    int32_t ConnectDevice(uint32_t deviceId);
    int32_t DisconnectDevice(uint32_t deviceId);
    int32_t GetLegacyProviderContext(void** context);

    void Update(uint32_t updateType) override;
    int32_t HandleEvent(uint32_t eventType, uint64_t deviceId, void* buffer, uint32_t size) override;
    XRInputDeviceRecord* TryGetDevice(uint64_t deviceId) override;
    dynamic_array<uint64_t> GetDeviceIds() override;
    XRInputDeviceRecord* GetDevice(uint64_t deviceId) override;
    const char* GetDescriptorId() override;
    int32_t QueryDeviceStateAtTime(uint64_t deviceId, int64_t time) override;

    int32_t GetHubIndex() const { return m_HubIndex; }
    const dynamic_array<XRInputDeviceRecord*>& GetDevices() const { return m_Devices; }

private:
    bool DisablesLegacyInput() const;
    void ResetProvider();
    int32_t QueueRequest(uint32_t deviceId, uint32_t kind);
    void HandleRequests();
    void Connect(uint32_t deviceId);
    void Disconnect(uint32_t deviceId);
    void DisconnectAll();

    LudexXRInputProvider m_Provider;
    int32_t m_HubIndex;
    dynamic_array<XRInputDeviceRecord*> m_Devices;
    AtomicQueue* m_Pending;
    AtomicQueue* m_Recycled;
};

// The engine-wide meeting point of XR input.
class XRInputHub
{
public:
    XRInputHub();
    ~XRInputHub();
    XRInputHub(const XRInputHub&) = delete;
    XRInputHub& operator=(const XRInputHub&) = delete;

    static XRInputHub& Get();

    // The subsystem's index; -1 for null. Unregistering empties the slot for the next one.
    int32_t RegisterSubsystem(IXRInputSubsystem* subsystem);
    void UnregisterSubsystem(int32_t index);
    void OnDeviceConnected(const XRInputDeviceRecord* device);
    void OnDeviceDisconnected(const XRInputDeviceRecord* device);
    void AddListener(IXRInputSubsystemListener* listener);
    void RemoveListener(IXRInputSubsystemListener* listener);
    // The device of subsystem (id >> 32), or null.
    XRInputDeviceRecord* FindDevice(uint64_t deviceId) const;
    // 1 when there is no such subsystem.
    int32_t HandleEvent(uint32_t eventType, uint64_t deviceId, void* buffer, uint32_t size);
    void Update(uint32_t updateType);
    void ResetListeners();

    const dynamic_array<uint64_t>& GetConnectedDeviceIds() const { return m_ConnectedDeviceIds; }
    bool IsLegacyInputEnabled() const { return m_LegacyInputEnabled; }
    void SetLegacyInputEnabled(bool enabled) { m_LegacyInputEnabled = enabled; }

private:
    dynamic_array<IXRInputSubsystem*> m_Subsystems;
    dynamic_array<uint64_t> m_ConnectedDeviceIds;
    dynamic_array<IXRInputSubsystemListener*> m_Listeners;
    bool m_LegacyInputEnabled;
};
