// LudexEngine.Material, LudexEngine.Shader and LudexEngine.ComputeShader: internal-call wrappers over
// the native material and shaders; by-name members convert the name with Shader.PropertyToID on every call.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Texture.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    // Both members are static, so no shader object is needed to call them. The number from
    // PropertyToID is what the id parameters of Material expect.
    struct Shader : Object
    {
        static Shader* Find(System::String* name);
        static int32_t PropertyToID(System::String* name);
    };

    struct ComputeShader : Object
    {
        // Raises ArgumentException when no kernel has the name.
        int32_t FindKernel(System::String* name);
    };

    // The by-name overloads are inline and only convert the name before calling the id form, so a
    // change of behaviour belongs in the id overload, where both kinds of caller get it. Callers
    // that use a property repeatedly can convert the name once and keep the id.
    struct Material : Object
    {
        void _ctor(Shader* shader);
        void _ctor(Material* source);
        void _ctor(System::String* contents);

        Shader* get_shader();
        void set_shader(Shader* value);
        int32_t get_renderQueue();
        void set_renderQueue(int32_t value);
        void EnableKeyword(System::String* keyword);
        void DisableKeyword(System::String* keyword);
        ostrel::Array<ostrel::Ref<System::String>>* get_shaderKeywords();
        void set_shaderKeywords(ostrel::Array<ostrel::Ref<System::String>>* value);
        int32_t get_passCount();
        bool SetPass(int32_t pass);
        void CopyPropertiesFromMaterial(Material* source);
        bool HasProperty(int32_t id);
        bool HasProperty(System::String* name) { return HasProperty(Shader::PropertyToID(name)); }

        void SetFloat(int32_t id, float value);
        void SetFloat(System::String* name, float value) { SetFloat(Shader::PropertyToID(name), value); }
        // The value is stored as a float, which holds every whole number exactly only up to
        // 16777216 in magnitude: 16777217 becomes 16777216.
        void SetInt(System::String* name, int32_t value) { SetFloat(name, static_cast<float>(value)); }
        float GetFloat(int32_t id);
        float GetFloat(System::String* name) { return GetFloat(Shader::PropertyToID(name)); }
        void SetColor(int32_t id, Color value);
        void SetColor(System::String* name, Color value) { SetColor(Shader::PropertyToID(name), value); }
        Color GetColor(int32_t id);
        Color GetColor(System::String* name) { return GetColor(Shader::PropertyToID(name)); }
        // Vectors travel as colours, with x, y, z, w in the places of r, g, b, a. This step
        // neither clamps nor scales, so (2, -1, 0, 1) is handed on with those same four numbers.
        void SetVector(int32_t id, Vector4 value) { SetColor(id, Color{value.x, value.y, value.z, value.w}); }
        void SetVector(System::String* name, Vector4 value) { SetVector(Shader::PropertyToID(name), value); }
        Vector4 GetVector(int32_t id)
        {
            // Reverses the mapping of SetVector component by component, so a property can be
            // written as a colour and read as a vector, or the other way round.
            const Color c = GetColor(id);
            return Vector4{c.r, c.g, c.b, c.a};
        }
        Vector4 GetVector(System::String* name) { return GetVector(Shader::PropertyToID(name)); }
        void SetMatrix(int32_t id, Matrix4x4 value);
        void SetTexture(int32_t id, Texture* texture);
        void SetTexture(System::String* name, Texture* texture) { SetTexture(Shader::PropertyToID(name), texture); }
        Texture* GetTexture(int32_t id);
        Texture* GetTexture(System::String* name) { return GetTexture(Shader::PropertyToID(name)); }
        void SetTextureOffset(int32_t id, Vector2 value);
        void SetTextureOffset(System::String* name, Vector2 value)
        {
            SetTextureOffset(Shader::PropertyToID(name), value);
        }
        void SetTextureScale(int32_t id, Vector2 value);
        void SetTextureScale(System::String* name, Vector2 value)
        {
            SetTextureScale(Shader::PropertyToID(name), value);
        }
        // The result is a copy: changing its x or y does nothing to the material until it is
        // passed to SetTextureOffset.
        Vector2 GetTextureOffset(int32_t id);
        Vector2 GetTextureOffset(System::String* name) { return GetTextureOffset(Shader::PropertyToID(name)); }
        Vector2 GetTextureScale(int32_t id);
        Vector2 GetTextureScale(System::String* name) { return GetTextureScale(Shader::PropertyToID(name)); }

        // These accessors are shorthands for two fixed property names, _Color and _MainTex. A
        // shader that names its properties differently has to be reached through the members that
        // take an id or a name.
        Color get_color();
        void set_color(Color value);
        Texture* get_mainTexture();
        void set_mainTexture(Texture* value);
        Vector2 get_mainTextureOffset();
        void set_mainTextureOffset(Vector2 value);
        Vector2 get_mainTextureScale();
        void set_mainTextureScale(Vector2 value);
    };

    // Identifier and ordering value are both int32_t, so the compiler will not notice one used in
    // place of the other; compare layers by the returned value.
    struct SortingLayer : System::Object
    {
        // The ordering value of the sorting layer with that identifier.
        static int32_t GetLayerValueFromID(int32_t id);
    };
}
