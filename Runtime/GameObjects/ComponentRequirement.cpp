/*
 * Answers which classes a component class requires, which it conflicts with and whether it may be
 * held more than once. The answers come from tables filled on the first lookup, out of the core
 * list, the lists that modules registered and the rules written out here. Requirements and
 * conflicts are spread to derived classes at that point, so classes and module lists must be
 * registered before it. Cleanup frees the tables, and a later lookup builds them anew.
 */
#include "Runtime/GameObjects/ComponentRequirement.h"

#include <algorithm>
#include <map>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Utilities/RuntimeStatic.h"

// Classes named by the tables; those the build lacks keep unregistered descriptors and are skipped.
class Transform;
class Camera;
class FlareLayer;
class TrailRenderer;
class LineRenderer;
class Renderer;
class Light;
class MeshFilter;
class MeshRenderer;
class GUIElement;
class GUITexture;
class GUILayer;
class SpriteRenderer;
namespace TextRenderingPrivate
{
    class TextMesh;
}
class Rigidbody;
class Collider;
class Rigidbody2D;
class Collider2D;
class Joint2D;
class Effector2D;
class FixedJoint2D;
class HingeJoint2D;
class WheelJoint2D;
class SliderJoint2D;
class SpringJoint2D;
class DistanceJoint2D;
class FrictionJoint2D;
class RelativeJoint2D;
class TargetJoint2D;
class AudioSource;
class MonoBehaviour;
class BoxCollider;
class SphereCollider;
class CapsuleCollider;
class MeshCollider;
class CharacterJoint;
class ConfigurableJoint;
class HingeJoint;
class SpringJoint;
class FixedJoint;
class CircleCollider2D;
class BoxCollider2D;
class EdgeCollider2D;
class PolygonCollider2D;
class CapsuleCollider2D;
class CompositeCollider2D;
class AudioReverbZone;

namespace
{
    // Each row is a class and the class it requires. Rows hold descriptor addresses only; whether
    // both classes are registered is checked when the tables are filled. A repeated row adds
    // nothing, as InsertSorted keeps one copy.
    const ClassDescriptor* const s_CoreRequirementPairs[][2] = {
        {TypeOf<Camera>(), TypeOf<Transform>()},
        {TypeOf<FlareLayer>(), TypeOf<Camera>()},
        {TypeOf<TrailRenderer>(), TypeOf<Transform>()},
        {TypeOf<LineRenderer>(), TypeOf<Transform>()},
        {TypeOf<Renderer>(), TypeOf<Transform>()},
        {TypeOf<Light>(), TypeOf<Transform>()},
        {TypeOf<Light>(), TypeOf<Transform>()},
        {TypeOf<MeshFilter>(), TypeOf<Transform>()},
        {TypeOf<MeshRenderer>(), TypeOf<Transform>()},
        {TypeOf<GUIElement>(), TypeOf<Transform>()},
        {TypeOf<GUITexture>(), TypeOf<Transform>()},
        {TypeOf<GUILayer>(), TypeOf<Camera>()},
        {TypeOf<SpriteRenderer>(), TypeOf<Transform>()},
        {TypeOf<SpriteRenderer>(), TypeOf<Transform>()},
    };
    const ComponentRequirementList s_CoreRequirements = {s_CoreRequirementPairs,
        sizeof(s_CoreRequirementPairs) / sizeof(s_CoreRequirementPairs[0])};

    struct RequirementTables
    {
        bool built = false;
        std::map<const ClassDescriptor*, ComponentClassSet> required;
        std::map<const ClassDescriptor*, ComponentClassSet> conflicts;
        ComponentClassSet allowMultiple{kMemDynamicArray};
    };
    RequirementTables* s_RequirementTables = nullptr;

    bool IsRegisteredClass(const ClassDescriptor* type)
    {
        return type != nullptr && type->runtimeTypeIndex != ClassDescriptor::kUndefinedRuntimeTypeIndex;
    }

    // The order is by descriptor address, which the binary search in AllowsMultipleComponents
    // needs; it says nothing about names or priority and can differ between runs.
    void InsertSorted(ComponentClassSet& set, const ClassDescriptor* type)
    {
        auto it = std::lower_bound(set.begin(), set.end(), type);
        if (it == set.end() || *it != type)
            set.insert(it, type);
    }

