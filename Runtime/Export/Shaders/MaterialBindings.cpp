// The internal calls of LudexEngine.Material, LudexEngine.Shader and LudexEngine.ComputeShader, and those of GL, Graphics and
// QualitySettings that build on the pass a script set.
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // An engine started again in the process does not take the pass a script set in the last one as
    // coming from a shader of its own that happens to reuse the instance ID.
    void ForgetScriptPassShader(void*)
    {
        Shader::ForgetLastScriptPassShader();
    }
    // Constructing this static registers the hook. Only the first of the two functions is given,
    // so the record is cleared when an engine starts and not when one shuts down.
    RegisterRuntimeInitializeAndCleanup s_ScriptPassShaderReset(&ForgetScriptPassShader, nullptr);

    // Raises for a null or destroyed material, so callers use the result without a test. Functions
    // that take a further object or string mostly call this first, so that a bad receiver is
    // reported before the other argument is touched.
    Material& Self(ScriptingObjectPtr self)
    {
        return ManagedSelf<Material>(self).GetReference();
    }

    // Lets a missing shader or texture reach the script as a null reference; GetManagedWrapper is
    // not called with null.
    ScriptingObjectPtr WrapperOrNull(Object* object)
    {
        return object != nullptr ? Scripting::GetManagedWrapper(object) : nullptr;
    }

    // Ties a new native material to the managed object whose constructor is running. Until then
    // that object has no native side, which is why the three creation functions hold it as a plain
    // object and do not resolve it through Self.
    Material* NewScriptMaterial(ScriptingObjectPtr managed, Material* material)
    {
        Scripting::ConnectScriptingWrapperToObject(managed, material);
        return material;
    }

    void Material_CreateWithShader(ScriptingObjectPtr managed, ScriptingObjectPtr shader)
    {
        ScriptingObjectHolder self(managed);
        // A null or destroyed shader raises here, naming the argument, before a native material
        // exists that would have to be undone.
        Shader& source = ManagedSelf<Shader>(shader).GetReferenceOrArgumentNull("shader");
        NewScriptMaterial(self.Get(), Material::CreateMaterial(&source, 0));
    }
    void Material_CreateWithMaterial(ScriptingObjectPtr managed, ScriptingObjectPtr source)
    {
        ScriptingObjectHolder self(managed);
        // Checked before the copy for the same reason as the shader above.
        Material& from = ManagedSelf<Material>(source).GetReferenceOrArgumentNull("source");
        NewScriptMaterial(self.Get(), Material::CreateMaterial(from, 0));
    }
    void Material_CreateWithString(ScriptingObjectPtr managed)
    {
        ScriptingObjectHolder self(managed);
        LUDEX_LOG_ERROR("Trying to create a material from string - this is no longer supported.");
        // The error does not stop the constructor: the object still gets a material, with the
        // default shader, so later calls on it find a native side.
        NewScriptMaterial(self.Get(), Material::CreateMaterial(Shader::GetDefault(), 0));
    }
    ScriptingObjectPtr Material_get_shader(ScriptingObjectPtr self)
    {
        return WrapperOrNull(Self(self).GetShader());
    }
    void Material_set_shader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
    {
        Material& material = Self(self);
        // GetPtr gives null for a null or destroyed shader, so clearing the shader does not raise
        // here, unlike passing null to the constructor.
        material.SetShader(ManagedSelf<Shader>(shader).GetPtr());
    }
    bool Material_HasProperty(ScriptingObjectPtr self, int32_t id)
    {
        return Self(self).HasProperty(id);
    }
    // Reads the queue in effect, while the setter below writes the custom queue, so do not count
    // on reading back exactly what was set.
    int32_t Material_get_renderQueue(ScriptingObjectPtr self)
    {
        return Self(self).GetActualRenderQueue();
    }
    void Material_set_renderQueue(ScriptingObjectPtr self, int32_t queue)
    {
        Self(self).SetCustomRenderQueue(queue);
    }
    void Material_EnableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
    {
        Material& material = Self(self);
        StringArgumentMarshaller text(keyword);
        material.EnableKeyword(text.GetCStringOrEmpty());
    }
    void Material_DisableKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
    {
        Material& material = Self(self);
        StringArgumentMarshaller text(keyword);
        material.DisableKeyword(text.GetCStringOrEmpty());
    }
    int32_t Material_get_passCount(ScriptingObjectPtr self)
    {
        return Self(self).GetPassCount();
    }
    // A pass of the active subshader that needs soft vegetation (flag bit 0) runs only where the current
    // quality level allows it.
    bool QualityLevelAllowsPass(Material& material, int pass)
    {
        // With no shader, no compiled form or no subshader there are no flags to read, and the
        // pass is allowed. The count has to be tested before the active subshader is fetched.
        Shader* shader = material.GetShader();
        const ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        if (compiled == nullptr || compiled->GetSubShaderCount() == 0)
            return true;
        const SubShader& subShader = compiled->GetActiveSubShader();
        // The range test comes first because GetPass is then dereferenced; a negative pass must
        // already have been refused by the caller. Only bit 0 matters: flags of 3 make the pass
        // depend on the quality level, flags of 2 do not.
        if (pass >= subShader.GetPassCount() || (subShader.GetPass(pass)->passFlags & 1u) == 0)
            return true;
        const QualitySettings* quality = GetQualitySettingsPtr();
        // Without quality settings nothing forbids the pass.
        return quality == nullptr || (quality->GetCurrentPassFlags() & 1u) != 0;
    }
    // Applies a pass and records its shader and vertex channels, which GL_Begin reads later for
    // immediate drawing. The result is true only when the pass was really set.
    bool Material_SetPass(ScriptingObjectPtr self, int32_t pass)
    {
        Material& material = Self(self);
        const int count = material.GetPassCount();
        // Valid passes run from 0 to count - 1: with two passes, 2 is logged and refused, and with
        // none every index is. This return and the next leave the record of the last script pass
        // as it was.
        if (pass < 0 || pass >= count)
        {
            LUDEX_LOG_ERROR_OBJECT(material.GetInstanceID(),
                "Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass,
                material.GetName(), count);
            return false;
        }
        if (!QualityLevelAllowsPass(material, pass))
            return false;
        // The record is set to -1 before the pass is applied, so the channels of an earlier pass
        // are not taken for this one's while the call runs. The real channels replace it just
        // after.
        Shader::SetLastScriptPass(material.GetShaderPPtr(), -1);
        const int32_t channels = material.SetPassWithShader(pass, GetGlobalPassContext(), 0);
        Shader::SetLastScriptPass(material.GetShaderPPtr(), channels);
        // Only -1 means failure; a pass that reports 0 channels still counts as set.
        return channels != -1;
    }
    void Material_CopyPropertiesFromMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source)
    {
        Material& material = Self(self);
        Material* from = ManagedSelf<Material>(source).GetPtr();
        // A null or destroyed source is logged against this material and changes nothing, where
        // the copying constructor raises.
        if (from == nullptr)
        {
            LUDEX_LOG_ERROR_OBJECT(material.GetInstanceID(), "Trying to copy properties from null material.");
            return;
        }
        material.CopyPropertiesFromMaterial(*from);
    }
    ScriptingArrayPtr Material_GetShaderKeywords(ScriptingObjectPtr self)
    {
        const std::vector<core::string> names = Self(self).GetShaderKeywords();
        // Elements are references to strings, hence the pointer size here and in the element
        // address below. A material without keywords gives an empty array, not null.
        ScriptingArrayPtr array = ScriptingApi::NewArray(GetCommonScriptingClasses().string, sizeof(void*),
            static_cast<intptr_t>(names.size()));
        for (size_t i = 0; i < names.size(); ++i)
        {
            ScriptingStringPtr text = ScriptingApi::NewStringWithLength(names[i].c_str(),
                static_cast<int32_t>(names[i].size()));
            // References are written into managed memory through StoreReference and not by plain
            // assignment; keep to that when changing the loop.
            ScriptingApi::StoreReference(ScriptingArrayElementPtr(array, sizeof(void*), static_cast<intptr_t>(i)),
                reinterpret_cast<ScriptingObjectPtr>(text));
        }
        return array;
    }
    void Material_SetShaderKeywords(ScriptingObjectPtr self, ScriptingArrayPtr names)
    {
        Material& material = Self(self);
        std::vector<core::string> keywords;
        // A null array is treated like an empty one, so the material receives an empty keyword
        // list and nothing is raised.
        const intptr_t count = names != nullptr ? ScriptingApi::ArrayLength(names) : 0;
        for (intptr_t i = 0; i < count; ++i)
        {
            ScriptingStringPtr name = *static_cast<ScriptingStringPtr*>(
                ScriptingArrayElementPtr(names, sizeof(void*), i));
            StringArgumentMarshaller text(name);
            // The text is copied into the list because its marshaller ends with each turn of the
            // loop.
            keywords.emplace_back(text.GetCStringOrEmpty());
        }
        // The whole list is handed over in one call, after all names have been read.
        material.SetShaderKeywords(keywords);
    }
    void Material_SetFloatImpl(ScriptingObjectPtr self, int32_t id, float value)
    {
        Self(self).SetFloat(id, value);
    }
    void Material_SetColorImpl_Injected(ScriptingObjectPtr self, int32_t id, const ColorRGBAf* color)
    {
        // The _Injected functions receive structures by address and read or write through it
        // directly, so the pointer must not be null.
        Self(self).SetColor(id, *color);
    }
    void Material_SetMatrixImpl_Injected(ScriptingObjectPtr self, int32_t id, const Matrix4x4f* matrix)
    {
        Self(self).SetMatrix(id, *matrix);
    }
    void Material_SetTextureImpl(ScriptingObjectPtr self, int32_t id, ScriptingObjectPtr texture)
    {
        Material& material = Self(self);
        // A null or destroyed texture is passed on as null and does not raise.
        material.SetTexture(id, ManagedSelf<Texture>(texture).GetPtr());
    }
    float Material_GetFloatImpl(ScriptingObjectPtr self, int32_t id)
    {
        return Self(self).GetFloat(id);
    }
    void Material_GetColorImpl_Injected(ScriptingObjectPtr self, int32_t id, ColorRGBAf* out)
    {
        *out = Self(self).GetColor(id);
    }
    ScriptingObjectPtr Material_GetTextureImpl(ScriptingObjectPtr self, int32_t id)
    {
        return WrapperOrNull(Self(self).GetTexture(id));
    }
    // Scale and offset are read together in one vector but set by the two separate functions
    // below.
    void Material_GetTextureScaleAndOffsetImpl_Injected(ScriptingObjectPtr self, int32_t id, Vector4f* out)
    {
        *out = Self(self).GetTextureScaleAndOffset(id);
    }
    void Material_SetTextureOffsetImpl_Injected(ScriptingObjectPtr self, int32_t id, const Vector2f* offset)
    {
        Self(self).SetTextureOffset(id, *offset);
    }
    void Material_SetTextureScaleImpl_Injected(ScriptingObjectPtr self, int32_t id, const Vector2f* scale)
    {
        Self(self).SetTextureScale(id, *scale);
    }

    ScriptingObjectPtr Shader_Find(ScriptingStringPtr name)
    {
        StringArgumentMarshaller text(name);
        // A shader that is not found comes back as null, unlike a missing kernel, which raises.
        return WrapperOrNull(ScriptMapper::FindShader(text.GetCStringOrEmpty()));
    }
    // A missing kernel is logged by the compute shader and raised to the script.
    int32_t ComputeShader_FindKernel(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        ComputeShader& shader = ManagedSelf<ComputeShader>(self).GetReference();
        StringArgumentMarshaller text(name);
        // For a null name the property stays as default constructed and the lookup still runs, so
        // that case goes through the same search as any other name.
        FastPropertyName property;
        if (name != nullptr)
            property.Init(text.GetCStringOrEmpty());
        const int kernel = shader.FindKernel(property.index);
        // Kernel 0 is valid; only a negative index means the name was not found.
        if (kernel < 0)
            Scripting::RaiseArgumentException("Kernel '%s' not found.", text.GetCStringOrEmpty());
        return kernel;
    }
    int32_t Shader_PropertyToID(ScriptingStringPtr name)
    {
        // Null gives -1 without raising; an empty string is not null and is looked up like any
        // other name.
        if (name == nullptr)
            return -1;
        StringArgumentMarshaller text(name);
        FastPropertyName property;
        property.Init(text.GetCStringOrEmpty());
        return property.index;
    }

    void GL_Vertex3(float x, float y, float z)
    {
        GetGfxDevice().ImmediateVertex(x, y, z);
    }
    void GL_ImmediateColor(float r, float g, float b, float a)
    {
        GetGfxDevice().ImmediateColor(r, g, b, a);
    }
    // Opens an immediate drawing that GL_Vertex3 and GL_ImmediateColor feed and GL_End closes. A
    // script sets a pass first, since the channels come from it.
    void GL_Begin(int32_t mode)
    {
        // Script modes (lines, line strip, triangles, triangle strip, quads) to device primitives.
        int primitive = -1;
        // The two numberings differ, so the mode cannot be passed through: quads arrive as 7 and
        // leave as 2, triangles arrive as 4 and leave as 0. Values in the gaps, such as 0, 3 and
        // 6, raise, and the code relies on the raise not returning, as primitive would still be
        // -1.
        switch (mode)
        {
            case 1: primitive = 3; break;
            case 2: primitive = 4; break;
            case 4: primitive = 0; break;
            case 5: primitive = 1; break;
            case 7: primitive = 2; break;
            default: Scripting::RaiseArgumentException("Invalid mode for GL.Begin: %i", mode);
        }
        // Channels are kept as a signed number so that -1 can mark a pass that was not set;
        // converted here, -1 becomes 0xFFFFFFFF, with every bit on.
        GetGfxDevice().ImmediateBegin(primitive, static_cast<uint32_t>(Shader::GetLastScriptPassChannels()));
    }
    void GL_End()
    {
        GetGfxDevice().ImmediateEnd();
    }

    // A fixed limit that does not depend on the graphics device.
    int32_t Graphics_Internal_GetMaxDrawMeshInstanceCount()
    {
        return 1023;
    }
    void Graphics_Blit2(ScriptingObjectPtr source, ScriptingObjectPtr destination)
    {
        // Source and destination may each be null or destroyed; they are then passed to the blit
        // as null.
        Texture* from = ManagedSelf<Texture>(source).GetPtr();
        RenderTexture* to = ManagedSelf<RenderTexture>(destination).GetPtr();
        // Every slice of an array source, else slice 0.
        const int slice = from != nullptr && from->GetDimension() == kTexDim2DArray ? -1 : 0;
        // The same slice value is given twice, and the scale of 1 and offset of 0 leave the image
        // unchanged in size and place. This form asks for the render target to be set every time,
        // while the material form below leaves that to the script.
        ImageFilters::Blit(GetGlobalPassContext(), from, to, slice, slice, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f),
            kBlitFlagSetRenderTarget);
    }
    void Graphics_Internal_BlitMaterial5(ScriptingObjectPtr source, ScriptingObjectPtr destination,
        ScriptingObjectPtr material, int32_t pass, uint8_t setRenderTarget)
    {
        // The material is the one required argument and is checked first; the exception calls it
        // mat.
        Material& with = ManagedSelf<Material>(material).GetReferenceOrArgumentNull("mat");
        Texture* from = ManagedSelf<Texture>(source).GetPtr();
        RenderTexture* to = ManagedSelf<RenderTexture>(destination).GetPtr();
        // The slice is chosen by the source's dimension, although it applies to the destination:
        // -1 for an array source, 0 for any other and for none.
        const int destinationSlice = from != nullptr && from->GetDimension() == kTexDim2DArray ? -1 : 0;
        // The pass index is not compared with the material's pass count here, as Material_SetPass
        // does; it goes to BlitMaterial as given.
        ImageFilters::BlitMaterial(GetGlobalPassContext(), from, to, destinationSlice, with, pass,
            setRenderTarget != 0 ? kBlitFlagSetRenderTarget : 0u, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    }

    // LudexEngine.Internal_DrawTextureArguments as scripts pass it.
    struct ScriptDrawTextureArguments
    {
        // Scripts pass the address of their own structure, so the order and size of the fields
        // must match the managed one. With rectangles, vectors and the colour of four floats each,
        // pass ends at byte 100 and a 64-bit build pads texture to 104.
        Rectf screenRect;
        Rectf sourceRect;
        int32_t leftBorder, rightBorder, topBorder, bottomBorder;
        ColorRGBAf color;
        Vector4f borderWidths;
        Vector4f cornerRadiuses;
        int32_t pass;
        // These two are managed references, not native pointers: they are resolved before drawing
        // and stored back through StoreReference.
        ScriptingObjectPtr texture;
        ScriptingObjectPtr mat;
    };
    // The record is written back with the wrappers of its texture and material (null for destroyed ones).
    void Graphics_Internal_DrawTexture(ScriptDrawTextureArguments* args)
    {
        // Must come first, since every line below reads through args.
        if (args == nullptr)
            Scripting::RaiseNullException();
        Texture* texture = ManagedSelf<Texture>(args->texture).GetPtr();
        Material* material = ManagedSelf<Material>(args->mat).GetPtr();
        // Drawn as a 32-bit colour.
        DrawGUITexture(args->screenRect, texture, args->sourceRect, args->leftBorder, args->rightBorder,
            args->topBorder, args->bottomBorder, args->color.ToColorRGBA32(), args->borderWidths, args->cornerRadiuses,
            material, args->pass);
        // Uses the pointers resolved before the draw: a live texture gets its own wrapper back,
        // and a destroyed one is replaced by null in the script's record.
        ScriptingApi::StoreReference(&args->texture, WrapperOrNull(texture));
        ScriptingApi::StoreReference(&args->mat, WrapperOrNull(material));
    }

    int32_t QualitySettings_get_activeColorSpace()
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        // Without player settings the answer is 0.
        return settings != nullptr ? settings->GetDesiredColorSpace() : 0;
    }
}

