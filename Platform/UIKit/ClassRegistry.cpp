#include "Platform/UIKit/ClassRegistry.h"

#include <cstring>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Word.h"

namespace plat
{
    struct ClassRecord
    {
        static const int kMaxMethods = 16;
        char name[128];
        char selectors[kMaxMethods][128];
        void* implementations[kMaxMethods];
        int methodCount;
    };
}

namespace
{
    const int kMaxClasses = 32;
    Mutex s_Mutex;
    plat::ClassRecord s_Classes[kMaxClasses];
    int s_ClassCount = 0;

    void CopyName(char* destination, const char* source)
    {
        CopyStringTruncated(destination, source, 128, std::strlen(source));
    }

    plat::ClassRecord* Find(const char* className)
    {
        for (int i = 0; i < s_ClassCount; ++i)
        {
            if (std::strcmp(s_Classes[i].name, className) == 0)
                return &s_Classes[i];
        }
        return nullptr;
    }
}

namespace plat
{
    ClassRecord* RegisterClass(const char* className)
    {
        if (className == nullptr || std::strlen(className) >= 128)
            return nullptr;
        Mutex::AutoLock lock(s_Mutex);
        if (ClassRecord* existing = Find(className))
            return existing;
        if (s_ClassCount == kMaxClasses)
            return nullptr;
        ClassRecord& record = s_Classes[s_ClassCount++];
        std::memset(&record, 0, sizeof(record));
        CopyName(record.name, className);
        return &record;
    }

    bool AddMethod(ClassRecord* record, const char* selector, void* implementation)
    {
        if (record == nullptr || selector == nullptr || std::strlen(selector) >= 128)
            return false;
        Mutex::AutoLock lock(s_Mutex);
        for (int i = 0; i < record->methodCount; ++i)
        {
            if (std::strcmp(record->selectors[i], selector) == 0)
            {
                record->implementations[i] = implementation;
                return true;
            }
        }
        if (record->methodCount == ClassRecord::kMaxMethods)
            return false;
        CopyName(record->selectors[record->methodCount], selector);
        record->implementations[record->methodCount++] = implementation;
        return true;
    }

    ClassRecord* ClassFromString(const char* className)
    {
        if (className == nullptr)
            return nullptr;
        Mutex::AutoLock lock(s_Mutex);
        return Find(className);
    }

    void* RespondsToSelector(const ClassRecord* record, const char* selector)
    {
        if (record == nullptr || selector == nullptr)
            return nullptr;
        Mutex::AutoLock lock(s_Mutex);
        for (int i = 0; i < record->methodCount; ++i)
        {
            if (std::strcmp(record->selectors[i], selector) == 0)
                return record->implementations[i];
        }
        return nullptr;
    }

    void ResetClassRegistry()
    {
        Mutex::AutoLock lock(s_Mutex);
        s_ClassCount = 0;
    }
}
