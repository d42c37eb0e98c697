// The font's members and texture-rebuilt notification, the text generator with its cache and
// settings validation, and the module's declarations.
#include "Managed/LudexEngine.TextRenderingModule/TextRenderingModule.h"

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"

namespace LudexEngine::TextRenderingModule
{
    namespace
    {
        // Connects fonts, GUI text, text meshes and the text generator to the native engine
        // through the call stubs below. Most members only forward to their stub, while
        // TextGenerator adds state: it validates the settings, runs the native layout, remembers
        // the last string, settings and error code, and fetches vertices, characters and lines
        // when first asked. Text has to be populated before those results are read, and each new
        // layout replaces the one before it, including layouts run just to measure a width or
        // height. The macros at the end declare the types and their members to the runtime.
        LUDEX_ICALL_STUB(s_FontGetMaterial, LudexEngine_Font, get_material)
        LUDEX_ICALL_STUB(s_FontGetDynamic, LudexEngine_Font, get_dynamic)
        LUDEX_ICALL_STUB(s_FontGetFontSize, LudexEngine_Font, get_fontSize)
        LUDEX_ICALL_STUB(s_FontHasCharacter, LudexEngine_Font, HasCharacter)
        LUDEX_ICALL_STUB(s_FontGetFontNames, LudexEngine_Font, get_fontNames)
        LUDEX_ICALL_STUB(s_FontCreate, LudexEngine_Font, Internal_CreateFont)
        LUDEX_ICALL_STUB(s_FontGetCharacterInfo, LudexEngine_Font, GetCharacterInfo)
        LUDEX_ICALL_STUB(s_FontRequestCharacters, LudexEngine_Font, RequestCharactersInTexture)

        LUDEX_ICALL_STUB(s_GUITextGetText, LudexEngine_GUIText, get_text)
        LUDEX_ICALL_STUB(s_GUITextSetText, LudexEngine_GUIText, set_text)
        LUDEX_ICALL_STUB(s_GUITextGetFont, LudexEngine_GUIText, get_font)
        LUDEX_ICALL_STUB(s_GUITextSetFont, LudexEngine_GUIText, set_font)
        LUDEX_ICALL_STUB(s_GUITextGetAlignment, LudexEngine_GUIText, get_alignment)
        LUDEX_ICALL_STUB(s_GUITextSetAlignment, LudexEngine_GUIText, set_alignment)

        LUDEX_ICALL_STUB(s_TextMeshGetText, LudexEngine_TextMesh, get_text)
        LUDEX_ICALL_STUB(s_TextMeshSetText, LudexEngine_TextMesh, set_text)
        LUDEX_ICALL_STUB(s_TextMeshGetFont, LudexEngine_TextMesh, get_font)
        LUDEX_ICALL_STUB(s_TextMeshSetFont, LudexEngine_TextMesh, set_font)
        LUDEX_ICALL_STUB(s_TextMeshGetAlignment, LudexEngine_TextMesh, get_alignment)
        LUDEX_ICALL_STUB(s_TextMeshSetAlignment, LudexEngine_TextMesh, set_alignment)

        LUDEX_ICALL_STUB(s_GeneratorInternalCreate, LudexEngine_TextGenerator, Internal_Create)
        LUDEX_ICALL_STUB(s_GeneratorInternalDestroy, LudexEngine_TextGenerator, Internal_Destroy)
        LUDEX_ICALL_STUB(s_GeneratorPopulate, LudexEngine_TextGenerator, Populate_Internal_Injected)
        LUDEX_ICALL_STUB(s_GeneratorGetRectExtents, LudexEngine_TextGenerator, get_rectExtents_Injected)
        LUDEX_ICALL_STUB(s_GeneratorGetCharacterCount, LudexEngine_TextGenerator, get_characterCount)
        LUDEX_ICALL_STUB(s_GeneratorGetLineCount, LudexEngine_TextGenerator, get_lineCount)
        LUDEX_ICALL_STUB(s_GeneratorGetVertices, LudexEngine_TextGenerator, GetVerticesInternal)
        LUDEX_ICALL_STUB(s_GeneratorGetCharacters, LudexEngine_TextGenerator, GetCharactersInternal)
        LUDEX_ICALL_STUB(s_GeneratorGetLines, LudexEngine_TextGenerator, GetLinesInternal)

