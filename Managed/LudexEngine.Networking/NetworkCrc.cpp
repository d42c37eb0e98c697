// The script channel table, its rebuild from the script classes and its check against a server's.
#include "Managed/LudexEngine.Networking/NetworkCrc.h"

#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkBehaviour.h"

namespace LudexEngine::Networking
{
    void NetworkCrc::_ctor()
    {
        m_Scripts = ostrel::New<ScriptChannelTable>();
        m_ScriptCheckEnabled = false;
    }

    NetworkCrc* NetworkCrc::get_Instance()
    {
        if (s_Instance.Get() == nullptr)
            s_Instance = ostrel::New<NetworkCrc>();
        return s_Instance;
    }

    void NetworkCrc::RegisterBehaviour(System::String* scriptName, int32_t channel)
    {
        get_Scripts()->set_Item(scriptName, channel);
    }

    void NetworkCrc::ReinitializeScripts(OstrelAssembly* assembly)
    {
        if (assembly == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("assembly"));
        // Emptied in place: a caller that holds the table sees it refilled.
        get_Scripts()->Clear();
        OstrelImage* image = ostrel_api_assembly_image(assembly);
        OstrelClass* behaviourClass = ostrel::ClassOf<NetworkBehaviour>();
        const int32_t count = ostrel_api_image_class_count(image);
        for (int32_t i = 0; i < count; ++i)
        {
            OstrelClass* klass = ostrel_api_image_class_at(image, i);
            // Run whether or not it has run before: the table was emptied.
            if (ostrel_api_class_parent(klass) == behaviourClass && klass->cctor != nullptr)
                klass->cctor();
        }
    }

    bool NetworkCrc::Validate(ostrel::Array<CrcMessageEntry>* remoteTable, int32_t numChannels)
    {
        // Scripts may pass null: reading it raises NullReferenceException instead of crashing.
        const ostrel::Ref<ostrel::Array<CrcMessageEntry>> remoteScripts(remoteTable);
        ScriptChannelTable* scripts = get_Scripts();
        if (scripts->get_Count() != remoteScripts->Length())
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning(
                    "Network configuration mismatch: the client and the server have a different number of "
                    "networked scripts");
            Dump(remoteScripts);
            return false;
        }
        for (int64_t i = 0; i < remoteScripts->Length(); ++i)
        {
            const CrcMessageEntry& entry = (*remoteScripts)[i];
            const std::string name = NetTextOf(entry.ScriptName);
            if (LogFilter::get_DebugOn())
                NetLogLine("Script: %s Channel: %d", name.c_str(), int32_t(entry.Channel));
            if (scripts->ContainsKey(entry.ScriptName) && scripts->get_Item(entry.ScriptName) != entry.Channel)
            {
                if (LogFilter::get_ErrorOn())
                    NetLogError("Network configuration mismatch: script %s sends on channel %d here and on channel %d "
                                "on the server",
                        name.c_str(), scripts->get_Item(entry.ScriptName), int32_t(entry.Channel));
                Dump(remoteScripts);
                return false;
            }
            if (entry.Channel >= numChannels)
            {
                if (LogFilter::get_ErrorOn())
                    NetLogError("Network configuration mismatch: script %s sends on channel %d, which this client's "
                                "configuration does not have",
                        name.c_str(), int32_t(entry.Channel));
                Dump(remoteScripts);
                return false;
            }
        }
        return true;
    }

    void NetworkCrc::Dump(ostrel::Array<CrcMessageEntry>* remoteTable)
    {
        const ostrel::Ref<ostrel::Array<CrcMessageEntry>> remoteScripts(remoteTable);
        for (auto entries = get_Scripts()->GetEnumerator(); entries.MoveNext();)
        {
            const auto entry = entries.get_Current();
            NetLogLine("Local script: %s channel: %d", NetTextOf(entry.get_Key()).c_str(), entry.get_Value());
        }
        for (int64_t i = 0; i < remoteScripts->Length(); ++i)
            NetLogLine("Server script: %s channel: %d", NetTextOf((*remoteScripts)[i].ScriptName).c_str(),
                int32_t((*remoteScripts)[i].Channel));
    }
}

OSTREL_CLASS(LudexEngine::Networking::NetworkCrc, System::Object)
{
    OSTREL_FIELD(m_Scripts, Private)
    OSTREL_FIELD(m_ScriptCheckEnabled, Private)
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_CTOR()
    // ReinitializeScripts takes the runtime's own assembly record, which scripts do not see.
    OSTREL_METHODS(get_Instance, get_Scripts, get_ScriptCheckEnabled, set_ScriptCheckEnabled, RegisterBehaviour,
        Validate, Dump)
}
