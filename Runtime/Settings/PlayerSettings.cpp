/*
 * Holds the project's player settings as a serialized manager object and passes some of them on to
 * the engine. Reset supplies the defaults, Transfer fixes the stored layout, CheckConsistency
 * brings values into range, and AwakeFromLoad hands colour space, skinning, fullscreen mode,
 * cursor and stack trace choices to the systems that use them. Other settings are read on demand
 * through GetPlayerSettingsPtr, which can return null. The deep link callback is kept outside the
 * object and so does not depend on which settings instance is current.
 */
#include "Runtime/Settings/PlayerSettings.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/GPUSkinning.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"

LUDEX_IMPLEMENT_CLASS_FULL(PlayerSettings, GlobalGameManager, 129, "", &ProduceObjectOfType<PlayerSettings>, false,
    false, &PlayerSettings::InitializeClass, &PlayerSettings::PostInitializeClass, &PlayerSettings::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

namespace
{
    // Null means that nobody listens. There is room for one function, so a later registration
    // replaces the earlier one.
    PlayerSettings::DeepLinkActivatedFunction s_DeepLinkActivated = nullptr;
}

// The splash screen part receives a pointer to its owner here. This constructor assigns no default
// settings; Reset does that.
PlayerSettings::PlayerSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_SplashScreen(this)
{
}

// Puts back the defaults. Identity values such as companyName, productName, productGUID and
// cloudProjectId are not assigned here and keep what they held. A new serialized field needs a
// default here as well as a line in Transfer.
void PlayerSettings::Reset()
{
    Super::Reset();
    AndroidProfiler = false;
    AndroidFilterTouchesWhenObscured = false;
    AndroidEnableSustainedPerformanceMode = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultCursor = Texture2DRef();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    m_SplashScreen.Reset();
    m_HolographicTrackingLossScreen = Texture2DRef();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    mobileMTRenderingBaked = false;
    // Entries that existed keep their value.
    m_StackTraceTypes.resize(kStackTraceTypeCount, 1);
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    displayResolutionDialog = 0;
    iosUseCustomAppBackgroundBehavior = false;
    iosAllowHTTPDownload = true;
    // With these four set, GetAutoRotationAllowed answers true for each orientation from 0 to 3.
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    preserveFramebufferAlpha = false;
    disableDepthAndStencilBuffers = false;
    androidStartInFullscreen = true;
    androidRenderOutsideSafeArea = true;
    androidUseSwappy = false;
    androidBlitType = 0;
    defaultIsNativeResolution = true;
    macRetinaSupport = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    forceIOSSpeakersWhenRecording = false;
    deferSystemGesturesMode = 0;
    hideHomeButton = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    useFlipModelSwapchain = true;
    resizableWindow = false;
    useMacAppStoreValidation = false;
    macAppStoreCategory = "public.app-category.games";
    // Only a request: AwakeFromLoad passes it on through SetGPUSkinningRequested.
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = true;
    allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    fullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    metalFramebufferOnly = false;
    xboxOneResolution = 0;
    xboxOneSResolution = 0;
    xboxOneXResolution = 3;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    xboxOneDisableEsram = false;
    // Lies within the upper limit of 100 that CheckConsistency applies.
    xboxOnePresentImmediateThreshold = 0;
    switchQueueCommandMemory = 1048576;
    switchQueueControlMemory = 16384;
    switchQueueComputeMemory = 262144;
    switchNVNShaderPoolsGranularity = 33554432;
    switchNVNDefaultPoolsGranularity = 16777216;
    switchNVNOtherPoolsGranularity = 16777216;
    vulkanEnableSetSRGBWrite = false;
    // Assigning a fresh value puts each member of the structure back to its own default, so
    // members added to it later need no line here. vrSettings below is handled the same way.
    m_SupportedAspectRatios = AspectRatios();
    bundleVersion = "1.0";
    // Swapping with an empty temporary also gives up the old storage, whereas clear() would keep
    // the capacity.
    std::vector<PPtr<Object>>().swap(preloadedAssets);
    metroInputSource = 0;
    wsaTransparentSwapchain = false;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = true;
    xboxOneEnable7thCore = true;
    vrSettings = VRSettings();
    isWsaHolographicRemotingEnabled = false;
    protectGraphicsMemory = false;
    enableFrameTimingStats = false;
    useHDRDisplay = false;
    std::vector<int32_t>().swap(m_ColorGamuts);
    // The list ends up with exactly one entry, 0, rather than empty. The swap has to come first,
    // or the old entries would stay in front of it.
    m_ColorGamuts.push_back(0);
    // This default lies outside the range of 30 to 1000 that CheckConsistency keeps, so a freshly
    // reset object goes from 0 to 30 once that runs.
    targetPixelDensity = 0;
    resolutionScalingMode = 0;
    androidSupportedAspectRatio = 1;
    androidMaxAspectRatio = 2.1f;
    // Mode 0 makes ShouldUseMemorylessDepth answer false whatever the process-wide flag says.
    framebufferDepthMemorylessMode = 0;
    cloudEnabled = false;
    enableNativePlatformBackendsForNewInputSystem = false;
    disableOldInputManagerSupport = false;
    legacyClampBlendShapeWeights = false;
}

// Repairs values that stored data or a caller may have left out of range, so that later code can
// use them without checking again.
void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Clamps to 0 or 1: -3 becomes 0 and 7 becomes 1.
    m_ActiveColorSpace = m_ActiveColorSpace < 0 ? 0 : m_ActiveColorSpace > 1 ? 1 : m_ActiveColorSpace;
    // Clamps to 30 through 1000: 10 becomes 30, 2000 becomes 1000, and 160 stays as it is.
    targetPixelDensity = targetPixelDensity < 30 ? 30 : targetPixelDensity > 1000 ? 1000 : targetPixelDensity;
    // A short list is filled up with 1 and a long one is cut, while the entries that fit keep
    // their values.
    if (m_StackTraceTypes.size() != size_t(kStackTraceTypeCount))
        m_StackTraceTypes.resize(kStackTraceTypeCount, 1);
    m_SplashScreen.CheckConsistency();
    // 150 becomes 100; values up to 100 pass unchanged.
    if (xboxOnePresentImmediateThreshold > 100)
        xboxOnePresentImmediateThreshold = 100;
}

