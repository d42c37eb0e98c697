/*
 * Links the native functions that register themselves at start-up with the calls, classes and
 * modules named in RegistrationTable.def. Static registration objects build a linked list before
 * main; RegisterAllInternalCalls later walks the table and runs the matching entry for each built
 * call. The same table is expanded several times with different macro definitions, each time into
 * another array. The report functions compare those arrays with the type manager and module
 * registry and turn the counts into text.
 */
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"

#include <cstring>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Utilities/Format.h"

namespace
{
    // Registrations are made by static objects beside each native function, before main; the head
    // is constant-initialised, so their order of construction does not matter.
    const BindingRegistration* s_BindingRegistrations = nullptr;
}

// Pushes the object onto the front of the list: constructing A and then B leaves B pointing to A.
// Only pointers are kept, so the object and its name must outlive every use of the list.
BindingRegistration::BindingRegistration(const char* rowName, void (*registerCall)())
    : name(rowName), function(registerCall), next(s_BindingRegistrations)
{
    s_BindingRegistrations = this;
}

const BindingRegistration* GetBindingRegistrations()
{
    return s_BindingRegistrations;
}

namespace
{
    // Each built call's table row, by the name its registration is listed under.
    const char* const kBuiltCalls[] = {
#define LUDEX_PSEUDO_TYPE(name, id)
#define LUDEX_NATIVE_CLASS(module, name, id)
#define LUDEX_LINKED_MODULE(name)
#define LUDEX_ICALL_CLASS(module, className, count)
#define LUDEX_ICALL(ClassToken, className, member, parameters, signature) #ClassToken "_" #member,
#include "Runtime/Export/RegistrationLists/RegistrationTable.def"
#undef LUDEX_ICALL
#undef LUDEX_PSEUDO_TYPE
#undef LUDEX_NATIVE_CLASS
#undef LUDEX_LINKED_MODULE
#undef LUDEX_ICALL_CLASS
    };

    // Compares names one by one from the newest registration, so if two share a name the one
    // constructed last is found.
    const BindingRegistration* FindBindingRegistration(const char* rowName)
    {
        for (const BindingRegistration* entry = s_BindingRegistrations; entry != nullptr; entry = entry->next)
            if (std::strcmp(entry->name, rowName) == 0)
                return entry;
        return nullptr;
    }
}

// Runs registrations in table order, whatever order the static objects were constructed in. A row
// without a linked registration is logged and the loop goes on; a registration without a row is
// not run from here.
void RegisterAllInternalCalls()
{
    for (const char* row : kBuiltCalls)
    {
        if (const BindingRegistration* entry = FindBindingRegistration(row))
            entry->function();
        else
            LUDEX_LOG_ERROR("Internal call %s is listed as built but its registration is not linked", row);
    }
}

// Reads only the list, so the answer does not depend on whether RegisterAllInternalCalls has run.
bool IsInternalCallRegistrationLinked(const char* rowName)
{
    return FindBindingRegistration(rowName) != nullptr;
}

namespace
{
    struct ClassRow
    {
        const char* module;
        const char* name;
        int32_t persistentID;
    };
    // This array and the three table expansions after it share macro definitions: each undefines
    // only what the next one redefines or what must go, and the empty ones left over serve the
    // next include. Moving or removing one of them therefore affects those that follow.
    const ClassRow kPseudoTypes[] = {
#define LUDEX_PSEUDO_TYPE(name, id) {"", #name, id},
#define LUDEX_NATIVE_CLASS(module, name, id)
#define LUDEX_LINKED_MODULE(name)
#define LUDEX_ICALL_CLASS(module, className, count)
#define LUDEX_ICALL(ClassToken, className, member, parameters, signature)
#include "Runtime/Export/RegistrationLists/RegistrationTable.def"
#undef LUDEX_PSEUDO_TYPE
#undef LUDEX_NATIVE_CLASS
    };
    const ClassRow kNativeClasses[] = {
#define LUDEX_PSEUDO_TYPE(name, id)
#define LUDEX_NATIVE_CLASS(module, name, id) {#module, #name, id},
#include "Runtime/Export/RegistrationLists/RegistrationTable.def"
#undef LUDEX_NATIVE_CLASS
#undef LUDEX_LINKED_MODULE
    };
    const char* const kLinkedModules[] = {
#define LUDEX_NATIVE_CLASS(module, name, id)
#define LUDEX_LINKED_MODULE(name) #name,
#include "Runtime/Export/RegistrationLists/RegistrationTable.def"
#undef LUDEX_LINKED_MODULE
#undef LUDEX_ICALL_CLASS
#undef LUDEX_ICALL
    };
    // Modules register in the table's order, which fixes the order their callbacks run in.
    const bool s_ModuleOrderInstalled =
        (SetStaticModuleOrder(kLinkedModules, sizeof(kLinkedModules) / sizeof(kLinkedModules[0])), true);

