/*
 * Links native input providers to the engine's input hub. Providers fetch a function table,
 * register their callbacks through it and ask for devices to be connected or disconnected; those
 * requests wait in a queue until the subsystem's dynamic update applies them. The subsystem owns
 * the device records and has the provider fill their state. The hub gives each subsystem an index,
 * which forms the upper 32 bits of its device ids, and passes connections and updates on to
 * listeners. A subsystem therefore has to be initialised, and so hold an index, before its devices
 * connect.
 */
#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"

#include <xxhash.h>

#include <cstring>

#include "Modules/XR/XRCallbacks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/JSON/JSONRead.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    const XRKindInfo kXRInputKind = {"inputs", "XRInputSubsystemDescriptor", "XRInputSubsystem", kXRInputInterfaceGUID,
        0};

    constexpr uint32_t kXRInputRequestConnect = 0;
    constexpr uint32_t kXRInputRequestDisconnect = 1;
    // QueueRequest turns this value away, so a provider cannot use it as a device id.
    constexpr uint32_t kXRInputNoDevice = 0xFFFFFFFFu;

    // Lives in a block of its own that hangs off an AtomicNode, and is reused together with that
    // node.
    struct XRInputRequest
    {
        uint32_t deviceId;
        uint32_t kind;
    };
    static_assert(sizeof(XRInputRequest) == 8, "connection request");

    // Provider defaults: nothing to tick, everything else fails.
    int32_t XRInputDefaultTick(LudexSubsystemHandle, void*)
    {
        return kLudexXRSuccess;
    }
    int32_t XRInputDefaultFill(LudexSubsystemHandle, void*, uint32_t, LudexXRInputDeviceDefinitionHandle)
    {
        return kLudexXRFailure;
    }
    int32_t XRInputDefaultUpdate(LudexSubsystemHandle, void*, uint32_t, uint32_t, LudexXRInputDeviceStateHandle)
    {
        return kLudexXRFailure;
    }
    int32_t XRInputDefaultHandleEvent(LudexSubsystemHandle, void*, uint32_t, uint32_t, void*, uint32_t)
    {
        return kLudexXRFailure;
    }
    int32_t XRInputDefaultQuery(LudexSubsystemHandle, void*, int64_t, uint32_t, LudexXRInputDeviceStateHandle)
    {
        return kLudexXRFailure;
    }

    // The provider table entries: a null first argument answers 2 (or the invalid index).
    XRInputSubsystem* XRInputSubsystemOf(LudexSubsystemHandle handle)
    {
        // The handle must belong to an input subsystem: static_cast does not check the kind at run
        // time.
        return static_cast<XRInputSubsystem*>(static_cast<XRSubsystem*>(handle));
    }
    LudexXRInputDeviceDefinition* XRInputDefinitionOf(LudexXRInputDeviceDefinitionHandle handle)
    {
        return static_cast<LudexXRInputDeviceDefinition*>(handle);
    }

    int32_t XRInputEntryRegister(LudexSubsystemHandle handle, const LudexXRInputProvider* provider)
    {
        return handle ? XRInputSubsystemOf(handle)->RegisterInputProvider(provider) : kLudexXRInvalidArgument;
    }
    int32_t XRInputEntryConnect(LudexSubsystemHandle handle, uint32_t deviceId)
    {
        return handle ? XRInputSubsystemOf(handle)->ConnectDevice(deviceId) : kLudexXRInvalidArgument;
    }
    int32_t XRInputEntryDisconnect(LudexSubsystemHandle handle, uint32_t deviceId)
    {
        return handle ? XRInputSubsystemOf(handle)->DisconnectDevice(deviceId) : kLudexXRInvalidArgument;
    }
    int32_t XRInputEntryLegacyContext(LudexSubsystemHandle handle, void** context)
    {
        return handle ? XRInputSubsystemOf(handle)->GetLegacyProviderContext(context) : kLudexXRInvalidArgument;
    }
    int32_t XRInputEntrySetName(LudexXRInputDeviceDefinitionHandle definition, const char* name)
    {
        return definition ? XRInputDefinitionOf(definition)->SetName(name) : kLudexXRInvalidArgument;
    }
    int32_t XRInputEntrySetRole(LudexXRInputDeviceDefinitionHandle definition, uint32_t role)
    {
        return definition ? XRInputDefinitionOf(definition)->SetRole(role) : kLudexXRInvalidArgument;
    }
    int32_t XRInputEntrySetManufacturer(LudexXRInputDeviceDefinitionHandle definition, const char* text)
    {
        return definition ? XRInputDefinitionOf(definition)->SetManufacturer(text) : kLudexXRInvalidArgument;
    }
    int32_t XRInputEntrySetSerialNumber(LudexXRInputDeviceDefinitionHandle definition, const char* text)
    {
        return definition ? XRInputDefinitionOf(definition)->SetSerialNumber(text) : kLudexXRInvalidArgument;
    }
    int32_t XRInputEntrySetCanQuery(LudexXRInputDeviceDefinitionHandle definition, bool canQuery)
    {
        return definition
            ? XRInputDefinitionOf(definition)->SetCanQueryForDeviceStateAtTime(canQuery)
            : kLudexXRInvalidArgument;
    }
    uint32_t XRInputEntryAddFeature(LudexXRInputDeviceDefinitionHandle definition, const char* name, uint32_t type)
    {
        return definition ? XRInputDefinitionOf(definition)->AddFeature(name, type) : kLudexXRInputInvalidFeatureIndex;
    }
    uint32_t XRInputEntryAddCustomFeature(LudexXRInputDeviceDefinitionHandle definition, const char* name,
        uint32_t size)
    {
        return definition
            ? XRInputDefinitionOf(definition)->AddCustomFeature(name, size)
            : kLudexXRInputInvalidFeatureIndex;
    }
    uint32_t XRInputEntryAddFeatureForUsage(LudexXRInputDeviceDefinitionHandle definition, const char* name,
        uint32_t type, const char* usage)
    {
        return definition
            ? XRInputDefinitionOf(definition)->AddFeatureForUsage(name, type, usage)
            : kLudexXRInputInvalidFeatureIndex;
    }
    int32_t XRInputEntryAddUsage(LudexXRInputDeviceDefinitionHandle definition, uint32_t index, const char* usage)
    {
        return definition ? XRInputDefinitionOf(definition)->AddUsageToFeature(index, usage) : kLudexXRInvalidArgument;
    }

    // Older provider records: the copy is the user data of a current record whose functions call
    // the old ones with the old user data.
    LudexXRInputProviderV1* XRInputOldRecord(void* userData)
    {
        return static_cast<LudexXRInputProviderV1*>(userData);
    }
    // The incoming user data is the copied record. The provider's own pointer is taken out of it,
    // so the old function sees the value it registered.
    int32_t XRInputOldTick(LudexSubsystemHandle handle, void* userData)
    {
        return XRInputOldRecord(userData)->Tick(handle, XRInputOldRecord(userData)->userData);
    }
    int32_t XRInputOldFill(LudexSubsystemHandle handle, void* userData, uint32_t deviceId,
        LudexXRInputDeviceDefinitionHandle definition)
    {
        LudexXRInputProviderV1* old = XRInputOldRecord(userData);
        return old->FillDeviceDefinition(handle, old->userData, deviceId, definition);
    }
    int32_t XRInputOldUpdate(LudexSubsystemHandle handle, void* userData, uint32_t deviceId, uint32_t updateType,
        LudexXRInputDeviceStateHandle state)
    {
        LudexXRInputProviderV1* old = XRInputOldRecord(userData);
        return old->UpdateDeviceState(handle, old->userData, deviceId, updateType, state);
    }
    int32_t XRInputOldHandleEvent(LudexSubsystemHandle handle, void* userData, uint32_t eventType, uint32_t deviceId,
        void* buffer, uint32_t size)
    {
        LudexXRInputProviderV1* old = XRInputOldRecord(userData);
        return old->HandleEvent(handle, old->userData, eventType, deviceId, buffer, size);
    }

    // Adapts an older provider record to the current one. The functions above stand in the new
    // record and forward to the copy, so the rest of the subsystem deals with a single provider
    // layout.
    int32_t XRInputEntryRegisterOld(LudexSubsystemHandle handle, const LudexXRInputProviderV1* provider)
    {
        if (handle == nullptr)
            return kLudexXRInvalidArgument;
        XRInputSubsystem* subsystem = XRInputSubsystemOf(handle);
        // Passing null on gives the same outcome as the current entry: the provider is reset to
        // the defaults and the call answers with invalid argument.
        if (provider == nullptr)
            return subsystem->RegisterInputProvider(nullptr);
        // The copy has to outlive this call, because the adapted functions read it each time they
        // run. The subsystem takes ownership of it, so it must not be freed here.
        auto* copy = static_cast<LudexXRInputProviderV1*>(LUDEX_MALLOC(kMemVR, sizeof(LudexXRInputProviderV1)));
        *copy = *provider;
        subsystem->AddOwnedAllocation(copy);
        LudexXRInputProvider current = {};
        current.userData = copy;
        // Functions the old record lacks stay null instead of getting a forwarder. That way
        // RegisterInputProvider still sees the gap: it replaces a missing Tick with the default
        // and refuses the record if one of the other three is missing.
        current.Tick = copy->Tick ? &XRInputOldTick : nullptr;
        current.FillDeviceDefinition = copy->FillDeviceDefinition ? &XRInputOldFill : nullptr;
        current.UpdateDeviceState = copy->UpdateDeviceState ? &XRInputOldUpdate : nullptr;
        current.HandleEvent = copy->HandleEvent ? &XRInputOldHandleEvent : nullptr;
        // The adapter has no old function to forward time queries to, so they get the failing
        // default.
        current.QueryDeviceStateAtTime = &XRInputDefaultQuery;
        // The local record may go out of scope afterwards, because its fields are copied during
        // registration.
        return subsystem->RegisterInputProvider(&current);
    }

    // A template because the table versions are separate types that share these member names. The
    // register function and the entries found in newer tables are left to the caller.
    template<typename Table>
    void XRInputFillSharedEntries(Table& table)
    {
        table.ConnectDevice = &XRInputEntryConnect;
        table.DisconnectDevice = &XRInputEntryDisconnect;
        table.GetLegacyProviderContext = &XRInputEntryLegacyContext;
        table.SetName = &XRInputEntrySetName;
        table.SetRole = &XRInputEntrySetRole;
        table.SetManufacturer = &XRInputEntrySetManufacturer;
        table.SetSerialNumber = &XRInputEntrySetSerialNumber;
        table.AddFeature = &XRInputEntryAddFeature;
        table.AddCustomFeature = &XRInputEntryAddCustomFeature;
        table.AddFeatureForUsage = &XRInputEntryAddFeatureForUsage;
        table.AddUsageToFeature = &XRInputEntryAddUsage;
        table.WriteCustom = &XRInputStateWriters::WriteCustom;
        table.WriteBinary = &XRInputStateWriters::WriteBinary;
        table.WriteDiscreteStates = &XRInputStateWriters::WriteDiscreteStates;
        table.WriteAxis1D = &XRInputStateWriters::WriteAxis1D;
        table.WriteAxis2D = &XRInputStateWriters::WriteAxis2D;
        table.WriteAxis3D = &XRInputStateWriters::WriteAxis3D;
        table.WriteRotation = &XRInputStateWriters::WriteRotation;
    }

    // Fills a registered table's slots (which start with the shared lifecycle entry) from a typed
    // record of the same layout.
    template<typename Table>
    void XRInputRegisterTable(LudexInterfaceGUID guid, Table& table)
    {
        void** slots = RegisterXRProviderTable(guid);
        if (slots == nullptr)
            return;
        // Must come before the memcpy: the copy overwrites every slot of the table, including the
        // first, and would replace the shared lifecycle entry with the null from the caller's
        // zeroed record.
        table.RegisterLifecycleProvider = reinterpret_cast<LudexRegisterLifecycleProviderFunction>(slots[0]);
        static_assert(sizeof(Table) <= kXRProviderTableCapacity * sizeof(void*), "table fits");
        std::memcpy(static_cast<void*>(slots), &table, sizeof(Table));
    }

    // The callback lists take plain functions, so these three forward to the hub. The update
    // callback drives the dynamic pass and the frame-started callback the before-render pass.
    void XRInputHubUpdateDynamic()
    {
        XRInputHub::Get().Update(kLudexXRInputUpdateDynamic);
    }
    void XRInputHubUpdateBeforeRender()
    {
        XRInputHub::Get().Update(kLudexXRInputUpdateBeforeRender);
    }
    void XRInputHubReset()
    {
        XRInputHub::Get().ResetListeners();
    }

    // Registers the function once in the list.
    void XRInputRegisterOnce(CallbackArray& list, void (*function)())
    {
        // An entry that was registered with user data does not count as the same one, even if its
        // function pointer is equal.
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            if (list.GetEntry(i).function == reinterpret_cast<void*>(function) && !list.GetEntry(i).hasUserData)
                return;
        list.Register(function);
    }

    RuntimeStatic<XRInputHub> s_XRInputHub(kMemVR, 16, "XR", "XRInputHub");
}

