/*
 * Models an embedded page view by recording requests and raising its events, without drawing a
 * page. Load settles a local file at once, from inside the call, and leaves any other address
 * pending until FinishRemote or FailRemote settles it. Handlers attached beforehand receive the
 * outcome and may start another load themselves, so the state is updated before an event is
 * raised.
 */
#include "Game/Scripts/WebViewKit.h"

#include <filesystem>
#include <string>

namespace Game
{
    void EmbeddedWebView::add_OnPageFinished(WebViewPageFinished* handler)
    {
        // Combine returns the joined delegate, so the result has to be stored back; with no
        // earlier handler it is simply the new one.
        pageFinished = static_cast<WebViewPageFinished*>(System::Delegate::Combine(pageFinished, handler));
    }

    void EmbeddedWebView::add_OnPageError(WebViewPageError* handler)
    {
        pageError = static_cast<WebViewPageError*>(System::Delegate::Combine(pageError, handler));
    }

    void EmbeddedWebView::Load(System::String* address)
    {
        // Stored before any event, because an error handler may read it to see which address
        // failed.
        requestedAddress = address;
        loadCount = WrapAdd(loadCount, 1);
        const std::string text = Text::Utf8(address);
        const std::string fileScheme = "file://";
        // An address shorter than the scheme also compares unequal and is treated as remote.
        if (text.compare(0, fileScheme.size(), fileScheme) != 0)
        {
            remotePending = true;
            return;
        }
        // A local load drops a remote one still waiting, whose later finish or failure is then
        // ignored.
        remotePending = false;
        std::error_code error;
        if (std::filesystem::is_regular_file(text.substr(fileScheme.size()), error))
        {
            if (pageFinished)
                Ref<WebViewPageFinished>(pageFinished)->Invoke(this, 200, address);
        }
        else if (pageError)
        {
            Ref<WebViewPageError>(pageError)->Invoke(this, -1100, Text::Str("The file does not exist: " + text));
        }
    }

    void EmbeddedWebView::Show(bool fade, int32_t edge, float duration)
    {
        shown = true;
        showCount = WrapAdd(showCount, 1);
        lastFade = fade;
        lastEdge = edge;
        lastDuration = duration;
    }

    void EmbeddedWebView::Hide(bool fade, int32_t edge, float duration)
    {
        shown = false;
        lastFade = fade;
        lastEdge = edge;
        lastDuration = duration;
    }

    // Adds no escaping, so Load gets the plain path back by removing the prefix.
    System::String* EmbeddedWebView::GetLocalFileUrl(System::String* relativePath)
    {
        return Text::Str("file://" + Text::Utf8(LudexEngine::Application::get_streamingAssetsPath()) + "/" +
            Text::Utf8(relativePath));
    }

    void EmbeddedWebView::FinishRemote(int32_t statusCode)
    {
        if (!remotePending)
            return;
        // Cleared before the event: a handler that starts a new remote load sets it again, and
        // clearing it afterwards would lose that load.
        remotePending = false;
        if (pageFinished)
            Ref<WebViewPageFinished>(pageFinished)->Invoke(this, statusCode, requestedAddress);
    }

    void EmbeddedWebView::FailRemote(int32_t errorCode, System::String* message)
    {
        if (!remotePending)
            return;
        remotePending = false;
        if (pageError)
            Ref<WebViewPageError>(pageError)->Invoke(this, errorCode, message);
    }
}

// clang-format off
OSTREL_CLASS(Game::WebViewPageFinished, System::MulticastDelegate, Sealed) {}
OSTREL_CLASS(Game::WebViewPageError, System::MulticastDelegate, Sealed) {}

OSTREL_CLASS(Game::EmbeddedWebView, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(pageFinished, pageError, backKeyEnabled, shown, requestedAddress, loadCount, remotePending,
        lastFade, lastEdge, lastDuration, showCount)
    OSTREL_CTOR()
    OSTREL_METHODS(add_OnPageFinished, add_OnPageError, Load, Show, Hide, GetLocalFileUrl, FinishRemote, FailRemote)
}
