// The text component tests' fixture: a text component that records its dirty calls and the font and material
// operations its setters call, made on a game object of the UI event test's scene.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/Fontrix/FontrixText.h"
#include "Managed/Fontrix/Tests/FontrixInputFuzzInput.h"
#include "Managed/Fontrix/Tests/FontrixTagValueFuzzInput.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Testing/FuzzSupport.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

namespace UiEventTests
{
    // A text component that records its dirty calls ("V", "L", "M", "A") and the font and
    // material operations the setters call.
    struct RecordingText : Fontrix::FNX_Text
    {
        ostrel::Ref<System::String> calls;
        int32_t sizedArrays;

        void _ctor() { FNX_Text::_ctor(); }
        void Note(const char* what) { calls = System::String::Concat(calls, ostrel::NewString(what)); }
        void SetAllDirtyImpl() { Note("A"); }
        void SetVerticesDirtyImpl() { Note("V"); }
        void SetLayoutDirtyImpl() { Note("L"); }
        void SetMaterialDirtyImpl() { Note("M"); }
        void ApplyFontAssetImpl() { Note("f"); }
        void SetSharedMaterialImpl(Fontrix::Material* material)
        {
            m_sharedMaterial = material;
            Note("s");
        }
        void CrossFadeColorInternalImpl(LudexEngine::Color target, float duration, bool ignoreTimeScale, bool useAlpha)
        {
            char line[64];
            std::snprintf(line, sizeof(line), "[c %g %g %d %d]", double(target.a), double(duration),
                ignoreTimeScale ? 1 : 0, useAlpha ? 1 : 0);
            Note(line);
        }
        void CrossFadeAlphaInternalImpl(float alpha, float duration, bool ignoreTimeScale)
        {
            char line[64];
            std::snprintf(line, sizeof(line), "[a %g %g %d]", double(alpha), double(duration), ignoreTimeScale ? 1 : 0);
            Note(line);
        }
        int32_t SizeArraysImpl(ostrel::Array<Fontrix::FNX_InputChar>*)
        {
            ++sizedArrays;
            return 0;
        }
        // Each preferred-size pass as "size area-x area-y flag upper lower"; the size back as the result.
        LudexEngine::Vector2 ComputePreferredValuesImpl(float size, LudexEngine::Vector2 area, bool ignoreAutoSize)
        {
            char line[96];
            std::snprintf(line, sizeof(line), "[%g %g %g %d %g %g]", double(size), double(area.x), double(area.y),
                ignoreAutoSize ? 1 : 0, double(m_autoSizeUpperBound), double(m_autoSizeLowerBound));
            Note(line);
            return LudexEngine::Vector2{size * 2, size * 3};
        }
    };

    class FontrixTextTest : public UiEventTest
    {
    protected:
        RecordingText* NewText(const char* name = "Text")
        {
            GameObject* go = NewObject(name);
            auto* text = AddTest<RecordingText>(go, "RecordingText");
            if (text == nullptr)
                for (const std::string& message : m_Log.Messages())
                    ADD_FAILURE() << message;
            else
                Effect(text);  // what enabling it raised
            return text;
        }
        static std::string Narrow(System::String* s)
        {
            std::string out;
            for (int32_t i = 0; s != nullptr && i < s->length; ++i)
                out += char(s->chars[i]);
            return out;
        }
        static std::string Calls(RecordingText* text)
        {
            std::string out;
            if (text->calls.Get() != nullptr)
                for (int32_t i = 0; i < text->calls->length; ++i)
                    out += char(text->calls->chars[i]);
            return out;
        }
        // "PSI" for the raised flags, then the dirty calls; the flags are cleared after reading.
        static std::string Effect(RecordingText* text)
        {
            std::string out;
            out += text->m_propertiesChanged ? "P" : "-";
            out += text->m_sizeRecalcRequired ? "S" : "-";
            out += text->m_parseRequired ? "I" : "-";
            out += " " + Calls(text);
            text->m_propertiesChanged = text->m_sizeRecalcRequired = text->m_parseRequired = false;
            text->calls = nullptr;
            return out;
        }
    };
}
