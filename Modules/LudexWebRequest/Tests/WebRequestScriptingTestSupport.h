// What the script-API tests of web requests share: managed exceptions as "Class: message" and
// managed strings as UTF-8.
#pragma once

#include <string>

#include "Managed/LudexEngine.LudexWebRequestModule/WebRequest.h"
#include "Modules/LudexWebRequest/LudexWebRequest.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

namespace WebScriptTests
{
    namespace Net = LudexEngine::LudexWebRequestModule::Networking;

    // The job queue and file system a request needs (made unless present) and the module, started
    // and stopped again.
    struct WebModuleEnvironment
    {
        bool ownQueue = false;
        bool ownFileSystem = false;

        void Start()
        {
            if (GetBackgroundJobQueue() == nullptr)
            {
                CreateBackgroundJobQueue();
                ownQueue = true;
            }
            ownFileSystem = GetVirtualFileSystem() == nullptr;
            if (ownFileSystem)
                CreateVirtualFileSystem();
            WebRequestModuleInitialize();
        }
        void Stop()
        {
            WebRequestModuleCleanup();
            if (ownFileSystem)
                DestroyVirtualFileSystem();
            if (ownQueue)
            {
                GetBackgroundJobQueue()->GetJobQueue()->Shutdown(JobQueue::kQuitWhenEmpty);
                GetBackgroundJobQueue()->ExecuteMainThreadJobs();
                DestroyBackgroundJobQueue();
            }
        }
    };

    inline std::string Text(System::String* text)
    {
        if (text == nullptr)
            return "(null)";
        std::string out;
        for (int32_t i = 0; i < text->length; ++i)
            out += text->chars[i] < 0x80 ? char(text->chars[i]) : '?';
        return out;
    }

    inline System::String* Str(const char* text)
    {
        return ostrel::NewString(text);
    }

    // "Class: message" of what the action raised, or "(none)".
    template<typename Action>
    std::string Raised(Action&& action)
    {
        try
        {
            action();
        }
        catch (const ostrel::ManagedException& exception)
        {
            auto* ex = static_cast<System::Exception*>(exception.Get());
            return std::string(ex->klass->name) + ": " + Text(ex->_message.Get());
        }
        return "(none)";
    }

    inline std::string Bytes(ostrel::Array<uint8_t>* data)
    {
        if (data == nullptr)
            return "(null)";
        return std::string(reinterpret_cast<const char*>(data->Data()), size_t(data->length));
    }
}