        bool IsLiveObject(LudexEngine::Object* object)
        {
            // Uses the engine object's own conversion to bool rather than a pointer test, so the
            // engine decides which references count as live.
            return LudexEngine::Object::op_Implicit(object);
        }

        // Logs the format with one argument through the context's log.
        void LogWithName(LogType type, LudexEngine::Object* context, const char* format, System::Object* argument)
        {
            // The formatting calls take an object array, so the single argument is wrapped; slot 0
            // is what {0} in the format refers to.
            auto* arguments = ObjectArray::New(1);
            (*arguments)[0] = argument;
            // Just two outcomes: Warning goes to the warning log, and a different type passed here
            // is logged as an error.
            if (type == LogType::Warning)
                Debug::LogWarningFormat(context, ostrel::NewString(format), arguments);
            else
                Debug::LogErrorFormat(context, ostrel::NewString(format), arguments);
        }

        template<typename T>
        System::Collections::Generic::List<T>* NewListWithCapacity(int32_t capacity)
        {
            auto* list = ostrel::New<System::Collections::Generic::List<T>>();
            // Reserves room without adding elements: the list still has a count of 0, and the
            // native fetch fills it later.
            list->set_Capacity(capacity);
            return list;
        }
    }

    // ---- font ---------------------------------------------------------------------------------

    void Font::InvokeTextureRebuilt_Internal(Font* font)
    {
        // Reads the handler into a local once, so the null test and the call see the same
        // delegate. With no subscriber the step is skipped.
        if (TextureRebuiltHandler* handler = textureRebuilt.Get())
            handler->Invoke(font);
        // Runs second and takes no argument, as it belongs to this one font. It is read after the
        // handler has returned, so a callback replaced by that handler is already the new one; an
        // exception thrown there means this step is not reached.
        if (FontTextureRebuildCallback* callback = ostrel::Ref<Font>(font)->textureRebuildCallback.Get())
            callback->Invoke();
    }

    Material* Font::get_material()
    {
        // Like the other font properties, this asks the native side on each call and keeps no copy
        // here, so code in a tight loop may prefer to hold the result in a local.
        return s_FontGetMaterial(this);
    }
    bool Font::get_dynamic()
    {
        return s_FontGetDynamic(this);
    }
    int32_t Font::get_fontSize()
    {
        return s_FontGetFontSize(this);
    }
    bool Font::HasCharacter(int32_t c)
    {
        return s_FontHasCharacter(this, c);
    }

    void Font::_ctor(System::String* name)
    {
        // The native font is created for this managed object by passing it along as self, so the
        // other members have something to work on once construction ends.
        Internal_CreateFont(this, name);
    }

    void Font::Internal_CreateFont(Font* self, System::String* name)
    {
        s_FontCreate(self, name);
    }

    ostrel::Array<ostrel::Ref<System::String>>* Font::get_fontNames()
    {
        return s_FontGetFontNames(this);
    }

    bool Font::GetCharacterInfo(char16_t ch, CharacterInfo* info, int32_t size, int32_t style)
    {
        // The full form of three overloads. The result arrives through info, and the return value
        // tells whether the lookup succeeded, so info should be read only after a true.
        return s_FontGetCharacterInfo(this, ch, info, size, style);
    }

    void Font::RequestCharactersInTexture(System::String* characters, int32_t size, int32_t style)
    {
        // Hands over the characters with one size and style. Text that mixes sizes or styles needs
        // one request for each combination.
        s_FontRequestCharacters(this, characters, size, style);
    }

    // ---- GUI text -----------------------------------------------------------------------------

