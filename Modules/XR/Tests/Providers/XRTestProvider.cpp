// A provider plug-in built for the XR tests and loaded with the dynamic loader as a real plug-in
// is: it registers lifecycle providers for the descriptors "TestDisplay", "TestInput",
// "TestSession" and "TestExample" of the plug-in "LudexTestProvider", and a session provider for
// a session instance and display providers for a display instance. Tests read and steer it
// through XRTestProviderGetState.
#include "Modules/XR/XRProviderInterface.h"

#include "Modules/XR/Tests/Providers/XRTestProviderState.h"

namespace
{
    // Every callback works on the one static record below: it counts its call there and answers
    // with what a test stored there. loadPlugin keeps the registry and registers one lifecycle
    // provider per kind, with the address of a kind variable as user data. ProviderInitialize
    // compares that address to decide which further provider to register, and those callbacks then
    // serve the running subsystem. The fields that choose a table version or leave out a callback
    // are read during ProviderInitialize, so a test has to set them before that; most others are
    // read at each call.
    XRTestProviderState s_State = {};
    // Null until loadPlugin stores one. ProviderInitialize skips its further registrations while
    // it is null, and the other lookups dereference it, so they depend on loadPlugin having run.
    PluginInterfaceRegistry* s_Registry = nullptr;
    // The user data of each registration: which kind it is.
    int s_KindDisplay = 0, s_KindInput = 1, s_KindSession = 2, s_KindExample = 3;

    int32_t ProviderTrackingState(LudexSubsystemHandle, void*)
    {
        // With two states stored, calls 0 and 1 answer entries 0 and 1, and every later call
        // answers entry 1 while the call counter keeps rising. With none stored the answer is 0
        // and the call is not counted. The count must stay within the 8 entries of the array.
        const int n = s_State.trackingStateCount;
        if (n == 0)
            return 0;
        const int i = s_State.trackingStateCalls < n ? s_State.trackingStateCalls : n - 1;
        ++s_State.trackingStateCalls;
        return s_State.trackingStates[i];
    }
    void ProviderBeginFrame(LudexSubsystemHandle, void*)
    {
        ++s_State.beginFrames;
    }
    void ProviderBeforeRender(LudexSubsystemHandle, void*)
    {
        ++s_State.beforeRenders;
    }
    void ProviderPause(LudexSubsystemHandle, void*)
    {
        ++s_State.pauses;
    }
    void ProviderResume(LudexSubsystemHandle, void*)
    {
        ++s_State.resumes;
    }

    const XRTestInputDevice* FindInputDevice(uint32_t id)
    {
        // The first match wins, so a second device with the same id is never reached. An unknown
        // id gives null, which InputFill and InputUpdate turn into a failure.
        for (int i = 0; i < s_State.inputDeviceCount; ++i)
            if (s_State.inputDevices[i].id == id)
                return &s_State.inputDevices[i];
        return nullptr;
    }

    LudexXRInputInterface* InputTable()
    {
        // Looked up anew on each call rather than cached, so nothing has to be refreshed when
        // loadPlugin stores another registry.
        return static_cast<LudexXRInputInterface*>(s_Registry->FindInterface(kXRInputInterfaceGUID));
    }

    int32_t InputTick(LudexSubsystemHandle, void*)
    {
        ++s_State.inputTicks;
        return kLudexXRSuccess;
    }

    int32_t InputFill(LudexSubsystemHandle, void*, uint32_t id, LudexXRInputDeviceDefinitionHandle definition)
    {
        const XRTestInputDevice* device = FindInputDevice(id);
        LudexXRInputInterface* table = InputTable();
        // Checked before the first write, so an unknown id leaves the definition untouched.
        if (device == nullptr || table == nullptr)
            return kLudexXRFailure;
        table->SetName(definition, device->name);
        table->SetManufacturer(definition, device->manufacturer);
        table->SetSerialNumber(definition, device->serial);
        table->SetRole(definition, device->role);
        table->SetCanQueryForDeviceStateAtTime(definition, device->canQuery);
        for (int i = 0; i < device->featureCount; ++i)
        {
            const XRTestInputFeature& feature = device->features[i];
            // The table chooses the feature's index, and the usages below must be attached to that
            // index. Only a custom feature passes a size; the others are described by their type
            // alone.
            const uint32_t index = feature.type == kLudexXRInputFeatureTypeCustom
                ? table->AddCustomFeature(definition, feature.name, feature.customSize)
                : table->AddFeature(definition, feature.name, feature.type);
            for (const char* usage : feature.usages)
                if (usage[0] != 0)
                    table->AddUsageToFeature(definition, index, usage);
        }
        return kLudexXRSuccess;
    }

