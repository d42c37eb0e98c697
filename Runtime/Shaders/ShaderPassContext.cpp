/*
 * Holds the context that shader passes are applied with, applies materials through it, and works
 * out where builtin per-draw values lie in a constant buffer. One global context is created on
 * demand over the global property sheet. For layouts, BuiltinPerRendererValidator expects
 * BeginBuffer, then AddMember for the members, then Finish, then StoreLayout. It marks the owner
 * of each buffer byte and derives group offsets from those marks and a fixed table of groups.
 */
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    ShaderPassContext* s_GlobalPassContext = nullptr;

    // A row takes 16 bytes as float or 8 as half, so a member with 4 float rows takes 64.
    struct PerDrawMemberInfo
    {
        const char* name;
        int rows;
        bool halfAllowed;
    };
    struct PerDrawGroupInfo
    {
        // Sized for the largest group. Unused slots have null names, so loops must stop at count.
        PerDrawMemberInfo members[7];
        int count;
    };
    // Order is significant. The group's index is its bit in groupMask, and the order of members
    // defines their offsets: in the first group, with floats, they start at 0, 64, 128 and 144,
    // for 160 bytes in all.
    const PerDrawGroupInfo kPerDrawGroups[kBuiltinPerDrawGroupCount] = {
        {{{"ludex_ObjectToWorld", 4, false}, {"ludex_WorldToObject", 4, false}, {"ludex_LODFade", 1, false},
             {"ludex_WorldTransformParams", 1, true}},
            4},
        {{{"ludex_RenderingLayer", 1, false}}, 1},
        {{{"ludex_LightmapST", 1, false}, {"ludex_DynamicLightmapST", 1, false}}, 2},
        {{{"ludex_SHAr", 1, true}, {"ludex_SHAg", 1, true}, {"ludex_SHAb", 1, true}, {"ludex_SHBr", 1, true},
             {"ludex_SHBg", 1, true}, {"ludex_SHBb", 1, true}, {"ludex_SHC", 1, true}},
            7},
        {{{"ludex_ProbeVolumeParams", 1, false}, {"ludex_ProbeVolumeWorldToObject", 4, false},
             {"ludex_ProbeVolumeSizeInv", 1, false}, {"ludex_ProbeVolumeMin", 1, false}},
            4},
        {{{"ludex_ProbesOcclusion", 1, false}}, 1},
        {{{"ludex_MatrixPreviousM", 4, false}, {"ludex_MatrixPreviousMI", 4, false},
             {"ludex_MotionVectorsParams", 1, false}},
            3},
        {{{"ludex_SpecCube0_HDR", 1, true}}, 1},
        {{{"ludex_SpecCube1_HDR", 1, true}}, 1},
        {{{"ludex_LightData", 1, true}, {"ludex_LightIndices", 2, true}}, 2},
    };

    // The outputs are written only on a match and keep their old values otherwise.
    bool FindPerDrawMemberByName(const char* name, bool ignoreCase, int& outGroup, int& outMember)
    {
        for (int g = 0; g < kBuiltinPerDrawGroupCount; ++g)
        {
            for (int m = 0; m < kPerDrawGroups[g].count; ++m)
            {
                const char* entry = kPerDrawGroups[g].members[m].name;
                if ((ignoreCase ? StrICmp(entry, name) : std::strcmp(entry, name)) == 0)
                {
                    outGroup = g;
                    outMember = m;
                    return true;
                }
            }
        }
        return false;
    }
}

// properties is a reference, so a memberwise copy would share the other context's sheet. Binding
// it to m_OwnProperties gives the copy a sheet of its own, even when the source is the global
// context.
ShaderPassContext::ShaderPassContext(const ShaderPassContext& other)
    : reserved(other.reserved)
    , keywords(other.keywords)
    , m_OwnProperties(other.properties)
    , properties(m_OwnProperties)
    , applyStencil(other.applyStencil)
{
}

// A reference cannot be rebound, so this writes into the sheet it already refers to. Assigning to
// the global context thus changes the global sheet itself.
ShaderPassContext& ShaderPassContext::operator=(const ShaderPassContext& other)
{
    reserved = other.reserved;
    keywords = other.keywords;
    // Two contexts may refer to one sheet, which then needs no copying onto itself.
    if (&properties != &other.properties)
        properties = other.properties;
    applyStencil = other.applyStencil;
    return *this;
}

// Repeated calls do nothing while a context exists.
void CreateGlobalPassContext()
{
    if (s_GlobalPassContext == nullptr)
        s_GlobalPassContext = LUDEX_NEW(ShaderPassContext, kMemShader)(GetGlobalShaderPropertySheet());
}

// References obtained from GetGlobalPassContext dangle after this; a later call there builds a new
// context.
void DestroyGlobalPassContext()
{
    LUDEX_DELETE(s_GlobalPassContext, kMemShader);
    s_GlobalPassContext = nullptr;
    // The next context starts from an empty global sheet.
    GetGlobalShaderPropertySheet().Clear(false);
}