    System::String* GUIText::get_text()
    {
        // The text lives in the native component: the getter asks for it each time and the setter
        // passes the new value straight on, with no comparison against the old one.
        return s_GUITextGetText(this);
    }
    void GUIText::set_text(System::String* value)
    {
        s_GUITextSetText(this, value);
    }
    Font* GUIText::get_font()
    {
        return s_GUITextGetFont(this);
    }
    void GUIText::set_font(Font* value)
    {
        s_GUITextSetFont(this, value);
    }
    int32_t GUIText::get_alignment()
    {
        return s_GUITextGetAlignment(this);
    }
    void GUIText::set_alignment(int32_t value)
    {
        s_GUITextSetAlignment(this, value);
    }

    // ---- text mesh ----------------------------------------------------------------------------

    System::String* TextMesh::get_text()
    {
        // Mirrors the GUI text members but goes through its own stubs, because the two types
        // derive from different bases and have separate native entries.
        return s_TextMeshGetText(this);
    }
    void TextMesh::set_text(System::String* value)
    {
        s_TextMeshSetText(this, value);
    }
    Font* TextMesh::get_font()
    {
        return s_TextMeshGetFont(this);
    }
    void TextMesh::set_font(Font* value)
    {
        s_TextMeshSetFont(this, value);
    }
    int32_t TextMesh::get_alignment()
    {
        return s_TextMeshGetAlignment(this);
    }
    void TextMesh::set_alignment(int32_t value)
    {
        s_TextMeshSetAlignment(this, value);
    }

    // ---- generation settings ------------------------------------------------------------------

    bool TextGenerationSettings::CompareColors(Color left, Color right)
    {
        // Compares all four channels, alpha included, with a tolerance, so rounding noise in a
        // computed colour does not force a new layout.
        return Mathf::Approximately(left.r, right.r) && Mathf::Approximately(left.g, right.g) &&
            Mathf::Approximately(left.b, right.b) && Mathf::Approximately(left.a, right.a);
    }

    bool TextGenerationSettings::CompareVector2(Vector2 left, Vector2 right)
    {
        return Mathf::Approximately(left.x, right.x) && Mathf::Approximately(left.y, right.y);
    }

    bool TextGenerationSettings::Equals(TextGenerationSettings other)
    {
        // Decides whether PopulateWithError may reuse its last layout. Floats are compared
        // approximately, integers and flags exactly, and fonts through the engine's equality
        // operator rather than by pointer. The && chain stops at the first difference, so the font
        // comparison, placed last, runs only when the rest agree.
        return CompareColors(color, other.color) && fontSize == other.fontSize &&
            Mathf::Approximately(scaleFactor, other.scaleFactor) && resizeTextMinSize == other.resizeTextMinSize &&
            resizeTextMaxSize == other.resizeTextMaxSize && Mathf::Approximately(lineSpacing, other.lineSpacing) &&
            fontStyle == other.fontStyle && richText == other.richText && textAnchor == other.textAnchor &&
            alignByGeometry == other.alignByGeometry && resizeTextForBestFit == other.resizeTextForBestFit &&
            updateBounds == other.updateBounds && horizontalOverflow == other.horizontalOverflow &&
            verticalOverflow == other.verticalOverflow && CompareVector2(generationExtents, other.generationExtents) &&
            CompareVector2(pivot, other.pivot) && LudexEngine::Object::op_Equality(font, other.font);
    }

    // ---- text generator -----------------------------------------------------------------------

    void TextGenerator::_ctor(int32_t initialCapacity)
    {
        m_Ptr.value = s_GeneratorInternalCreate();
        // Four vertices for each character, with room for one extra character: an initialCapacity
        // of 50 reserves 51 * 4 = 204 vertices and, below, 51 character records. These are
        // starting capacities, not limits.
        m_Verts = NewListWithCapacity<UIVertex>((initialCapacity + 1) * 4);
        m_Characters = NewListWithCapacity<UICharInfo>(initialCapacity + 1);
        // The line count cannot be derived from the character count, so a fixed starting capacity
        // is used.
        m_Lines = NewListWithCapacity<UILineInfo>(20);
    }