    void WriteInputFeature(LudexXRInputInterface& table, LudexXRInputDeviceStateHandle state, uint32_t index,
        const XRTestInputFeature& feature)
    {
        const float* v = feature.values;
        // Each type takes as many leading entries of the four values as it has components. A
        // binary feature is on for any non-zero value, and discrete states drop the fraction, so
        // 2.7 is written as 2.
        switch (feature.type)
        {
            case kLudexXRInputFeatureTypeBinary: table.WriteBinary(state, index, v[0] != 0); break;
            case kLudexXRInputFeatureTypeDiscreteStates: table.WriteDiscreteStates(state, index, uint32_t(v[0])); break;
            case kLudexXRInputFeatureTypeAxis1D: table.WriteAxis1D(state, index, v[0]); break;
            case kLudexXRInputFeatureTypeAxis2D: table.WriteAxis2D(state, index, v[0], v[1]); break;
            case kLudexXRInputFeatureTypeAxis3D: table.WriteAxis3D(state, index, v[0], v[1], v[2]); break;
            case kLudexXRInputFeatureTypeRotation: table.WriteRotation(state, index, v[0], v[1], v[2], v[3]); break;
            // Custom features end up here too: InputFill can declare them, but an update writes
            // nothing for them.
            default: break;
        }
    }

    int32_t InputUpdate(LudexSubsystemHandle, void*, uint32_t id, uint32_t updateType,
        LudexXRInputDeviceStateHandle state)
    {
        // The low bit picks one of the two counters, which keeps the index in range for any update
        // type: 0 and 2 count in slot 0, 1 and 3 in slot 1. It is counted before the lookup, so
        // failed updates show up as well.
        ++s_State.inputUpdates[updateType & 1];
        const XRTestInputDevice* device = FindInputDevice(id);
        LudexXRInputInterface* table = InputTable();
        if (device == nullptr || table == nullptr)
            return kLudexXRFailure;
        // The position in the array serves as the feature index. This relies on the table
        // numbering features in the order in which InputFill added them, so both loops must walk
        // the array the same way.
        for (int i = 0; i < device->featureCount; ++i)
            WriteInputFeature(*table, state, uint32_t(i), device->features[i]);
        return kLudexXRSuccess;
    }

    int32_t InputHandleEvent(LudexSubsystemHandle, void*, uint32_t type, uint32_t id, void*, uint32_t)
    {
        // The event is only recorded, its payload is ignored, and the test decides through
        // inputEventResult whether it counts as handled.
        ++s_State.inputEvents;
        s_State.lastInputEventType = type;
        s_State.lastInputEventDevice = id;
        return s_State.inputEventResult;
    }

    // Stamps the requested time on the state and writes no feature values.
    int32_t InputQuery(LudexSubsystemHandle, void*, int64_t time, uint32_t, LudexXRInputDeviceStateHandle state)
    {
        ++s_State.inputQueries;
        return InputTable()->SetStateTime(state, time);
    }

    int32_t RegisterInput(LudexSubsystemHandle handle)
    {
        s_State.inputHandle = handle;
        // The older record has no slot for InputQuery, so a device registered this way leaves
        // inputQueries at 0. If the table is missing, either path returns a failure, which makes
        // ProviderInitialize fail.
        if (s_State.inputUseOldTable)
        {
            auto* old = static_cast<LudexXRInputInterfaceV1*>(s_Registry->FindInterface(kXRInputInterfaceGUIDV1));
            const LudexXRInputProviderV1 provider = {nullptr, &InputTick, &InputFill, &InputUpdate, &InputHandleEvent};
            return old ? old->RegisterInputProvider(handle, &provider) : kLudexXRFailure;
        }
        LudexXRInputInterface* table = InputTable();
        const LudexXRInputProvider provider = {nullptr, &InputTick, &InputFill, &InputUpdate, &InputHandleEvent,
            &InputQuery};
        return table ? table->RegisterInputProvider(handle, &provider) : kLudexXRFailure;
    }