// --- Descriptor ---

XRInputSubsystemDescriptor::XRInputSubsystemDescriptor() : XRBuiltinDescriptor(kXRInputKind) {}

XRSubsystem* XRInputSubsystemDescriptor::CreateSubsystem()
{
    return LUDEX_NEW(XRInputSubsystem, kMemVR)();
}

// The value takes effect in Start and Stop of the subsystem, which switch legacy input off and on
// according to it.
void XRInputSubsystemDescriptor::TransferKindFields(JSONRead& reader)
{
    reader.Transfer(disablesLegacyInput, "disablesLegacyInput");
}

XRSubsystemDescriptor* XRInputSubsystemDescriptor::NewEmptyDescriptor() const
{
    return LUDEX_NEW(XRInputSubsystemDescriptor, kMemVR)();
}

// Offers three table versions under separate GUIDs, so a provider gets the layout it was built
// for. The current one adds state time and time queries, and it alone takes the current provider
// record.
void XRInputSubsystemDescriptor::RegisterProviderInterface()
{
    LudexXRInputInterface current = {};
    current.RegisterInputProvider = &XRInputEntryRegister;
    XRInputFillSharedEntries(current);
    current.SetCanQueryForDeviceStateAtTime = &XRInputEntrySetCanQuery;
    current.WriteBone = &XRInputStateWriters::WriteBone;
    current.WriteHand = &XRInputStateWriters::WriteHand;
    current.WriteEyes = &XRInputStateWriters::WriteEyes;
    current.SetStateTime = &XRInputStateWriters::SetStateTime;
    XRInputRegisterTable(kXRInputInterfaceGUID, current);

    // This version has the bone, hand and eye writers, but its providers pass the older record and
    // so register through the adapter.
    LudexXRInputInterfaceV2 second = {};
    second.RegisterInputProvider = &XRInputEntryRegisterOld;
    XRInputFillSharedEntries(second);
    second.WriteBone = current.WriteBone;
    second.WriteHand = current.WriteHand;
    second.WriteEyes = current.WriteEyes;
    XRInputRegisterTable(kXRInputInterfaceGUIDV2, second);

    // The oldest table is filled with the shared entries alone, next to the adapter for the older
    // record.
    LudexXRInputInterfaceV1 first = {};
    first.RegisterInputProvider = &XRInputEntryRegisterOld;
    XRInputFillSharedEntries(first);
    XRInputRegisterTable(kXRInputInterfaceGUIDV1, first);
}