    void TextGenerator::Dispose()
    {
        // Destroys the native generator only if a pointer was held. Finalize comes through here as
        // well, so a Dispose followed by finalization relies on Take leaving m_Ptr empty;
        // otherwise the generator would be destroyed twice.
        if (void* generator = PlainWrapper::Take(m_Ptr))
            s_GeneratorInternalDestroy(generator);
    }

    void TextGenerator::Finalize()
    {
        // Fallback for a generator that was dropped without Dispose; the native memory is not
        // released by the garbage collector on its own.
        Dispose();
    }

    // Works on a by-value copy, so the caller's settings, and those already stored in
    // m_LastSettings, keep the values that are cleared here.
    TextGenerationSettings TextGenerator::ValidatedSettings(TextGenerationSettings settings)
    {
        Font* font = settings.font;
        const bool live = IsLiveObject(font);
        // The && keeps get_dynamic from being called on a font that is not live. A live dynamic
        // font supports everything checked below, so its settings go through unchanged.
        if (live && font->get_dynamic())
            return settings;
        if (settings.fontSize != 0 || settings.fontStyle != 0)
        {
            // Warns only for a live font, since the message needs its name. For a dead or null
            // font the overrides are still cleared, but silently.
            if (live)
                LogWithName(LogType::Warning, font,
                    "Font size and style overrides are only supported for dynamic fonts. Font '{0}' is not dynamic.",
                    font->get_name());
            // Both are reset even if only one was set: size 24 with style 0 gives one warning and
            // leaves 0 and 0.
            settings.fontSize = 0;
            settings.fontStyle = 0;
        }
        // Checked separately from size and style, so a request that uses both features on a static
        // font logs two warnings.
        if (settings.resizeTextForBestFit)
        {
            if (live)
                LogWithName(LogType::Warning, font,
                    "Best fit is only supported for dynamic fonts. Font '{0}' is not dynamic.", font->get_name());
            settings.resizeTextForBestFit = false;
        }
        return settings;
    }

    int32_t TextGenerator::PopulateAlways(System::String* str, TextGenerationSettings settings)
    {
        m_LastString = str;
        m_HasGenerated = true;
        // Marks the three lists as stale. Without this, get_verts, get_characters and get_lines
        // would go on returning data from the previous text.
        m_CachedVerts = false;
        m_CachedCharacters = false;
        m_CachedLines = false;
        // Stores the settings as requested, before validation. If the validated copy were kept, a
        // size of 24 on a static font would be stored as 0, the next identical request would
        // compare 24 with 0, and the layout and its warning would be repeated every time.
        m_LastSettings = settings;
        TextGenerationSettings v = ValidatedSettings(settings);
        uint32_t error = 0;
        // A font that is not live skips the native call and yields error 4. PopulateWithErrors has
        // no message for that bit, so the caller sees just a false return.
        if (!IsLiveObject(v.font))
            error = 4;
        else
        {
            Color color = v.color;
            // Takes the validated copy v, not settings. The order of arguments matters:
            // verticalOverflow goes before horizontalOverflow, and the extents and pivot are split
            // into x and y, so two swapped neighbours of the same type would still compile. The
            // native side reports problems by writing to error.
            s_GeneratorPopulate(PlainWrapper::SelfOrRaise(m_Ptr), str, v.font, &color, v.fontSize, v.scaleFactor,
                v.lineSpacing, v.fontStyle, v.richText, v.resizeTextForBestFit, v.resizeTextMinSize,
                v.resizeTextMaxSize, v.verticalOverflow, v.horizontalOverflow, v.updateBounds, v.textAnchor,
                v.generationExtents.x, v.generationExtents.y, v.pivot.x, v.pivot.y, v.generateOutOfBounds,
                v.alignByGeometry, &error);
        }
        m_LastValid = int32_t(error);
        return m_LastValid;
    }

