// The frame state a pass is applied against: the enabled global keywords and the global shader
// properties; and the per-draw constant-buffer layout check.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class Shader;
class ShaderPass;
class ProgramVariant;
struct SharedMaterialData;
struct ShaderStateOverride;

struct ShaderPassContext
{
    // A context with a sheet of its own.
    ShaderPassContext() : m_OwnProperties(kMemShader), properties(m_OwnProperties) {}
    // A context whose properties are the given sheet: the global context's are the global sheet.
    explicit ShaderPassContext(ShaderPropertySheet& shared) : m_OwnProperties(kMemShader), properties(shared) {}
    // A copy (a job's scratch) holds its own copy of the values.
    ShaderPassContext(const ShaderPassContext& other);
    // Copies the values into this context's sheet, the shared one when it has one.
    ShaderPassContext& operator=(const ShaderPassContext& other);

    uint32_t reserved = 0;
    ShaderKeywordSet keywords;

private:
    ShaderPropertySheet m_OwnProperties;

public:
    ShaderPropertySheet& properties;
    uint8_t applyStencil = 1;
};

void CreateGlobalPassContext();
void DestroyGlobalPassContext();
// The global context (made on first use when graphics start-up has not made it). Its properties are
// the global property sheet (GetGlobalShaderPropertySheet), which the device and every module write.
ShaderPassContext& GetGlobalPassContext();
// The global context, or null while none is made.
ShaderPassContext* PeekGlobalPassContext();

// Applies the pass with the material's sheet and pass state key against the context; the six chosen
// stage variants go to outVariants when given. The vertex channel mask, or -1.
int ApplyMaterialPass(const SharedMaterialData& material, const ShaderPassContext& context, Shader* shader,
    int passIndex, const ShaderPass& pass, ProgramVariant** outVariants = nullptr,
    const ShaderStateOverride* stateOverride = nullptr);
// The same with the material's keywords added to the context's for the call; the context's keywords
// are as before afterwards.
int ApplyMaterialPassWithKeywords(const SharedMaterialData& material, ShaderPassContext& context, Shader* shader,
    int passIndex, const ShaderPass& pass, ProgramVariant** outVariants = nullptr,
    const ShaderStateOverride* stateOverride = nullptr);

enum
{
    kBuiltinPerDrawGroupCount = 10,
};

// Where the groups of built-in per-renderer values lie in a program's "LudexPerDraw" buffer.
struct BuiltinPerRendererLayout
{
    uint32_t groupMask;
    int32_t bufferSize;
    int32_t groupOffset[kBuiltinPerDrawGroupCount];
    int32_t groupSize[kBuiltinPerDrawGroupCount];
    bool usesHalf;
};
void ResetLayout(BuiltinPerRendererLayout& layout);

// Whether a table entry has exactly this name (bytes compared).
bool IsBuiltinPerDrawName(const char* name);
// The member's group and index in the table (names compared without regard to ASCII case); false
// for other names.
bool FindBuiltinPerDrawMember(int32_t propertyId, int& outGroup, int& outMember);

struct PerDrawBufferMember
{
    int32_t propertyId;
    int32_t offset;
    int32_t arraySize;
    int32_t type;  // 0 float, 3 half
    uint8_t rows;
    uint8_t columns;
};

// Checks a "LudexPerDraw" buffer member by member; the first add error's code and name are kept.
class BuiltinPerRendererValidator
{
public:
    BuiltinPerRendererValidator();
    ~BuiltinPerRendererValidator();
    BuiltinPerRendererValidator(const BuiltinPerRendererValidator&) = delete;
    BuiltinPerRendererValidator& operator=(const BuiltinPerRendererValidator&) = delete;

    void BeginBuffer(int32_t size);
    // Does nothing once an error is kept.
    void AddMember(const PerDrawBufferMember& member);
    // The group checks; an error found here (7 or 18) replaces any earlier one. Answers it, or 0.
    int32_t Finish();
    void StoreLayout(BuiltinPerRendererLayout& out) const;

    int32_t GetErrorCode() const { return m_ErrorCode; }
    const core::string& GetErrorName() const { return m_ErrorName; }
    uint32_t GetGroupMask() const { return m_GroupMask; }

private:
    void SetError(int32_t code, const char* name);
    int32_t FinishCode();
    // The byte size of a group laid out by table order.
    int32_t GroupSize(int group) const;
    int32_t MemberStart(int group, int member) const;

    uint32_t m_GroupMask;
    int32_t m_ErrorCode;
    core::string m_ErrorName;
    int32_t m_BufferSize;
    int32_t m_HalfCount;
    int32_t m_FloatCount;
    uint8_t* m_ByteOwner;  // two bytes per buffer byte: group, member; 255 unclaimed
    int32_t m_GroupOffset[kBuiltinPerDrawGroupCount];
    int32_t m_GroupSize[kBuiltinPerDrawGroupCount];
};