// --- Subsystem ---

XRInputSubsystem::XRInputSubsystem()
    : m_Provider()
    , m_HubIndex(-1)
    , m_Devices(kMemVR)
    , m_Pending(CreateAtomicQueue(kMemVR))
    , m_Recycled(CreateAtomicQueue(kMemVR))
{
    // Puts callable functions in place from the start, so an update before a provider has
    // registered does not call through null.
    ResetProvider();
}

XRInputSubsystem::~XRInputSubsystem()
{
    // Clears the hub slot if Shutdown has not done so, since the hub holds a plain pointer that
    // would outlive this object.
    if (m_HubIndex >= 0)
        XRInputHub::Get().UnregisterSubsystem(m_HubIndex);
    for (AtomicQueue* queue : {m_Pending, m_Recycled})
    {
        // Each node carries a separately allocated request in its first data field, which has to
        // be freed before the node that leads to it. Pending requests are dropped here without
        // being applied.
        while (AtomicNode* node = queue->Dequeue())
        {
            LUDEX_FREE(kMemVR, node->data[0]);
            LUDEX_FREE(kMemVR, node);
        }
        DestroyAtomicQueue(queue, kMemVR);
    }
    for (XRInputDeviceRecord* device : m_Devices)
        LUDEX_DELETE(device, kMemVR);
}

