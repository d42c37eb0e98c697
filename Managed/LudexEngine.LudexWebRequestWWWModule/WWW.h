// "LudexEngine.LudexWebRequestWWWModule.dll": LudexEngine.WWW, the older download interface over the
// web request. Constructing one sends it; a coroutine yields on it (it waits while the request
// runs) and then reads bytes, text, the error text or a texture. The class carries an obsolete
// notice that points scripts to the web request.
#pragma once

#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/Texture.h"
#include "Managed/LudexEngine.LudexWebRequestModule/WebRequest.h"

namespace LudexEngine::LudexWebRequestWWWModule
{
    namespace Net = LudexWebRequestModule::Networking;

    struct WWW : CustomYieldInstruction
    {
        ostrel::Ref<Net::LudexWebRequest> m_Request;

        // A GET of the URL.
        void _ctor(System::String* url);
        // A POST of the form.
        void _ctor(System::String* url, WWWForm* form);
        // A POST of the bytes as a form URL-encoded body; empty bytes raise ArgumentException.
        void _ctor(System::String* url, ostrel::Array<uint8_t>* postData);

        bool get_isDone();
        // False once disposed.
        bool get_stillWaitingImpl();
        System::String* get_url();
        // Results read before a network download finished log an error and answer the empty result
        // (an empty array, an empty text, a 2 x 2 texture); a local file is waited for.
        ostrel::Array<uint8_t>* get_bytes();
        System::String* get_text();
        // Null while running or without an error; the network error's text, or the status line of an
        // HTTP error (the body stays readable).
        System::String* get_error();
        Texture2D* get_texture();
        Texture2D* MakeTextureFromDownload(bool markNonReadable);
        void DecodeImageIntoTexture(Texture2D* texture);
        void Dispose();

        bool WaitIfLocalFile();
    };
}

namespace LudexEngine
{
    using LudexWebRequestWWWModule::WWW;
}