    int32_t DisplayState(LudexSubsystemHandle, void*, LudexXRDisplayState* state)
    {
        ++s_State.displayStatePolls;
        state->focusLost = s_State.displayFocusLost;
        state->providerContext = 0x5A5A;
        // The state has been filled in by now even when the test asks for a failing result.
        return s_State.displayStateResult;
    }
    int32_t DisplayRefresh(LudexSubsystemHandle, void*, LudexXRNextFrameDesc*)
    {
        ++s_State.displayRefreshes;
        return kLudexXRSuccess;
    }
    // The eye textures, asked for from the render thread as a provider does.
    void CreateDisplayTextures(LudexSubsystemHandle handle)
    {
        auto* table = static_cast<LudexXRDisplayInterface*>(s_Registry->FindInterface(kXRDisplayInterfaceGUID));
        // Any count other than 1, zero included, means two passes. FillFrame applies the same
        // rule, and the two must agree because it reads the ids by the same pass number.
        const bool onePass = s_State.displayPassCount == 1;
        for (int pass = 0; pass < (onePass ? 1 : 2); ++pass)
        {
            LudexXRRenderTextureDesc desc = {};
            desc.colorFormat = 0;
            desc.depthFormat = 1;
            desc.width = s_State.displayTextureSize;
            desc.height = s_State.displayTextureSize;
            // One pass gets an array of two slices, one for each eye; with two passes each texture
            // is plain and the length stays 0.
            desc.textureArrayLength = onePass ? 2 : 0;
            // A failed creation does not stop the loop; the result is kept for the test to look
            // at.
            s_State.displayTextureResults[pass] = table->CreateTexture(handle, &desc, &s_State.displayTextureIds[pass]);
        }
    }
    int32_t DisplayStart(LudexSubsystemHandle handle, void*, LudexXRGraphicsStartInfo* info)
    {
        ++s_State.displayStarts;
        // DisplayStop leaves the ids in place, so a second start finds a non-zero first id and
        // reuses the textures instead of asking for new ones.
        if (s_State.displayTextureSize != 0 && s_State.displayTextureIds[0] == 0)
            CreateDisplayTextures(handle);
        *info = s_State.displayStartInfo;
        // The start info is written whatever the result is.
        return s_State.displayStartResult;
    }
    int32_t DisplaySubmit(LudexSubsystemHandle, void*)
    {
        ++s_State.displaySubmits;
        return kLudexXRSuccess;
    }
    int32_t DisplayStop(LudexSubsystemHandle, void*)
    {
        ++s_State.displayStops;
        return kLudexXRSuccess;
    }

    // Eye e: half the eye distance to its side, a frustum wider on the outer side.
    void FillEye(LudexXRRenderParams& params, int eye, int slice)
    {
        params = {};
        params.deviceToEyePose.position[0] = eye == 0 ? -0.032f : 0.032f;
        // The record was just zeroed, and a rotation of four zeros is no valid quaternion; setting
        // the last component to 1 makes it the identity.
        params.deviceToEyePose.rotation[3] = 1.0f;
        params.projection.type = 0;
        // The left eye spans -1.2 to 1.0 sideways and the right eye -1.0 to 1.2, while both span
        // 1.0 to -1.0 vertically.
        params.projection.data.halfAngles = {eye == 0 ? -1.2f : -1.0f, eye == 0 ? 1.0f : 1.2f, 1.0f, -1.0f};
        params.textureArraySlice = slice;
        // The offset stays at 0, so a width and height of 1 cover the whole texture.
        params.viewport[2] = 1.0f;
        params.viewport[3] = 1.0f;
    }

    void FillFrame(LudexXRNextFrameDesc* desc)
    {
        *desc = {};
        const bool onePass = s_State.displayPassCount == 1;
        // One pass carries two eyes in slices 0 and 1 of the same texture. Two passes carry one
        // eye each, with the pass number as the eye and slice 0.
        desc->renderPassesCount = onePass ? 1 : 2;
        for (int pass = 0; pass < desc->renderPassesCount; ++pass)
        {
            LudexXRRenderPass& target = desc->renderPasses[pass];
            // Without created textures the passes name ids 1 and 2. The first id alone decides
            // this for both passes.
            target.textureId = s_State.displayTextureIds[0] != 0 ? s_State.displayTextureIds[pass] : pass + 1;
            target.renderParamsCount = onePass ? 2 : 1;
            for (int eye = 0; eye < target.renderParamsCount; ++eye)
                FillEye(target.renderParams[eye], onePass ? eye : pass, onePass ? eye : 0);
        }
        desc->cullingPasses[0].deviceToCullingPose.rotation[3] = 1.0f;
        // Twice the 0.032 that FillEye moves each eye from the middle, so the two places must
        // change together.
        desc->cullingPasses[0].separation = 0.064f;
        if (s_State.displayCullingFrustum != 0)
            desc->cullingPasses[0].projection.data.halfAngles = {-1.2f, 1.2f, 1.0f, -1.0f};
    }