    int32_t TextGenerator::PopulateWithError(System::String* str, TextGenerationSettings settings)
    {
        // Reuses the last layout when text and settings both match, returning the stored code,
        // failures included. m_HasGenerated is tested first because before the first run there is
        // nothing valid to compare with. A hit also skips ValidatedSettings, so its warnings are
        // not logged again, and leaves the fetched lists in place.
        if (m_HasGenerated && System::String::op_Equality(str, m_LastString) && settings.Equals(m_LastSettings))
            return m_LastValid;
        m_LastValid = PopulateAlways(str, settings);
        return m_LastValid;
    }

    bool TextGenerator::PopulateWithErrors(System::String* str, TextGenerationSettings settings, GameObject* context)
    {
        // The code may come from the cache, but the messages below are logged on every call that
        // gets a non-zero code. The context object is used only for logging and does not affect
        // the layout.
        const int32_t error = PopulateWithError(str, settings);
        if (error == 0)
            return true;
        // The code is a set of bits, so each is tested on its own: a value of 3 logs both the size
        // and the style message. The font object itself is the format argument here, whereas
        // ValidatedSettings passes its name.
        if ((error & 1) != 0)
            LogWithName(LogType::Error, context, "Font '{0}' is not dynamic, which is required to override its size",
                settings.font.Get());
        if ((error & 2) != 0)
            LogWithName(LogType::Error, context, "Font '{0}' is not dynamic, which is required to override its style",
                settings.font.Get());
        return false;
    }

    float TextGenerator::GetPreferredWidth(System::String* str, TextGenerationSettings settings)
    {
        // Changes only the local copy, but the measurement is a real populate: it becomes the
        // generator's last layout. Vertices read afterwards belong to these settings, and drawing
        // with the original ones needs another populate, which reuses this layout only if the
        // settings compare equal.
        settings.horizontalOverflow = 1;
        settings.verticalOverflow = 1;
        settings.updateBounds = true;
        // The error code is dropped. With a font that is not live no native layout runs, so the
        // width read next is whatever extents the generator already holds.
        PopulateWithError(str, settings);
        return get_rectExtents().width;
    }

    float TextGenerator::GetPreferredHeight(System::String* str, TextGenerationSettings settings)
    {
        // Leaves horizontalOverflow as the caller set it, unlike GetPreferredWidth, so the height
        // is measured with the caller's own horizontal behaviour and generationExtents.
        settings.verticalOverflow = 1;
        settings.updateBounds = true;
        PopulateWithError(str, settings);
        return get_rectExtents().height;
    }

    System::Collections::Generic::List<UIVertex>* TextGenerator::get_verts()
    {
        // Fetches at most once for each layout; later calls return the same list object. That list
        // is reused, so a caller that keeps it will see its contents change once a later layout
        // has been fetched. Copy the elements to keep them.
        if (!m_CachedVerts)
        {
            s_GeneratorGetVertices(PlainWrapper::SelfOrRaise(m_Ptr), m_Verts.Get());
            // Set after the fetch, so if the fetch raises, the flag stays false and the next call
            // tries again.
            m_CachedVerts = true;
        }
        return m_Verts;
    }

    System::Collections::Generic::List<UICharInfo>* TextGenerator::get_characters()
    {
        // Each list has its own flag, so reading the characters does not cost a fetch of vertices
        // or lines.
        if (!m_CachedCharacters)
        {
            s_GeneratorGetCharacters(PlainWrapper::SelfOrRaise(m_Ptr), m_Characters.Get());
            m_CachedCharacters = true;
        }
        return m_Characters;
    }

    System::Collections::Generic::List<UILineInfo>* TextGenerator::get_lines()
    {
        if (!m_CachedLines)
        {
            // Fills the list made in the constructor instead of allocating a new one, which keeps
            // repeated layouts cheap.
            s_GeneratorGetLines(PlainWrapper::SelfOrRaise(m_Ptr), m_Lines.Get());
            m_CachedLines = true;
        }
        return m_Lines;
    }

