// The global manager holding the player-wide settings as the build recorded them: identity, default
// screen size and orientation, autorotation, rendering switches, the splash screen, log stack-trace
// modes, VR options and the options of other platforms, which are kept and round-tripped unread.
#pragma once

#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Settings/SplashScreenSettings.h"
#include "Runtime/Utilities/LudexGUID.h"

// Aspect ratios a standalone window may offer, indexed 0 others, 1 4:3, 2 5:4, 3 16:10, 4 16:9.
struct AspectRatios
{
    // All five ratios start out offered, so an entry turns false only when a record or a caller
    // clears it.
    bool ratios[5] = {true, true, true, true, true};

    LUDEX_DECLARE_SERIALIZE(AspectRatios)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The stored order is 1, 2, 3, 4, 0, not index order. The streamed form has no names to go
        // by, so moving one of these lines would hand a stored flag to another ratio.
        transfer.Transfer(ratios[1], "4:3");
        transfer.Transfer(ratios[2], "5:4");
        transfer.Transfer(ratios[3], "16:10");
        transfer.Transfer(ratios[4], "16:9");
        transfer.Transfer(ratios[0], "Others");
        // The run of one-byte flags can end off the alignment boundary; the padding puts the next
        // field of the owner back on it.
        transfer.Align();
    }
};

// Options of the VR devices, stored and mostly unread here.
struct VRSettings
{
    // Transfers no field of its own, yet VRSettings still names it as its first entry.
    struct DeviceNone
    {
        LUDEX_DECLARE_SERIALIZE(DeviceNone)
        template<class TransferFunction>
        void Transfer(TransferFunction&)
        {
        }
    };
    struct Cardboard
    {
        int32_t depthFormat = 0;
        bool enableTransitionView = false;
        LUDEX_DECLARE_SERIALIZE(Google)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            // This align stands before the bool, not after it. The padding behind
            // enableTransitionView comes from VRSettings, which aligns once this struct is
            // through.
            transfer.Align();
            transfer.Transfer(enableTransitionView, "enableTransitionView");
        }
    };
    struct Daydream
    {
        int32_t depthFormat = 0;
        bool useSustainedPerformanceMode = false;
        bool enableVideoLayer = false;
        bool useProtectedVideoMemory = false;
        int32_t minimumSupportedHeadTracking = 0;
        int32_t maximumSupportedHeadTracking = 1;
        LUDEX_DECLARE_SERIALIZE(Google)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            transfer.Transfer(useSustainedPerformanceMode, "useSustainedPerformanceMode");
            transfer.Transfer(enableVideoLayer, "enableVideoLayer");
            transfer.Transfer(useProtectedVideoMemory, "useProtectedVideoMemory");
            // Three bools in a row leave the position off the boundary. The two head-tracking
            // values would be read from the wrong place if this were dropped on one side only.
            transfer.Align();
            transfer.Transfer(minimumSupportedHeadTracking, "minimumSupportedHeadTracking");
            transfer.Transfer(maximumSupportedHeadTracking, "maximumSupportedHeadTracking");
        }
    };
    struct HoloLens
    {
        // Starts at 1, where the depthFormat of the other devices starts at 0. The reset test
        // expects 1 as well.
        int32_t depthFormat = 1;
        bool depthBufferSharingEnabled = true;
        LUDEX_DECLARE_SERIALIZE(HoloLens)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            // No align follows the bool here; VRSettings pads after "hololens".
            transfer.Transfer(depthBufferSharingEnabled, "depthBufferSharingEnabled");
        }
    };
    struct Lumin
    {
        int32_t depthFormat = 0;
        int32_t frameTiming = 2;
        bool enableGLCache = false;
        // The reset test expects this value too, so a change here has to be made there as well.
        // The default file limit below is sixteen times this one.
        uint32_t glCacheMaxBlobSize = 524288;
        uint32_t glCacheMaxFileSize = 8388608;
        LUDEX_DECLARE_SERIALIZE(Lumin)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            transfer.Transfer(frameTiming, "frameTiming");
            transfer.Transfer(enableGLCache, "enableGLCache");
            // A single bool comes before two 32-bit sizes, so the padding belongs between them.
            transfer.Align();
            transfer.Transfer(glCacheMaxBlobSize, "glCacheMaxBlobSize");
            transfer.Transfer(glCacheMaxFileSize, "glCacheMaxFileSize");
            transfer.Align();
        }
    };
    struct Oculus
    {
        bool sharedDepthBuffer = true;
        bool dashSupport = true;
        bool lowOverheadMode = false;
        bool protectedContext = false;
        bool v2Signing = false;
        LUDEX_DECLARE_SERIALIZE(Oculus)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(sharedDepthBuffer, "sharedDepthBuffer");
            transfer.Transfer(dashSupport, "dashSupport");
            transfer.Transfer(lowOverheadMode, "lowOverheadMode");
            transfer.Transfer(protectedContext, "protectedContext");
            transfer.Transfer(v2Signing, "v2Signing");
            transfer.Align();
        }
    };

    DeviceNone none;
    Cardboard cardboard;
    Daydream daydream;
    HoloLens hololens;
    Lumin lumin;
    Oculus oculus;
    // Belongs to no single device and is stored after all of them.
    bool enable360StereoCapture = false;

    LUDEX_DECLARE_SERIALIZE(VRSettings)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The align after each device lets the next one start on the boundary whatever the last
        // one ended with: cardboard and hololens end in a bool, daydream in an integer. The calls
        // here fix the stored layout, not the order of the members above.
        transfer.Transfer(none, "none");
        transfer.Align();
        transfer.Transfer(cardboard, "cardboard");
        transfer.Align();
        transfer.Transfer(daydream, "daydream");
        transfer.Align();
        transfer.Transfer(hololens, "hololens");
        transfer.Align();
        transfer.Transfer(lumin, "lumin");
        transfer.Align();
        transfer.Transfer(oculus, "oculus");
        transfer.Align();
        transfer.Transfer(enable360StereoCapture, "enable360StereoCapture");
        transfer.Align();
    }
};