    // Makes an empty set for a class that has none. Map elements stay in place as others are
    // added, so the reference lasts until the map is cleared or freed.
    ComponentClassSet& SetOf(std::map<const ClassDescriptor*, ComponentClassSet>& map, const ClassDescriptor* type)
    {
        auto it = map.find(type);
        if (it == map.end())
            it = map.emplace(type, ComponentClassSet(kMemDynamicArray)).first;
        return it->second;
    }

    // Adds `entry` to the set of the class and of every class derived from it.
    void AddToDerived(std::map<const ClassDescriptor*, ComponentClassSet>& map, const ClassDescriptor* type,
        const ClassDescriptor* entry)
    {
        dynamic_array<const ClassDescriptor*> derived(kMemTempAlloc);
        // Only the key is spread, not the entry: for a conflict with Collider the sets hold
        // Collider itself, not the classes derived from it.
        TypeManager::Get().FindAllDerivedTypes(type, derived, false);
        for (const ClassDescriptor* d : derived)
            InsertSorted(SetOf(map, d), entry);
    }

    void AddModuleRequirements(RequirementTables& tables, const ComponentRequirementList& list)
    {
        for (size_t i = 0; i < list.count; ++i)
        {
            const ClassDescriptor* type = list.pairs[i][0];
            const ClassDescriptor* required = list.pairs[i][1];
            // A row is dropped when either class is absent, so a class does not demand one the
            // build lacks.
            if (IsRegisteredClass(type) && IsRegisteredClass(required))
                AddToDerived(tables.required, type, required);
        }
    }

    // Records one direction: `b` goes into the sets of `a` and its derived classes. A mutual
    // conflict takes a second call with the two swapped.
    void AddConflict(RequirementTables& tables, const ClassDescriptor* a, const ClassDescriptor* b)
    {
        if (IsRegisteredClass(a) && IsRegisteredClass(b))
            AddToDerived(tables.conflicts, a, b);
    }

    void BuildRequirementTables(RequirementTables& tables)
    {
        // Set before the work, so a lookup made while the tables fill gets them as they are
        // instead of starting a second build.
        tables.built = true;
        tables.required.clear();
        tables.conflicts.clear();
        tables.allowMultiple.clear();

        AddModuleRequirements(tables, s_CoreRequirements);
        // The registry keeps untyped pointers; the cast relies on each one being a
        // ComponentRequirementList, as RegisterComponentRequirementList adds them.
        for (const void* list : GetModuleRegistry().componentRequirementLists)
            AddModuleRequirements(tables, *static_cast<const ComponentRequirementList*>(list));

        AddConflict(tables, TypeOf<MeshFilter>(), TypeOf<TextRenderingPrivate::TextMesh>());
        AddConflict(tables, TypeOf<TextRenderingPrivate::TextMesh>(), TypeOf<MeshFilter>());
        AddConflict(tables, TypeOf<MeshFilter>(), TypeOf<SpriteRenderer>());
        AddConflict(tables, TypeOf<MeshRenderer>(), TypeOf<SpriteRenderer>());
        AddConflict(tables, TypeOf<SpriteRenderer>(), TypeOf<MeshFilter>());
        AddConflict(tables, TypeOf<SpriteRenderer>(), TypeOf<MeshRenderer>());
        // The two loops below cover 2 times 3 pairs in each direction, 12 conflicts before the
        // spread to derived classes.
        const ClassDescriptor* const physics3D[] = {TypeOf<Rigidbody>(), TypeOf<Collider>()};
        const ClassDescriptor* const physics2D[] = {TypeOf<Rigidbody2D>(), TypeOf<Collider2D>(), TypeOf<Joint2D>()};
        for (const ClassDescriptor* a : physics3D)
            for (const ClassDescriptor* b : physics2D)
                AddConflict(tables, a, b);
        for (const ClassDescriptor* a : physics2D)
            for (const ClassDescriptor* b : physics3D)
                AddConflict(tables, a, b);
        AddConflict(tables, TypeOf<Effector2D>(), TypeOf<Rigidbody>());
        AddConflict(tables, TypeOf<Effector2D>(), TypeOf<Collider>());
        // Effector2D goes into its own set and into those of the classes derived from it, so the
        // rule also covers two effectors of different classes.
        AddConflict(tables, TypeOf<Effector2D>(), TypeOf<Effector2D>());

        // Matched exactly, unlike the tables above: a class derived from one of these is included
        // only if it is named here too.
        const ClassDescriptor* const multiple[] = {TypeOf<FixedJoint2D>(), TypeOf<HingeJoint2D>(),
            TypeOf<WheelJoint2D>(), TypeOf<SliderJoint2D>(), TypeOf<SpringJoint2D>(), TypeOf<DistanceJoint2D>(),
            TypeOf<FrictionJoint2D>(), TypeOf<RelativeJoint2D>(), TypeOf<TargetJoint2D>(), TypeOf<AudioSource>(),
            TypeOf<AudioReverbZone>(), TypeOf<MonoBehaviour>(), TypeOf<BoxCollider>(), TypeOf<SphereCollider>(),
            TypeOf<CapsuleCollider>(), TypeOf<MeshCollider>(), TypeOf<CharacterJoint>(), TypeOf<ConfigurableJoint>(),
            TypeOf<HingeJoint>(), TypeOf<SpringJoint>(), TypeOf<FixedJoint>(), TypeOf<CircleCollider2D>(),
            TypeOf<BoxCollider2D>(), TypeOf<EdgeCollider2D>(), TypeOf<PolygonCollider2D>(), TypeOf<CapsuleCollider2D>(),
            TypeOf<CompositeCollider2D>()};
        for (const ClassDescriptor* type : multiple)
            if (IsRegisteredClass(type))
                InsertSorted(tables.allowMultiple, type);
    }

