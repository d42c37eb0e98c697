// Memory labels: every allocation names one. The label selects the allocator that serves it.
#pragma once

#include <cstdint>

// The numbers run without a gap from 0 to 155: 0 to 8 are the temporary labels and 9 to 155 the
// regular ones. The range tests below rely on this order, so a label's place decides how it is
// treated. A new built-in label fits after the last one, with kMemLabelCount and
// kMemFirstCustomLabelId both raised and a matching constant added at the end of the header.
// Inserting one in the middle would shift every later number.
enum MemLabelIdentifier : int32_t
{
    // Zero is a real label and counts as temporary, so a MemLabelId whose bytes were merely zeroed
    // is not the default label.
    kMemTempLabelsId = 0,
    kMemTempAllocId = 1,
    kMemTempOverflowId = 2,
    // The stack allocators pooled for ManagedTempMemScope are constructed with this label.
    kMemTempJobAllocId = 3,
    kMemTempJob1FrameId = 4,
    kMemTempJob2FrameId = 5,
    kMemTempJob4FrameId = 6,
    kMemTempBackgroundJobAllocId = 7,
    // The upper bound in IsTempLabel. A temporary label added behind it would be treated as
    // regular until that test is changed as well.
    kMemTempJobAsyncId = 8,
    // The first number for which IsTempLabel is false.
    kMemRegularLabelsId = 9,
    // The value a default-constructed MemLabelId takes.
    kMemDefaultId = 10,
    kMemPermanentId = 11,
    kMemLogId = 12,
    kMemNewDeleteId = 13,
    kMemMallocFreeId = 14,
    kMemThreadId = 15,
    kMemPVSId = 16,
    kMemManagerId = 17,
    kMemDynamicGeometryId = 18,
    kMemVertexDataId = 19,
    kMemImmediateGeometryId = 20,
    kMemGeometryId = 21,
    kMemBatchedGeometryId = 22,
    kMemParticlesId = 23,
    kMemVFXId = 24,
    kMemTextureId = 25,
    kMemShaderId = 26,
    kMemMaterialId = 27,
    kMemTextureCacheId = 28,
    kMemGfxDeviceId = 29,
    kMemGfxThreadId = 30,
    kMemAnimationId = 31,
    kMemAudioId = 32,
    kMemAudioDataId = 33,
    kMemAudioProcessingId = 34,
    kMemAudioTempId = 35,
    kMemFMODOtherId = 36,
    kMemFMODStreamFileId = 37,
    kMemFMODStreamDecodeId = 38,
    kMemFMODSampleId = 39,
    kMemFontId = 40,
    kMemPhysicsId = 41,
    kMemPhysics2DId = 42,
    kMemSerializationId = 43,
    kMemInputId = 44,
    kMemIOId = 45,
    kMemIO2Id = 46,
    kMemThreadStackId = 47,
    kMemJobSchedulerId = 48,
    kMemTextAssetId = 49,
    kMemGarbageCollectorId = 50,
    kMemGLibId = 51,
    kMemGLibImageId = 52,
    kMemMonoId = 53,
    kMemMonoCodeId = 54,
    kMemScriptingNativeRuntimeId = 55,
    kMemBaseObjectId = 56,
    kMemResourceId = 57,
    kMemRendererId = 58,
    kMemTransformId = 59,
    kMemFileId = 60,
    kMemNetworkId = 61,
    kMemWebCamId = 62,
    kMemProfilerId = 63,
    kMemMemoryProfilerId = 64,
    kMemMemoryProfilerStringId = 65,
    kMemCullingId = 66,
    kMemSkinningId = 67,
    kMemTerrainId = 68,
    kMemTerrainPhysicsId = 69,
    kMemWindId = 70,
    kMemShadowId = 71,
    kMemSTLId = 72,
    kMemStringId = 73,
    kMemStaticStringId = 74,
    // ManagedTempMemScope passes this label to its list of allocations.
    kMemDynamicArrayId = 75,
    kMemHashMapId = 76,
    kMemPairId = 77,
    kMemUTF16StringId = 78,
    kMemUtilityId = 79,
    kMemCurlId = 80,
    // The pool of ManagedTempMemScope uses this label both to allocate its entries and to free
    // them; the two must agree, since the label selects the allocator.
    kMemPoolAllocId = 81,
    kMemAIId = 82,
    kMemTypeTreeId = 83,
    kMemScriptManagerId = 84,
    kMemSpritesId = 85,
    kMemSpriteAtlasId = 86,
    kMemGIId = 87,
    kMemOknetId = 88,
    kMemClusterRendererId = 89,
    kMemClusterInputId = 90,
    kMemDirectorId = 91,
    kMemGPUMemoryId = 92,
    kMemCloudServiceId = 93,
    kMemWebRequestId = 94,
    kMemVRId = 95,
    kMemARId = 96,
    kMemSceneManagerId = 97,
    kMemVideoId = 98,
    kMemLazyScriptCacheId = 99,
    kMemTilemapId = 100,
    kMemSpeechId = 101,
    kMemSceneLoadId = 102,
    kMemManagedAttributeManagerId = 103,
    kMemTextureStreamingId = 104,
    kMemiOSReplayKitId = 105,
    kMemNativeArrayId = 106,
    kMemScreenCaptureId = 107,
    kMemCameraId = 108,
    kMemSecureId = 109,
    kMemYogaId = 110,
    kMemImageId = 111,
    kMemCrashReporterId = 112,
    kMemSerializationCacheId = 113,
    kMemAPIUpdatingId = 114,
    kMemTestId = 115,
    kMemEditorGuiId = 116,
    kMemEditorUtilityId = 117,
    kMemVersionControlId = 118,
    kMemUndoBufferId = 119,
    kMemUndoId = 120,
    kMemAssetDatabaseId = 121,
    kMemAssetUsageId = 122,
    kMemStreamingManagerId = 123,
    kMemPreviewImageId = 124,
    kMemAssetImporterId = 125,
    kMemRestServiceId = 126,
    kMemFBXImporterId = 127,
    kMemEditorGiId = 128,
    kMemProgressiveLightmapperId = 129,
    kMemYamlId = 130,
    // Holds its number so that the labels after it keep theirs. It passes IsBuiltinLabel like its
    // neighbours.
    kMemReserved131Id = 131,
    kMemLudexConnectId = 132,
    kMemWebViewCallbackId = 133,
    kMemReserved134Id = 134,
    kMemReserved135Id = 135,
    kMemDrivenPropertiesId = 136,
    kMemReserved137Id = 137,
    kMemWebSocketClientId = 138,
    kMemLocalIPCId = 139,
    kMemProfilerEditorId = 140,
    kMemBootstrapId = 141,
    kMemPS4ShaderUcodeId = 142,
    kMemTLSId = 143,
    kMemXboxOneGpuOnionMemoryId = 144,
    kMemXboxOneGpuGarlicMemoryId = 145,
    // Lies inside the built-in range: IsBuiltinLabel is true for it and IsTempLabel false. Neither
    // test singles it out, so code that wants to treat it apart must compare with it directly.
    kMemInvalidAllocId = 146,
    kMemSketchUpId = 147,
    kMemSpatialMappingId = 148,
    kMemGestureRecognitionId = 149,
    kMemHolographicPersistenceId = 150,
    kMemHolographicSharingId = 151,
    kMemHolographicAnchorsId = 152,
    kMemReserved153Id = 153,
    kMemAssetReferenceId = 154,
    // The last built-in label, one below kMemLabelCount.
    kMemCachingManagerId = 155,
    // A count and not a label: an array indexed by built-in labels needs 156 elements, for indices
    // 0 to 155.
    kMemLabelCount = 156,
    // Equal to kMemLabelCount because custom labels start right where the built-in ones end. The
    // two must change together, or the ranges would overlap or leave a hole.
    kMemFirstCustomLabelId = 156,
};

