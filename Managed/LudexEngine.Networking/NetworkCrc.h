// The script channel check: this process's table of networked script classes and the channel each
// sends its state on, and its comparison with the table a server sends to a connecting client.
#pragma once

#include "Managed/Corlib/CorlibCollections.h"
#include "Managed/LudexEngine.Networking/NetworkMessages.h"
#include "Platform/Ostrel/OstrelApi.h"

namespace LudexEngine::Networking
{
    typedef System::Collections::Generic::Dictionary<System::String*, int32_t> ScriptChannelTable;

    struct NetworkCrc : System::Object
    {
        ostrel::Ref<ScriptChannelTable> m_Scripts;
        bool m_ScriptCheckEnabled;

        static inline ostrel::Ref<NetworkCrc> s_Instance;

        void _ctor();

        // Made on first use.
        static NetworkCrc* get_Instance();
        static ScriptChannelTable* get_Scripts() { return get_Instance()->m_Scripts; }
        static bool get_ScriptCheckEnabled() { return get_Instance()->m_ScriptCheckEnabled; }
        static void set_ScriptCheckEnabled(bool value) { get_Instance()->m_ScriptCheckEnabled = value; }

        // Replaces an earlier channel of the name.
        static void RegisterBehaviour(System::String* scriptName, int32_t channel);
        // Empties the table, then runs again the static initialiser of every class of the assembly
        // whose direct parent is NetworkBehaviour: those initialisers register their classes.
        static void ReinitializeScripts(OstrelAssembly* assembly);
        // Logs the first difference from the remote table (and dumps both); true when there is none.
        static bool Validate(ostrel::Array<CrcMessageEntry>* remoteScripts, int32_t numChannels);
        // One line per local entry, then one per remote entry, whatever the log level.
        static void Dump(ostrel::Array<CrcMessageEntry>* remoteScripts);
    };
}
