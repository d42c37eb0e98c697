/*
 * Keeps four constant name tables, where a parameter's index is its position, and searches them by
 * name through sorted lists. InitBuiltinParamNames builds one list of name and index pairs per
 * table, mixes in aliases and array names, sorts each list and publishes the whole set through
 * s_Index last. The Find functions binary-search those lists, and the array-size functions read
 * separate lists kept by parameter index. Getting a name by index reads the constant tables
 * directly and so works without Init; before Init and after Cleanup the Find functions return
 * false and the sizes are 1.
 */
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    const char* const kNonInit = "<noninit>";

    // The position is the index, and the aliases below refer to it by number. The view and
    // projection matrices also appear in kMatrixNames under other indexes:
    // glstate_matrix_projection is 4 here and 0 there, so an index means nothing without its
    // table.
    const char* const kPerDrawMatrixNames[kBuiltinPerDrawMatrixCount] = {"ludex_ObjectToWorld", "ludex_WorldToObject",
        "ludex_MatrixV", "ludex_MatrixInvV", "glstate_matrix_projection", "ludex_MatrixVP"};

    // kMatrixAliases and kMatrixArrays hard-code positions of this table, such as 6 to 9 for the
    // ludex_WorldToShadow matrices, so inserting a name before those means renumbering them. The
    // count must match the list: a larger one leaves null entries, which strcmp cannot take when
    // the lists are sorted.
    const char* const kMatrixNames[kBuiltinMatrixCount] = {"glstate_matrix_projection", "ludex_MatrixV",
        "ludex_MatrixInvV", "ludex_MatrixVP", "ludex_WorldToCamera", "ludex_CameraToWorld", "ludex_WorldToShadow0",
        "ludex_WorldToShadow1", "ludex_WorldToShadow2", "ludex_WorldToShadow3", "ludex_LightmapMatrix",
        "ludex_Projector", "ludex_ProjectorDistance", "ludex_ProjectorClip", "ludex_GUIClipTextureMatrix",
        "ludex_WorldToLight", "ludex_CameraProjection", "ludex_CameraInvProjection", "ludex_ProbeVolumeWorldToObject",
        "ludex_MatrixPreviousM", "ludex_MatrixPreviousMI"};

    // Elements of an array must stay adjacent and in order, since kVectorArrays records just the
    // first index and the size: ludex_CameraWorldClipPlanes0 to 5 sit at 90 to 95, entered as
    // first index 90 and size 6.
    const char* const kVectorNames[kBuiltinVectorCount] = {
        // 0-31
        "ludex_LightColor0", "ludex_LightColor1", "ludex_LightColor2", "ludex_LightColor3", "ludex_LightColor4",
        "ludex_LightColor5", "ludex_LightColor6", "ludex_LightColor7", "ludex_LightPosition0", "ludex_LightPosition1",
        "ludex_LightPosition2", "ludex_LightPosition3", "ludex_LightPosition4", "ludex_LightPosition5",
        "ludex_LightPosition6", "ludex_LightPosition7", "ludex_SpotDirection0", "ludex_SpotDirection1",
        "ludex_SpotDirection2", "ludex_SpotDirection3", "ludex_SpotDirection4", "ludex_SpotDirection5",
        "ludex_SpotDirection6", "ludex_SpotDirection7", "ludex_LightAtten0", "ludex_LightAtten1", "ludex_LightAtten2",
        "ludex_LightAtten3", "ludex_LightAtten4", "ludex_LightAtten5", "ludex_LightAtten6", "ludex_LightAtten7",
        // 32-47
        "ludex_VertexLightParams", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0",
        "_WorldSpaceCameraPos", "ludex_WorldTransformParams", "_ProjectionParams", "_ScreenParams", "_ZBufferParams",
        "ludex_OrthoParams", "_LightPositionRange", "_LightProjectionParams", "ludex_Ambient", "ludex_LightmapFade",
        "ludex_OcclusionMaskSelector", "ludex_ProbesOcclusion",
        // 48-67
        "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3", "_LightShadowData",
        "ludex_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar", "ludex_ShadowSplitSpheres0",
        "ludex_ShadowSplitSpheres1", "ludex_ShadowSplitSpheres2", "ludex_ShadowSplitSpheres3",
        "ludex_ShadowSplitSqRadii", "ludex_ShadowCascadeScales", "ludex_ShadowFadeCenterAndType", "ludex_ShadowColor",
        "ludex_LODFade", "ludex_RenderingLayer", "ludex_LightmapST", "ludex_DynamicLightmapST",
        // 68-89
        "ludex_SHAr", "ludex_SHAg", "ludex_SHAb", "ludex_SHBr", "ludex_SHBg", "ludex_SHBb", "ludex_SHC", "_Time",
        "_LastTime", "_SinTime", "_CosTime", "_PiTime", "ludex_DeltaTime", "ludex_4LightPosX0", "ludex_4LightPosY0",
        "ludex_4LightPosZ0", "ludex_4LightAtten0", "ludex_FogStart", "ludex_FogEnd", "ludex_FogDensity",
        "ludex_FogColor", "ludex_FogParams",
        // 90-113
        "ludex_CameraWorldClipPlanes0", "ludex_CameraWorldClipPlanes1", "ludex_CameraWorldClipPlanes2",
        "ludex_CameraWorldClipPlanes3", "ludex_CameraWorldClipPlanes4", "ludex_CameraWorldClipPlanes5",
        "ludex_AmbientSky", "ludex_AmbientEquator", "ludex_AmbientGround", "ludex_IndirectSpecColor",
        "ludex_SpecCube0_HDR", "ludex_SpecCube0_BoxMax", "ludex_SpecCube0_BoxMin", "ludex_SpecCube0_ProbePosition",
        "ludex_SpecCube1_HDR", "ludex_SpecCube1_BoxMax", "ludex_SpecCube1_BoxMin", "ludex_SpecCube1_ProbePosition",
        "ludex_BillboardNormal", "ludex_BillboardTangent", "ludex_BillboardCameraParams", "ludex_ProbeVolumeMin",
        "ludex_ProbeVolumeSizeInv", "ludex_ProbeVolumeParams",
        // 114-120
        "ludex_StereoEyeIndex", "ludex_LightData", "ludex_LightIndices0", "ludex_LightIndices1",
        "ludex_ReflectionProbeData", "ludex_MotionVectorsParams", "ludex_HalfStereoSeparation"};

    // Both spellings of a name take an index of their own, gray 3 and grey 4, so they are separate
    // parameters rather than aliases of one.
    const char* const kTextureNames[kBuiltinTextureCount] = {"white", "black", "red", "gray", "grey", "linearGray",
        "linearGrey", "grayscaleRamp", "greyscaleRamp", "bump", "blackCube", "lightmap", "ludex_Lightmap",
        "ludex_LightmapInd", "ludex_ShadowMask", "ludex_DynamicLightmap", "ludex_DynamicDirectionality",
        "ludex_DynamicNormal", "ludex_DitherMask", "_DitherMaskLOD", "_DitherMaskLOD2D", "ludex_RandomRotation16",
        "ludex_NHxRoughness", "ludex_SpecCube0", "ludex_SpecCube1", "ludex_ProbeVolumeSH"};

    struct NameAndIndex
    {
        // Points at a string literal of the tables, or at the caller's string in a search key;
        // nothing is copied or owned.
        const char* name;
        int32_t index;
    };

    // Sort and Find must share this order, or the binary search would miss names that are present.
    struct NameLess
    {
        bool operator()(const NameAndIndex& a, const NameAndIndex& b) const { return std::strcmp(a.name, b.name) < 0; }
    };

    // The name lists are ordered by name, so a position in them is not a parameter index; the two
    // size lists are the opposite, read directly by parameter index.
    struct BuiltinParamNameIndex
    {
        dynamic_array<NameAndIndex> perDrawMatrices{kMemShader};
        dynamic_array<NameAndIndex> vectors{kMemShader};
        dynamic_array<NameAndIndex> matrices{kMemShader};
        dynamic_array<NameAndIndex> textures{kMemShader};
        // One entry per vector: 1, except at an array's first element. For _ShadowOffsets entry 48
        // holds 4, while 49 to 51 hold 1.
        dynamic_array<uint16_t> vectorArraySizes{kMemShader};
        dynamic_array<uint16_t> matrixArraySizes{kMemShader};
    };

    // Null until Init has finished and again after Cleanup; every lookup through the lists tests
    // it first.
    BuiltinParamNameIndex* s_Index = nullptr;

    struct Alias
    {
        const char* name;
        int32_t index;
    };

    // An alias is one more entry with the index of the table's own name. _Object2World finds 0, as
    // ludex_ObjectToWorld does, while GetBuiltinPerDrawMatrixName(0) returns the latter.
    const Alias kPerDrawMatrixAliases[] = {{"_Object2World", 0}, {"_World2Object", 1}};

    // Covers the first four of the eight lights. The bases follow kVectorNames: colours from 0,
    // positions from 8, spot directions from 16, attenuation from 24, so glstate_light2_position
    // is 8 + 2 = 10.
    const Alias kVectorAliases[] = {{"glstate_light0_diffuse", 0}, {"glstate_light1_diffuse", 1},
        {"glstate_light2_diffuse", 2}, {"glstate_light3_diffuse", 3}, {"glstate_light0_position", 8},
        {"glstate_light1_position", 9}, {"glstate_light2_position", 10}, {"glstate_light3_position", 11},
        {"glstate_light0_attenuation", 24}, {"glstate_light1_attenuation", 25}, {"glstate_light2_attenuation", 26},
        {"glstate_light3_attenuation", 27}, {"glstate_light0_spotDirection", 16}, {"glstate_light1_spotDirection", 17},
        {"glstate_light2_spotDirection", 18}, {"glstate_light3_spotDirection", 19}};

    // The shadow aliases exist with and without a trailing 0, and both give 6, the first shadow
    // matrix. GetBuiltinMatrixArraySize(6) returns 4 whichever name led there, because the size
    // belongs to the index and not to the name.
    const Alias kMatrixAliases[] = {{"_World2Shadow", 6}, {"_World2Shadow0", 6}, {"_World2Shadow1", 7},
        {"_World2Shadow2", 8}, {"_World2Shadow3", 9}, {"ludex_World2Shadow", 6}, {"ludex_World2Shadow0", 6},
        {"ludex_World2Shadow1", 7}, {"ludex_World2Shadow2", 8}, {"ludex_World2Shadow3", 9}, {"_WorldToCamera", 4},
        {"_CameraToWorld", 5}, {"_GUIClipTextureMatrix", 14}, {"_LightMatrix0", 15}, {"_Projector", 11},
        {"_ProjectorDistance", 12}, {"_ProjectorClip", 13}};

    struct ArrayParam
    {
        const char* name;
        int32_t firstIndex;
        uint16_t size;
    };

    // The bare name, without a digit, maps to the first element. It must not also stand in
    // kVectorNames or the aliases: std::sort leaves the order of equal names open, and so would
    // the index that Find returns.
    const ArrayParam kVectorArrays[] = {{"ludex_LightColor", 0, 8}, {"ludex_LightPosition", 8, 8},
        {"ludex_SpotDirection", 16, 8}, {"ludex_LightAtten", 24, 8}, {"_ShadowOffsets", 48, 4},
        {"ludex_ShadowSplitSpheres", 56, 4}, {"ludex_CameraWorldClipPlanes", 90, 6}, {"ludex_LightIndices", 116, 2}};

    const ArrayParam kMatrixArrays[] = {{"ludex_WorldToShadow", 6, 4}};

    template<size_t N>
    void AddNames(dynamic_array<NameAndIndex>& lookup, const char* const (&names)[N])
    {
        for (size_t i = 0; i < N; ++i)
            lookup.push_back(NameAndIndex{names[i], static_cast<int32_t>(i)});
    }

    template<size_t N>
    void AddAliases(dynamic_array<NameAndIndex>& lookup, const Alias (&aliases)[N])
    {
        for (const Alias& alias : aliases)
            lookup.push_back(NameAndIndex{alias.name, alias.index});
    }

    template<size_t N>
    void AddArrays(dynamic_array<NameAndIndex>& lookup, dynamic_array<uint16_t>& sizes, const ArrayParam (&arrays)[N])
    {
        for (const ArrayParam& array : arrays)
        {
            lookup.push_back(NameAndIndex{array.name, array.firstIndex});
            sizes[array.firstIndex] = array.size;
        }
    }

    void Sort(dynamic_array<NameAndIndex>& lookup)
    {
        std::sort(lookup.begin(), lookup.end(), NameLess());
    }

    // Leaves outIndex untouched when the name is not found. The name must not be null, since it
    // goes straight to strcmp.
    bool Find(const dynamic_array<NameAndIndex>& lookup, const char* name, int* outIndex)
    {
        NameAndIndex key{name, 0};
        // Gives the first entry not less than the name, which can be a different one, hence the
        // strcmp below. Among the matrices, ludex_MatrixZ would land on
        // ludex_ProbeVolumeWorldToObject and be refused.
        const NameAndIndex* it = std::lower_bound(lookup.begin(), lookup.end(), key, NameLess());
        if (it == lookup.end() || std::strcmp(it->name, name) != 0)
            return false;
        if (outIndex)
            *outIndex = it->index;
        return true;
    }

    template<size_t N>
    const char* NameAt(const char* const (&names)[N], int index)
    {
        // N comes from the array's type, and its cast to int keeps the comparison signed. With the
        // six per-draw matrices, 5 is the last index that gives a name.
        return index >= 0 && index < static_cast<int>(N) ? names[index] : kNonInit;
    }

    int ArraySizeAt(const dynamic_array<uint16_t>& sizes, int index)
    {
        return index >= 0 && static_cast<size_t>(index) < sizes.size() ? sizes[index] : 1;
    }
}

