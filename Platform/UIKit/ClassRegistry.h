// Classes found by name at run time (the platform's class lookup by string): a class is a name
// and the selectors it answers, each with its implementation. Optional integrations register
// here; code that looks for them does nothing when a class or a selector is missing.
#pragma once

namespace plat
{
    struct ClassRecord;

    // Registers the class (once per name) and returns it; null when the table is full.
    ClassRecord* RegisterClass(const char* className);
    // Adds or replaces a selector's implementation; false when the class is full.
    bool AddMethod(ClassRecord* record, const char* selector, void* implementation);
    ClassRecord* ClassFromString(const char* className);
    // The implementation of the selector, or null when the class does not answer it.
    void* RespondsToSelector(const ClassRecord* record, const char* selector);
    // Forgets every class (tests).
    void ResetClassRegistry();
}
