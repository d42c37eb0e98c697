// A text file in a folder, stored plain (UTF-8 with a byte-order mark) or encrypted: the AES-256-CBC
// ciphertext (PKCS #7 padding) of that same UTF-8 form, with key and initialisation vector from
// PBKDF2-HMAC-SHA1 over the password and the store's salt. Failures raise StoreIOException or
// CryptographicException to the caller.
#pragma once

#include "Game/Scripts/GameCommon.h"

namespace Game
{
    struct TextFileStore : System::Object
    {
        Ref<System::String> fileName;
        Ref<System::String> folder;

        // The key-derivation salt and iteration count, settings of the store (GameLiterals by default).
        static inline Ref<ostrel::Array<uint8_t>> Salt;
        static inline int32_t Iterations;

        static void _cctor();
        void _ctor(System::String* fileName_, System::String* folder_)
        {
            fileName = fileName_;
            folder = folder_;
        }

        System::String* Path();
        bool Exists();
        void Delete();
        void WriteText(System::String* text);
        System::String* ReadText();
        void WriteEncrypted(System::String* password, System::String* text);
        System::String* ReadEncrypted(System::String* password);
        System::String* DecryptText(System::String* password, System::String* text);
        System::String* DecryptBytes(System::String* password, ostrel::Array<uint8_t>* bytes);
    };
}