void XRInputSubsystem::ResetProvider()
{
    m_Provider.userData = nullptr;
    m_Provider.Tick = &XRInputDefaultTick;
    m_Provider.FillDeviceDefinition = &XRInputDefaultFill;
    m_Provider.UpdateDeviceState = &XRInputDefaultUpdate;
    m_Provider.HandleEvent = &XRInputDefaultHandleEvent;
    m_Provider.QueryDeviceStateAtTime = &XRInputDefaultQuery;
}

bool XRInputSubsystem::DisablesLegacyInput() const
{
    // The cast gives null for a missing descriptor or one of another kind, and legacy input then
    // stays enabled.
    const auto* input = dynamic_cast<const XRInputSubsystemDescriptor*>(descriptor);
    return input != nullptr && input->disablesLegacyInput;
}

int32_t XRInputSubsystem::Initialize()
{
    const int32_t result = InitializeBase();
    // An index of -1 means not registered. Initialising again keeps the index already held,
    // because the ids of connected devices contain it.
    if (result == kLudexXRSuccess && m_HubIndex < 0)
        m_HubIndex = XRInputHub::Get().RegisterSubsystem(this);
    return result;
}

int32_t XRInputSubsystem::Start()
{
    const int32_t result = StartBase();
    // Legacy input is switched off after a successful start alone, so a subsystem that failed to
    // start does not leave the user without it.
    if (result == kLudexXRSuccess && DisablesLegacyInput())
        XRInputHub::Get().SetLegacyInputEnabled(false);
    return result;
}