// Unlike GetGlobalPassContext this creates nothing, so it returns null before creation and after
// destruction.
ShaderPassContext* PeekGlobalPassContext()
{
    return s_GlobalPassContext;
}

ShaderPassContext& GetGlobalPassContext()
{
    CreateGlobalPassContext();
    return *s_GlobalPassContext;
}

// Uses the key stored with the material, which must match its current properties for the cached
// states to be right.
int ApplyMaterialPass(const SharedMaterialData& material, const ShaderPassContext& context, Shader* shader,
    int passIndex, const ShaderPass& pass, ProgramVariant** outVariants, const ShaderStateOverride* stateOverride)
{
    return pass.ApplyPass(material.passStateKey, &material.properties, context, shader, passIndex, outVariants,
        stateOverride);
}

// Applies with the union of context and material keywords: words 0101 and 0010 give 0111. The
// context is changed only for the duration of the call.
int ApplyMaterialPassWithKeywords(const SharedMaterialData& material, ShaderPassContext& context, Shader* shader,
    int passIndex, const ShaderPass& pass, ProgramVariant** outVariants, const ShaderStateOverride* stateOverride)
{
    const ShaderKeywordSet saved = context.keywords;
    for (int w = 0; w < ShaderKeywordSet::kWordCount; ++w)
        context.keywords.words[w] |= material.keywords.words[w];
    const int mask = ApplyMaterialPass(material, context, shader, passIndex, pass, outVariants, stateOverride);
    // Restores the saved copy, since clearing the material's bits would also drop keywords both
    // sides had set.
    context.keywords = saved;
    return mask;
}

// An offset of -1 marks an absent group, as 0 is a valid offset.
void ResetLayout(BuiltinPerRendererLayout& layout)
{
    layout.groupMask = 0;
    layout.bufferSize = -1;
    for (int g = 0; g < kBuiltinPerDrawGroupCount; ++g)
    {
        layout.groupOffset[g] = -1;
        layout.groupSize[g] = 0;
    }
    layout.usesHalf = false;
}

// Case must match here, whereas FindBuiltinPerDrawMember ignores it: a name in capitals is found
// there and refused here.
bool IsBuiltinPerDrawName(const char* name)
{
    int group = 0, member = 0;
    return FindPerDrawMemberByName(name, false, group, member);
}

bool FindBuiltinPerDrawMember(int32_t propertyId, int& outGroup, int& outMember)
{
    FastPropertyName name;
    name.index = propertyId;
    return FindPerDrawMemberByName(name.GetName(), true, outGroup, outMember);
}

// A buffer size of 0 means that no buffer was begun yet; BeginBuffer relies on it.
BuiltinPerRendererValidator::BuiltinPerRendererValidator()
    : m_GroupMask(0)
    , m_ErrorCode(0)
    , m_ErrorName(kMemShader)
    , m_BufferSize(0)
    , m_HalfCount(0)
    , m_FloatCount(0)
    , m_ByteOwner(nullptr)
{
    for (int g = 0; g < kBuiltinPerDrawGroupCount; ++g)
    {
        m_GroupOffset[g] = -1;
        m_GroupSize[g] = 0;
    }
}

BuiltinPerRendererValidator::~BuiltinPerRendererValidator()
{
    if (m_ByteOwner != nullptr)
        LUDEX_FREE(kMemTempJobAlloc, m_ByteOwner);
}

// The first error is kept and later ones are dropped. Only Finish writes over it.
void BuiltinPerRendererValidator::SetError(int32_t code, const char* name)
{
    if (m_ErrorCode != 0)
        return;
    m_ErrorCode = code;
    m_ErrorName = name;
}

// The first positive size fixes the layout, and non-positive sizes before it are ignored. Further
// buffers of that size add to the same ownership map.
void BuiltinPerRendererValidator::BeginBuffer(int32_t size)
{
    if (m_BufferSize == 0)
    {
        if (size <= 0)
            return;
        m_BufferSize = size;
        // Two bytes per buffer byte hold the owning group and member. The value 255 means unowned,
        // so group numbers must stay below it.
        m_ByteOwner = static_cast<uint8_t*>(LUDEX_MALLOC(kMemTempJobAlloc, static_cast<size_t>(size) * 2));
        std::memset(m_ByteOwner, 255, static_cast<size_t>(size) * 2);
    }
    else if (size != m_BufferSize)
        SetError(8, "");  // one layout cannot describe per-draw buffers of two sizes
}