// Works only for functions named Material_ plus the managed member; the other classes below spell
// out their token and function.
#define MATERIAL_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Material, member, &Material_##member)

MATERIAL_BINDING(CreateWithShader)
MATERIAL_BINDING(CreateWithMaterial)
MATERIAL_BINDING(CreateWithString)
MATERIAL_BINDING(get_shader)
MATERIAL_BINDING(set_shader)
MATERIAL_BINDING(HasProperty)
MATERIAL_BINDING(get_renderQueue)
MATERIAL_BINDING(set_renderQueue)
MATERIAL_BINDING(EnableKeyword)
MATERIAL_BINDING(DisableKeyword)
MATERIAL_BINDING(get_passCount)
MATERIAL_BINDING(SetPass)
MATERIAL_BINDING(CopyPropertiesFromMaterial)
MATERIAL_BINDING(GetShaderKeywords)
MATERIAL_BINDING(SetShaderKeywords)
MATERIAL_BINDING(SetFloatImpl)
MATERIAL_BINDING(SetColorImpl_Injected)
MATERIAL_BINDING(SetMatrixImpl_Injected)
MATERIAL_BINDING(SetTextureImpl)
MATERIAL_BINDING(GetFloatImpl)
MATERIAL_BINDING(GetColorImpl_Injected)
MATERIAL_BINDING(GetTextureImpl)
MATERIAL_BINDING(GetTextureScaleAndOffsetImpl_Injected)
MATERIAL_BINDING(SetTextureOffsetImpl_Injected)
MATERIAL_BINDING(SetTextureScaleImpl_Injected)