// Runs both when the settings awake and from PostInitializeClass, so it must bear being called
// more than once.
void PlayerSettings::ApplyDefaultCursor()
{
    // Instance ID 0 means that no cursor texture is assigned, and the current cursor is left
    // alone.
    if (defaultCursor.instanceID == 0)
        return;
    Object* texture = PPtr<Object>::FromInstanceID(defaultCursor.instanceID);
    // The ID may not resolve to an object; in that case too the current cursor stays.
    if (texture)
        SetDefaultCursor(texture, cursorHotspot);
}

void PlayerSettings::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Formats, sRGB writes and the display's surfaces follow the project's colour space.
    SetActiveColorSpace(m_ActiveColorSpace == kColorSpaceLinear ? kColorSpaceLinear : kColorSpaceGamma);
    // This value and the fullscreen mode are pushed on every awake, whatever the awake mode, so
    // loading the settings again also updates the systems that keep a copy.
    SetGPUSkinningRequested(gpuSkinning);
    ScreenManager::SetPlayerFullscreenMode(fullscreenMode);
    // The cursor is applied only for these two awake modes, and not with the null graphics device,
    // which displays nothing.
    if ((awakeMode == 1 || awakeMode == 2) && !IsNullGfxDevice())
        ApplyDefaultCursor();
    // The index doubles as the log type. The second condition guards against a list that
    // CheckConsistency has not resized yet: with two entries, only log types 0 and 1 are set.
    for (int i = 0; i < kStackTraceTypeCount && size_t(i) < m_StackTraceTypes.size(); ++i)
        SetStackTraceLogType(LogType(i), StackTraceLogType(m_StackTraceTypes[i]));
}

// Without the project's settings the colour space is unknown again.
void PlayerSettings::WillDestroy()
{
    // Only the registered settings object may undo the colour space; destroying another instance
    // leaves the active one's choice in place.
    if (GetPlayerSettingsPtr() == this)
        SetActiveColorSpace(kColorSpaceUninitialized);
    Super::WillDestroy();
}

void PlayerSettings::InitializeClass()
{
    // Each pair gives the stored name first and the current name second, so data that holds
    // iPhoneBundleVersion is read into bundleVersion. Removing a pair would leave such data
    // without a match for its field.
    static const char* const kRenames[][2] = {
        {"defaultWebScreenWidth", "defaultScreenWidthWeb"},
        {"defaultWebScreenHeight", "defaultScreenHeightWeb"},
        {"iPhoneBundleVersion", "bundleVersion"},
        {"enableHWStatistics", "submitAnalytics"},
        {"preloadShaders", "keepLoadedShadersAlive"},
        {"Override IPod Music", "muteOtherAudioSources"},
        {"singlePassStereoRendering", "m_StereoRenderingPath"},
    };
    for (const auto& rename : kRenames)
        AddFieldRenameConversion("PlayerSettings", rename[0], rename[1]);
}