    int32_t DisplayPopulate(LudexSubsystemHandle, void*, const LudexXRFrameHints* hints, LudexXRNextFrameDesc* desc)
    {
        // The count before this call is its index: the first 16 calls leave their change mask in
        // hintMasks, later ones are only counted, which keeps the write inside the array.
        const int call = s_State.displayPopulates++;
        s_State.lastHints = *hints;
        if (call < 16)
            s_State.hintMasks[call] = hints->changeMask;
        FillFrame(desc);
        return s_State.displayPopulateResult;
    }
    int32_t DisplayPopulateV3(LudexSubsystemHandle, void*, const LudexXRFrameHintsV3* hints, LudexXRNextFrameDesc* desc)
    {
        const int call = s_State.displayPopulates++;
        // Copied as raw bytes, since the V3 and V2 hints share one buffer although their types
        // differ. Each of them has to fit in its 1592 bytes.
        __builtin_memcpy(s_State.lastOldHints, hints, sizeof(*hints));
        if (call < 16)
            s_State.hintMasks[call] = hints->changeMask;
        FillFrame(desc);
        return s_State.displayPopulateResult;
    }
    int32_t DisplayPopulateV2(LudexSubsystemHandle, void*, const LudexXRFrameHintsV2* hints, LudexXRNextFrameDesc* desc)
    {
        // Unlike the two newer variants, this one leaves hintMasks alone, so a V2 run is judged by
        // the count and the raw hints.
        ++s_State.displayPopulates;
        __builtin_memcpy(s_State.lastOldHints, hints, sizeof(*hints));
        FillFrame(desc);
        return s_State.displayPopulateResult;
    }
    // The older shape passes just the focus flag, so there is no provider context to fill in.
    int32_t DisplayStateOld(LudexSubsystemHandle, void*, bool* focusLost)
    {
        ++s_State.displayStatePolls;
        *focusLost = s_State.displayFocusLost;
        return s_State.displayStateResult;
    }

    // Through an older table: the third takes the current shapes with older hints and state, the
    // two oldest have no submit (and the oldest no refresh).
    int32_t RegisterOlderDisplay(LudexSubsystemHandle handle)
    {
        // Must be 1, 2 or 3, because it indexes the list of ids below as version - 1.
        // RegisterDisplay sends 0 to the current table instead.
        const int version = s_State.displayTableVersion;
        const LudexInterfaceGUID guids[] = {kXRDisplayInterfaceGUIDV1, kXRDisplayInterfaceGUIDV2,
            kXRDisplayInterfaceGUIDV3};
        // The older tables are read as plain arrays of function pointers: slot 1 registers the
        // display provider and slot 2 the graphics-thread provider. Slot 0 is the lifecycle
        // registration that RegisterLifecycle uses.
        void** table = static_cast<void**>(s_Registry->FindInterface(guids[version - 1]));
        if (table == nullptr)
            return kLudexXRFailure;
        typedef int32_t (*Register)(LudexSubsystemHandle, const void*);
        const LudexXRDisplayProviderV3 provider = {nullptr, &DisplayStateOld, &DisplayRefresh};
        const LudexXRDisplayProviderV1 oldest = {nullptr, &DisplayStateOld};
        const LudexXRDisplayGraphicsThreadProviderV3 graphics = {nullptr, &DisplayStart, &DisplaySubmit,
            &DisplayPopulateV3, &DisplayStop};
        const LudexXRDisplayGraphicsThreadProviderV2 older = {nullptr, &DisplayStart, &DisplayPopulateV2, &DisplayStop};
        // The record must have the layout its table version expects, because the untyped pointer
        // hides a mismatch from the compiler. Version 2 pairs the display record that has a
        // refresh with the graphics record that has no submit.
        const void* display = version == 1 ? static_cast<const void*>(&oldest) : &provider;
        const void* graphicsRecord = version == 3 ? static_cast<const void*>(&graphics) : &older;
        if (reinterpret_cast<Register>(table[1])(handle, display) != kLudexXRSuccess)
            return kLudexXRFailure;
        return reinterpret_cast<Register>(table[2])(handle, graphicsRecord);
    }

