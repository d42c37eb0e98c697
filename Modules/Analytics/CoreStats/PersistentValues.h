// The analytics client's memory of the installation between runs, and its compact JSON text.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/String.h"

class JSONRead;
class JSONWrite;

namespace LudexEngine::Analytics
{
    // The registered events' names and entries are allocated under label Default.
    using PersistentEventName = std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemDefaultId>>;
    using PersistentEventMap = std::map<PersistentEventName, uint32_t, std::less<>,
        stl_allocator<std::pair<const PersistentEventName, uint32_t>, kMemDefaultId>>;

    class BasePersistentValues
    {
    public:
        virtual ~BasePersistentValues() = default;
        // "app_info_hash", "app_installed" and "config_etag" back to their defaults; the versions
        // and the registered events stay.
        virtual void Clear();
        // An absent member keeps its field; a text that is not an object reads nothing.
        virtual void Read(JSONRead& reader);
        // "config_etag", "app_info_hash", "app_installed", "engine_ver", "app_ver",
        // "registered_events", in that order.
        virtual void Write(JSONWrite& writer) const;

        core::string configEtag;
        core::string engineVersion;
        core::string appVersion;
        uint32_t appInfoHash = 0;
        bool appInstalled = false;
        PersistentEventMap registeredEvents;
    };

    class PersistentValues : public BasePersistentValues
    {
    public:
        void Clear() override { BasePersistentValues::Clear(); }
        void Read(JSONRead& reader) override { BasePersistentValues::Read(reader); }
        void Write(JSONWrite& writer) const override { BasePersistentValues::Write(writer); }
    };

    // The compact text of the record.
    void SavePersistentValuesToText(const BasePersistentValues& values, core::string& out);
    // False for an empty text (the record untouched); otherwise reads what the text holds.
    bool LoadPersistentValuesFromText(BasePersistentValues& values, const core::string& text);
}