// Wraps the number in a type of its own, so that a plain integer is not taken for a label by
// accident. It holds a single int32_t and is passed by value throughout this header.
struct MemLabelId
{
    // Any int32_t can end up here, including negative numbers and those above the built-in range,
    // so test with IsBuiltinLabel before using it as an index into a table of built-in labels.
    int32_t identifier;

    // Starts as label 10 and not as 0, which would be a temporary label.
    constexpr MemLabelId() : identifier(kMemDefaultId) {}
    // Not explicit, so an enumerator such as kMemFontId can be passed where a MemLabelId is
    // expected. A plain int does not convert to the enum and has to go through FromIdentifier.
    constexpr MemLabelId(MemLabelIdentifier id) : identifier(id) {}
    // The way in for numbers known only at run time and for custom labels, which have no
    // enumerator of their own. FromIdentifier(156) gives the first custom label.
    static constexpr MemLabelId FromIdentifier(int32_t id)
    {
        MemLabelId l;
        // Replaces the default 10 without a range check: FromIdentifier(-1) yields a label that is
        // neither temporary nor built-in.
        l.identifier = id;
        return l;
    }

    // Labels are equal when their numbers are, however they were made: FromIdentifier(10) equals
    // kMemDefault. An enumerator on the right-hand side converts first, so label == kMemFontId
    // works too.
    constexpr bool operator==(const MemLabelId& o) const { return identifier == o.identifier; }
    constexpr bool operator!=(const MemLabelId& o) const { return identifier != o.identifier; }
};