    void TextGenerator::GetVertices(System::Collections::Generic::List<UIVertex>* vertices)
    {
        // Fills the caller's own list and bypasses the cache: m_Verts and its flag are neither
        // read nor changed, and each call goes to the native side. Use it when the data has to
        // outlive the next layout.
        s_GeneratorGetVertices(PlainWrapper::SelfOrRaise(m_Ptr), vertices);
    }
    void TextGenerator::GetCharacters(System::Collections::Generic::List<UICharInfo>* characters)
    {
        s_GeneratorGetCharacters(PlainWrapper::SelfOrRaise(m_Ptr), characters);
    }
    void TextGenerator::GetLines(System::Collections::Generic::List<UILineInfo>* lines)
    {
        s_GeneratorGetLines(PlainWrapper::SelfOrRaise(m_Ptr), lines);
    }

    Rect TextGenerator::get_rectExtents()
    {
        // The rectangle is returned through a pointer, so it starts from zeros rather than
        // indeterminate values.
        Rect result{0.0f, 0.0f, 0.0f, 0.0f};
        s_GeneratorGetRectExtents(PlainWrapper::SelfOrRaise(m_Ptr), &result);
        return result;
    }

    int32_t TextGenerator::get_characterCount()
    {
        // Counts are asked of the native generator each time and need no flag; they describe the
        // latest layout even if no list has been fetched.
        return s_GeneratorGetCharacterCount(PlainWrapper::SelfOrRaise(m_Ptr));
    }

