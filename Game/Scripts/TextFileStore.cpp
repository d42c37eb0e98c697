/*
 * Keeps one text in a file, plain or encrypted, and also decrypts data passed in from memory.
 * Writing encodes the text, encrypts it if asked and hands the finished bytes to WriteAll; reading
 * takes the same steps backwards from ReadAll to Decode. Derive turns the password and the shared
 * static salt and iteration count into the key material, so equal inputs give equal keys. Changing
 * either setting therefore makes existing encrypted files unreadable with their old password. A
 * missing file is an error when reading but not when deleting.
 */
#include "Game/Scripts/TextFileStore.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <mbedtls/cipher.h>
#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>

#include "Runtime/Utilities/RegularFile.h"

namespace Game
{
    using Text::Str;

    namespace
    {
        constexpr uint8_t kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};

        // Takes the error number as an argument so that callers can save errno before another call
        // changes it.
        [[noreturn]] void RaiseIO(const std::string& what, const std::string& path, int error)
        {
            Text::Raise<StoreIOException>(what + " '" + path + "': " + std::strerror(error));
        }

        std::vector<uint8_t> ReadAll(const std::string& path)
        {
            struct stat info;
            RegularFileStatus status;
            const int fd = OpenRegularFile(path.c_str(), info, status);
            // This case gets its own message, told apart by the status rather than by errno.
            if (fd < 0 && status == kRegularFileNotRegular)
                Text::Raise<StoreIOException>("Could not open '" + path + "': not a regular file");
            if (fd < 0)
                RaiseIO("Could not open", path, errno);
            std::string bytes;
            bool tooLarge = false;
            // SIZE_MAX as the limit means that no practical size cap applies.
            const bool read = ReadToEnd(fd, bytes, SIZE_MAX, tooLarge);
            // Saved before the file is closed, because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            if (!read)
                RaiseIO("Could not read", path, error);
            return std::vector<uint8_t>(bytes.begin(), bytes.end());
        }

        void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
        {
            std::string error;
            if (!WriteRegularFile(path.c_str(), bytes.data(), bytes.size(), error))
                Text::Raise<StoreIOException>("Could not write '" + path + "': " + error);
        }

        // The text as UTF-8 with the byte-order mark in front.
        std::vector<uint8_t> EncodeWithMark(System::String* text)
        {
            const std::string utf8 = Text::Utf8(text);
            // Sized for the mark and the text together: "Hi" becomes five bytes, EF BB BF 48 69.
            std::vector<uint8_t> bytes(sizeof(kByteOrderMark) + utf8.size());
            std::memcpy(bytes.data(), kByteOrderMark, sizeof(kByteOrderMark));
            std::copy(utf8.begin(), utf8.end(), bytes.begin() + std::ptrdiff_t(sizeof(kByteOrderMark)));
            return bytes;
        }

        // UTF-8 to text; a leading byte-order mark is not part of the text.
        System::String* Decode(const uint8_t* bytes, size_t size)
        {
            // The size is tested first so that the comparison never reads past a shorter input.
            // Only one mark is removed, and a file holding nothing else gives an empty text.
            if (size >= 3 && std::memcmp(bytes, kByteOrderMark, 3) == 0)
            {
                bytes += 3;
                size -= 3;
            }
            return Text::FromUtf8Bytes(bytes, size);
        }

        // One derivation fills both parts: 32 bytes for the AES-256 key and 16 for the
        // initialisation vector, which is one cipher block.
        struct KeyMaterial
        {
            uint8_t key[32];
            uint8_t iv[16];
        };

        KeyMaterial Derive(System::String* password)
        {
            if (password == nullptr)
                ostrel::Throw(ostrel_api_new_argument_null("password"));
            // This is a free function reading the class's statics, so it makes sure the class
            // initializer has filled them.
            ostrel::ClassInit<TextFileStore>();
            ostrel::Array<uint8_t>* salt = TextFileStore::Salt;
            // The salt is a static that can be reassigned, so null is possible even after
            // initialization.
            if (salt == nullptr)
                ostrel::Throw(ostrel_api_new_argument_null("salt"));
            const std::string secret = Text::Utf8(password);
            uint8_t derived[48];
            mbedtls_md_context_t md;
            mbedtls_md_init(&md);
            // The final 1 asks for HMAC support, which the PBKDF2 call needs.
            int result = mbedtls_md_setup(&md, mbedtls_md_info_from_type(MBEDTLS_MD_SHA1), 1);
            // An iteration count of zero or less is treated as 1.
            if (result == 0)
                result = mbedtls_pkcs5_pbkdf2_hmac(&md, reinterpret_cast<const unsigned char*>(secret.data()),
                    secret.size(), salt->Data(), size_t(salt->Length()),
                    unsigned(TextFileStore::Iterations > 0 ? TextFileStore::Iterations : 1), sizeof(derived), derived);
            // Freed before the result is checked, so the raise below does not leak the context.
            mbedtls_md_free(&md);
            if (result != 0)
                Text::Raise<CryptographicException>("Key derivation failed.");
            KeyMaterial material;
            // The order is part of the file format: bytes 0 to 31 are the key and 32 to 47 the
            // vector. Swapping them would make existing files unreadable.
            std::memcpy(material.key, derived, 32);
            std::memcpy(material.iv, derived + 32, 16);
            return material;
        }