const char* GetBuiltinPerDrawMatrixName(int index)
{
    return NameAt(kPerDrawMatrixNames, index);
}
const char* GetBuiltinMatrixName(int index)
{
    return NameAt(kMatrixNames, index);
}
const char* GetBuiltinVectorName(int index)
{
    return NameAt(kVectorNames, index);
}
const char* GetBuiltinTextureName(int index)
{
    return NameAt(kTextureNames, index);
}

bool FindBuiltinPerDrawMatrix(const char* name, int* outIndex)
{
    return s_Index && Find(s_Index->perDrawMatrices, name, outIndex);
}
bool FindBuiltinMatrix(const char* name, int* outIndex)
{
    return s_Index && Find(s_Index->matrices, name, outIndex);
}
bool FindBuiltinVector(const char* name, int* outIndex)
{
    return s_Index && Find(s_Index->vectors, name, outIndex);
}
bool FindBuiltinTexture(const char* name, int* outIndex)
{
    return s_Index && Find(s_Index->textures, name, outIndex);
}

int GetBuiltinVectorArraySize(int index)
{
    // Without the lists the answer is 1, the same as for a parameter that is no array, so a caller
    // cannot tell the two cases apart.
    return s_Index ? ArraySizeAt(s_Index->vectorArraySizes, index) : 1;
}
int GetBuiltinMatrixArraySize(int index)
{
    return s_Index ? ArraySizeAt(s_Index->matrixArraySizes, index) : 1;
}

