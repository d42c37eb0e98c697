// The native halves of the font and text generator internal calls. Font calls take the managed font
// (null or destroyed: NullReferenceException); text generator calls take the address of the
// NativeTextGenerator that the managed generator owns (its managed side raises for a released one).
#include <cstring>
#include <unordered_set>
#include <vector>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/GUIText.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/UTF8.h"

namespace
{
    // Called first in the font calls that take a self, so a bad one raises before any string is
    // converted or any result written. Font_Internal_CreateFont does without it, because its
    // managed object has no native font yet.
    TextRendering::Font& FontSelf(ScriptingObjectPtr self)
    {
        return ManagedSelf<TextRendering::Font>(self).GetReference();
    }

    // The font gives only an instance ID; the PPtr turns it into the material, and the caller gets
    // that material's managed wrapper.
    ScriptingObjectPtr Font_get_material(ScriptingObjectPtr self)
    {
        PPtr<Material> material;
        material.SetInstanceID(FontSelf(self).GetDefaultMaterialInstanceID());
        return Scripting::GetManagedWrapper(static_cast<Material*>(material));
    }
    // Booleans cross to the managed side as one byte, 0 or 1, here and in the other calls that
    // answer yes or no.
    uint8_t Font_get_dynamic(ScriptingObjectPtr self)
    {
        return FontSelf(self).IsDynamic() ? 1 : 0;
    }
    int32_t Font_get_fontSize(ScriptingObjectPtr self)
    {
        return FontSelf(self).m_FontSize;
    }
    uint8_t Font_HasCharacter(ScriptingObjectPtr self, int32_t character)
    {
        return FontSelf(self).HasCharacter(character) ? 1 : 0;
    }

    // A font without an implementation gives an empty array, not an error. The names are copied
    // into a temporary array because the conversion works on that container.
    ScriptingArrayPtr Font_get_fontNames(ScriptingObjectPtr self)
    {
        TextRendering::FontImpl* impl = FontSelf(self).GetImpl();
        dynamic_array<core::string> names(kMemTempAlloc);
        if (impl != nullptr)
            names.assign(impl->m_FontNames.begin(), impl->m_FontNames.end());
        return CoreStringsToScriptingArray(names);
    }