// Checks one member and claims its bytes. Type and column count are tested before the table
// lookup, so they also reject members whose names are not in the table.
void BuiltinPerRendererValidator::AddMember(const PerDrawBufferMember& member)
{
    if (m_ErrorCode != 0)
        return;
    FastPropertyName property;
    property.index = member.propertyId;
    const char* name = property.GetName();
    if (member.type != 0 && member.type != 3)
        return SetError(13, name);
    if (member.columns <= 2)
        return SetError(3, name);
    int group = 0, index = 0;
    // The table is looked up without regard to ASCII case.
    if (!FindPerDrawMemberByName(name, true, group, index))
        return;
    const PerDrawMemberInfo& info = kPerDrawGroups[group].members[index];
    const bool half = member.type == 3;
    // Only members that allow both precisions are counted; FinishCode refuses a mix of the two.
    if (info.halfAllowed)
    {
        if (half)
        {
            ++m_HalfCount;
            if (member.offset % 8 != 0)
                return SetError(5, name);
        }
        else
        {
            ++m_FloatCount;
            if (member.offset % 16 != 0)
                return SetError(4, name);
        }
    }
    else if (half)
        return SetError(17, name);
    else if (member.offset % 16 != 0)
        return SetError(4, name);
    // The size comes from the table's row count, not from the member. The 64-bit sum with the
    // offset cannot overflow.
    const int64_t bytes = static_cast<int64_t>(info.rows) * (half ? 8 : 16);
    // In a 160-byte buffer a 64-byte member at offset 112 would end at 176 and is refused. A
    // missing BeginBuffer ends here too.
    if (member.offset < 0 || member.offset + bytes > m_BufferSize || m_ByteOwner == nullptr)
        return SetError(6, name);
    for (int64_t b = member.offset; b < member.offset + bytes; ++b)
    {
        uint8_t* owner = m_ByteOwner + b * 2;
        // The first claim stays. Overlap within one group is accepted, overlap between groups is
        // error 7.
        if (owner[0] == 255)
        {
            owner[0] = static_cast<uint8_t>(group);
            owner[1] = static_cast<uint8_t>(index);
        }
        else if (owner[0] != group)
            return SetError(7, name);
    }
}

// Depends on whether any half member was counted, so the result is settled only after the last
// AddMember. Member 2 of the fourth group starts at 32 with floats and at 16 with halves.
int32_t BuiltinPerRendererValidator::MemberStart(int group, int member) const
{
    int32_t offset = 0;
    for (int m = 0; m < member; ++m)
    {
        const PerDrawMemberInfo& info = kPerDrawGroups[group].members[m];
        offset += info.rows * (m_HalfCount == 0 ? 16 : (info.halfAllowed ? 8 : 16));
    }
    return offset;
}

// The start of a member one past the last equals the group's size: seven rows give 112 bytes, or
// 56 with halves.
int32_t BuiltinPerRendererValidator::GroupSize(int group) const
{
    return MemberStart(group, kPerDrawGroups[group].count);
}

// Returns only what the final check finds. On 0, an error from an earlier call is still held in
// m_ErrorCode.
int32_t BuiltinPerRendererValidator::Finish()
{
    // Checks what was added even after an add error; what it finds replaces that error.
    const int32_t found = FinishCode();
    if (found != 0)
    {
        m_ErrorCode = found;
        m_ErrorName = "LudexPerDraw";
    }
    return found;
}

int32_t BuiltinPerRendererValidator::FinishCode()
{
    if (m_HalfCount >= 1 && m_FloatCount >= 1)
        return 18;
    // With no buffer begun the size is 0, so the null ownership map is not read.
    for (int32_t i = 0; i < m_BufferSize; ++i)
    {
        const int g = m_ByteOwner[i * 2];
        if (g == 255 || (m_GroupMask & (1u << g)) != 0)
            continue;
        const int32_t total = GroupSize(g);
        // Works back from the first byte seen to where the whole group would begin. If only the
        // second matrix of the first group is present, at 320, the group starts at 320 - 64 = 256.
        const int32_t start = i - MemberStart(g, m_ByteOwner[i * 2 + 1]);
        if (start < 0 || static_cast<int64_t>(start) + total > m_BufferSize)
            return 7;
        // The full group must fit and meet no other group, even where its own members were not
        // declared: from 256, all 160 bytes up to 415 are checked.
        for (int32_t b = start; b < start + total; ++b)
        {
            const int owner = m_ByteOwner[b * 2];
            if (owner != 255 && owner != g)
                return 7;
        }
        // Marks the group as placed, so its remaining bytes are skipped by the scan.
        m_GroupMask |= 1u << g;
        m_GroupOffset[g] = start;
        m_GroupSize[g] = total;
    }
    return 0;
}

// Call after Finish, which fills in the mask, offsets and sizes; before it the mask is 0 and the
// offsets are -1.
void BuiltinPerRendererValidator::StoreLayout(BuiltinPerRendererLayout& out) const
{
    out.groupMask = m_GroupMask;
    out.bufferSize = m_BufferSize;
    for (int g = 0; g < kBuiltinPerDrawGroupCount; ++g)
    {
        out.groupOffset[g] = m_GroupOffset[g];
        out.groupSize[g] = m_GroupSize[g];
    }
    out.usesHalf = m_HalfCount > 0;
}