void InitBuiltinParamNames()
{
    if (s_Index)
        return;
    BuiltinParamNameIndex* index = LUDEX_NEW(BuiltinParamNameIndex, kMemShader)();

    AddNames(index->perDrawMatrices, kPerDrawMatrixNames);
    AddAliases(index->perDrawMatrices, kPerDrawMatrixAliases);
    Sort(index->perDrawMatrices);

    AddNames(index->vectors, kVectorNames);
    // Sets all 121 entries to 1 before AddArrays, which writes by index without growing the list
    // and raises eight of them.
    index->vectorArraySizes.resize_initialized(kBuiltinVectorCount, uint16_t(1));
    AddAliases(index->vectors, kVectorAliases);
    AddArrays(index->vectors, index->vectorArraySizes, kVectorArrays);
    // Sorting follows the last addition, as an entry appended later would break the order Find
    // relies on. The list then holds 121 names, 16 aliases and 8 array names, 145 entries.
    Sort(index->vectors);

    AddNames(index->matrices, kMatrixNames);
    index->matrixArraySizes.resize_initialized(kBuiltinMatrixCount, uint16_t(1));
    AddAliases(index->matrices, kMatrixAliases);
    AddArrays(index->matrices, index->matrixArraySizes, kMatrixArrays);
    Sort(index->matrices);

    AddNames(index->textures, kTextureNames);
    Sort(index->textures);

    s_Index = index;
}

void CleanupBuiltinParamNames()
{
    LUDEX_DELETE(s_Index, kMemShader);
    // Makes later lookups fail instead of reading freed lists, and lets another Init build them
    // anew.
    s_Index = nullptr;
}