void PlayerSettings::PostInitializeClass()
{
    // There may be no settings object at this point, in which case the cursor is left to
    // AwakeFromLoad.
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->ApplyDefaultCursor();
}

// Maps an orientation number to its flag. Landscape right is 2 and landscape left is 3, so the
// order matters to callers that pass plain numbers.
bool PlayerSettings::GetAutoRotationAllowed(int32_t orientation) const
{
    switch (orientation)
    {
        case 0: return allowedAutorotateToPortrait;
        case 1: return allowedAutorotateToPortraitUpsideDown;
        case 2: return allowedAutorotateToLandscapeRight;
        case 3: return allowedAutorotateToLandscapeLeft;
        default:
            // Everything outside 0 to 3 is logged and refused. That includes 4, the value Reset
            // gives defaultScreenOrientation, so that setting cannot be passed in unchecked.
            LUDEX_LOG_AT(kLogModeError, "Runtime/Misc/PlayerSettings", __LINE__, "orientation out of range");
            return false;
    }
}

void PlayerSettings::SetAbsoluteURL(const core::string& url)
{
    // Stored before the callback test, so the address can be read from the settings even when
    // nobody is told about it.
    absoluteURL = url;
    // The callback runs only while the scripting manager exists. An address that arrives earlier
    // is just stored; this function does not deliver it later.
    if (s_DeepLinkActivated && GetManagerFromContext(kMonoManager) != nullptr)
        s_DeepLinkActivated(absoluteURL);
}

void PlayerSettings::SetDeepLinkActivatedFunction(DeepLinkActivatedFunction function)
{
    // Only stores the pointer: a listener registered after an address was set is not called for
    // it, and null switches the notification off.
    s_DeepLinkActivated = function;
}