void XRInputSubsystem::Stop()
{
    if (DisablesLegacyInput())
        XRInputHub::Get().SetLegacyInputEnabled(true);
    StopBase();
}

void XRInputSubsystem::Shutdown()
{
    // Devices have to go while the index is still held. Once the slot is cleared the hub may give
    // it to another subsystem, and an id left in the connected list would make the hub ignore a
    // new device with the same id.
    DisconnectAll();
    if (m_HubIndex >= 0)
        XRInputHub::Get().UnregisterSubsystem(m_HubIndex);
    // Lets a later Initialize register again and receive a new index, which may differ from this
    // one.
    m_HubIndex = -1;
    ShutdownBase();
}

void XRInputSubsystem::DisconnectAll()
{
    dynamic_array<XRInputDeviceRecord*> devices(kMemVR);
    // Emptying the list first means that a lookup made by a listener during these calls no longer
    // finds the devices. The record passed to the listener stays valid until the call returns.
    devices.swap(m_Devices);
    for (XRInputDeviceRecord* device : devices)
    {
        XRInputHub::Get().OnDeviceDisconnected(device);
        LUDEX_DELETE(device, kMemVR);
    }
}

int32_t XRInputSubsystem::RegisterInputProvider(const LudexXRInputProvider* provider)
{
    // A refused record also removes the provider registered before, as the defaults take over.
    // Tick and QueryDeviceStateAtTime are optional.
    if (provider == nullptr || provider->FillDeviceDefinition == nullptr || provider->UpdateDeviceState == nullptr ||
        provider->HandleEvent == nullptr)
    {
        ResetProvider();
        return kLudexXRInvalidArgument;
    }
    // The fields are copied, so the caller's record may go away, but what userData points to must
    // live as long as the provider is in use.
    m_Provider.userData = provider->userData;
    m_Provider.Tick = provider->Tick ? provider->Tick : &XRInputDefaultTick;
    m_Provider.FillDeviceDefinition = provider->FillDeviceDefinition;
    m_Provider.UpdateDeviceState = provider->UpdateDeviceState;
    m_Provider.HandleEvent = provider->HandleEvent;
    // Stored as given and possibly null, unlike Tick, which is why QueryDeviceStateAtTime tests it
    // before the call.
    m_Provider.QueryDeviceStateAtTime = provider->QueryDeviceStateAtTime;
    return kLudexXRSuccess;
}

// Touches the two queues and the request, not the device list. Success therefore means that the
// request was queued; the device appears or goes when HandleRequests runs.
int32_t XRInputSubsystem::QueueRequest(uint32_t deviceId, uint32_t kind)
{
    if (deviceId == kXRInputNoDevice)
        return kLudexXRInvalidArgument;
    // Takes a node that HandleRequests has finished with, and allocates a new one when there is
    // none. The number of nodes thus settles at the largest count in use at once.
    AtomicNode* node = m_Recycled->Dequeue();
    if (node == nullptr)
    {
        node = static_cast<AtomicNode*>(LUDEX_MALLOC_ALIGNED(kMemVR, sizeof(AtomicNode), 16));
        node->_next = nullptr;
        node->data[0] = LUDEX_MALLOC(kMemVR, sizeof(XRInputRequest));
        node->data[1] = nullptr;
        node->data[2] = nullptr;
    }
    XRInputRequest* request = static_cast<XRInputRequest*>(node->data[0]);
    request->deviceId = deviceId;
    request->kind = kind;
    m_Pending->Enqueue(node);
    return kLudexXRSuccess;
}