LUDEX_BINDING_REGISTRATION(LudexEngine_Shader, Find, &Shader_Find)
LUDEX_BINDING_REGISTRATION(LudexEngine_Shader, PropertyToID, &Shader_PropertyToID)
LUDEX_BINDING_REGISTRATION(LudexEngine_ComputeShader, FindKernel, &ComputeShader_FindKernel)

LUDEX_BINDING_REGISTRATION(LudexEngine_GL, Vertex3, &GL_Vertex3)
LUDEX_BINDING_REGISTRATION(LudexEngine_GL, ImmediateColor, &GL_ImmediateColor)
LUDEX_BINDING_REGISTRATION(LudexEngine_GL, Begin, &GL_Begin)
LUDEX_BINDING_REGISTRATION(LudexEngine_GL, End, &GL_End)
LUDEX_BINDING_REGISTRATION(LudexEngine_Graphics, Internal_GetMaxDrawMeshInstanceCount,
    &Graphics_Internal_GetMaxDrawMeshInstanceCount)
LUDEX_BINDING_REGISTRATION(LudexEngine_Graphics, Blit2, &Graphics_Blit2)
LUDEX_BINDING_REGISTRATION(LudexEngine_Graphics, Internal_BlitMaterial5, &Graphics_Internal_BlitMaterial5)
LUDEX_BINDING_REGISTRATION(LudexEngine_Graphics, Internal_DrawTexture, &Graphics_Internal_DrawTexture)
LUDEX_BINDING_REGISTRATION(LudexEngine_QualitySettings, get_activeColorSpace, &QualitySettings_get_activeColorSpace)