// One body serves every transfer type, reading, writing and type tree building alike, so the order
// of the calls is the stored layout. Moving, adding or removing a field or an Align shifts what
// follows it, and data in the old layout can then no longer be read by position.
template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(18);

    // Nothing is copied back after the transfer, so reading relies on this wrapper referring to
    // the member itself. The cursor hotspot below is handled the same way.
    GUIDField guid{productGUID};
    transfer.Transfer(guid, "productGUID");
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    transfer.Transfer(AndroidFilterTouchesWhenObscured, "AndroidFilterTouchesWhenObscured");
    transfer.Transfer(AndroidEnableSustainedPerformanceMode, "AndroidEnableSustainedPerformanceMode");
    // Closes a run of flags so that the next field starts on an aligned offset. The same pattern
    // recurs below wherever flags come before wider values.
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    transfer.Transfer(defaultCursor, "defaultCursor");
    Vector2fField hotspot{cursorHotspot};
    transfer.Transfer(hotspot, "cursorHotspot", 0x200000);
    // Called directly rather than through transfer.Transfer with a name, so no enclosing field is
    // opened here and the splash screen's values take their place at this point in the layout.
    m_SplashScreen.Transfer(transfer);
    transfer.Transfer(m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen");
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_StereoRenderingPath, "m_StereoRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    // Only readers see this byte: it shares m_MTRendering's slot, whose padding the writer zeroes.
    if constexpr (TransferFunction::kIsReading)
        transfer.Transfer(mobileMTRenderingBaked, "mobileMTRenderingBaked");
    // Has to follow the conditional byte: a reader has consumed two flags and a writer has
    // produced one, and aligning brings both to the same offset.
    transfer.Align();
    transfer.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(iosUseCustomAppBackgroundBehavior, "iosUseCustomAppBackgroundBehavior");
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(preserveFramebufferAlpha, "preserveFramebufferAlpha");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Transfer(androidStartInFullscreen, "androidStartInFullscreen");
    transfer.Transfer(androidRenderOutsideSafeArea, "androidRenderOutsideSafeArea");
    transfer.Transfer(androidUseSwappy, "androidUseSwappy");
    transfer.Align();
    transfer.Transfer(androidBlitType, "androidBlitType");
    transfer.Align();
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(macRetinaSupport, "macRetinaSupport");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    transfer.Transfer(muteOtherAudioSources, "muteOtherAudioSources");
    // The stored names of this field and the next contain spaces and differ from the member names.
    // Changing them to match would break the lookup by name in existing data.
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(forceIOSSpeakersWhenRecording, "Force IOS Speakers When Recording");
    transfer.Align();
    transfer.Transfer(deferSystemGesturesMode, "deferSystemGesturesMode");
    transfer.Transfer(hideHomeButton, "hideHomeButton");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(useFlipModelSwapchain, "useFlipModelSwapchain");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Transfer(useMacAppStoreValidation, "useMacAppStoreValidation");
    transfer.Align();
    transfer.Transfer(macAppStoreCategory, "macAppStoreCategory");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(graphicsJobs, "graphicsJobs");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(graphicsJobMode, "graphicsJobMode");
    transfer.Transfer(fullscreenMode, "fullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    transfer.Transfer(metalFramebufferOnly, "metalFramebufferOnly");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Transfer(xboxOneSResolution, "xboxOneSResolution");
    transfer.Transfer(xboxOneXResolution, "xboxOneXResolution");
    transfer.Transfer(xboxOneMonoLoggingLevel, "xboxOneMonoLoggingLevel");
    transfer.Transfer(xboxOneLoggingLevel, "xboxOneLoggingLevel");
    transfer.Transfer(xboxOneDisableEsram, "xboxOneDisableEsram");
    transfer.Align();
    transfer.Transfer(xboxOnePresentImmediateThreshold, "xboxOnePresentImmediateThreshold");
    transfer.Transfer(switchQueueCommandMemory, "switchQueueCommandMemory");
    transfer.Transfer(switchQueueControlMemory, "switchQueueControlMemory");
    transfer.Transfer(switchQueueComputeMemory, "switchQueueComputeMemory");
    transfer.Transfer(switchNVNShaderPoolsGranularity, "switchNVNShaderPoolsGranularity");
    transfer.Transfer(switchNVNDefaultPoolsGranularity, "switchNVNDefaultPoolsGranularity");
    transfer.Transfer(switchNVNOtherPoolsGranularity, "switchNVNOtherPoolsGranularity");
    transfer.Align();
    transfer.Transfer(vulkanEnableSetSRGBWrite, "vulkanEnableSetSRGBWrite");
    transfer.Align();
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroInputSource, "metroInputSource");
    transfer.Transfer(wsaTransparentSwapchain, "wsaTransparentSwapchain");
    transfer.Align();
    transfer.Transfer(m_HolographicPauseOnTrackingLoss, "m_HolographicPauseOnTrackingLoss");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Transfer(xboxOneEnable7thCore, "xboxOneEnable7thCore");
    transfer.Align();
    transfer.Transfer(vrSettings, "vrSettings");
    transfer.Align();
    transfer.Transfer(isWsaHolographicRemotingEnabled, "isWsaHolographicRemotingEnabled");
    transfer.Align();
    transfer.Transfer(protectGraphicsMemory, "protectGraphicsMemory");
    transfer.Transfer(enableFrameTimingStats, "enableFrameTimingStats");
    transfer.Align();
    transfer.Transfer(useHDRDisplay, "useHDRDisplay");
    transfer.Align();
    transfer.Transfer(m_ColorGamuts, "m_ColorGamuts");
    transfer.Transfer(targetPixelDensity, "targetPixelDensity");
    transfer.Transfer(resolutionScalingMode, "resolutionScalingMode");
    transfer.Transfer(androidSupportedAspectRatio, "androidSupportedAspectRatio");
    transfer.Transfer(androidMaxAspectRatio, "androidMaxAspectRatio");
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    // Needs no push in AwakeFromLoad, because the depth policy reads this member on every query.
    transfer.Transfer(framebufferDepthMemorylessMode, "framebufferDepthMemorylessMode");
    transfer.Transfer(projectName, "projectName");
    transfer.Transfer(organizationId, "organizationId");
    // These four flags end the layout with no Align after them, so a field appended later would
    // start directly behind the last one.
    transfer.Transfer(cloudEnabled, "cloudEnabled");
    transfer.Transfer(enableNativePlatformBackendsForNewInputSystem, "enableNativePlatformBackendsForNewInputSystem");
    transfer.Transfer(disableOldInputManagerSupport, "disableOldInputManagerSupport");
    transfer.Transfer(legacyClampBlendShapeWeights, "legacyClampBlendShapeWeights");
}

// The body of Transfer lives in this source file, so its versions must be instantiated here for
// other code to link against them.
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(PlayerSettings)

PlayerSettings& GetPlayerSettings()
{
    // Dereferences without a test, so it may be called only while the settings exist. Code that
    // can run during start-up or shutdown should take the pointer version.
    return *GetPlayerSettingsPtr();
}

PlayerSettings* GetPlayerSettingsPtr()
{
    // Looked up on every call instead of being kept, so a replaced settings object is seen at
    // once.
    return dynamic_ludex_cast<PlayerSettings>(GetManagerFromContext(kPlayerSettings));
}

bool ShouldRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Without settings the answer is false, the same as the default in Reset.
    return settings && settings->runInBackground;
}