    RequirementTables& BuiltRequirementTables()
    {
        // A lookup may come before the start-up callback or after Cleanup; the pointer is null in
        // both cases.
        if (s_RequirementTables == nullptr)
            ComponentRequirement::Initialize();
        if (!s_RequirementTables->built)
            BuildRequirementTables(*s_RequirementTables);
        return *s_RequirementTables;
    }

    void InitializeComponentRequirement(void*)
    {
        ComponentRequirement::Initialize();
    }
    void CleanupComponentRequirement(void*)
    {
        ComponentRequirement::Cleanup();
    }
    RegisterRuntimeInitializeAndCleanup s_ComponentRequirementRegistration(&InitializeComponentRequirement,
        &CleanupComponentRequirement, 0);
}

const ComponentRequirementList& GetCoreComponentRequirementList()
{
    return s_CoreRequirements;
}

// The address is kept, not a copy, so the list must live as long as the registry uses it. A list
// added after the tables are built has no effect until they are freed and built again.
void RegisterComponentRequirementList(const ComponentRequirementList& list)
{
    GetModuleRegistry().componentRequirementLists.push_back(&list);
}

namespace ComponentRequirement
{
    // Asking for a class without requirements adds an empty set for it, so even a lookup can write
    // to the map. The reference is good until Cleanup.
    const ComponentClassSet& GetRequiredComponents(const ClassDescriptor* type)
    {
        return SetOf(BuiltRequirementTables().required, type);
    }

    const ComponentClassSet& GetConflictingComponents(const ClassDescriptor* type)
    {
        return SetOf(BuiltRequirementTables().conflicts, type);
    }

    // A class that is not registered is left out of the set, so the answer for it is false.
    bool AllowsMultipleComponents(const ClassDescriptor* type)
    {
        const ComponentClassSet& set = BuiltRequirementTables().allowMultiple;
        return std::binary_search(set.begin(), set.end(), type);
    }

    // Only allocates, and keeps tables that already exist; filling waits for the first lookup.
    void Initialize()
    {
        if (s_RequirementTables == nullptr)
            s_RequirementTables = LUDEX_NEW(RequirementTables, kMemManager)();
    }

    void Cleanup()
    {
        LUDEX_DELETE(s_RequirementTables, kMemManager);
        s_RequirementTables = nullptr;
    }
}
