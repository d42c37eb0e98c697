// Declarations and bodies of the material and shader classes.
#include "Managed/LudexEngine.CoreModule/Material.h"
#include "Managed/InternalCall.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        // Same type as the array spelled out in the header's keyword accessors; the short name
        // serves this file only.
        typedef ostrel::Array<ostrel::Ref<System::String>> StringArray;

        // Each stub is called below like a plain function. For instance members the object goes
        // first as an explicit argument, and the stubs ending in _Injected take their structs by
        // address rather than by value.
        LUDEX_ICALL_STUB(s_SortingLayerValue, LudexEngine_SortingLayer, GetLayerValueFromID)
        LUDEX_ICALL_STUB(s_ShaderFind, LudexEngine_Shader, Find)
        LUDEX_ICALL_STUB(s_ComputeShaderFindKernel, LudexEngine_ComputeShader, FindKernel)
        LUDEX_ICALL_STUB(s_ShaderPropertyToID, LudexEngine_Shader, PropertyToID)
        LUDEX_ICALL_STUB(s_MaterialCreateWithShader, LudexEngine_Material, CreateWithShader)
        LUDEX_ICALL_STUB(s_MaterialCreateWithMaterial, LudexEngine_Material, CreateWithMaterial)
        LUDEX_ICALL_STUB(s_MaterialCreateWithString, LudexEngine_Material, CreateWithString)
        LUDEX_ICALL_STUB(s_MaterialGetShader, LudexEngine_Material, get_shader)
        LUDEX_ICALL_STUB(s_MaterialSetShader, LudexEngine_Material, set_shader)
        LUDEX_ICALL_STUB(s_MaterialHasProperty, LudexEngine_Material, HasProperty)
        LUDEX_ICALL_STUB(s_MaterialGetRenderQueue, LudexEngine_Material, get_renderQueue)
        LUDEX_ICALL_STUB(s_MaterialSetRenderQueue, LudexEngine_Material, set_renderQueue)
        LUDEX_ICALL_STUB(s_MaterialEnableKeyword, LudexEngine_Material, EnableKeyword)
        LUDEX_ICALL_STUB(s_MaterialDisableKeyword, LudexEngine_Material, DisableKeyword)
        LUDEX_ICALL_STUB(s_MaterialGetPassCount, LudexEngine_Material, get_passCount)
        LUDEX_ICALL_STUB(s_MaterialSetPass, LudexEngine_Material, SetPass)
        LUDEX_ICALL_STUB(s_MaterialCopyProperties, LudexEngine_Material, CopyPropertiesFromMaterial)
        LUDEX_ICALL_STUB(s_MaterialGetKeywords, LudexEngine_Material, GetShaderKeywords)
        LUDEX_ICALL_STUB(s_MaterialSetKeywords, LudexEngine_Material, SetShaderKeywords)
        LUDEX_ICALL_STUB(s_MaterialSetFloat, LudexEngine_Material, SetFloatImpl)
        LUDEX_ICALL_STUB(s_MaterialGetFloat, LudexEngine_Material, GetFloatImpl)
        LUDEX_ICALL_STUB(s_MaterialSetColor, LudexEngine_Material, SetColorImpl_Injected)
        LUDEX_ICALL_STUB(s_MaterialGetColor, LudexEngine_Material, GetColorImpl_Injected)
        LUDEX_ICALL_STUB(s_MaterialSetMatrix, LudexEngine_Material, SetMatrixImpl_Injected)
        LUDEX_ICALL_STUB(s_MaterialSetTexture, LudexEngine_Material, SetTextureImpl)
        LUDEX_ICALL_STUB(s_MaterialGetTexture, LudexEngine_Material, GetTextureImpl)
        LUDEX_ICALL_STUB(s_MaterialGetScaleOffset, LudexEngine_Material, GetTextureScaleAndOffsetImpl_Injected)
        LUDEX_ICALL_STUB(s_MaterialSetOffset, LudexEngine_Material, SetTextureOffsetImpl_Injected)
        LUDEX_ICALL_STUB(s_MaterialSetScale, LudexEngine_Material, SetTextureScaleImpl_Injected)

        int32_t MainColorID()
        {
            // Nothing is cached here: each use of the main colour builds the string and asks for
            // its id again. Code that touches the colour very often can keep the id and call
            // GetColor or SetColor itself.
            return Shader::PropertyToID(NewString("_Color"));
        }
        int32_t MainTextureID()
        {
            // The main texture, its offset and its scale all take their id from here, so the three
            // pairs of accessors address the same property.
            return Shader::PropertyToID(NewString("_MainTex"));
        }
    }

    Shader* Shader::Find(System::String* name)
    {
        // A failed lookup is not turned into an exception at this level; whatever the native call
        // returns goes straight to the caller.
        return s_ShaderFind(name);
    }
    int32_t Shader::PropertyToID(System::String* name)
    {
        // The by-name property members in the header and the two helpers above all pass through
        // this call, so its cost is paid once for each by-name access.
        return s_ShaderPropertyToID(name);
    }

    int32_t SortingLayer::GetLayerValueFromID(int32_t id)
    {
        return s_SortingLayerValue(id);
    }

    int32_t ComputeShader::FindKernel(System::String* name)
    {
        // Unlike Shader::Find, this lookup is made on one object, which is passed along with the
        // name, so the result belongs to that compute shader.
        return s_ComputeShaderFindKernel(this, name);
    }

    void Material::_ctor(Shader* shader)
    {
        // Static initialisation of LudexEngine::Object is requested before the native call
        // receives this object. Keep this order in all three constructors, since the native call
        // is handed an object whose base class should be ready by then.
        ostrel::ClassInit<Object>();
        s_MaterialCreateWithShader(this, shader);
    }
    void Material::_ctor(Material* source)
    {
        ostrel::ClassInit<Object>();
        s_MaterialCreateWithMaterial(this, source);
    }
    void Material::_ctor(System::String* /*contents*/)
    {
        ostrel::ClassInit<Object>();
        // The text argument is ignored: the parameter has no name and the stub gets only the
        // object, so two different strings lead to the same native call.
        s_MaterialCreateWithString(this);
    }

    // From here to HasProperty the members keep no managed copy of the state. Each getter asks the
    // native material again, and each setter takes effect through its native call alone, so there
    // is no cache to keep in step.
    Shader* Material::get_shader()
    {
        return s_MaterialGetShader(this);
    }
    void Material::set_shader(Shader* value)
    {
        s_MaterialSetShader(this, value);
    }
    int32_t Material::get_renderQueue()
    {
        return s_MaterialGetRenderQueue(this);
    }
    void Material::set_renderQueue(int32_t value)
    {
        s_MaterialSetRenderQueue(this, value);
    }
    void Material::EnableKeyword(System::String* keyword)
    {
        s_MaterialEnableKeyword(this, keyword);
    }
    void Material::DisableKeyword(System::String* keyword)
    {
        s_MaterialDisableKeyword(this, keyword);
    }
    StringArray* Material::get_shaderKeywords()
    {
        // Each read is a separate native call, so a loop over the keywords should fetch the array
        // once and hold on to it.
        return s_MaterialGetKeywords(this);
    }
    void Material::set_shaderKeywords(StringArray* value)
    {
        s_MaterialSetKeywords(this, value);
    }
    int32_t Material::get_passCount()
    {
        return s_MaterialGetPassCount(this);
    }
    bool Material::SetPass(int32_t pass)
    {
        // The index is forwarded without a range test here; get_passCount gives the number of
        // passes to compare it with.
        return s_MaterialSetPass(this, pass);
    }
    void Material::CopyPropertiesFromMaterial(Material* source)
    {
        // The receiver is the destination: values go from source into this material, and the
        // argument order of the stub follows that.
        s_MaterialCopyProperties(this, source);
    }
    bool Material::HasProperty(int32_t id)
    {
        return s_MaterialHasProperty(this, id);
    }

    void Material::SetFloat(int32_t id, float value)
    {
        // SetInt ends here too, after converting its integer to float, so the native side sees no
        // difference between the two.
        s_MaterialSetFloat(this, id, value);
    }
    float Material::GetFloat(int32_t id)
    {
        return s_MaterialGetFloat(this, id);
    }
    void Material::SetColor(int32_t id, Color value)
    {
        // The parameter is this call's own copy, so the pointer is valid only until the method
        // returns.
        s_MaterialSetColor(this, id, &value);
    }
    Color Material::GetColor(int32_t id)
    {
        // The native call writes its answer into this local. Starting from zeros keeps the
        // returned colour defined even if nothing is written.
        Color value{0.0f, 0.0f, 0.0f, 0.0f};
        s_MaterialGetColor(this, id, &value);
        return value;
    }
    void Material::SetMatrix(int32_t id, Matrix4x4 value)
    {
        // Passed by address like a colour, but with no by-name overload: a caller who has a name
        // must convert it with Shader::PropertyToID first.
        s_MaterialSetMatrix(this, id, &value);
    }
    void Material::SetTexture(int32_t id, Texture* texture)
    {
        s_MaterialSetTexture(this, id, texture);
    }
    Texture* Material::GetTexture(int32_t id)
    {
        return s_MaterialGetTexture(this, id);
    }
    void Material::SetTextureOffset(int32_t id, Vector2 value)
    {
        // Offset and scale are written by separate native calls, so changing one does not require
        // reading the other first. Reading differs: both getters use a single call that delivers
        // the two together.
        s_MaterialSetOffset(this, id, &value);
    }
    void Material::SetTextureScale(int32_t id, Vector2 value)
    {
        s_MaterialSetScale(this, id, &value);
    }
    Vector2 Material::GetTextureOffset(int32_t id)
    {
        Vector4 packed{0.0f, 0.0f, 0.0f, 0.0f};
        s_MaterialGetScaleOffset(this, id, &packed);
        // The scale comes first in the packed vector and the offset second. With packed (2, 3,
        // 0.5, 0.25) the offset is (0.5, 0.25), taken from z and w.
        return Vector2{packed.z, packed.w};
    }
    Vector2 Material::GetTextureScale(int32_t id)
    {
        Vector4 packed{0.0f, 0.0f, 0.0f, 0.0f};
        s_MaterialGetScaleOffset(this, id, &packed);
        // Takes the first half of the same layout: packed (2, 3, 0.5, 0.25) gives the scale (2,
        // 3). Asking for both scale and offset costs two native calls, each fetching all four
        // numbers.
        return Vector2{packed.x, packed.y};
    }

    Color Material::get_color()
    {
        return GetColor(MainColorID());
    }
    void Material::set_color(Color value)
    {
        SetColor(MainColorID(), value);
    }
    Texture* Material::get_mainTexture()
    {
        // Calls the stub directly, as the setter below does, while the colour, offset and scale
        // accessors go through the id overloads. A step added to GetTexture or SetTexture would
        // therefore have to be repeated in these two.
        return s_MaterialGetTexture(this, MainTextureID());
    }
    void Material::set_mainTexture(Texture* value)
    {
        s_MaterialSetTexture(this, MainTextureID(), value);
    }
    Vector2 Material::get_mainTextureOffset()
    {
        return GetTextureOffset(MainTextureID());
    }
    void Material::set_mainTextureOffset(Vector2 value)
    {
        SetTextureOffset(MainTextureID(), value);
    }
    Vector2 Material::get_mainTextureScale()
    {
        return GetTextureScale(MainTextureID());
    }
    void Material::set_mainTextureScale(Vector2 value)
    {
        SetTextureScale(MainTextureID(), value);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::Shader, LudexEngine::Object, Sealed)
{
    OSTREL_METHODS(Find, PropertyToID)
}

