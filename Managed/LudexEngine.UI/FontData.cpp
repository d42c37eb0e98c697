// FontData's defaults and load-time clamps, and the tracker of texts per font.
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiFormerKey.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"

namespace LudexEngine::UI
{
    namespace
    {
        // Callers pass low no greater than high. The low bound is tested first, so a reversed
        // range would give low for small values.
        int32_t ClampFontSize(int32_t value, int32_t low, int32_t high)
        {
            return value < low ? low : (value > high ? high : value);
        }

        // Asks the engine's own conversion instead of comparing with null, because a pointer to a
        // destroyed object can still be non-null.
        bool IsLiveTrackedObject(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // Linear search by pointer identity, with no liveness test, so a destroyed font can still
        // be located. The index is valid for both s_Fonts and s_TextsByFont; -1 means either that
        // the font has no slot or that the lists do not exist yet.
        int32_t FontSlot(Font* font)
        {
            if (FontUpdateTracker::s_Fonts.Get() == nullptr)
                return -1;
            for (int32_t i = 0; i < FontUpdateTracker::s_Fonts->get_Count(); ++i)
                if (FontUpdateTracker::s_Fonts->get_Item(i) == font)
                    return i;
            return -1;
        }
    }

    // ---- font data ----------------------------------------------------------------------------

    FontData* FontData::CreateDefault()
    {
        auto* data = ostrel::New<FontData>();
        // These sizes already satisfy 0 <= min <= size <= max <= 300 (10, 14, 40), so the clamps
        // in OnAfterDeserialize leave them unchanged. The font itself is not assigned here.
        data->m_FontSize = 14;
        data->m_LineSpacing = 1.0f;
        data->m_FontStyle = 0;
        data->m_BestFit = false;
        data->m_MinSize = 10;
        data->m_MaxSize = 40;
        data->m_Alignment = 0;
        data->m_HorizontalOverflow = 0;
        data->m_VerticalOverflow = 0;
        data->m_RichText = true;
        data->m_AlignByGeometry = false;
        return data;
    }

    void FontData::OnAfterDeserialize()
    {
        // The font size is clamped first because it then serves as the upper bound for the minimum
        // and the lower bound for the maximum. Loaded values of size 14, min 20 and max 10 become
        // 14, 14 and 14; a size of 500 becomes 300, which also forces the maximum to 300.
        m_FontSize = ClampFontSize(m_FontSize, 0, 300);
        m_MinSize = ClampFontSize(m_MinSize, 0, m_FontSize);
        m_MaxSize = ClampFontSize(m_MaxSize, m_FontSize, 300);
    }

    // ---- tracker ------------------------------------------------------------------------------

    void FontUpdateTracker::TrackText(Text* t)
    {
        // Tracking needs a live font, whereas UntrackText accepts a destroyed one as long as the
        // pointer is not null.
        if (!IsLiveTrackedObject(t) || !IsLiveTrackedObject(t->GetFont()))
            return;
        Font* font = t->GetFont();
        const int32_t slot = FontSlot(font);
        if (slot >= 0)
        {
            // A text may be passed in again for the same font, hence AddUnique here; plain Add is
            // enough below, where the set has just been created.
            s_TextsByFont->get_Item(slot)->AddUnique(t);
            return;
        }
        // The two lists are created together, so testing one covers both.
        if (s_Fonts.Get() == nullptr)
        {
            s_Fonts = ostrel::New<List<Font*>>();
            s_TextsByFont = ostrel::New<List<UniqueList<Text*>*>>();
        }
        // An empty list means no font is being tracked, either at first use or after the last one
        // left. This test has to come before the new font is added, or the subscription would
        // never be made.
        if (s_Fonts->get_Count() == 0)
        {
            // The delegate is kept in a static so that UntrackText can pass the same one when it
            // unsubscribes.
            s_RebuildHandler = ostrel::NewDelegate<Font::TextureRebuiltHandler, &FontUpdateTracker::RebuildForFont>();
            Font::add_textureRebuilt(s_RebuildHandler);
        }
        auto* texts = ostrel::New<UniqueList<Text*>>();
        texts->Add(t);
        // Font and set are appended as a pair, which keeps equal indices in the two lists
        // referring to the same font.
        s_Fonts->Add(font);
        s_TextsByFont->Add(texts);
    }