    int32_t RegisterDisplay(LudexSubsystemHandle handle)
    {
        if (s_State.displayTableVersion != 0)
            return RegisterOlderDisplay(handle);
        auto* table = static_cast<LudexXRDisplayInterface*>(s_Registry->FindInterface(kXRDisplayInterfaceGUID));
        if (table == nullptr)
            return kLudexXRFailure;
        // With displayNoRefresh set the slot is null, which presents a provider that offers no
        // refresh.
        const LudexXRDisplayProvider provider = {nullptr, &DisplayState,
            s_State.displayNoRefresh ? nullptr : &DisplayRefresh};
        const LudexXRDisplayGraphicsThreadProvider graphics = {nullptr, &DisplayStart, &DisplaySubmit, &DisplayPopulate,
            &DisplayStop};
        // The graphics-thread provider is registered only once the display provider has been
        // accepted.
        if (table->RegisterProvider(handle, &provider) != kLudexXRSuccess)
            return kLudexXRFailure;
        return table->RegisterProviderForGraphicsThread(handle, &graphics);
    }

    int32_t ProviderInitialize(LudexSubsystemHandle handle, void* userArgument)
    {
        ++s_State.initializeCalls;
        // The kind is told by the address of the user data, not by the number stored there.
        // "TestExample" matches none of the three checks and goes straight to the configured
        // result.
        if (userArgument == &s_KindInput && s_Registry != nullptr && RegisterInput(handle) != kLudexXRSuccess)
            return kLudexXRFailure;
        if (userArgument == &s_KindDisplay && s_Registry != nullptr && RegisterDisplay(handle) != kLudexXRSuccess)
            return kLudexXRFailure;
        if (userArgument == &s_KindSession && s_Registry != nullptr)
        {
            auto* session = static_cast<LudexXRSessionInterface*>(s_Registry->FindInterface(kXRSessionInterfaceGUID));
            const LudexXRSessionProvider provider = {nullptr, &ProviderTrackingState, &ProviderBeginFrame,
                &ProviderBeforeRender, &ProviderPause, &ProviderResume};
            if (session == nullptr || session->RegisterSessionProvider(handle, &provider) != kLudexXRSuccess)
                return kLudexXRFailure;
        }
        // Reached after the registrations, so a failing answer set by the test still leaves the
        // providers registered.
        return s_State.initializeResult;
    }
    int32_t ProviderStart(LudexSubsystemHandle handle, void* userArgument)
    {
        ++s_State.startCalls;
        s_State.lastHandle = handle;
        s_State.lastUserArgument = userArgument;
        return s_State.startResult;
    }
    void ProviderStop(LudexSubsystemHandle, void*)
    {
        ++s_State.stopCalls;
    }
    void ProviderShutdown(LudexSubsystemHandle, void*)
    {
        ++s_State.shutdownCalls;
    }

    void RegisterLifecycle(LudexInterfaceGUID guid, const char* id, int* kind)
    {
        // Works for every interface because slot 0 of each table is taken to be its lifecycle
        // registration. An interface the registry lacks is skipped, and loadPlugin still reports
        // success.
        void** table = static_cast<void**>(s_Registry->FindInterface(guid));
        if (table == nullptr)
            return;
        const LudexLifecycleProvider provider = {kind, &ProviderInitialize, &ProviderStart, &ProviderStop,
            &ProviderShutdown};
        reinterpret_cast<LudexRegisterLifecycleProviderFunction>(table[0])("LudexTestProvider", id, &provider);
    }
}

XRTestProviderState* XRTestProviderGetState()
{
    // Hands out the live record, not a copy: a test's write takes effect at the next callback. The
    // plug-in never resets it, so counters add up until a test clears them.
    return &s_State;
}

bool loadPlugin(PluginInterfaceRegistry* registry)
{
    // Counted and stored before the null check, so a refused load is still visible and leaves no
    // earlier registry behind.
    ++s_State.loadCalls;
    s_Registry = registry;
    if (registry == nullptr)
        return false;
    RegisterLifecycle(kXRDisplayInterfaceGUID, "TestDisplay", &s_KindDisplay);
    RegisterLifecycle(kXRInputInterfaceGUID, "TestInput", &s_KindInput);
    RegisterLifecycle(kXRSessionInterfaceGUID, "TestSession", &s_KindSession);
    RegisterLifecycle(kXRExampleInterfaceGUID, "TestExample", &s_KindExample);
    return true;
}
