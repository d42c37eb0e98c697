// The web-view kit, in process: an embedded page view that records what it was asked to open and
// shows. A local-file address finishes loading at once when the file exists (an error otherwise);
// a remote address waits until the test control finishes or fails it.
#pragma once

#include "Game/Scripts/GameCommon.h"

namespace Game
{
    struct EmbeddedWebView;

    // (view, status code, address) and (view, error code, message).
    struct WebViewPageFinished : System::MulticastDelegate
    {
        void Invoke(EmbeddedWebView* view, int32_t statusCode, System::String* address)
        {
            ostrel::InvokeDelegate<void>(this, view, statusCode, address);
        }
        OSTREL_DELEGATE_ASYNC
    };
    struct WebViewPageError : System::MulticastDelegate
    {
        void Invoke(EmbeddedWebView* view, int32_t errorCode, System::String* message)
        {
            ostrel::InvokeDelegate<void>(this, view, errorCode, message);
        }
        OSTREL_DELEGATE_ASYNC
    };

    struct EmbeddedWebView : LudexEngine::MonoBehaviour
    {
        Ref<WebViewPageFinished> pageFinished;
        Ref<WebViewPageError> pageError;
        // The Escape (back) key closes the view.
        bool backKeyEnabled;
        bool shown;
        // The last address asked for, the loads asked for, and a remote load still waiting.
        Ref<System::String> requestedAddress;
        int32_t loadCount;
        bool remotePending;
        // The last show or hide: fade, edge and duration.
        bool lastFade;
        int32_t lastEdge;
        float lastDuration;
        int32_t showCount;

        void _ctor() { backKeyEnabled = true; }
        void add_OnPageFinished(WebViewPageFinished* handler);
        void add_OnPageError(WebViewPageError* handler);
        void Load(System::String* address);
        void Show(bool fade, int32_t edge, float duration);
        void Hide(bool fade, int32_t edge, float duration);
        // "file://" and the path under the application's streaming assets.
        static System::String* GetLocalFileUrl(System::String* relativePath);

        // Test control: the waiting remote load finishes with the status code, or fails.
        void FinishRemote(int32_t statusCode);
        void FailRemote(int32_t errorCode, System::String* message);
    };
}