    // A class row, or one built call of the class before it.
    struct CallRow
    {
        const char* module;  // null for a built call
        const char* className;
        // The number of calls the table states for the class; 0 in the row of a built call, which
        // is counted by its presence.
        int32_t count;
    };
    // Table order matters here: a call row carries no module, so it has to come after the class
    // row it belongs to.
    const CallRow kCallRows[] = {
#define LUDEX_LINKED_MODULE(name)
#define LUDEX_ICALL_CLASS(module, className, count) {#module, className, count},
#define LUDEX_ICALL(ClassToken, className, member, parameters, signature) {nullptr, className, 0},
#include "Runtime/Export/RegistrationLists/RegistrationTable.def"
#undef LUDEX_PSEUDO_TYPE
#undef LUDEX_NATIVE_CLASS
#undef LUDEX_LINKED_MODULE
#undef LUDEX_ICALL_CLASS
#undef LUDEX_ICALL
    };

    // Both the ID and the name must match, so an ID held by a type of another name counts as
    // missing. Pseudo types are checked by ID alone.
    bool IsClassPresent(const ClassRow& row)
    {
        const ClassDescriptor* type = FindTypeByPersistentTypeID(row.persistentID);
        return type != nullptr && std::strcmp(type->GetName(), row.name) == 0;
    }

    // Finds the entry by its text or appends one with zero counts. The reference points into the
    // array and a later append may move it, so callers use it at once and do not keep it.
    RegistrationListReport::Count& CountFor(dynamic_array<RegistrationListReport::Count>& counts, const char* name)
    {
        for (RegistrationListReport::Count& count : counts)
            if (std::strcmp(count.name, name) == 0)
                return count;
        counts.push_back(RegistrationListReport::Count{name, 0, 0});
        return counts.back();
    }
}

// Adds to whatever the report already holds, so it needs a fresh one; a second run on the same
// report would double the counts.
void GetRegistrationListReport(RegistrationListReport& report)
{
    for (const ClassRow& row : kPseudoTypes)
    {
        ++report.pseudoTypesExpected;
        report.pseudoTypesPresent += FindTypeByPersistentTypeID(row.persistentID) != nullptr ? 1 : 0;
    }
    for (const ClassRow& row : kNativeClasses)
    {
        ++report.classesExpected;
        if (IsClassPresent(row))
            ++report.classesPresent;
        else
            report.missingClasses.push_back(row.name);
    }
    for (const char* module : kLinkedModules)
    {
        ++report.modulesExpected;
        if (FindStaticModuleRegistration(module) != nullptr)
            ++report.modulesPresent;
        else
            report.missingModules.push_back(module);
    }
    // Holds the module of the latest class row, so that the call rows after it are credited to
    // that module.
    const char* module = "";
    for (const CallRow& row : kCallRows)
    {
        if (row.module != nullptr)
        {
            module = row.module;
            ++report.callClassesExpected;
            // The expected figure comes from the class row and the present figure from its call
            // rows: a class stated with 12 calls and followed by 9 rows reports 9 of 12.
            report.callsExpected += row.count;
            CountFor(report.callsByModule, module).expected += row.count;
            CountFor(report.callsByClass, row.className).expected += row.count;
            continue;
        }
        ++report.callsPresent;
        ++CountFor(report.callsByModule, module).present;
        ++CountFor(report.callsByClass, row.className).present;
    }
}

core::string FormatRegistrationListReport(const RegistrationListReport& report)
{
    core::string text(kMemString);
    text += core::Format("pseudo types: {0} of {1}\n", report.pseudoTypesPresent, report.pseudoTypesExpected);
    text += core::Format("classes: {0} of {1}\n", report.classesPresent, report.classesExpected);
    text += core::Format("modules: {0} of {1}\n", report.modulesPresent, report.modulesExpected);
    text += core::Format("internal calls: {0} of {1}\n", report.callsPresent, report.callsExpected);
    // Only modules whose counts differ get a line, so a complete build yields just the four
    // totals. The counts by class and the names of missing classes and modules stay in the report.
    for (const RegistrationListReport::Count& count : report.callsByModule)
        if (count.present != count.expected)
            text += core::Format("{0}: {1} of {2} calls\n", count.name, count.present, count.expected);
    return text;
}
