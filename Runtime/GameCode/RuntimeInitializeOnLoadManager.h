// The global manager listing the static script methods the player calls by itself at five load
// moments, and the calls: each moment runs its engine list, then its script list, resolving every
// listed method by assembly, namespace, class and name. The lists come from the global managers
// file; an entry whose indices lead outside the stored tables is skipped with a warning.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

class AwakeFromLoadQueue;

// Load moments, in the numbering the lists are stored under.
enum RuntimeInitializeLoadType : int32_t
{
    kAfterSceneLoad = 0,
    kBeforeSceneLoad = 1,
    kAfterAssembliesLoaded = 2,
    kBeforeSplashScreen = 3,
    kSubsystemRegistration = 4,
    kRuntimeInitializeLoadTypeCount = 5,
};

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(RuntimeInitializeOnLoadManager, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        core::string m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsLudexClass = false;

        LUDEX_DECLARE_SERIALIZE(ClassInfo)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
            transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
            transfer.Align();
            transfer.Transfer(m_ClassName, "m_ClassName");
            transfer.Align();
            transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
            transfer.Transfer(m_MethodIndex, "m_MethodIndex");
            transfer.Align();
            transfer.Transfer(m_IsLudexClass, "m_IsLudexClass");
            transfer.Align();
        }
    };

    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        core::string m_MethodName;
        int32_t m_OrderNumber = 0;

        LUDEX_DECLARE_SERIALIZE(ClassMethodInfo)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_ClassIndex, "m_ClassIndex");
            transfer.Transfer(m_MethodName, "m_MethodName");
            transfer.Align();
            transfer.Transfer(m_OrderNumber, "m_OrderNumber");
            transfer.Align();
        }
    };

    // The manager's arrays keep their elements under the "Manager" label, 16-byte aligned.
    template<class T>
    using ManagerArray = std::vector<T, stl_allocator<T, kMemManagerId, 16>>;
    typedef ManagerArray<int32_t> MethodOrder;

    RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // Runs the engine list, then the script list of the moment; other load types run nothing.
    static void ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager* manager, int32_t loadType);
    // The same on the loaded manager, if any.
    static void ExecuteInitializeOnLoad(int32_t loadType);
    // Calls the listed methods in order. Entries with an index outside the stored tables are
    // skipped with a warning; classes and methods the assemblies lack are skipped silently.
    void ExecuteMethods(const MethodOrder& order) const;

    // Class hooks: add and remove the callbacks that run the moments.
    static void RegisterCallbacks();
    static void UnregisterCallbacks();

    // Resolves and calls one listed static method (installed by the scripting layer); it skips
    // what it cannot find. Null calls nothing.
    typedef void (
        *MethodCaller)(const char* assembly, const char* namespaze, const char* className, const char* methodName);
    static MethodCaller SetMethodCaller(MethodCaller caller);

    // The engine list (first) and the script list of a moment; null for other load types.
    const MethodOrder* GetOrder(int32_t loadType, bool engineList) const;
    MethodOrder* GetOrder(int32_t loadType, bool engineList);

    ManagerArray<core::string> m_AssemblyNames;
    ManagerArray<core::string> m_NamespaceNames;
    ManagerArray<ClassInfo> m_ClassInfos;
    ManagerArray<ClassMethodInfo> m_ClassMethodInfos;
    MethodOrder m_BeforeLudexMethodExecutionOrders;
    MethodOrder m_AfterLudexMethodExecutionOrders;
    MethodOrder m_BeforeMethodExecutionOrders;
    MethodOrder m_AfterMethodExecutionOrders;
    MethodOrder m_AfterAssembliesLoadedLudexMethodExecutionOrders;
    MethodOrder m_AfterAssembliesLoadedMethodExecutionOrders;
    MethodOrder m_BeforeSplashScreenLudexMethodExecutionOrders;
    MethodOrder m_BeforeSplashScreenMethodExecutionOrders;
    MethodOrder m_SubsystemRegistrationLudexMethodExecutionOrders;
    MethodOrder m_SubsystemRegistrationMethodExecutionOrders;
};

// Null before the global managers are loaded.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager();
