// Shared pieces of the game's scripts ("Game.dll"): the delegate types its events and callbacks
// use, its exception classes and text helpers.
#pragma once

#include <cstdint>
#include <string>

#include "Game/Scripts/GameLiterals.h"
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/PlayerPrefs.h"

namespace Game
{
    using ostrel::Ref;

    // An action without arguments.
    struct Callback : System::MulticastDelegate
    {
        void Invoke() { ostrel::InvokeDelegate<void>(this); }
        OSTREL_DELEGATE_ASYNC
    };
    // Actions of one argument.
    struct BoolCallback : System::MulticastDelegate
    {
        void Invoke(bool value) { ostrel::InvokeDelegate<void>(this, value); }
        OSTREL_DELEGATE_ASYNC
    };
    struct IntCallback : System::MulticastDelegate
    {
        void Invoke(int32_t value) { ostrel::InvokeDelegate<void>(this, value); }
        OSTREL_DELEGATE_ASYNC
    };
    struct FloatCallback : System::MulticastDelegate
    {
        void Invoke(float value) { ostrel::InvokeDelegate<void>(this, value); }
        OSTREL_DELEGATE_ASYNC
    };

    // The callback type of a one-argument handler of T.
    template<typename T>
    struct CallbackOf;
    template<>
    struct CallbackOf<bool>
    {
        using Type = BoolCallback;
    };
    template<>
    struct CallbackOf<int32_t>
    {
        using Type = IntCallback;
    };
    template<>
    struct CallbackOf<float>
    {
        using Type = FloatCallback;
    };

    // Raised by the messenger: a handler of another type under a key, or a broadcast that meets one.
    struct ListenerException : System::Exception
    {
        void _ctor(System::String* message) { System::Exception::_ctor(message); }
    };
    struct BroadcastException : System::Exception
    {
        void _ctor(System::String* message) { System::Exception::_ctor(message); }
    };
    // Raised by the text file store: a file that cannot be opened, read or written, or a
    // ciphertext that does not decrypt.
    struct StoreIOException : System::Exception
    {
        void _ctor(System::String* message) { System::Exception::_ctor(message); }
    };
    struct CryptographicException : System::Exception
    {
        void _ctor(System::String* message) { System::Exception::_ctor(message); }
    };
    // A screen id without an entry in the screen table.
    struct KeyNotFoundException : System::Exception
    {
        void _ctor(System::String* message) { System::Exception::_ctor(message); }
    };

    namespace Text
    {
        inline System::String* Str(const char* utf8)
        {
            return ostrel::NewString(utf8);
        }
        inline System::String* Str(const std::string& utf8)
        {
            return ostrel::NewStringLen(utf8.data(), utf8.size());
        }
        // UTF-8 of a managed string (null gives the empty text; lone surrogates become U+FFFD).
        std::string Utf8(System::String* text);
        bool Equals(System::String* text, const char* utf8);
        System::String* Concat(System::String* a, System::String* b);
        // UTF-8 bytes to UTF-16 units; invalid sequences become U+FFFD.
        System::String* FromUtf8Bytes(const uint8_t* bytes, size_t size);
        // A float's default text: the shortest that reads back as the same float.
        System::String* FloatText(float value);
        // Raises ex of class E with the message.
        template<typename E>
        [[noreturn]] void Raise(const std::string& message)
        {
            ostrel::Throw(ostrel::New<E>(Str(message)));
        }
    }

    // The number of the layer the project's layer table names so; -1, with a warning naming it, when the table
    // has no such layer (a damaged table).
    int32_t GameLayer(const char* name);
    inline bool IsLayer(int32_t layer)
    {
        return layer >= 0 && layer < 32;
    }
    // The mask of one layer: 0 for a missing one.
    inline int32_t LayerMaskOf(int32_t layer)
    {
        return IsLayer(layer) ? int32_t(1u << uint32_t(layer)) : 0;
    }

    // Wrapping arithmetic of the managed int (no undefined overflow).
    inline int32_t WrapAdd(int32_t a, int32_t b)
    {
        return int32_t(uint32_t(a) + uint32_t(b));
    }
    inline int32_t WrapSub(int32_t a, int32_t b)
    {
        return int32_t(uint32_t(a) - uint32_t(b));
    }
    // Addition that stops at the int's bounds instead of wrapping (coins earned).
    inline int32_t SaturatingAdd(int32_t a, int32_t b)
    {
        const int64_t sum = int64_t(a) + int64_t(b);
        if (sum > INT32_MAX)
            return INT32_MAX;
        if (sum < INT32_MIN)
            return INT32_MIN;
        return int32_t(sum);
    }
}