int32_t XRInputSubsystem::ConnectDevice(uint32_t deviceId)
{
    return QueueRequest(deviceId, kXRInputRequestConnect);
}

int32_t XRInputSubsystem::DisconnectDevice(uint32_t deviceId)
{
    return QueueRequest(deviceId, kXRInputRequestDisconnect);
}

int32_t XRInputSubsystem::GetLegacyProviderContext(void** context)
{
    if (context == nullptr)
        return kLudexXRInvalidArgument;
    IVRDevice& device = GetVRDevice();
    // On failure the caller's pointer is left as it was.
    if (!device.IsRegistered())
        return kLudexXRFailure;
    *context = device.GetProviderContext();
    return kLudexXRSuccess;
}

void XRInputSubsystem::HandleRequests()
{
    // Runs until the queue is empty, so a request that the provider makes while filling in a
    // definition is handled in the same call.
    while (AtomicNode* node = m_Pending->Dequeue())
    {
        // Copied before the node is recycled, because from then on QueueRequest may take the node
        // and overwrite the request.
        const XRInputRequest request = *static_cast<XRInputRequest*>(node->data[0]);
        m_Recycled->Enqueue(node);
        if (request.kind == kXRInputRequestDisconnect)
            Disconnect(request.deviceId);
        else
            Connect(request.deviceId);
    }
}

void XRInputSubsystem::Connect(uint32_t deviceId)
{
    // Connecting a device that is already present changes nothing, which keeps device ids unique
    // within the subsystem.
    if (GetDevice(deviceId) != nullptr)
        return;
    LudexXRInputDeviceDefinition definition;
    // Joins the hub index and the provider's id: index 1 and device 7 give 0x0000000100000007.
    // Shifting right by 32 gives back 1, and the cast to uint32_t gives back 7.
    definition.deviceId = MakeXRInputDeviceId(m_HubIndex, deviceId);
    m_Provider.FillDeviceDefinition(this, m_Provider.userData, deviceId, &definition);
    // Records are allocated one by one, so the pointers that listeners keep stay valid when
    // m_Devices grows or shrinks around them.
    XRInputDeviceRecord* device = LUDEX_NEW(XRInputDeviceRecord, kMemVR)(definition);
    // Listed before the hub is told, so a listener that looks the id up during the call finds the
    // device.
    m_Devices.push_back(device);
    XRInputHub::Get().OnDeviceConnected(device);
}

void XRInputSubsystem::Disconnect(uint32_t deviceId)
{
    for (size_t i = 0; i < m_Devices.size(); ++i)
    {
        XRInputDeviceRecord* device = m_Devices[i];
        if (uint32_t(device->definition.deviceId) != deviceId)
            continue;
        // Listeners still read the record in this call, so erasing and deleting come after it. An
        // id that is not in the list has no effect.
        XRInputHub::Get().OnDeviceDisconnected(device);
        m_Devices.erase(m_Devices.begin() + i);
        LUDEX_DELETE(device, kMemVR);
        return;
    }
}

void XRInputSubsystem::Update(uint32_t updateType)
{
    if (updateType == kLudexXRInputUpdateDynamic)
    {
        // Tick comes first because a provider may ask for connections in it. Those are applied at
        // once, and a new device gets its first state in the loop below. The before-render pass
        // refreshes states but leaves the device list alone.
        m_Provider.Tick(this, m_Provider.userData);
        HandleRequests();
    }
    for (size_t i = 0; i < m_Devices.size(); ++i)
    {
        XRInputDeviceRecord* device = m_Devices[i];
        m_Provider.UpdateDeviceState(this, m_Provider.userData, uint32_t(device->definition.deviceId), updateType,
            &device->state);
    }
}

int32_t XRInputSubsystem::HandleEvent(uint32_t eventType, uint64_t deviceId, void* buffer, uint32_t size)
{
    if (m_Provider.HandleEvent == nullptr)
        return kLudexXRFailure;
    // The provider knows its own 32-bit ids, so the hub index in the upper half is cut off.
    return m_Provider.HandleEvent(this, m_Provider.userData, eventType, uint32_t(deviceId), buffer, size);
}