// Labels 0 to 8 are temporary: their frees are routed without an ownership test.
constexpr bool IsTempLabel(MemLabelId label)
{
    // The identifier is signed, so the lower bound is needed: without it -1 would pass as
    // temporary. Label 8 gives true, label 9 false.
    return label.identifier >= 0 && label.identifier <= kMemTempJobAsyncId;
}
// Covers temporary and regular labels alike, so a true result does not say which of the two a
// label is.
constexpr bool IsBuiltinLabel(MemLabelId label)
{
    // The upper bound is exclusive: 155 passes, while 156, the first custom label, does not.
    return label.identifier >= 0 && label.identifier < kMemLabelCount;
}

// The label's printed name ("Default", "NewDelete", ...); "Custom" for labels above the built-in range.
const char* GetMemLabelName(MemLabelId label);

// Allocation option bits.
enum AllocateOptions : int32_t
{
    // No bit set, so a test for any option with & gives zero.
    kAllocateOptionNone = 0,
    // Bit 0. A further option needs a bit of its own, such as 2 or 4, so that options can be
    // combined with |. Combining enumerators that way gives an integer, which must be cast back to
    // AllocateOptions.
    kAllocateOptionMayFail = 1,  // a failed allocation yields null silently
};

// The constants from here on mirror the enum one for one and in the same order, from 0 to 155,
// already wrapped as MemLabelId. Being constexpr, they are fixed at compile time and can be used
// by objects set up before main, as kMemUtility is for the static pool of ManagedTempMemScope.
// They have internal linkage, so each source file that includes the header gets its own copy
// without a clash at link time; compare labels by value and not by address.
constexpr MemLabelId kMemTempLabels{kMemTempLabelsId};
constexpr MemLabelId kMemTempAlloc{kMemTempAllocId};
constexpr MemLabelId kMemTempOverflow{kMemTempOverflowId};
constexpr MemLabelId kMemTempJobAlloc{kMemTempJobAllocId};
constexpr MemLabelId kMemTempJob1Frame{kMemTempJob1FrameId};
constexpr MemLabelId kMemTempJob2Frame{kMemTempJob2FrameId};
constexpr MemLabelId kMemTempJob4Frame{kMemTempJob4FrameId};
constexpr MemLabelId kMemTempBackgroundJobAlloc{kMemTempBackgroundJobAllocId};
// The last constant that IsTempLabel accepts. As both are constexpr, a static_assert can check
// this.
constexpr MemLabelId kMemTempJobAsync{kMemTempJobAsyncId};
constexpr MemLabelId kMemRegularLabels{kMemRegularLabelsId};
// Equal to MemLabelId(), so code that names no label explicitly and code that names this one mean
// the same.
constexpr MemLabelId kMemDefault{kMemDefaultId};
constexpr MemLabelId kMemPermanent{kMemPermanentId};
constexpr MemLabelId kMemLog{kMemLogId};
constexpr MemLabelId kMemNewDelete{kMemNewDeleteId};
constexpr MemLabelId kMemMallocFree{kMemMallocFreeId};
constexpr MemLabelId kMemThread{kMemThreadId};
constexpr MemLabelId kMemPVS{kMemPVSId};
constexpr MemLabelId kMemManager{kMemManagerId};
constexpr MemLabelId kMemDynamicGeometry{kMemDynamicGeometryId};
constexpr MemLabelId kMemVertexData{kMemVertexDataId};
constexpr MemLabelId kMemImmediateGeometry{kMemImmediateGeometryId};
constexpr MemLabelId kMemGeometry{kMemGeometryId};
constexpr MemLabelId kMemBatchedGeometry{kMemBatchedGeometryId};
constexpr MemLabelId kMemParticles{kMemParticlesId};
constexpr MemLabelId kMemVFX{kMemVFXId};
constexpr MemLabelId kMemTexture{kMemTextureId};
constexpr MemLabelId kMemShader{kMemShaderId};
constexpr MemLabelId kMemMaterial{kMemMaterialId};
constexpr MemLabelId kMemTextureCache{kMemTextureCacheId};
constexpr MemLabelId kMemGfxDevice{kMemGfxDeviceId};
constexpr MemLabelId kMemGfxThread{kMemGfxThreadId};
constexpr MemLabelId kMemAnimation{kMemAnimationId};
constexpr MemLabelId kMemAudio{kMemAudioId};
constexpr MemLabelId kMemAudioData{kMemAudioDataId};
constexpr MemLabelId kMemAudioProcessing{kMemAudioProcessingId};
constexpr MemLabelId kMemAudioTemp{kMemAudioTempId};
constexpr MemLabelId kMemFMODOther{kMemFMODOtherId};
constexpr MemLabelId kMemFMODStreamFile{kMemFMODStreamFileId};
constexpr MemLabelId kMemFMODStreamDecode{kMemFMODStreamDecodeId};
constexpr MemLabelId kMemFMODSample{kMemFMODSampleId};
constexpr MemLabelId kMemFont{kMemFontId};
constexpr MemLabelId kMemPhysics{kMemPhysicsId};
constexpr MemLabelId kMemPhysics2D{kMemPhysics2DId};
constexpr MemLabelId kMemSerialization{kMemSerializationId};
constexpr MemLabelId kMemInput{kMemInputId};
constexpr MemLabelId kMemIO{kMemIOId};
constexpr MemLabelId kMemIO2{kMemIO2Id};
constexpr MemLabelId kMemThreadStack{kMemThreadStackId};
constexpr MemLabelId kMemJobScheduler{kMemJobSchedulerId};
constexpr MemLabelId kMemTextAsset{kMemTextAssetId};
constexpr MemLabelId kMemGarbageCollector{kMemGarbageCollectorId};
constexpr MemLabelId kMemGLib{kMemGLibId};
constexpr MemLabelId kMemGLibImage{kMemGLibImageId};
constexpr MemLabelId kMemMono{kMemMonoId};
constexpr MemLabelId kMemMonoCode{kMemMonoCodeId};
constexpr MemLabelId kMemScriptingNativeRuntime{kMemScriptingNativeRuntimeId};
constexpr MemLabelId kMemBaseObject{kMemBaseObjectId};
constexpr MemLabelId kMemResource{kMemResourceId};
constexpr MemLabelId kMemRenderer{kMemRendererId};
constexpr MemLabelId kMemTransform{kMemTransformId};
constexpr MemLabelId kMemFile{kMemFileId};
constexpr MemLabelId kMemNetwork{kMemNetworkId};
constexpr MemLabelId kMemWebCam{kMemWebCamId};
constexpr MemLabelId kMemProfiler{kMemProfilerId};
constexpr MemLabelId kMemMemoryProfiler{kMemMemoryProfilerId};
constexpr MemLabelId kMemMemoryProfilerString{kMemMemoryProfilerStringId};
constexpr MemLabelId kMemCulling{kMemCullingId};
constexpr MemLabelId kMemSkinning{kMemSkinningId};
constexpr MemLabelId kMemTerrain{kMemTerrainId};
constexpr MemLabelId kMemTerrainPhysics{kMemTerrainPhysicsId};
constexpr MemLabelId kMemWind{kMemWindId};
constexpr MemLabelId kMemShadow{kMemShadowId};
constexpr MemLabelId kMemSTL{kMemSTLId};
constexpr MemLabelId kMemString{kMemStringId};
constexpr MemLabelId kMemStaticString{kMemStaticStringId};
constexpr MemLabelId kMemDynamicArray{kMemDynamicArrayId};
constexpr MemLabelId kMemHashMap{kMemHashMapId};
constexpr MemLabelId kMemPair{kMemPairId};
constexpr MemLabelId kMemUTF16String{kMemUTF16StringId};
constexpr MemLabelId kMemUtility{kMemUtilityId};
constexpr MemLabelId kMemCurl{kMemCurlId};
// Carries number 81 from kMemPoolAllocId. Each constant takes its value from its enumerator, so a
// number is written in one place only.
constexpr MemLabelId kMemPoolAlloc{kMemPoolAllocId};
constexpr MemLabelId kMemAI{kMemAIId};
constexpr MemLabelId kMemTypeTree{kMemTypeTreeId};
constexpr MemLabelId kMemScriptManager{kMemScriptManagerId};
constexpr MemLabelId kMemSprites{kMemSpritesId};
constexpr MemLabelId kMemSpriteAtlas{kMemSpriteAtlasId};
constexpr MemLabelId kMemGI{kMemGIId};
constexpr MemLabelId kMemOknet{kMemOknetId};
constexpr MemLabelId kMemClusterRenderer{kMemClusterRendererId};
constexpr MemLabelId kMemClusterInput{kMemClusterInputId};
constexpr MemLabelId kMemDirector{kMemDirectorId};
constexpr MemLabelId kMemGPUMemory{kMemGPUMemoryId};
constexpr MemLabelId kMemCloudService{kMemCloudServiceId};
constexpr MemLabelId kMemWebRequest{kMemWebRequestId};
constexpr MemLabelId kMemVR{kMemVRId};
constexpr MemLabelId kMemAR{kMemARId};
constexpr MemLabelId kMemSceneManager{kMemSceneManagerId};
constexpr MemLabelId kMemVideo{kMemVideoId};
constexpr MemLabelId kMemLazyScriptCache{kMemLazyScriptCacheId};
constexpr MemLabelId kMemTilemap{kMemTilemapId};
constexpr MemLabelId kMemSpeech{kMemSpeechId};
constexpr MemLabelId kMemSceneLoad{kMemSceneLoadId};
constexpr MemLabelId kMemManagedAttributeManager{kMemManagedAttributeManagerId};
constexpr MemLabelId kMemTextureStreaming{kMemTextureStreamingId};
constexpr MemLabelId kMemiOSReplayKit{kMemiOSReplayKitId};
constexpr MemLabelId kMemNativeArray{kMemNativeArrayId};
constexpr MemLabelId kMemScreenCapture{kMemScreenCaptureId};
constexpr MemLabelId kMemCamera{kMemCameraId};
constexpr MemLabelId kMemSecure{kMemSecureId};
constexpr MemLabelId kMemYoga{kMemYogaId};
constexpr MemLabelId kMemImage{kMemImageId};
constexpr MemLabelId kMemCrashReporter{kMemCrashReporterId};
constexpr MemLabelId kMemSerializationCache{kMemSerializationCacheId};
constexpr MemLabelId kMemAPIUpdating{kMemAPIUpdatingId};
constexpr MemLabelId kMemTest{kMemTestId};
constexpr MemLabelId kMemEditorGui{kMemEditorGuiId};
constexpr MemLabelId kMemEditorUtility{kMemEditorUtilityId};
constexpr MemLabelId kMemVersionControl{kMemVersionControlId};
constexpr MemLabelId kMemUndoBuffer{kMemUndoBufferId};
constexpr MemLabelId kMemUndo{kMemUndoId};
constexpr MemLabelId kMemAssetDatabase{kMemAssetDatabaseId};
constexpr MemLabelId kMemAssetUsage{kMemAssetUsageId};
constexpr MemLabelId kMemStreamingManager{kMemStreamingManagerId};
constexpr MemLabelId kMemPreviewImage{kMemPreviewImageId};
constexpr MemLabelId kMemAssetImporter{kMemAssetImporterId};
constexpr MemLabelId kMemRestService{kMemRestServiceId};
constexpr MemLabelId kMemFBXImporter{kMemFBXImporterId};
constexpr MemLabelId kMemEditorGi{kMemEditorGiId};
constexpr MemLabelId kMemProgressiveLightmapper{kMemProgressiveLightmapperId};
constexpr MemLabelId kMemYaml{kMemYamlId};
// The reserved numbers have constants too, which keeps this list in step with the enum.
constexpr MemLabelId kMemReserved131{kMemReserved131Id};
constexpr MemLabelId kMemLudexConnect{kMemLudexConnectId};
constexpr MemLabelId kMemWebViewCallback{kMemWebViewCallbackId};
constexpr MemLabelId kMemReserved134{kMemReserved134Id};
constexpr MemLabelId kMemReserved135{kMemReserved135Id};
constexpr MemLabelId kMemDrivenProperties{kMemDrivenPropertiesId};
constexpr MemLabelId kMemReserved137{kMemReserved137Id};
constexpr MemLabelId kMemWebSocketClient{kMemWebSocketClientId};
constexpr MemLabelId kMemLocalIPC{kMemLocalIPCId};
constexpr MemLabelId kMemProfilerEditor{kMemProfilerEditorId};
constexpr MemLabelId kMemBootstrap{kMemBootstrapId};
constexpr MemLabelId kMemPS4ShaderUcode{kMemPS4ShaderUcodeId};
constexpr MemLabelId kMemTLS{kMemTLSId};
constexpr MemLabelId kMemXboxOneGpuOnionMemory{kMemXboxOneGpuOnionMemoryId};
constexpr MemLabelId kMemXboxOneGpuGarlicMemory{kMemXboxOneGpuGarlicMemoryId};
// An ordinary label value with number 146. It differs from MemLabelId(), so a label that was never
// set does not compare equal to it.
constexpr MemLabelId kMemInvalidAlloc{kMemInvalidAllocId};
constexpr MemLabelId kMemSketchUp{kMemSketchUpId};
constexpr MemLabelId kMemSpatialMapping{kMemSpatialMappingId};
constexpr MemLabelId kMemGestureRecognition{kMemGestureRecognitionId};
constexpr MemLabelId kMemHolographicPersistence{kMemHolographicPersistenceId};
constexpr MemLabelId kMemHolographicSharing{kMemHolographicSharingId};
constexpr MemLabelId kMemHolographicAnchors{kMemHolographicAnchorsId};
constexpr MemLabelId kMemReserved153{kMemReserved153Id};
constexpr MemLabelId kMemAssetReference{kMemAssetReferenceId};
// The last constant, number 155. The enumerators with value 156 have none, as they mark the end of
// the range; they would still convert to a MemLabelId, but to one that IsBuiltinLabel rejects.
constexpr MemLabelId kMemCachingManager{kMemCachingManagerId};