// The base is System::Object, as in the header, and the one method is static: a layer is
// represented here by its identifier, not by an engine object.
OSTREL_CLASS(LudexEngine::SortingLayer, System::Object, Sealed)
{
    OSTREL_METHODS(GetLayerValueFromID)
}

OSTREL_CLASS(LudexEngine::ComputeShader, LudexEngine::Object, Sealed)
{
    OSTREL_METHODS(FindKernel)
}

// Not marked Sealed, unlike the three classes above. A name with several overloads is listed once
// for each signature, because the bare name would not say which function is meant; SetInt and
// SetMatrix have one form each and go by name. Giving either of them a second form means switching
// its entry to the signature style.
OSTREL_CLASS(LudexEngine::Material, LudexEngine::Object)
{
    OSTREL_CTOR(void(LudexEngine::Shader*))
    OSTREL_CTOR(void(LudexEngine::Material*))
    OSTREL_CTOR(void(System::String*))
    OSTREL_METHODS(get_shader, set_shader, get_renderQueue, set_renderQueue, EnableKeyword, DisableKeyword)
    OSTREL_METHODS(get_shaderKeywords, set_shaderKeywords, get_passCount, SetPass, CopyPropertiesFromMaterial)
    OSTREL_OVERLOAD(HasProperty, bool(int32_t))
    OSTREL_OVERLOAD(HasProperty, bool(System::String*))
    OSTREL_OVERLOAD(SetFloat, void(int32_t, float))
    OSTREL_OVERLOAD(SetFloat, void(System::String*, float))
    OSTREL_METHOD(SetInt)
    OSTREL_OVERLOAD(GetFloat, float(int32_t))
    OSTREL_OVERLOAD(GetFloat, float(System::String*))
    OSTREL_OVERLOAD(SetColor, void(int32_t, LudexEngine::Color))
    OSTREL_OVERLOAD(SetColor, void(System::String*, LudexEngine::Color))
    OSTREL_OVERLOAD(GetColor, LudexEngine::Color(int32_t))
    OSTREL_OVERLOAD(GetColor, LudexEngine::Color(System::String*))
    OSTREL_OVERLOAD(SetVector, void(int32_t, LudexEngine::Vector4))
    OSTREL_OVERLOAD(SetVector, void(System::String*, LudexEngine::Vector4))
    OSTREL_OVERLOAD(GetVector, LudexEngine::Vector4(int32_t))
    OSTREL_OVERLOAD(GetVector, LudexEngine::Vector4(System::String*))
    OSTREL_METHOD(SetMatrix)
    OSTREL_OVERLOAD(SetTexture, void(int32_t, LudexEngine::Texture*))
    OSTREL_OVERLOAD(SetTexture, void(System::String*, LudexEngine::Texture*))
    OSTREL_OVERLOAD(GetTexture, LudexEngine::Texture*(int32_t))
    OSTREL_OVERLOAD(GetTexture, LudexEngine::Texture*(System::String*))
    OSTREL_OVERLOAD(SetTextureOffset, void(int32_t, LudexEngine::Vector2))
    OSTREL_OVERLOAD(SetTextureOffset, void(System::String*, LudexEngine::Vector2))
    OSTREL_OVERLOAD(SetTextureScale, void(int32_t, LudexEngine::Vector2))
    OSTREL_OVERLOAD(SetTextureScale, void(System::String*, LudexEngine::Vector2))
    OSTREL_OVERLOAD(GetTextureOffset, LudexEngine::Vector2(int32_t))
    OSTREL_OVERLOAD(GetTextureOffset, LudexEngine::Vector2(System::String*))
    OSTREL_OVERLOAD(GetTextureScale, LudexEngine::Vector2(int32_t))
    OSTREL_OVERLOAD(GetTextureScale, LudexEngine::Vector2(System::String*))
    OSTREL_METHODS(get_color, set_color, get_mainTexture, set_mainTexture, get_mainTextureOffset)
    OSTREL_METHODS(set_mainTextureOffset, get_mainTextureScale, set_mainTextureScale)
}