    // A new, empty static font behind the managed one.
    void Font_Internal_CreateFont(ScriptingObjectPtr managed, ScriptingStringPtr name)
    {
        // Holds the managed object while the native font is set up; it is read back through the
        // holder at the end.
        ScriptingObjectHolder holder(managed);
        StringArgumentMarshaller fontName(name);
        auto* font = static_cast<TextRendering::Font*>(Object::Produce(TypeOf<TextRendering::Font>(),
            TypeOf<TextRendering::Font>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset and AwakeFromLoad bring the fresh object to a usable state before it gets its
        // name.
        font->Reset();
        font->AwakeFromLoad(0);
        font->SetName(fontName.GetString().c_str());
        // Connected last, so the managed font never refers to a native one that is only half set
        // up.
        Scripting::ConnectScriptingWrapperToObject(holder.Get(), font);
    }

    // Written only when the glyph is in the texture.
    uint8_t Font_GetCharacterInfo(ScriptingObjectPtr self, uint16_t character, TextRendering::ScriptCharacterInfo* info,
        int32_t size, int32_t style)
    {
        TextRendering::Font& font = FontSelf(self);
        // Filled in a local first, so a miss cannot leave the caller's record partly changed.
        TextRendering::ScriptCharacterInfo found{};
        if (!font.GetCharacterInfo(character, found, size, style))
            return 0;
        // The record is optional: with null the call still tells whether the glyph is there.
        if (info != nullptr)
            *info = found;
        return 1;
    }

    // Converts the managed string to UTF-16 units and has the font implementation cache their
    // glyphs at the given size and style. Does nothing when the font has no implementation.
    void Font_RequestCharactersInTexture(ScriptingObjectPtr self, ScriptingStringPtr characters, int32_t size,
        int32_t style)
    {
        TextRendering::Font& font = FontSelf(self);
        StringArgumentMarshaller text(characters);
        const core::string& utf8 = text.GetString();
        // UTF-16 never needs more units than UTF-8 needs bytes: a character of one to three bytes
        // takes one unit, one of four bytes takes two. The extra unit gives even an empty text a
        // real buffer.
        std::vector<uint16_t> units(utf8.size() + 1);
        size_t count = 0;
        ConvertUTF8ToUTF16(utf8.c_str(), utf8.size(), units.data(), &count);
        if (TextRendering::FontImpl* impl = font.GetImpl())
            impl->CacheFontForText(units.data(), int32_t(count), size, uint32_t(style), nullptr, 1.0f);
    }

    // The one entry to the native component for the text mesh calls below, which therefore raise
    // alike for a bad self.
    TextRenderingPrivate::TextMesh& TextMeshSelf(ScriptingObjectPtr self)
    {
        return ManagedSelf<TextRenderingPrivate::TextMesh>(self).GetReference();
    }
    ScriptingStringPtr TextMesh_get_text(ScriptingObjectPtr self)
    {
        return ScriptingApi::NewString(TextMeshSelf(self).GetText().c_str());
    }
    void TextMesh_set_text(ScriptingObjectPtr self, ScriptingStringPtr text)
    {
        // Resolved before the string is converted, so a destroyed component raises first.
        TextRenderingPrivate::TextMesh& mesh = TextMeshSelf(self);
        StringArgumentMarshaller value(text);
        mesh.SetText(value.GetString());
    }
    // GetFont falls back to the built-in font, so after a null font was set this returns the
    // default one, not null.
    ScriptingObjectPtr TextMesh_get_font(ScriptingObjectPtr self)
    {
        return Scripting::GetManagedWrapper(TextMeshSelf(self).GetFont());
    }
    // A null or destroyed font is stored as none.
    void TextMesh_set_font(ScriptingObjectPtr self, ScriptingObjectPtr font)
    {
        TextRenderingPrivate::TextMesh& mesh = TextMeshSelf(self);
        // GetPtr gives null for a destroyed font, where GetReference, used for self, raises.
        mesh.SetFont(font != nullptr ? ManagedSelf<TextRendering::Font>(font).GetPtr() : nullptr);
    }
    int32_t TextMesh_get_alignment(ScriptingObjectPtr self)
    {
        return TextMeshSelf(self).GetAlignment();
    }
    // The component stores 16 bits, so only the low half of the managed value arrives: 65537 would
    // be stored as 1. SetAlignment rebuilds the mesh only when the value changes.
    void TextMesh_set_alignment(ScriptingObjectPtr self, int32_t alignment)
    {
        TextMeshSelf(self).SetAlignment(int16_t(alignment));
    }

    // The same entry for the GUI text calls, which mirror the text mesh ones but work on their own
    // component class.
    TextRenderingPrivate::GUIText& GUITextSelf(ScriptingObjectPtr self)
    {
        return ManagedSelf<TextRenderingPrivate::GUIText>(self).GetReference();
    }
    ScriptingStringPtr GUIText_get_text(ScriptingObjectPtr self)
    {
        return ScriptingApi::NewString(GUITextSelf(self).GetText().c_str());
    }
    void GUIText_set_text(ScriptingObjectPtr self, ScriptingStringPtr text)
    {
        TextRenderingPrivate::GUIText& element = GUITextSelf(self);
        StringArgumentMarshaller value(text);
        element.SetText(value.GetString());
    }
    ScriptingObjectPtr GUIText_get_font(ScriptingObjectPtr self)
    {
        return Scripting::GetManagedWrapper(GUITextSelf(self).GetFontOrDefault());
    }
    // A null or destroyed font is stored as none.
    void GUIText_set_font(ScriptingObjectPtr self, ScriptingObjectPtr font)
    {
        TextRenderingPrivate::GUIText& element = GUITextSelf(self);
        element.SetFont(font != nullptr ? ManagedSelf<TextRendering::Font>(font).GetPtr() : nullptr);
    }
    int32_t GUIText_get_alignment(ScriptingObjectPtr self)
    {
        return GUITextSelf(self).GetAlignment();
    }
    // Narrowed to 16 bits as for the text mesh.
    void GUIText_set_alignment(ScriptingObjectPtr self, int32_t alignment)
    {
        GUITextSelf(self).SetAlignment(int16_t(alignment));
    }

    // Only null is caught here. Any other address is used as it stands, so it must come from
    // TextGenerator_Internal_Create and not have been destroyed yet.
    NativeTextGenerator& GeneratorSelf(void* self)
    {
        if (self == nullptr)
            Scripting::RaiseArgumentNullException("_ludex_self");
        return *static_cast<NativeTextGenerator*>(self);
    }

    // The native generators managed generators own. Managed ones never finalized leave theirs to the
    // engine's clean-up. Finalizers run on the runtime's finalizer thread, hence the lock.
    struct LiveTextGenerators
    {
        // Guards the set below; creation, destruction and the final clean-up all take it.
        Mutex mutex;
        std::unordered_set<NativeTextGenerator*> generators;
    };

    // Built on first use, by whichever of the create, destroy or clean-up calls comes first.
    LiveTextGenerators& LiveGenerators()
    {
        static LiveTextGenerators s_Live;
        return s_Live;
    }

    // The address returned is the handle the managed generator passes back to the other calls.
    // Allocation needs no lock; only the entry in the set does.
    void* TextGenerator_Internal_Create()
    {
        NativeTextGenerator* generator = LUDEX_NEW(NativeTextGenerator, kMemFont)();
        LiveTextGenerators& live = LiveGenerators();
        Mutex::AutoLock lock(live.mutex);
        live.generators.insert(generator);
        return generator;
    }
    // Looks the address up without reading through it, so a null, repeated or late call finds no
    // entry and does nothing. Being in the set is what gives the right to delete.
    void TextGenerator_Internal_Destroy(void* generator)
    {
        LiveTextGenerators& live = LiveGenerators();
        Mutex::AutoLock lock(live.mutex);
        // Freed already by the clean-up.
        if (live.generators.erase(static_cast<NativeTextGenerator*>(generator)) != 0)
            LUDEX_DELETE(static_cast<NativeTextGenerator*>(generator), kMemFont);
    }

    // After the runtime shut down, when no finalizer runs any more.
    void DestroyRemainingTextGenerators(void*)
    {
        LiveTextGenerators& live = LiveGenerators();
        Mutex::AutoLock lock(live.mutex);
        for (NativeTextGenerator* generator : live.generators)
            LUDEX_DELETE(generator, kMemFont);
        // Emptied so that a destroy call arriving afterwards finds nothing and does not delete a
        // second time.
        live.generators.clear();
    }

    // Registers only the clean-up; nothing has to be prepared at start, since the set builds
    // itself.
    RegisterRuntimeInitializeAndCleanup s_TextGeneratorCleanup(nullptr, DestroyRemainingTextGenerators);

    // Gathers the loose arguments into one settings record, converts the text and runs the
    // generator. The vectors come in as single floats and flags as bytes, which are turned into
    // true or false here. Results stay in the generator until the count and list calls below fetch
    // them.
    uint8_t TextGenerator_Populate_Internal_Injected(void* self, ScriptingStringPtr text, ScriptingObjectPtr font,
        const ColorRGBAf* color, int32_t fontSize, float scaleFactor, float lineSpacing, int32_t style,
        uint8_t richText, uint8_t resizeTextForBestFit, int32_t resizeTextMinSize, int32_t resizeTextMaxSize,
        int32_t verticalOverFlow, int32_t horizontalOverflow, uint8_t updateBounds, int32_t anchor, float extentsX,
        float extentsY, float pivotX, float pivotY, uint8_t generateOutOfBounds, uint8_t alignByGeometry,
        uint32_t* error)
    {
        NativeTextGenerator& generator = GeneratorSelf(self);
        TextGenerationSettings settings;
        // GetPtr does not raise, so a destroyed font reaches Populate as null instead of ending
        // the call here.
        settings.font = ManagedSelf<TextRendering::Font>(font).GetPtr();
        // A null colour keeps the default of the settings record.
        if (color != nullptr)
            settings.color = *color;
        settings.fontSize = fontSize;
        settings.scaleFactor = scaleFactor;
        settings.lineSpacing = lineSpacing;
        settings.fontStyle = style;
        settings.richText = richText != 0;
        settings.bestFit = resizeTextForBestFit != 0;
        settings.bestFitMinSize = resizeTextMinSize;
        settings.bestFitMaxSize = resizeTextMaxSize;
        settings.verticalOverflow = verticalOverFlow;
        settings.horizontalOverflow = horizontalOverflow;
        settings.updateBounds = updateBounds != 0;
        settings.anchor = anchor;
        settings.extents = Vector2f(extentsX, extentsY);
        settings.pivot = Vector2f(pivotX, pivotY);
        settings.keepOverflowingLines = generateOutOfBounds != 0;
        settings.alignByGeometry = alignByGeometry != 0;

        // The text goes through UTF-8 as every engine string does: an unpaired surrogate is laid out as U+FFFD.
        StringArgumentMarshaller utf8(text);
        const core::string& value = utf8.GetString();
        // One unit per UTF-8 byte plus one is enough, by the same count as in
        // Font_RequestCharactersInTexture; length then holds the units really written.
        std::vector<uint16_t> units(value.size() + 1);
        size_t length = 0;
        ConvertUTF8ToUTF16(value.c_str(), value.size(), units.data(), &length);
        // Starts at 0, so the caller reads 0 whenever Populate reports no error.
        uint32_t flags = 0;
        const bool populated = generator.Populate(units.data(), int32_t(length), settings, flags);
        // Written whether or not Populate succeeded, because a failure is when the caller needs
        // it.
        if (error != nullptr)
            *error = flags;
        return populated ? 1 : 0;
    }

    // Extents are a size only, so the rectangle always starts at 0, 0: extents of 200 by 50 give
    // the rectangle 0, 0, 200, 50.
    void TextGenerator_get_rectExtents_Injected(void* self, Rectf* result)
    {
        NativeTextGenerator& generator = GeneratorSelf(self);
        if (result != nullptr)
            *result = Rectf(0.0f, 0.0f, generator.rectExtents.x, generator.rectExtents.y);
    }
    int32_t TextGenerator_get_characterCount(void* self)
    {
        NativeTextGenerator& generator = GeneratorSelf(self);
        // Reports 0 unless the generator is marked as populated, even if records are still in the
        // vector. The list calls below do not look at that mark.
        return generator.populated ? int32_t(generator.characters.size()) : 0;
    }
    int32_t TextGenerator_get_lineCount(void* self)
    {
        NativeTextGenerator& generator = GeneratorSelf(self);
        return generator.populated ? int32_t(generator.lines.size()) : 0;
    }

    // Finds a field by name and returns its address inside the managed object, or null if the
    // class has no such field. The pointer is good only while the object stays alive and in place.
    int32_t* ListIntField(ScriptingObjectPtr list, ScriptingClassPtr klass, const char* name)
    {
        ScriptingFieldPtr field = ScriptingApi::ClassFindField(klass, name);
        return field != nullptr
            ? reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + ScriptingApi::FieldOffset(field))
            : nullptr;
    }

    // Replaces the list's contents with the records: a new backing array of exactly their number
    // when the old one is shorter, then the count set and the version moved on.
    void FillScriptList(ScriptingObjectPtr list, const void* records, size_t elementSize, size_t count,
        const char* nullMessage)
    {
        if (list == nullptr)
            Scripting::RaiseArgumentException("%s", nullMessage);
        ScriptingClassPtr klass = ScriptingApi::ObjectClass(list);
        ScriptingFieldPtr itemsField = Scripting::GetListItemsField(klass);
        // The list is written through its private fields. All are looked up before anything
        // changes, so a wrong kind of object raises with its contents untouched.
        int32_t* size = ListIntField(list, klass, "_size");
        int32_t* version = ListIntField(list, klass, "_version");
        if (itemsField == nullptr || size == nullptr || version == nullptr)
            Scripting::RaiseArgumentException("The list is not a list of generated text records.");
        auto* items = reinterpret_cast<ScriptingArrayPtr*>(
            reinterpret_cast<char*>(list) + ScriptingApi::FieldOffset(itemsField));
        ScriptingArrayPtr array = *items;
        // The records are copied as raw bytes, so the array's elements must have exactly the
        // native size; otherwise the copy would run past the end or land between elements. Only
        // the size is compared, not the element type.
        if (array == nullptr ||
            ScriptingApi::ArrayElementSize(ScriptingApi::ObjectClass(array)) != int32_t(elementSize))
            Scripting::RaiseArgumentException("The list does not hold %u-byte records.", unsigned(elementSize));
        // An array that is long enough is kept. For 10 records, one of 16 elements keeps its
        // length and its last 6 elements, while one of 4 is replaced by one of 10.
        if (size_t(ScriptingApi::ArrayLength32NotNull(array)) < count)
        {
            ScriptingClassPtr elementClass = ScriptingApi::ClassElementClass(ScriptingApi::ObjectClass(array));
            ScriptingArrayPtr grown = ScriptingApi::NewArray(elementClass, int32_t(elementSize), int32_t(count));
            if (grown == nullptr)
                Scripting::RaiseArgumentException("The list could not grow to %u records.", unsigned(count));
            // The old elements are not carried over, since the copy below fills the whole new
            // array.
            ScriptingApi::StoreReference(items, grown);
            array = grown;
        }
        // Skipped for no records: an empty array has no element 0 to take the address of.
        if (count != 0)
            std::memcpy(Scripting::GetArrayElementAddress(array, 0), records, count * elementSize);
        *size = int32_t(count);
        // Managed enumerators compare this number, so one still running over the list notices that
        // it changed.
        ++*version;
    }

    // UIVertex must match the managed record field for field, because the bytes are copied without
    // conversion; the same holds for UICharInfo and UILineInfo in the next two calls. A bad
    // generator address raises before the list is looked at.
    void TextGenerator_GetVerticesInternal(void* self, ScriptingObjectPtr vertices)
    {
        NativeTextGenerator& generator = GeneratorSelf(self);
        FillScriptList(vertices, generator.vertices.data(), sizeof(UIVertex), generator.vertices.size(),
            "The vertices list cannot be null");
    }
    // Replaces the whole list with the character records; with none, the list ends up empty but
    // keeps its array.
    void TextGenerator_GetCharactersInternal(void* self, ScriptingObjectPtr characters)
    {
        NativeTextGenerator& generator = GeneratorSelf(self);
        FillScriptList(characters, generator.characters.data(), sizeof(UICharInfo), generator.characters.size(),
            "The characters list cannot be null");
    }
    // One record per laid-out line, copied as they stand; a null list raises with the message
    // given here.
    void TextGenerator_GetLinesInternal(void* self, ScriptingObjectPtr lines)
    {
        NativeTextGenerator& generator = GeneratorSelf(self);
        FillScriptList(lines, generator.lines.data(), sizeof(UILineInfo), generator.lines.size(),
            "The lines list cannot be null");
    }
}

// Pastes the managed member name onto the prefix, so get_material registers Font_get_material. A
// native function must therefore be named exactly after its managed member, or the line does not
// compile. The other three macros below work alike with their own prefixes.
#define LUDEX_FONT_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Font, member, &Font_##member)
LUDEX_FONT_BINDING(get_material)
LUDEX_FONT_BINDING(get_dynamic)
LUDEX_FONT_BINDING(get_fontSize)
LUDEX_FONT_BINDING(HasCharacter)
LUDEX_FONT_BINDING(get_fontNames)
LUDEX_FONT_BINDING(Internal_CreateFont)
LUDEX_FONT_BINDING(GetCharacterInfo)
LUDEX_FONT_BINDING(RequestCharactersInTexture)
#undef LUDEX_FONT_BINDING
#define LUDEX_GUI_TEXT_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_GUIText, member, &GUIText_##member)
LUDEX_GUI_TEXT_BINDING(get_text)
LUDEX_GUI_TEXT_BINDING(set_text)
LUDEX_GUI_TEXT_BINDING(get_font)
LUDEX_GUI_TEXT_BINDING(set_font)
LUDEX_GUI_TEXT_BINDING(get_alignment)
LUDEX_GUI_TEXT_BINDING(set_alignment)
#undef LUDEX_GUI_TEXT_BINDING
#define LUDEX_TEXT_MESH_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_TextMesh, member, &TextMesh_##member)
LUDEX_TEXT_MESH_BINDING(get_text)
LUDEX_TEXT_MESH_BINDING(set_text)
LUDEX_TEXT_MESH_BINDING(get_font)
LUDEX_TEXT_MESH_BINDING(set_font)
LUDEX_TEXT_MESH_BINDING(get_alignment)
LUDEX_TEXT_MESH_BINDING(set_alignment)
#undef LUDEX_TEXT_MESH_BINDING
#define LUDEX_TEXT_GENERATOR_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_TextGenerator, member, &TextGenerator_##member)
LUDEX_TEXT_GENERATOR_BINDING(Internal_Create)
LUDEX_TEXT_GENERATOR_BINDING(Internal_Destroy)
LUDEX_TEXT_GENERATOR_BINDING(Populate_Internal_Injected)
LUDEX_TEXT_GENERATOR_BINDING(get_rectExtents_Injected)
LUDEX_TEXT_GENERATOR_BINDING(get_characterCount)
LUDEX_TEXT_GENERATOR_BINDING(get_lineCount)
LUDEX_TEXT_GENERATOR_BINDING(GetVerticesInternal)
LUDEX_TEXT_GENERATOR_BINDING(GetCharactersInternal)
LUDEX_TEXT_GENERATOR_BINDING(GetLinesInternal)
#undef LUDEX_TEXT_GENERATOR_BINDING