        // Runs one complete encryption or decryption in memory. Each step runs only if the one
        // before succeeded, so result holds the first error when the cipher is released.
        std::vector<uint8_t> Crypt(const KeyMaterial& material, const uint8_t* input, size_t size, bool encrypt)
        {
            mbedtls_cipher_context_t cipher;
            mbedtls_cipher_init(&cipher);
            // Padding adds 1 to 16 bytes, so one spare block is enough: 20 bytes encrypt to 32,
            // and 32 encrypt to 48.
            std::vector<uint8_t> output(size + 16);
            size_t length = 0;
            int result = mbedtls_cipher_setup(&cipher, mbedtls_cipher_info_from_type(MBEDTLS_CIPHER_AES_256_CBC));
            if (result == 0)
                result = mbedtls_cipher_setkey(&cipher, material.key, 256, encrypt ? MBEDTLS_ENCRYPT : MBEDTLS_DECRYPT);
            if (result == 0)
                result = mbedtls_cipher_set_padding_mode(&cipher, MBEDTLS_PADDING_PKCS7);
            if (result == 0)
                result = mbedtls_cipher_crypt(&cipher, material.iv, sizeof(material.iv), input, size, output.data(),
                    &length);
            mbedtls_cipher_free(&cipher);
            // A wrong password often shows up here, because the garbled last block seldom ends in
            // valid padding. Some garbled data can still pass, so a normal return does not prove
            // the password right.
            if (result == MBEDTLS_ERR_CIPHER_INVALID_PADDING)
                Text::Raise<CryptographicException>("Padding is invalid and cannot be removed.");
            // Raised for ciphertext whose length is not a multiple of 16.
            if (result == MBEDTLS_ERR_CIPHER_FULL_BLOCK_EXPECTED)
                Text::Raise<CryptographicException>("The input data is not a complete block.");
            if (result != 0)
                Text::Raise<CryptographicException>(encrypt ? "Encryption failed." : "Decryption failed.");
            // Cuts the spare room down to the bytes produced, so that padding and unused space do
            // not reach the file or the text.
            output.resize(length);
            return output;
        }
    }

    void TextFileStore::_cctor()
    {
        // The salt is copied into its own array, so later changes to it leave the literal intact.
        Salt = ostrel::Array<uint8_t>::New(sizeof(GameLiterals::kTextStoreSalt));
        std::memcpy(Salt->Data(), GameLiterals::kTextStoreSalt, sizeof(GameLiterals::kTextStoreSalt));
        Iterations = GameLiterals::kTextStoreIterations;
    }

    System::String* TextFileStore::Path()
    {
        return Text::Concat(Text::Concat(folder, Str(GameLiterals::kTextStoreSeparator)), fileName);
    }

    bool TextFileStore::Exists()
    {
        // With an empty name the path would point at the folder itself.
        if (System::String::IsNullOrEmpty(fileName))
            return false;
        struct stat info;
        // Directories count as absent, and so does a path that stat cannot examine for whatever
        // reason.
        return stat(Text::Utf8(Path()).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    void TextFileStore::Delete()
    {
        const std::string path = Text::Utf8(Path());
        // A file that is already gone counts as deleted, so repeated calls succeed.
        if (unlink(path.c_str()) != 0 && errno != ENOENT)
            RaiseIO("Could not delete", path, errno);
    }

    void TextFileStore::WriteText(System::String* text)
    {
        WriteAll(Text::Utf8(Path()), EncodeWithMark(text));
    }

    System::String* TextFileStore::ReadText()
    {
        const std::vector<uint8_t> bytes = ReadAll(Text::Utf8(Path()));
        return Decode(bytes.data(), bytes.size());
    }

    void TextFileStore::WriteEncrypted(System::String* password, System::String* text)
    {
        // Deriving first means that a null password raises before the file is touched.
        const KeyMaterial material = Derive(password);
        const std::vector<uint8_t> plain = EncodeWithMark(text);
        // Encryption finishes in memory before WriteAll is called, so a cipher failure leaves an
        // existing file as it was.
        WriteAll(Text::Utf8(Path()), Crypt(material, plain.data(), plain.size(), true));
    }

    System::String* TextFileStore::ReadEncrypted(System::String* password)
    {
        // A null password is reported before the file is opened, even if the file does not exist.
        const KeyMaterial material = Derive(password);
        const std::vector<uint8_t> cipher = ReadAll(Text::Utf8(Path()));
        const std::vector<uint8_t> plain = Crypt(material, cipher.data(), cipher.size(), false);
        return Decode(plain.data(), plain.size());
    }

    System::String* TextFileStore::DecryptText(System::String* password, System::String* text)
    {
        // The UTF-8 bytes of the text are used directly as ciphertext, with no further decoding
        // step.
        const std::string utf8 = Text::Utf8(Ref<System::String>(text).Get());
        ostrel::Array<uint8_t>* bytes = ostrel::Array<uint8_t>::New(int64_t(utf8.size()));
        if (!utf8.empty())
            std::memcpy(bytes->Data(), utf8.data(), utf8.size());
        return DecryptBytes(password, bytes);
    }

    System::String* TextFileStore::DecryptBytes(System::String* password, ostrel::Array<uint8_t>* bytes)
    {
        // Checked before the password, so this is the error raised when both are null. The file
        // name and folder play no part here.
        if (bytes == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("bytes"));
        const KeyMaterial material = Derive(password);
        const std::vector<uint8_t> plain = Crypt(material, bytes->Data(), size_t(bytes->Length()), false);
        return Decode(plain.data(), plain.size());
    }
}

// clang-format off
OSTREL_CLASS(Game::TextFileStore, System::Object)
{
    // Fields and methods are registered by name, so a renamed member has to be renamed in these
    // lists as well.
    OSTREL_FIELDS(fileName, folder, Salt, Iterations)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR()
    OSTREL_METHODS(Path, Exists, Delete, WriteText, ReadText, WriteEncrypted, ReadEncrypted, DecryptText,
        DecryptBytes)
}
