/*
 * Keeps the state of one text input and its on-screen keyboard as plain fields: the text and
 * selection in UTF-16 units, the status, the visibility flags and the covered screen area. Open or
 * SetKeyboardParams starts a session, and Done, Cancel or LostFocus ends it. In between, the
 * System calls bring keyboard frames, from which the edit view's place and the area are worked
 * out. Typed text passes through Type, which lets ShouldChangeText decide on the edit and then
 * tells the text delegate if the text differs.
 */
#include "Platform/UIKit/Keyboard.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Utilities/UTF8.h"

namespace plat
{
    namespace
    {
        // Engine keyboard index to the system's keyboard type.
        const int64_t kSystemKeyboardTypes[12] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 8};

        // Single code points shown as emoji, as ranges (first, last).
        const uint16_t kEmojiCodePoints[][2] = {{0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049},
            {0x2122, 0x2122}, {0x2139, 0x2139}, {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x2328, 0x2328},
            {0x23CF, 0x23CF}, {0x23E9, 0x23F3}, {0x23F8, 0x23FA}, {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0},
            {0x25FB, 0x25FE}, {0x2600, 0x2604}, {0x260E, 0x260E}, {0x2611, 0x2611}, {0x2614, 0x2615}, {0x2618, 0x2618},
            {0x261D, 0x261D}, {0x2620, 0x2620}, {0x2622, 0x2623}, {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F},
            {0x2638, 0x263A}, {0x2648, 0x2653}, {0x2660, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668},
            {0x267B, 0x267B}, {0x267F, 0x267F}, {0x2692, 0x2694}, {0x2696, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C},
            {0x26A0, 0x26A1}, {0x26AA, 0x26AB}, {0x26B0, 0x26B1}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26C8, 0x26C8},
            {0x26CE, 0x26CF}, {0x26D1, 0x26D1}, {0x26D3, 0x26D4}, {0x26E9, 0x26EA}, {0x26F0, 0x26F5}, {0x26F7, 0x26FA},
            {0x26FD, 0x26FD}, {0x2702, 0x2702}, {0x2705, 0x2705}, {0x2708, 0x270D}, {0x270F, 0x270F}, {0x2712, 0x2712},
            {0x2714, 0x2714}, {0x2716, 0x2716}, {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728}, {0x2733, 0x2734},
            {0x2744, 0x2744}, {0x2747, 0x2747}, {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757},
            {0x2763, 0x2764}, {0x2795, 0x2797}, {0x27A1, 0x27A1}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2934, 0x2935},
            {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D},
            {0x3297, 0x3297}, {0x3299, 0x3299}};

        // Marks that ContainsEmoji keeps with the character before them, including variation
        // selectors and the zero-width joiner. A joiner ends up on its base, and the character
        // after it starts a new sequence.
        bool IsCombiningMark(char16_t c)
        {
            return (c >= 0x0300 && c <= 0x036F) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
                c == 0x200D;
        }

        // Takes one UTF-16 unit, so the table serves only code points below 0x10000; surrogate
        // pairs are checked by range in ContainsEmoji. Both ends of a range count.
        bool IsEmojiCodePoint(char16_t c)
        {
            for (const auto& range : kEmojiCodePoints)
                if (c >= range[0] && c <= range[1])
                    return true;
            return false;
        }

        // The low bound wins if the bounds cross, so callers clamp a location first and derive the
        // length's upper bound from the result.
        int Clamp(int value, int low, int high)
        {
            return value < low ? low : (value > high ? high : value);
        }
    }

    Keyboard& Keyboard::Instance()
    {
        static Keyboard s_Keyboard;
        return s_Keyboard;
    }

    // Assigning a fresh object wipes every field, so both delegates are saved first and put back.
    // Neither is called for the reset.
    void Keyboard::Reset()
    {
        const TextChanged textChanged = m_TextChanged;
        const StatusChanged statusChanged = m_StatusChanged;
        *this = Keyboard();
        SetDelegate(textChanged, statusChanged);
    }

    // A null pointer turns that report off.
    void Keyboard::SetDelegate(TextChanged textChanged, StatusChanged statusChanged)
    {
        m_TextChanged = textChanged;
        m_StatusChanged = statusChanged;
    }

    // The UTF-8 string is a temporary: the pointer is valid only during the call, and a delegate
    // that needs the text later must copy it.
    void Keyboard::ReportText() const
    {
        if (m_TextChanged != nullptr)
            m_TextChanged(ToUtf8(m_Text).c_str());
    }

    void Keyboard::ReportStatus() const
    {
        if (m_StatusChanged != nullptr)
            m_StatusChanged(m_Status);
    }

    void Keyboard::Open(int keyboardType, int autocorrection, int multiline, int secure, int appearance,
        const char* text, const char* placeholder, int characterLimit)
    {
        KeyboardParam param;
        param.text = text != nullptr ? text : "";
        param.placeholder = placeholder != nullptr ? placeholder : "";
        // The bounds are tested before the table is read; an index outside 0-11 falls back to type
        // 0. The table is no identity map: index 8 gives 0 and index 11 gives 8.
        param.keyboardType = keyboardType >= 0 && keyboardType < 12 ? kSystemKeyboardTypes[keyboardType] : 0;
        // The values run the other way round: any non-zero flag becomes 0, the system's default,
        // and zero becomes 1, which turns correction off.
        param.autocorrectionType = autocorrection != 0 ? 0 : 1;
        param.appearance = appearance != 0 ? 1 : 0;
        param.multiline = multiline != 0;
        param.secure = secure != 0;
        param.characterLimit = characterLimit;
        SetKeyboardParams(param);
    }

    // Starts a new session over any old one. The edit view doesn't appear yet: that takes Show and
    // then a keyboard frame.
    void Keyboard::SetKeyboardParams(const KeyboardParam& param)
    {
        m_Param = param;
        if (m_Active)
            HideEditView();
        m_Exists = true;
        // Kept apart from the edited text so that GetText can go back to it after a cancel.
        m_InitialText = ToUtf16(param.text.c_str());
        m_Text = m_InitialText;
        m_CharacterLimit = param.characterLimit;
        m_KeyboardType = param.keyboardType;
        m_Multiline = param.multiline;
        // The caret at the end of the document.
        m_SelectionLocation = int(m_Text.size());
        m_SelectionLength = 0;
        m_HiddenLocation = int(m_Text.size());
        m_HiddenLength = 0;
        // Needs the new keyboard type set above, since the type decides whether the request to
        // hide the input is granted.
        HideInput(m_HiddenRequest);
        m_Status = kKeyboardVisible;
        // The delegate runs before the keyboard is marked active below.
        ReportStatus();
        m_Active = true;
    }

    // While the flag is set, SystemHideKeyboard does nothing, so a hide that comes with the
    // rotation leaves the session and its area alone. FinishReorientation must follow, or later
    // hides are ignored too.
    void Keyboard::StartReorientation()
    {
        Keyboard& keyboard = Instance();
        if (keyboard.IsActive())
            keyboard.m_Rotating = true;
    }

    void Keyboard::FinishReorientation()
    {
        Instance().m_Rotating = false;
    }

    void Keyboard::Show()
    {
        if (!m_Exists)
            return;
        // The edit view stays hidden until the system keyboard shows.
        if (!m_Shown)
            m_EditViewVisible = false;
        m_Shown = true;
    }

    void Keyboard::LostFocus()
    {
        if (!m_Exists)
            return;
        // Only a visible keyboard changes status, so losing focus after Done or Cancel neither
        // overwrites that result nor reports again. The view is hidden in either case.
        if (m_Status == kKeyboardVisible)
        {
            m_Status = kKeyboardLostFocus;
            ReportStatus();
        }
        HideEditView();
        m_Active = false;
    }

    void Keyboard::Done()
    {
        if (!m_Exists)
            return;
        if (m_Status == kKeyboardVisible)
        {
            m_Status = kKeyboardDone;
            ReportStatus();
        }
        HideEditView();
        m_Active = false;
    }

    // Unlike Done and LostFocus, this sets and reports the status whatever it was before, so a
    // cancel after Done still counts.
    void Keyboard::Cancel()
    {
        if (!m_Exists)
            return;
        m_Status = kKeyboardCanceled;
        ReportStatus();
        HideEditView();
        m_Active = false;
    }

    // Opened with "abc" and edited to "abcd", this gives "abcd" after Done but "abc" after Cancel;
    // the edited text itself stays in place.
    std::string Keyboard::GetText() const
    {
        return ToUtf8(m_Status == kKeyboardCanceled ? m_InitialText : m_Text);
    }

    // Neither applies the character limit nor reports to the text delegate. The hidden caret jumps
    // to the end, while the normal selection is only cut to fit: location 5, length 3 in a new
    // text of 4 units becomes 4 and 0.
    void Keyboard::SetText(const char* utf8)
    {
        if (!m_Exists)
            return;
        m_Text = ToUtf16(utf8 != nullptr ? utf8 : "");
        m_HiddenLocation = int(m_Text.size());
        m_HiddenLength = 0;
        m_SelectionLocation = Clamp(m_SelectionLocation, 0, int(m_Text.size()));
        m_SelectionLength = Clamp(m_SelectionLength, 0, int(m_Text.size()) - m_SelectionLocation);
    }

    // Expects the system's type, after Open's mapping. It settles only whether the input is
    // hidden; UpdateInputHidden carries that over to the edit view.
    void Keyboard::HideInput(bool hidden)
    {
        // The number, phone, name-phone and decimal pads always show their input.
        bool allowed = false;
        switch (m_KeyboardType)
        {
            case 0:
            case 1:
            case 2:
            case 3:
            case 7:
            case 9:
            case 10: allowed = true; break;
            default: break;
        }
        m_InputHidden = hidden && allowed;
    }

    void Keyboard::SetInputHiddenRequest(bool hidden)
    {
        // Stored even without a keyboard, so the next SetKeyboardParams applies it.
        m_HiddenRequest = hidden;
        if (m_Exists && m_Active)
            UpdateInputHidden();
    }

    // Clearing the shown flag as well keeps a later frame change from bringing the edit view back
    // before Show is called again.
    void Keyboard::HideEditView()
    {
        m_Shown = false;
        m_EditViewVisible = false;
    }

    void Keyboard::UpdateInputHidden()
    {
        HideInput(m_HiddenRequest);
        m_EditViewVisible = m_Shown && !m_InputHidden;
    }

    // The argument y is the keyboard's top edge, and the edit view sits directly on it. With y 500
    // and width 400, a single-line field covers 460 to 500 over the full width, and without insets
    // its text part is 400 - 174 = 226 wide. Only the multi-line view is itself narrowed by the
    // insets.
    void Keyboard::PositionInput(const KeyboardRect& frame, float y, const KeyboardGameView& view)
    {
        const float width = frame.width - view.leftInset - view.rightInset;
        if (m_Multiline)
        {
            const float height = view.dpi > 300.0f ? 75.0f : 100.0f;
            m_EditFrame = KeyboardRect{view.leftInset, y - height, width, height};
        }
        else
        {
            m_EditFrame = KeyboardRect{0.0f, y - 40.0f, frame.width, 40.0f};
            m_TextFieldWidth = width - 174.0f;
        }
        m_Area = KeyboardRect{frame.x, y, frame.width, frame.height};
        UpdateInputHidden();
    }

    // Leaves the status and the shown flag alone, so the session isn't over and Type can still
    // accept text.
    void Keyboard::SystemHideKeyboard()
    {
        if (m_Rotating)
            return;
        // Only the multi-line text view is both the edit view and the focused input.
        m_Active = m_Multiline && m_Shown;
        m_EditViewVisible = false;
        m_Area = KeyboardRect();
    }

    // The top edge comes from the two heights, not from the frame's own y, so the keyboard is
    // taken to rest on the view's bottom edge.
    void Keyboard::SystemKeyboardWillShow(const KeyboardRect& frame, const KeyboardGameView& view)
    {
        if (m_Exists)
            PositionInput(frame, view.height - frame.height, view);
    }

    void Keyboard::SystemKeyboardDidShow()
    {
        if (m_Exists)
            m_Active = true;
    }

    void Keyboard::SystemKeyboardDidChangeFrame(const KeyboardRect& frame, const KeyboardGameView& view)
    {
        if (!m_Exists)
            return;
        m_Active = true;
        // A top edge at or below the view's bottom means the keyboard has left the screen, as with
        // y 800 in a view 800 high. The hide then overrides the active flag set above, except
        // during a rotation.
        if (frame.y >= view.height)
            SystemHideKeyboard();
        else
            PositionInput(frame, view.height - frame.height, view);
    }

    void Keyboard::SystemKeyboardWillHide()
    {
        if (m_Exists)
            SystemHideKeyboard();
    }

    // With the edit view visible, the result is the smallest rectangle around both: a keyboard at
    // y 500, height 300, and a field at y 460, height 40, give y 460, height 340.
    KeyboardRect Keyboard::QueryArea() const
    {
        if (!m_EditViewVisible)
            return m_Area;
        const KeyboardRect& e = m_EditFrame;
        const float left = std::min(m_Area.x, e.x), top = std::min(m_Area.y, e.y);
        const float right = std::max(m_Area.x + m_Area.width, e.x + e.width);
        const float bottom = std::max(m_Area.y + m_Area.height, e.y + e.height);
        return KeyboardRect{left, top, right - left, bottom - top};
    }

    // The hidden selection counts only while the input is hidden and the selection isn't empty.
    // Without a keyboard both results are 0, and either pointer may be null.
    void Keyboard::GetSelection(int* location, int* length) const
    {
        int l = 0, n = 0;
        if (m_Exists)
        {
            if (m_InputHidden && m_HiddenLength > 0)
            {
                l = m_HiddenLocation;
                n = m_HiddenLength;
            }
            else
            {
                l = m_SelectionLocation;
                n = m_SelectionLength;
            }
        }
        if (location != nullptr)
            *location = l;
        if (length != nullptr)
            *length = n;
    }

    void Keyboard::SetSelection(int location, int length)
    {
        if (!m_Exists)
            return;
        const int count = int(m_Text.size());
        m_SelectionLocation = Clamp(location, 0, count);
        // Uses the location already clamped, so the upper bound can't be negative.
        m_SelectionLength = Clamp(length, 0, count - m_SelectionLocation);
        if (m_InputHidden)
        {
            m_HiddenLocation = m_SelectionLocation;
            m_HiddenLength = m_SelectionLength;
        }
    }

    // The location must lie within the text, since the string's replace throws beyond its end. The
    // selection isn't moved; that is left to the caller.
    void Keyboard::ReplaceRange(int location, int length, const std::u16string& replacement)
    {
        m_Text.replace(size_t(location), size_t(length), replacement);
    }

    // True means the caller must now make the edit. False means either that it was refused or that
    // a changed form of it was already made here, so a caller has to compare the text to tell the
    // two apart.
    bool Keyboard::ShouldChangeText(int location, int length, const std::u16string& replacement)
    {
        const int current = int(m_Text.size());
        // Comparing with the difference avoids adding location and length, a sum that could
        // overflow.
        if (location < 0 || length < 0 || location > current || length > current - location)
            return false;
        if (ContainsEmoji(replacement))
            return false;
        const int kept = current - length;
        const int newLength = kept + int(replacement.size());
        // The last test lets a text already over the limit shrink: with limit 5 and 8 units,
        // deleting one leaves 7, which is allowed. Otherwise the input is cut: "xyz" typed after
        // "abcd" has room for 5 - 4 = 1 unit, giving "abcdx".
        if (m_CharacterLimit > 0 && newLength > m_CharacterLimit && newLength >= current)
        {
            // Only what still fits replaces the range (nothing when nothing fits), without half of a
            // surrogate pair at its end.
            int room = std::max(0, m_CharacterLimit - kept);
            if (room > 0 && room < int(replacement.size()) && IsHighSurrogate(replacement[size_t(room - 1)]))
                --room;
            if (room > 0 || length > 0)
            {
                ReplaceRange(location, length, replacement.substr(0, size_t(room)));
                m_SelectionLocation = location + room;
                m_SelectionLength = 0;
            }
            return false;
        }
        // With a hidden selection the edit goes there, not to the range passed in, so it's made
        // here and the caller is told not to repeat it.
        if (m_InputHidden && m_HiddenLength > 0)
        {
            ReplaceRange(m_HiddenLocation, m_HiddenLength, replacement);
            SetSelection(m_HiddenLocation + int(replacement.size()), 0);
            m_HiddenLocation = m_SelectionLocation;
            m_HiddenLength = 0;
            return false;
        }
        // Places the hidden caret where it'll be once the caller has made the edit; until then it
        // may lie past the end of the text.
        m_HiddenLocation = location + int(replacement.size());
        m_HiddenLength = 0;
        return true;
    }

    // The result says whether the keyboard was taking input, not whether the text changed: refused
    // emoji still give true.
    bool Keyboard::Type(const char* utf8)
    {
        // A focused input takes keys also after the system keyboard went (an external keyboard).
        if (!m_Exists || (!m_Active && !m_Shown) || m_Status != kKeyboardVisible)
            return false;
        const std::u16string typed = ToUtf16(utf8 != nullptr ? utf8 : "");
        const int location = m_SelectionLocation;
        const int length = m_SelectionLength;
        // The copy is needed because ShouldChangeText can edit the text and still return false;
        // comparing with it reports such edits and stays silent on refused ones.
        const std::u16string before = m_Text;
        if (ShouldChangeText(location, length, typed))
        {
            // The system makes the edit and puts the caret after it.
            ReplaceRange(location, length, typed);
            m_SelectionLocation = location + int(typed.size());
            m_SelectionLength = 0;
        }
        if (m_Text != before)
            ReportText();
        return true;
    }

    bool Keyboard::ContainsEmoji(const std::u16string& text)
    {
        const size_t n = text.size();
        size_t i = 0;
        while (i < n)
        {
            // One composed character sequence: a base (a surrogate pair counts as one) and its marks.
            size_t end = i + 1;
            if (IsHighSurrogate(text[i]) && end < n && IsLowSurrogate(text[end]))
                ++end;
            while (end < n && IsCombiningMark(text[end]))
                ++end;
            const char16_t a = text[i];
            // The second unit of the sequence: the low half of a pair or the first mark, and 0 if
            // the base stands alone.
            const char16_t b = i + 1 < end ? text[i + 1] : 0;
            if (IsHighSurrogate(a))
            {
                if (b != 0)
                {
                    const uint32_t code = CombineSurrogates(a, b);
                    // The units 0xD83D 0xDE00 combine to 0x1F600 and match. The span is broad, so
                    // musical and mathematical symbols from 0x1D000 up count too.
                    if (code >= 0x1D000 && code <= 0x1F9FF)
                        return true;
                }
            }
            else if ((b != 0 && b == 0x20E3) || IsEmojiCodePoint(a))
                return true;
            i = end;
        }
        return false;
    }

    // The pointer must not be null, so callers turn null into an empty string first. The text ends
    // at its first zero byte.
    std::u16string Keyboard::ToUtf16(const char* utf8)
    {
        std::u16string out;
        AppendUTF8AsUTF16(utf8, std::strlen(utf8), out);
        return out;
    }

    std::string Keyboard::ToUtf8(const std::u16string& text)
    {
        std::string out;
        AppendUTF16AsUTF8(text.data(), text.size(), out);
        return out;
    }
}