XRInputDeviceRecord* XRInputSubsystem::TryGetDevice(uint64_t deviceId)
{
    // GetDevice ignores the upper half of the id, so it is checked here. With index 1, the id
    // 0x0000000200000007 is refused even if this subsystem has a device 7.
    if (m_HubIndex < 0 || uint32_t(deviceId >> 32) != uint32_t(m_HubIndex))
        return nullptr;
    return GetDevice(deviceId);
}

dynamic_array<uint64_t> XRInputSubsystem::GetDeviceIds()
{
    dynamic_array<uint64_t> ids(kMemVR);
    for (const XRInputDeviceRecord* device : m_Devices)
        ids.push_back(device->definition.deviceId);
    return ids;
}

// Compares the provider's half of the id, which lets it take a short provider id from Connect as
// well as a full one. A caller with a full id must already have picked the right subsystem, as the
// hub does by index.
XRInputDeviceRecord* XRInputSubsystem::GetDevice(uint64_t deviceId)
{
    for (XRInputDeviceRecord* device : m_Devices)
        if (uint32_t(device->definition.deviceId) == uint32_t(deviceId))
            return device;
    return nullptr;
}

// The text belongs to the descriptor, so the pointer must not be used after the descriptor has
// gone or its id has changed.
const char* XRInputSubsystem::GetDescriptorId()
{
    return descriptor != nullptr ? descriptor->id.c_str() : nullptr;
}

int32_t XRInputSubsystem::QueryDeviceStateAtTime(uint64_t deviceId, int64_t time)
{
    XRInputDeviceRecord* device = GetDevice(deviceId);
    if (device == nullptr)
        return kLudexXRInvalidArgument;
    // A device has to opt in through its definition before the provider is asked for a state at a
    // given time.
    if (!device->definition.canQueryForDeviceStateAtTime)
        return 3;
    if (m_Provider.QueryDeviceStateAtTime == nullptr)
        return kLudexXRFailure;
    // The answer goes into a state of its own, so a query does not disturb the live state that
    // Update has filled.
    return m_Provider.QueryDeviceStateAtTime(this, m_Provider.userData, time, uint32_t(deviceId), &device->queryState);
}

// --- Hub ---

XRInputHub::XRInputHub()
    : m_Subsystems(kMemVR), m_ConnectedDeviceIds(kMemVR), m_Listeners(kMemVR), m_LegacyInputEnabled(true)
{
    // Leaving play mode and unloading the domain both reset the listeners, so input held at that
    // moment is not carried over as a previous report.
    XRCallbacks& callbacks = GetXRCallbacks();
    XRInputRegisterOnce(callbacks.update, &XRInputHubUpdateDynamic);
    XRInputRegisterOnce(callbacks.frameStarted, &XRInputHubUpdateBeforeRender);
    XRInputRegisterOnce(GlobalCallbacks::Get().exitPlayMode, &XRInputHubReset);
    XRInputRegisterOnce(GlobalCallbacks::Get().beforeDomainUnload, &XRInputHubReset);
}

XRInputHub::~XRInputHub()
{
    XRCallbacks& callbacks = GetXRCallbacks();
    callbacks.update.Unregister(&XRInputHubUpdateDynamic);
    callbacks.frameStarted.Unregister(&XRInputHubUpdateBeforeRender);
    GlobalCallbacks::Get().exitPlayMode.Unregister(&XRInputHubReset);
    GlobalCallbacks::Get().beforeDomainUnload.Unregister(&XRInputHubReset);
}

XRInputHub& XRInputHub::Get()
{
    return *s_XRInputHub.Get();
}

// Returns the index that the subsystem's device ids will carry, or -1 for null. The first free
// slot is reused: with slots A, empty, C a new subsystem gets index 1, and C keeps 2.
int32_t XRInputHub::RegisterSubsystem(IXRInputSubsystem* subsystem)
{
    if (subsystem == nullptr)
        return -1;
    for (size_t i = 0; i < m_Subsystems.size(); ++i)
        if (m_Subsystems[i] == nullptr)
        {
            m_Subsystems[i] = subsystem;
            return int32_t(i);
        }
    m_Subsystems.push_back(subsystem);
    return int32_t(m_Subsystems.size() - 1);
}

