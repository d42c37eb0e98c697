// Key descriptions, comparison and text form of GUI events.
#include <cstring>
#include <string>

#include "Managed/Corlib/CorlibChar.h"
#include "Managed/LudexEngine.CoreModule/KeyCode.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"
#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        // These are bits 6 and 5 of the modifier mask, which ModifiersText prints as FunctionKey
        // and CapsLock.
        constexpr int32_t kModifierFunctionKey = 0x40, kModifierIgnoredInComparison = 0x20;

        // Three states are needed because a row may also leave the bit as it finds it, as the
        // keypad rows do.
        enum class FunctionKeyBit
        {
            Unchanged,
            Set,
            Cleared,
        };

        // One spelling of a named key: its key code, character and effect on the function-key bit.
        struct KeyDescriptionName
        {
            // Must be lower case ASCII: the search text is lowered first, so a row with a capital
            // letter would never match.
            const char* name;
            int32_t keyCode;
            // Zero stands for a key that produces no character.
            char16_t character;
            FunctionKeyBit functionKey;
        };

        constexpr FunctionKeyBit kSame = FunctionKeyBit::Unchanged, kSet = FunctionKeyBit::Set;

        // The bound must equal the number of rows. With fewer rows the remaining entries would
        // have a null name, which the search passes to strlen. Several spellings may share a key,
        // as "pgup" and "page up" both give 280.
        const KeyDescriptionName kKeyDescriptionNames[49] = {
            {"[0]", 256, u'0', kSame},
            {"[1]", 257, u'1', kSame},
            {"[2]", 258, u'2', kSame},
            {"[3]", 259, u'3', kSame},
            {"[4]", 260, u'4', kSame},
            {"[5]", 261, u'5', kSame},
            {"[6]", 262, u'6', kSame},
            {"[7]", 263, u'7', kSame},
            {"[8]", 264, u'8', kSame},
            {"[9]", 265, u'9', kSame},
            {"[.]", 266, u'.', kSame},
            {"[/]", 267, u'/', kSame},
            {"[-]", 269, u'-', kSame},
            {"[+]", 270, u'+', kSame},
            {"=", 272, u'=', kSame},
            {"equals", 272, u'=', kSame},
            {"enter", 271, u'\n', kSame},
            {"up", 273, 0, kSet},
            {"down", 274, 0, kSet},
            {"left", 276, 0, kSet},
            {"right", 275, 0, kSet},
            {"insert", 277, 0, kSet},
            {"home", 278, 0, kSet},
            {"end", 279, 0, kSet},
            {"pgdown", 281, 0, kSet},
            {"page up", 280, 0, kSet},
            {"pgup", 280, 0, kSet},
            {"page down", 281, 0, kSet},
            {"backspace", 8, 0, kSet},
            {"delete", 127, 0, kSet},
            {"tab", 9, 0, kSame},
            {"f1", 282, 0, kSet},
            {"f2", 283, 0, kSet},
            {"f3", 284, 0, kSet},
            {"f4", 285, 0, kSet},
            {"f5", 286, 0, kSet},
            {"f6", 287, 0, kSet},
            {"f7", 288, 0, kSet},
            {"f8", 289, 0, kSet},
            {"f9", 290, 0, kSet},
            {"f10", 291, 0, kSet},
            {"f11", 292, 0, kSet},
            {"f12", 293, 0, kSet},
            {"f13", 294, 0, kSet},
            {"f14", 295, 0, kSet},
            {"f15", 296, 0, kSet},
            {"escape", 27, 0, kSame},
            {"return", 13, u'\n', FunctionKeyBit::Cleared},
            {"space", 32, u' ', FunctionKeyBit::Cleared},
        };

        // Every letter with a simple lower case, not only ASCII ones: accented Latin, Greek, Cyrillic.
        char16_t LowerCase(char16_t c)
        {
            return char16_t(System::CharInfo::ToLower(c));
        }

        const KeyDescriptionName* FindKeyDescriptionName(const std::u16string& name)
        {
            // The lengths are compared first because std::equal takes its length from the searched
            // name alone and could otherwise run past the end of a shorter row name.
            for (const KeyDescriptionName& row : kKeyDescriptionNames)
                if (name.size() == std::strlen(row.name) && std::equal(name.begin(), name.end(), row.name))
                    return &row;
            return nullptr;
        }

        // Each result is a single bit in the order of the names in ModifiersText, so '#' is Shift
        // and '%' is Command. Zero means the character is no prefix and ends the prefix loop.
        int32_t ModifierOfPrefix(char16_t c)
        {
            switch (c)
            {
                case u'#': return 1;
                case u'^': return 2;
                case u'&': return 4;
                case u'%': return 8;
                default: return 0;
            }
        }

    }

    // The caller picks the fallback for values without a case, and it is returned untouched, so it
    // may be null.
    const char* EventTypeName(EventType type, const char* unnamed)
    {
        switch (type)
        {
            case EventType::MouseDown: return "MouseDown";
            case EventType::MouseUp: return "MouseUp";
            case EventType::MouseMove: return "MouseMove";
            case EventType::MouseDrag: return "MouseDrag";
            case EventType::KeyDown: return "KeyDown";
            case EventType::KeyUp: return "KeyUp";
            case EventType::ScrollWheel: return "ScrollWheel";
            case EventType::Repaint: return "Repaint";
            case EventType::Layout: return "Layout";
            case EventType::Ignore: return "Ignore";
            case EventType::Used: return "Used";
            case EventType::ValidateCommand: return "ValidateCommand";
            case EventType::ExecuteCommand: return "ExecuteCommand";
            case EventType::ContextClick: return "ContextClick";
            case EventType::MouseEnterWindow: return "MouseEnterWindow";
            case EventType::MouseLeaveWindow: return "MouseLeaveWindow";
            default: return unnamed;
        }
    }

    namespace
    {
        System::String* EventTypeText(EventType type)
        {
            // Null as the fallback tells a missing name apart from a real one; the number is then
            // printed instead.
            if (const char* name = EventTypeName(type, nullptr))
                return ostrel::NewString(name);
            return ostrel::NewString(std::to_string(int32_t(type)).c_str());
        }

        // The set modifier names joined by ", "; "None" without any.
        System::String* ModifiersText(int32_t modifiers)
        {
            // The index is the bit number, so the order matters. The seven names, the loop bound
            // and the 0x7f mask have to change together. A mask of 5 gives "Shift, Alt".
            static const char* const kNames[] = {"Shift", "Control", "Alt", "Command", "Numeric", "CapsLock",
                "FunctionKey"};
            std::string text;
            for (int32_t bit = 0; bit < 7; ++bit)
                if ((modifiers & (1 << bit)) != 0)
                    text += (text.empty() ? "" : ", ") + std::string(kNames[bit]);
            // Bits above the named ones are kept as one decimal number: 0x81 gives "Shift, 128".
            // With bit 31 set that number is negative.
            const int32_t unnamed = modifiers & ~0x7f;
            if (unnamed != 0)
                text += (text.empty() ? "" : ", ") + std::to_string(unnamed);
            return ostrel::NewString(text.empty() ? "None" : text.c_str());
        }

        System::String* KeyCodeText(int32_t keyCode)
        {
            return ostrel::NewString(std::to_string(keyCode).c_str());
        }
    }

    // Parses modifier prefixes followed by a key name into a new KeyDown event. "#^F5" gives
    // modifiers 1 | 2 = 3, the name "f5" and key code 286, and the function-key bit then raises
    // the modifiers to 67. A null or empty description returns the event with only its type set.
    Event* Event::FromKeyDescription(System::String* description)
    {
        Event* event = ostrel::New<Event>(0);
        event->set_type(EventType::KeyDown);
        if (System::String::IsNullOrEmpty(description))
            return event;
        // Prefixes may come in any order, and repeats change nothing because the bits are ORed. A
        // description made only of prefixes, such as "#", leaves an empty name, which ends up in
        // the last branch below.
        int32_t at = 0, modifiers = 0;
        while (at < description->length && ModifierOfPrefix(description->chars[at]) != 0)
            modifiers |= ModifierOfPrefix(description->chars[at++]);
        // Has to precede the table lookup, which reads the modifiers back from the event to adjust
        // the function-key bit.
        event->set_modifiers(modifiers);
        std::u16string name(description->chars + at, size_t(description->length - at));
        for (char16_t& c : name)
            c = LowerCase(c);

        // The table goes before the single-character case so that "=" gets key code 272 and not
        // its character value 61.
        if (const KeyDescriptionName* row = FindKeyDescriptionName(name))
        {
            event->set_keyCode(row->keyCode);
            event->set_character(row->character);
            if (row->functionKey == FunctionKeyBit::Set)
                event->set_modifiers(event->get_modifiers() | kModifierFunctionKey);
            else if (row->functionKey == FunctionKeyBit::Cleared)
                event->set_modifiers(event->get_modifiers() & ~kModifierFunctionKey);
        }
        else if (name.size() == 1)
        {
            // The character's own value serves as key code. "a" gives character and key code 97;
            // "#a" keeps key code 97 but has its character reset to 0. Table rows keep their
            // character even with modifiers.
            event->set_character(name[0]);
            event->set_keyCode(int32_t(name[0]));
            if (modifiers != 0)
                event->set_character(0);
        }
        else
        {
            // An unknown name is logged, not raised: the caller still gets the KeyDown event with
            // the parsed modifiers.
            int32_t code = 0;
            if (KeyCodeFromName(name.data(), int32_t(name.size()), code))
                event->set_keyCode(code);
            else
                Debug::LogError(System::String::Concat(
                    ostrel::NewString("Unable to find key name that matches the rest of the key description: "),
                    ostrel::NewStringUTF16(name.data(), int32_t(name.size()))));
        }
        return event;
    }

    bool Event::EqualsImpl(System::Object* other)
    {
        if (other == nullptr)
            return false;
        // Makes an event equal to itself even for the types that reach the final return false.
        if (other == this)
            return true;
        // The cast below is unchecked, so the exact class is tested first. As Event is sealed, no
        // subclass is turned away.
        if (other->klass != klass)
            return false;
        auto* event = static_cast<Event*>(other);
        // CapsLock is masked out on both sides, so modifiers 0x21 and 0x01 count as the same.
        if (get_type() != event->get_type() ||
            (get_modifiers() & ~kModifierIgnoredInComparison) !=
                (event->get_modifiers() & ~kModifierIgnoredInComparison))
            return false;
        // The types are already known to match, so testing this event covers both. The character
        // takes no part in the comparison.
        if (get_isKey())
            return get_keyCode() == event->get_keyCode();
        if (get_isMouse())
            return Vector2::op_Equality(get_mousePosition(), event->get_mousePosition());
        // Two distinct events of any other type, such as two Layout events, are unequal even with
        // the same modifiers.
        return false;
    }

    int32_t Event::GetHashCodeImpl()
    {
        // Stays 1 for events that are neither key nor mouse, which gives 37 before the modifiers
        // are ORed in.
        int32_t h = 1;
        if (get_isKey())
            h = get_keyCode();
        else if (get_isMouse())
            h = get_mousePosition().GetHashCodeImpl();
        // The product is taken unsigned so that a large position hash wraps around; signed
        // overflow would be undefined.
        return int32_t(uint32_t(h) * 37u) | get_modifiers();
    }

    System::String* Event::ToStringImpl()
    {
        const EventType type = get_type();
        if (get_isKey())
        {
            // The character is printed as its number, so 'a' without modifiers reads
            // "Event:KeyDown   Character:97   Modifiers:None   KeyCode:97". Without a character
            // that part is left out altogether.
            if (get_character() != 0)
                return System::String::Concat(
                    System::String::Concat(System::String::Concat(ostrel::NewString("Event:"), EventTypeText(type)),
                        System::String::Concat(ostrel::NewString("   Character:"),
                            ostrel::NewString(std::to_string(int32_t(get_character())).c_str()))),
                    System::String::Concat(
                        System::String::Concat(ostrel::NewString("   Modifiers:"), ModifiersText(get_modifiers())),
                        System::String::Concat(ostrel::NewString("   KeyCode:"), KeyCodeText(get_keyCode()))));
            return ValueText::Format("Event:{0}   Modifiers:{1}   KeyCode:{2}", EventTypeText(type),
                ModifiersText(get_modifiers()), KeyCodeText(get_keyCode()));
        }
        if (get_isMouse())
            return ValueText::Format("Event: {0}   Position: {1} Modifiers: {2}", EventTypeText(type),
                get_mousePosition().ToStringImpl(), ModifiersText(get_modifiers()));
        // For these two types the text carries the command name in quotes; the types left over
        // give just their name or number.
        if (type == EventType::ValidateCommand || type == EventType::ExecuteCommand)
            return ValueText::Format("Event: {0}  \"{1}\"", EventTypeText(type), get_commandName());
        return EventTypeText(type);
    }
}
