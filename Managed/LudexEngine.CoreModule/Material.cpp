// Declarations and bodies of the material and shader classes.
#include "Managed/LudexEngine.CoreModule/Material.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        typedef ostrel::Array<ostrel::Ref<System::String>> StringArray;

        OSTREL_ICALL(s_ShaderFind, "LudexEngine.Shader::Find(System.String)", Shader*(System::String*))
        OSTREL_ICALL(s_ComputeShaderFindKernel, "LudexEngine.ComputeShader::FindKernel(System.String)",
            int32_t(ComputeShader*, System::String*))
        OSTREL_ICALL(s_ShaderPropertyToID, "LudexEngine.Shader::PropertyToID(System.String)", int32_t(System::String*))
        OSTREL_ICALL(s_MaterialCreateWithShader,
            "LudexEngine.Material::CreateWithShader(LudexEngine.Material,LudexEngine.Shader)", void(Material*, Shader*))
        OSTREL_ICALL(s_MaterialCreateWithMaterial,
            "LudexEngine.Material::CreateWithMaterial(LudexEngine.Material,LudexEngine.Material)",
            void(Material*, Material*))
        OSTREL_ICALL(s_MaterialCreateWithString, "LudexEngine.Material::CreateWithString(LudexEngine.Material)",
            void(Material*))
        OSTREL_ICALL(s_MaterialGetShader, "LudexEngine.Material::get_shader()", Shader*(Material*))
        OSTREL_ICALL(s_MaterialSetShader, "LudexEngine.Material::set_shader(LudexEngine.Shader)",
            void(Material*, Shader*))
        OSTREL_ICALL(s_MaterialHasProperty, "LudexEngine.Material::HasProperty(System.Int32)", bool(Material*, int32_t))
        OSTREL_ICALL(s_MaterialGetRenderQueue, "LudexEngine.Material::get_renderQueue()", int32_t(Material*))
        OSTREL_ICALL(s_MaterialSetRenderQueue, "LudexEngine.Material::set_renderQueue(System.Int32)",
            void(Material*, int32_t))
        OSTREL_ICALL(s_MaterialEnableKeyword, "LudexEngine.Material::EnableKeyword(System.String)",
            void(Material*, System::String*))
        OSTREL_ICALL(s_MaterialDisableKeyword, "LudexEngine.Material::DisableKeyword(System.String)",
            void(Material*, System::String*))
        OSTREL_ICALL(s_MaterialGetPassCount, "LudexEngine.Material::get_passCount()", int32_t(Material*))
        OSTREL_ICALL(s_MaterialSetPass, "LudexEngine.Material::SetPass(System.Int32)", bool(Material*, int32_t))
        OSTREL_ICALL(s_MaterialCopyProperties, "LudexEngine.Material::CopyPropertiesFromMaterial(LudexEngine.Material)",
            void(Material*, Material*))
        OSTREL_ICALL(s_MaterialGetKeywords, "LudexEngine.Material::GetShaderKeywords()", StringArray*(Material*))
        OSTREL_ICALL(s_MaterialSetKeywords, "LudexEngine.Material::SetShaderKeywords(System.String[])",
            void(Material*, StringArray*))
        OSTREL_ICALL(s_MaterialSetFloat, "LudexEngine.Material::SetFloatImpl(System.Int32,System.Single)",
            void(Material*, int32_t, float))
        OSTREL_ICALL(s_MaterialGetFloat, "LudexEngine.Material::GetFloatImpl(System.Int32)", float(Material*, int32_t))
        OSTREL_ICALL(s_MaterialSetColor, "LudexEngine.Material::SetColorImpl_Injected(System.Int32,LudexEngine.Color&)",
            void(Material*, int32_t, Color*))
        OSTREL_ICALL(s_MaterialGetColor, "LudexEngine.Material::GetColorImpl_Injected(System.Int32,LudexEngine.Color&)",
            void(Material*, int32_t, Color*))
        OSTREL_ICALL(s_MaterialSetMatrix,
            "LudexEngine.Material::SetMatrixImpl_Injected(System.Int32,LudexEngine.Matrix4x4&)",
            void(Material*, int32_t, Matrix4x4*))
        OSTREL_ICALL(s_MaterialSetTexture, "LudexEngine.Material::SetTextureImpl(System.Int32,LudexEngine.Texture)",
            void(Material*, int32_t, Object*))
        OSTREL_ICALL(s_MaterialGetTexture, "LudexEngine.Material::GetTextureImpl(System.Int32)",
            Object*(Material*, int32_t))
        OSTREL_ICALL(s_MaterialGetScaleOffset,
            "LudexEngine.Material::GetTextureScaleAndOffsetImpl_Injected(System.Int32,LudexEngine.Vector4&)",
            void(Material*, int32_t, Vector4*))
        OSTREL_ICALL(s_MaterialSetOffset,
            "LudexEngine.Material::SetTextureOffsetImpl_Injected(System.Int32,LudexEngine.Vector2&)",
            void(Material*, int32_t, Vector2*))
        OSTREL_ICALL(s_MaterialSetScale,
            "LudexEngine.Material::SetTextureScaleImpl_Injected(System.Int32,LudexEngine.Vector2&)",
            void(Material*, int32_t, Vector2*))

        int32_t MainColorID()
        {
            return Shader::PropertyToID(NewString("_Color"));
        }
        int32_t MainTextureID()
        {
            return Shader::PropertyToID(NewString("_MainTex"));
        }
    }

    Shader* Shader::Find(System::String* name)
    {
        return s_ShaderFind(name);
    }
    int32_t Shader::PropertyToID(System::String* name)
    {
        return s_ShaderPropertyToID(name);
    }

    int32_t ComputeShader::FindKernel(System::String* name)
    {
        return s_ComputeShaderFindKernel(this, name);
    }

    void Material::_ctor(Shader* shader)
    {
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
        s_MaterialCreateWithString(this);
    }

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
        return s_MaterialSetPass(this, pass);
    }
    void Material::CopyPropertiesFromMaterial(Material* source)
    {
        s_MaterialCopyProperties(this, source);
    }
    bool Material::HasProperty(int32_t id)
    {
        return s_MaterialHasProperty(this, id);
    }

    void Material::SetFloat(int32_t id, float value)
    {
        s_MaterialSetFloat(this, id, value);
    }
    float Material::GetFloat(int32_t id)
    {
        return s_MaterialGetFloat(this, id);
    }
    void Material::SetColor(int32_t id, Color value)
    {
        s_MaterialSetColor(this, id, &value);
    }
    Color Material::GetColor(int32_t id)
    {
        Color value{0.0f, 0.0f, 0.0f, 0.0f};
        s_MaterialGetColor(this, id, &value);
        return value;
    }
    void Material::SetMatrix(int32_t id, Matrix4x4 value)
    {
        s_MaterialSetMatrix(this, id, &value);
    }
    void Material::SetTexture(int32_t id, Object* texture)
    {
        s_MaterialSetTexture(this, id, texture);
    }
    Object* Material::GetTexture(int32_t id)
    {
        return s_MaterialGetTexture(this, id);
    }
    void Material::SetTextureOffset(int32_t id, Vector2 value)
    {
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
        return Vector2{packed.z, packed.w};
    }
    Vector2 Material::GetTextureScale(int32_t id)
    {
        Vector4 packed{0.0f, 0.0f, 0.0f, 0.0f};
        s_MaterialGetScaleOffset(this, id, &packed);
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
    Object* Material::get_mainTexture()
    {
        return s_MaterialGetTexture(this, MainTextureID());
    }
    void Material::set_mainTexture(Object* value)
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

OSTREL_CLASS(LudexEngine::ComputeShader, LudexEngine::Object, Sealed)
{
    OSTREL_METHODS(FindKernel)
}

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
    OSTREL_OVERLOAD(SetTexture, void(int32_t, LudexEngine::Object*))
    OSTREL_OVERLOAD(SetTexture, void(System::String*, LudexEngine::Object*))
    OSTREL_OVERLOAD(GetTexture, LudexEngine::Object*(int32_t))
    OSTREL_OVERLOAD(GetTexture, LudexEngine::Object*(System::String*))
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