// Most settings are public fields that other code reads directly. The values given beside them are
// starting values, not the player's defaults, which come from Reset: defaultScreenWidth is 0 below
// and 1024 after Reset. A record is read into the object, CheckConsistency then brings the values
// into range, and AwakeFromLoad passes some of them on to the colour space, the screen and the
// log.
class PlayerSettings : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(PlayerSettings, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    // The length m_StackTraceTypes is brought to. A shorter list is filled up with 1 and a longer
    // one is cut, so {0, 2} becomes {0, 2, 1, 1, 1, 1}.
    static const int kStackTraceTypeCount = 6;

    // Has to give m_SplashScreen its owner, as that class has no default constructor.
    PlayerSettings(MemLabelId label, ObjectCreationMode mode);

    // Puts the defaults back but keeps productName, cloudProjectId and the stack-trace modes
    // already in the list. Gamuts, preloaded assets and splash logos are replaced, not merged.
    void Reset() override;
    // Runs as the object goes away. Once the settings in the manager slot are destroyed, the
    // active colour space is uninitialized again; destroying any other settings object leaves it
    // alone.
    void WillDestroy() override;
    // Brings stored values into range: the colour space to 0 or 1, targetPixelDensity to 30 to
    // 1000, xboxOnePresentImmediateThreshold to at most 100. A density of 0 becomes 30 and one of
    // 5000 becomes 1000. It also fixes the length of the stack-trace list.
    void CheckConsistency() override;
    // Makes m_ActiveColorSpace the active one, gives the screen its full-screen mode and hands the
    // stack-trace modes to the log.
    void AwakeFromLoad(int32_t awakeMode) override;

    // Class hooks: the renames before any manager is read; the default cursor once graphics start.
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass() {}

    // 0 gamma, 1 linear.
    int32_t GetDesiredColorSpace() const { return m_ActiveColorSpace; }
    // Orientations 0-3 in the order of the four autorotation flags; any other logs an error.
    bool GetAutoRotationAllowed(int32_t orientation) const;
    // The last deep-link URL the shell handed over; scripts hear of it while the managed side runs.
    void SetAbsoluteURL(const core::string& url);
    // Kept even when no script could be told of the link, so the last URL can still be asked for
    // later. The reference shows the new text after the next SetAbsoluteURL.
    const core::string& GetAbsoluteURL() const { return absoluteURL; }

    // A deep link reaches the scripts through this function (installed by the scripting layer);
    // it is called only while the scripting manager exists.
    typedef void (*DeepLinkActivatedFunction)(const core::string& url);
    // One function serves the whole class, not one per object; null takes it out again.
    static void SetDeepLinkActivatedFunction(DeepLinkActivatedFunction function);

    // Refers to the block inside this object, so it must not be kept after the settings are
    // destroyed.
    SplashScreenSettings& GetSplashScreenSettings() { return m_SplashScreen; }
    const SplashScreenSettings& GetSplashScreenSettings() const { return m_SplashScreen; }

    LudexGUID productGUID;
    bool AndroidProfiler = false;
    bool AndroidFilterTouchesWhenObscured = false;
    bool AndroidEnableSustainedPerformanceMode = false;
    // Reset sets 4, which lies outside the 0 to 3 that GetAutoRotationAllowed accepts, so this
    // value can't be passed there unchecked.
    int32_t defaultScreenOrientation = 0;
    int32_t targetDevice = 0;
    bool useOnDemandResources = false;
    int32_t accelerometerFrequency = 0;
    core::string companyName;
    core::string productName;
    Texture2DRef defaultCursor;
    Vector2f cursorHotspot;
    Texture2DRef m_HolographicTrackingLossScreen;
    int32_t defaultScreenWidth = 0;
    int32_t defaultScreenHeight = 0;
    // Older records call this "defaultWebScreenWidth"; the converting reader still brings that
    // value here.
    int32_t defaultScreenWidthWeb = 0;
    int32_t defaultScreenHeightWeb = 0;
    int32_t m_StereoRenderingPath = 0;
    // Only the stored wish. The colour space in use is held elsewhere and follows this field in
    // AwakeFromLoad.
    int32_t m_ActiveColorSpace = 0;
    // Stored straight after m_ActiveColorSpace. The byte behind it is what a reader takes as
    // mobileMTRenderingBaked.
    bool m_MTRendering = false;
    // Read from stored data, never written and not in the type tree.
    bool mobileMTRenderingBaked = false;
    // One mode for each log type: 0 no stack trace, 1 script frames only, 2 full.
    std::vector<int32_t> m_StackTraceTypes;
    int32_t iosShowActivityIndicatorOnLoading = 0;
    int32_t androidShowActivityIndicatorOnLoading = 0;
    int32_t displayResolutionDialog = 0;
    bool iosUseCustomAppBackgroundBehavior = false;
    bool iosAllowHTTPDownload = false;
    // This flag and the next three answer for orientations 0, 1, 2 and 3 in turn. With true,
    // false, true, false, autorotation is allowed for 0 and 2.
    bool allowedAutorotateToPortrait = false;
    bool allowedAutorotateToPortraitUpsideDown = false;
    bool allowedAutorotateToLandscapeRight = false;
    bool allowedAutorotateToLandscapeLeft = false;
    bool useOSAutorotation = false;
    bool use32BitDisplayBuffer = false;
    bool preserveFramebufferAlpha = false;
    bool disableDepthAndStencilBuffers = false;
    bool androidStartInFullscreen = false;
    bool androidRenderOutsideSafeArea = false;
    bool androidUseSwappy = false;
    int32_t androidBlitType = 0;
    bool defaultIsNativeResolution = false;
    bool macRetinaSupport = false;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    // Older records call this "Override IPod Music".
    bool muteOtherAudioSources = false;
    bool prepareIOSForRecording = false;
    bool forceIOSSpeakersWhenRecording = false;
    int32_t deferSystemGesturesMode = 0;
    bool hideHomeButton = false;
    bool submitAnalytics = false;
    bool usePlayerLog = false;
    bool bakeCollisionMeshes = false;
    bool forceSingleInstance = false;
    bool useFlipModelSwapchain = false;
    bool resizableWindow = false;
    bool useMacAppStoreValidation = false;
    core::string macAppStoreCategory;
    bool gpuSkinning = false;
    bool graphicsJobs = false;
    bool xboxPIXTextureCapture = false;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    bool xboxEnableFitness = false;
    bool visibleInBackground = false;
    bool allowFullscreenSwitch = false;
    int32_t graphicsJobMode = 0;
    // With 3, the windowed mode, a switch to full screen uses mode 1 instead; 0 and 2 are used as
    // they are.
    int32_t fullscreenMode = 0;
    uint32_t xboxSpeechDB = 0;
    bool xboxEnableHeadOrientation = false;
    bool xboxEnableGuest = false;
    bool xboxEnablePIXSampling = false;
    bool metalFramebufferOnly = false;
    int32_t xboxOneResolution = 0;
    int32_t xboxOneSResolution = 0;
    int32_t xboxOneXResolution = 0;
    int32_t xboxOneMonoLoggingLevel = 0;
    int32_t xboxOneLoggingLevel = 0;
    bool xboxOneDisableEsram = false;
    uint32_t xboxOnePresentImmediateThreshold = 0;
    int32_t switchQueueCommandMemory = 0;
    int32_t switchQueueControlMemory = 0;
    int32_t switchQueueComputeMemory = 0;
    int32_t switchNVNShaderPoolsGranularity = 0;
    int32_t switchNVNDefaultPoolsGranularity = 0;
    int32_t switchNVNOtherPoolsGranularity = 0;
    bool vulkanEnableSetSRGBWrite = false;
    AspectRatios m_SupportedAspectRatios;
    // Older records call this "iPhoneBundleVersion"; Reset sets "1.0".
    core::string bundleVersion;
    std::vector<PPtr<Object>> preloadedAssets;
    int32_t metroInputSource = 0;
    bool wsaTransparentSwapchain = false;
    bool m_HolographicPauseOnTrackingLoss = false;
    bool xboxOneDisableKinectGpuReservation = false;
    bool xboxOneEnable7thCore = false;
    VRSettings vrSettings;
    bool isWsaHolographicRemotingEnabled = false;
    bool protectGraphicsMemory = false;
    bool enableFrameTimingStats = false;
    bool useHDRDisplay = false;
    // In order of preference: the first gamut the display supports is taken. {3, 0} gives 0 on a
    // display that can't show 3.
    std::vector<int32_t> m_ColorGamuts;
    int32_t targetPixelDensity = 0;
    int32_t resolutionScalingMode = 0;
    int32_t androidSupportedAspectRatio = 0;
    float androidMaxAspectRatio = 0.0f;
    core::string cloudProjectId;
    // With 1 the framebuffer depth is always memoryless, with 2 only while the automatic flag
    // allows it, and with 0 or values such as 3 and -1 never.
    int32_t framebufferDepthMemorylessMode = 0;
    core::string projectName;
    core::string organizationId;
    bool cloudEnabled = false;
    bool enableNativePlatformBackendsForNewInputSystem = false;
    bool disableOldInputManagerSupport = false;
    bool legacyClampBlendShapeWeights = false;

    // Not stored.
    core::string absoluteURL;

private:
    void ApplyDefaultCursor();

    // Holds a pointer back to this object, so a plain memberwise copy of the block would still
    // name the first settings as its owner.
    SplashScreenSettings m_SplashScreen;
};

// The manager in slot 0; callers rely on it once the global managers are loaded.
PlayerSettings& GetPlayerSettings();
// Null before the global managers are loaded.
PlayerSettings* GetPlayerSettingsPtr();
// The "runInBackground" flag; false before the player settings are loaded.
bool ShouldRunInBackground();
