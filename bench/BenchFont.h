/*
 * Assembles a font from engine objects on the first call of BenchFont and returns the same pointer
 * from then on. The object model has to be running before that call, since the font and its
 * texture both come from Object::Produce.
 */
#pragma once

// A dynamic font over the system's DejaVu Sans for benchmarks that lay out text, made once.

#include <fstream>
#include <iterator>

#include "Modules/TextRendering/Font.h"
#include "Runtime/Graphics/Texture2D.h"

constexpr const char* kBenchFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int32_t kBenchFontSize = 16;

template<class T>
T* ProduceBenchObject()
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

inline TextRendering::Font* BenchFont()
{
    static TextRendering::Font* font = [] {
        TextRendering::Font* made = ProduceBenchObject<TextRendering::Font>();
        made->m_Texture = PPtr<Texture>(ProduceBenchObject<Texture2D>());
        made->m_FontSize = kBenchFontSize;
        TextRendering::FontImpl* impl = made->GetImpl();
        impl->m_ConvertCase = TextRendering::kDynamicFontConvertCase;
        std::ifstream file(kBenchFontPath, std::ios::binary);
        // A file that cannot be opened yields no characters and leaves m_FontData empty.
        impl->m_FontData.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        impl->m_FontNames.push_back(core::string("DejaVu Sans"));
        // Comes last, so that it sees the texture, size, font bytes and name already set.
        made->AwakeFromLoad(0);
        return made;
    }();
    return font;
}