void XRInputHub::UnregisterSubsystem(int32_t index)
{
    // The slot is cleared and not erased, because erasing would shift the later subsystems and
    // their device ids would lead to the wrong one.
    if (index >= 0 && size_t(index) < m_Subsystems.size())
        m_Subsystems[index] = nullptr;
}

void XRInputHub::OnDeviceConnected(const XRInputDeviceRecord* device)
{
    if (device == nullptr)
        return;
    const uint64_t id = device->definition.deviceId;
    // A device id that is already listed is not announced a second time, so listeners need not
    // check for duplicates from this path.
    for (uint64_t listed : m_ConnectedDeviceIds)
        if (listed == id)
            return;
    m_ConnectedDeviceIds.push_back(id);
    // Walked by index, since a listener may add another one during the call, and growth of the
    // array would invalidate iterators.
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->OnDeviceConnected(device);
}

void XRInputHub::OnDeviceDisconnected(const XRInputDeviceRecord* device)
{
    if (device == nullptr)
        return;
    const uint64_t id = device->definition.deviceId;
    for (size_t i = 0; i < m_ConnectedDeviceIds.size(); ++i)
    {
        if (m_ConnectedDeviceIds[i] != id)
            continue;
        // Listeners are told while the id is still listed. An id that was never listed, or has
        // been removed already, reaches no listener.
        for (size_t l = 0; l < m_Listeners.size(); ++l)
            m_Listeners[l]->OnDeviceDisconnected(device);
        m_ConnectedDeviceIds.erase(m_ConnectedDeviceIds.begin() + i);
        return;
    }
}

// Adding does not announce the devices already connected; JoinHub does that in a separate step. A
// listener added twice is kept once, so it is not called twice per event.
void XRInputHub::AddListener(IXRInputSubsystemListener* listener)
{
    if (listener == nullptr)
        return;
    for (IXRInputSubsystemListener* listed : m_Listeners)
        if (listed == listener)
            return;
    m_Listeners.push_back(listener);
}

void XRInputHub::RemoveListener(IXRInputSubsystemListener* listener)
{
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        if (m_Listeners[i] == listener)
        {
            m_Listeners.erase(m_Listeners.begin() + i);
            return;
        }
}

XRInputDeviceRecord* XRInputHub::FindDevice(uint64_t deviceId) const
{
    // The upper half picks the slot. An id whose upper half is 0xFFFFFFFF, as an index of -1 would
    // give, falls outside the array and yields null.
    const uint64_t index = deviceId >> 32;
    if (index >= m_Subsystems.size() || m_Subsystems[index] == nullptr)
        return nullptr;
    return m_Subsystems[index]->GetDevice(deviceId);
}

int32_t XRInputHub::HandleEvent(uint32_t eventType, uint64_t deviceId, void* buffer, uint32_t size)
{
    const uint64_t index = deviceId >> 32;
    // An event for a cleared slot fails here and does not reach a subsystem.
    if (index >= m_Subsystems.size() || m_Subsystems[index] == nullptr)
        return kLudexXRFailure;
    return m_Subsystems[index]->HandleEvent(eventType, deviceId, buffer, size);
}

void XRInputHub::Update(uint32_t updateType)
{
    // Subsystems go first, so when listeners run, the connections of this pass have been announced
    // and the device states are fresh.
    for (size_t i = 0; i < m_Subsystems.size(); ++i)
        if (m_Subsystems[i] != nullptr)
            m_Subsystems[i]->Update(updateType);
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->Update(updateType);
}

void XRInputHub::ResetListeners()
{
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->Reset();
}

// Call this from the constructor body of the final class, once its fields are ready: the replay
// makes virtual calls to OnDeviceConnected, which would not reach an override from a base
// constructor.
void IXRInputSubsystemListener::JoinHub()
{
    XRInputHub& hub = XRInputHub::Get();
    hub.AddListener(this);
    // Works on a copy, because handling a device may change the hub's list during the loop.
    const dynamic_array<uint64_t> ids = hub.GetConnectedDeviceIds();
    for (uint64_t id : ids)
        OnDeviceConnected(hub.FindDevice(id));
}

void IXRInputSubsystemListener::LeaveHub()
{
    // At shutdown the hub may be gone before its listeners. Testing first avoids asking for it
    // again when there is no list left to leave.
    if (s_XRInputHub.IsInitialized())
        XRInputHub::Get().RemoveListener(this);
}