    int32_t TextGenerator::get_lineCount()
    {
        return s_GeneratorGetLineCount(PlainWrapper::SelfOrRaise(m_Ptr));
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::TextRenderingModule, "LudexEngine.TextRenderingModule.dll", "LudexEngine")

OSTREL_CLASS(LudexEngine::TextRenderingModule::Font::FontTextureRebuildCallback, System::MulticastDelegate, Sealed)
{
    // Invoke is how InvokeTextureRebuilt_Internal calls the delegate: without arguments for this
    // type, and with the font for the handler type below.
    OSTREL_METHOD(Invoke)
}
OSTREL_CLASS(LudexEngine::TextRenderingModule::Font::TextureRebuiltHandler, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_STRUCT(LudexEngine::TextRenderingModule::CharacterInfo)
{
    OSTREL_FIELDS(index, uv, vert, width, size, style, flipped)
    OSTREL_METHODS(get_advance, get_minY, get_maxY, get_minX, get_maxX, get_uvBottomLeftUnflipped,
        get_uvBottomRightUnflipped, get_uvTopRightUnflipped, get_uvTopLeftUnflipped, get_uvBottomLeft,
        get_uvBottomRight, get_uvTopRight, get_uvTopLeft)
}

// Names with several overloads are listed with their full signature, since a bare name cannot tell
// the compiler which function is meant. A changed parameter list has to be changed here too.
OSTREL_CLASS(LudexEngine::TextRenderingModule::Font, LudexEngine::Object, Sealed)
{
    OSTREL_FIELDS(textureRebuildCallback, textureRebuilt)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_METHODS(add_textureRebuilt, remove_textureRebuilt, get_material, get_dynamic, get_fontSize, get_fontNames)
    OSTREL_OVERLOAD(HasCharacter, bool(int32_t))
    OSTREL_OVERLOAD(HasCharacter, bool(char16_t))
    OSTREL_OVERLOAD(GetCharacterInfo, bool(char16_t, LudexEngine::TextRenderingModule::CharacterInfo*, int32_t, int32_t))
    OSTREL_OVERLOAD(GetCharacterInfo, bool(char16_t, LudexEngine::TextRenderingModule::CharacterInfo*, int32_t))
    OSTREL_OVERLOAD(GetCharacterInfo, bool(char16_t, LudexEngine::TextRenderingModule::CharacterInfo*))
    OSTREL_OVERLOAD(RequestCharactersInTexture, void(System::String*, int32_t, int32_t))
    OSTREL_OVERLOAD(RequestCharactersInTexture, void(System::String*, int32_t))
    OSTREL_OVERLOAD(RequestCharactersInTexture, void(System::String*))
    OSTREL_METHOD(InvokeTextureRebuilt_Internal, Private)
    OSTREL_METHOD(Internal_CreateFont, Private)
}

OSTREL_CLASS(LudexEngine::TextRenderingModule::GUIText, LudexEngine::GUIElement, Sealed)
{
    OSTREL_METHODS(get_text, set_text, get_font, set_font, get_alignment, set_alignment)
}

OSTREL_CLASS(LudexEngine::TextRenderingModule::TextMesh, LudexEngine::Component, Sealed)
{
    OSTREL_METHODS(get_text, set_text, get_font, set_font, get_alignment, set_alignment)
}

OSTREL_STRUCT(LudexEngine::TextRenderingModule::UIVertex)
{
    // The flagless macro takes many fields at once; the three statics after it carry access or
    // read-only flags and are therefore listed one by one.
    OSTREL_FIELDS(position, normal, tangent, color, uv0, uv1, uv2, uv3)
    OSTREL_FIELD(s_DefaultColor, Private | ReadOnly)
    OSTREL_FIELD(s_DefaultTangent, Private | ReadOnly)
    OSTREL_FIELD(simpleVert, ReadOnly)
}
OSTREL_STRUCT(LudexEngine::TextRenderingModule::UICharInfo)
{
    OSTREL_FIELDS(cursorPos, charWidth)
}
OSTREL_STRUCT(LudexEngine::TextRenderingModule::UILineInfo)
{
    OSTREL_FIELDS(startCharIdx, height, topY, leading)
}

OSTREL_STRUCT(LudexEngine::TextRenderingModule::TextGenerationSettings)
{
    // A new setting touches several places: this list, the argument list in PopulateAlways and, if
    // a change to it should trigger a new layout, Equals.
    OSTREL_FIELDS(font, color, fontSize, lineSpacing, richText, scaleFactor, fontStyle, textAnchor, alignByGeometry,
        resizeTextForBestFit, resizeTextMinSize, resizeTextMaxSize, updateBounds, verticalOverflow, horizontalOverflow,
        generationExtents, pivot, generateOutOfBounds)
    OSTREL_METHODS(CompareColors, CompareVector2, Equals)
}

OSTREL_CLASS(LudexEngine::TextRenderingModule::TextGenerator, System::Object, Sealed)
{
    // Declares the interface for deterministic release, while the finalizer entry further down
    // covers generators that are never disposed. Both lead to the same Dispose body.
    OSTREL_IMPLEMENTS(System::IDisposable)
    OSTREL_FIELD(m_Ptr, Internal)
    OSTREL_FIELD(m_LastString, Private)
    OSTREL_FIELD(m_LastSettings, Private)
    OSTREL_FIELD(m_HasGenerated, Private)
    OSTREL_FIELD(m_LastValid, Private)
    OSTREL_FIELD(m_Verts, Private)
    OSTREL_FIELD(m_Characters, Private)
    OSTREL_FIELD(m_Lines, Private)
    OSTREL_FIELD(m_CachedVerts, Private)
    OSTREL_FIELD(m_CachedCharacters, Private)
    OSTREL_FIELD(m_CachedLines, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(int32_t))
    OSTREL_METHOD(Dispose)
    OSTREL_FINALIZER(Finalize)
    OSTREL_METHODS(Invalidate, Populate, PopulateWithErrors, PopulateWithError, GetPreferredWidth, GetPreferredHeight,
        get_verts, get_characters, get_lines, GetVertices, GetCharacters, GetLines, get_rectExtents, get_characterCount, get_characterCountVisible,
        get_lineCount)
    OSTREL_METHOD(ValidatedSettings, Private)
    OSTREL_METHOD(PopulateAlways, Private)
}
// clang-format on