    // A font destroyed while texts use it is still found by identity, so those texts leave the
    // tracker (and the subscription can end) when they are disabled.
    void FontUpdateTracker::UntrackText(Text* t)
    {
        if (!IsLiveTrackedObject(t) || t->GetFont() == nullptr)
            return;
        // The slot is found through the font the text has now. Code that gives a text another font
        // must untrack it first, or the text stays in the old font's set.
        const int32_t slot = FontSlot(t->GetFont());
        if (slot < 0)
            return;
        UniqueList<Text*>* texts = s_TextsByFont->get_Item(slot);
        texts->Remove(t);
        if (texts->get_Count() != 0)
            return;
        // Both lists drop the same index. With fonts A, B and C, removing slot 1 moves C to slot 1
        // in each list, so the pairing holds.
        s_Fonts->RemoveAt(slot);
        s_TextsByFont->RemoveAt(slot);
        // When the last font goes, the rebuild subscription ends too; clearing the handler lets
        // the next TrackText start afresh.
        if (s_Fonts->get_Count() == 0 && s_RebuildHandler.Get() != nullptr)
        {
            Font::remove_textureRebuilt(s_RebuildHandler);
            s_RebuildHandler = nullptr;
        }
    }

    void FontUpdateTracker::RebuildForFont(Font* f)
    {
        const int32_t slot = FontSlot(f);
        if (slot < 0)
            return;
        // A text may leave or join the set while it reacts: walk a copy.
        PooledList<Text*> texts;
        // The set is looked up once, before any text reacts, because a reaction that untracks
        // texts can shift or remove slots.
        UniqueList<Text*>* tracked = s_TextsByFont->get_Item(slot);
        for (int32_t i = 0; i < tracked->get_Count(); ++i)
            texts.list->Add(tracked->get_Item(i));
        for (int32_t i = 0; i < texts.list->get_Count(); ++i)
            texts.list->get_Item(i)->OnFontTextureChanged();
    }

    int32_t FontUpdateTracker::TrackedFontCount()
    {
        // Returns 0 before the first text is tracked, when the lists do not exist.
        return s_Fonts.Get() == nullptr ? 0 : s_Fonts->get_Count();
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::UI::FontData, System::Object, Serializable)
{
    // This interface brings in the load callback through which the size clamps run.
    OSTREL_IMPLEMENTS(LudexEngine::ISerializationCallbackReceiver)
    OSTREL_FIELD(m_Font, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("font")
    OSTREL_FIELD(m_FontSize, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("fontSize")
    OSTREL_FIELD(m_FontStyle, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("fontStyle")
    OSTREL_FIELD(m_BestFit, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MinSize, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MaxSize, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Alignment, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("alignment")
    OSTREL_FIELD(m_AlignByGeometry, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_RichText, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("richText")
    OSTREL_FIELD(m_HorizontalOverflow, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_VerticalOverflow, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_LineSpacing, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(CreateDefault, GetFont, SetFont, GetFontSize, SetFontSize, GetFontStyle, SetFontStyle, GetBestFit,
        SetBestFit, GetMinSize, SetMinSize, GetMaxSize, SetMaxSize, GetAlignment, SetAlignment, GetAlignByGeometry,
        SetAlignByGeometry, GetRichText, SetRichText, GetHorizontalOverflow, SetHorizontalOverflow,
        GetVerticalOverflow, SetVerticalOverflow, GetLineSpacing, SetLineSpacing, OnBeforeSerialize,
        OnAfterDeserialize)
}

OSTREL_CLASS(LudexEngine::UI::FontUpdateTracker, System::Object, Abstract | Sealed)
{
    // These three statics change together: a handler is held while at least one font is listed.
    OSTREL_FIELD(s_Fonts, Private)
    OSTREL_FIELD(s_TextsByFont, Private)
    OSTREL_FIELD(s_RebuildHandler, Private)
    OSTREL_METHODS(TrackText, UntrackText, RebuildForFont, TrackedFontCount, IsSubscribed)
}
// clang-format on
