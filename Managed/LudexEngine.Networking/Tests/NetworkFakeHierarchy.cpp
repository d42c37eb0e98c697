/*
 * Gives a fake engine working transforms by installing functions under the names of its transform
 * calls. Each installed function finds its data through FakeHierarchy::s_Current, so the same
 * registrations serve whichever hierarchy is current. Nodes store local values alone: world reads
 * compose them up the parent chain, and world writes are converted back to local before they are
 * stored. Rotation math goes through the engine's Quaternion class, whose built calls are
 * registered along with the fakes.
 */
#include "Managed/LudexEngine.Networking/Tests/NetworkFakeHierarchy.h"

#include <cstring>

#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

// The registration functions of the built internal calls, from the one table.
#define LUDEX_PSEUDO_TYPE(name, id)
#define LUDEX_NATIVE_CLASS(module, name, id)
#define LUDEX_LINKED_MODULE(name)
#define LUDEX_ICALL_CLASS(module, className, count)
// The table is included twice with different meanings of LUDEX_ICALL. This pass declares one
// function per row; the empty macros above drop the other kinds of row and stay defined for the
// second pass.
#define LUDEX_ICALL(ClassToken, className, member, parameters, signature) void Register_##ClassToken##_##member();
#include "Runtime/Export/RegistrationLists/RegistrationTable.def"
#undef LUDEX_ICALL

namespace NetworkTests
{
    using LudexEngine::Component;
    using LudexEngine::GameObject;
    using LudexEngine::Quaternion;
    using LudexEngine::Transform;
    using LudexEngine::Vector3;

    namespace
    {
        struct HierarchyCallRow
        {
            const char* className;
            void (*registration)();
        };
// The second pass turns the same rows into array entries, keeping the class name so that
// RegisterNatives can select by it.
#define LUDEX_ICALL(ClassToken, className, member, parameters, signature) \
    {className, &Register_##ClassToken##_##member},
        const HierarchyCallRow kHierarchyCallRows[] = {
#include "Runtime/Export/RegistrationLists/RegistrationTable.def"
        };
#undef LUDEX_ICALL
#undef LUDEX_PSEUDO_TYPE
#undef LUDEX_NATIVE_CLASS
#undef LUDEX_LINKED_MODULE
#undef LUDEX_ICALL_CLASS

        // Uses find, not indexing, so asking about an unknown transform adds no node. The pointer
        // stays valid while other nodes are added, since std::map does not move its elements.
        FakeHierarchy::Node* NodeOf(Transform* transform)
        {
            FakeHierarchy* hierarchy = FakeHierarchy::s_Current;
            if (hierarchy == nullptr)
                return nullptr;
            auto found = hierarchy->nodes.find(transform);
            return found == hierarchy->nodes.end() ? nullptr : &found->second;
        }

        Transform* HierarchyComponentTransform(Component* self)
        {
            if (FakeHierarchy::s_Current == nullptr)
                return nullptr;
            // TransformOf creates what is missing, so a component's first request for its
            // transform also adds the node.
            return FakeHierarchy::s_Current->TransformOf(CoreModuleTests::FakeEngine::NativeOf(self).gameObject);
        }
        Transform* HierarchyGetParent(Transform* self)
        {
            FakeHierarchy::Node* node = NodeOf(self);
            return node == nullptr ? nullptr : node->parent;
        }
        void HierarchyGetPosition(Transform* self, Vector3* out)
        {
            *out = NodeOf(self) == nullptr ? Vector3{0, 0, 0} : FakeHierarchy::s_Current->WorldPosition(self);
        }
        // Stores a world position as a local one, undoing WorldPosition: subtract the parent's
        // position first, then turn back by the parent's rotation. With an unrotated parent at
        // (10,0,0), setting (12,0,0) stores (2,0,0). Without a node the write is dropped.
        void HierarchySetPosition(Transform* self, Vector3* value)
        {
            FakeHierarchy::Node* node = NodeOf(self);
            if (node == nullptr)
                return;
            Vector3 local = *value;
            if (node->parent != nullptr)
            {
                const Quaternion parent = FakeHierarchy::s_Current->WorldRotation(node->parent);
                local = Quaternion::op_Multiply(Quaternion::Inverse(parent),
                    *value - FakeHierarchy::s_Current->WorldPosition(node->parent));
            }
            node->localPosition = local;
        }
        void HierarchyGetRotation(Transform* self, Quaternion* out)
        {
            *out = NodeOf(self) == nullptr ? Quaternion{0, 0, 0, 1} : FakeHierarchy::s_Current->WorldRotation(self);
        }
        void HierarchySetRotation(Transform* self, Quaternion* value)
        {
            FakeHierarchy::Node* node = NodeOf(self);
            if (node == nullptr)
                return;
            // Quaternion products depend on order: the parent's inverse goes on the left, so that
            // WorldRotation's parent * local gives the requested value back.
            node->localRotation = node->parent == nullptr
                ? *value
                : Quaternion::op_Multiply(Quaternion::Inverse(FakeHierarchy::s_Current->WorldRotation(node->parent)),
                      *value);
        }
        void HierarchyGetLocalPosition(Transform* self, Vector3* out)
        {
            FakeHierarchy::Node* node = NodeOf(self);
            *out = node == nullptr ? Vector3{0, 0, 0} : node->localPosition;
        }
        void HierarchySetLocalPosition(Transform* self, Vector3* value)
        {
            if (FakeHierarchy::Node* node = NodeOf(self))
                node->localPosition = *value;
        }
        void HierarchyGetLocalRotation(Transform* self, Quaternion* out)
        {
            FakeHierarchy::Node* node = NodeOf(self);
            *out = node == nullptr ? Quaternion{0, 0, 0, 1} : node->localRotation;
        }
        void HierarchySetLocalRotation(Transform* self, Quaternion* value)
        {
            if (FakeHierarchy::Node* node = NodeOf(self))
                node->localRotation = *value;
        }

        // The cast erases the function's type, so the compiler cannot check that its parameters
        // suit the call named by the string.
        template<typename F>
        void RegisterHierarchyNative(const char* name, F function)
        {
            ostrel_api_add_internal_call(name, reinterpret_cast<const void*>(function));
        }
    }

    Transform* FakeHierarchy::TransformOf(GameObject* gameObject)
    {
        // A reference into the map: indexing inserts null for a new game object, and the
        // assignment below fills that same entry.
        Transform*& transform = byObject[gameObject];
        if (transform == nullptr)
        {
            transform = static_cast<Transform*>(ostrel_api_new_object(ostrel::DeclaredClassOf<Transform>()));
            // Ties the transform to its game object in the fake engine, as a transform is itself a
            // component that can be asked for its transform.
            CoreModuleTests::Engine().Bind(transform).gameObject = gameObject;
            nodes[transform] = Node{gameObject, nullptr, Vector3{0, 0, 0}, Quaternion{0, 0, 0, 1}};
        }
        return transform;
    }

    // The child's local values are kept, so its world placement shifts with the new parent: local
    // (1,0,0) under an unrotated parent at (5,0,0) reads as (6,0,0).
    void FakeHierarchy::SetParent(GameObject* child, GameObject* parent)
    {
        Transform* parentTransform = TransformOf(parent);
        nodes[TransformOf(child)].parent = parentTransform;
    }

    // Recurses until a node has no parent, so the chain must not loop. A child at local (1,0,0),
    // under a root at (5,0,0) turned 180 degrees about y, ends at (4,0,0).
    Vector3 FakeHierarchy::WorldPosition(Transform* transform)
    {
        // Indexing would add an entry for an unknown transform, which is why the natives check
        // NodeOf before calling here.
        const Node& node = nodes[transform];
        if (node.parent == nullptr)
            return node.localPosition;
        return WorldPosition(node.parent) + Quaternion::op_Multiply(WorldRotation(node.parent), node.localPosition);
    }

    Quaternion FakeHierarchy::WorldRotation(Transform* transform)
    {
        const Node& node = nodes[transform];
        if (node.parent == nullptr)
            return node.localRotation;
        return Quaternion::op_Multiply(WorldRotation(node.parent), node.localRotation);
    }

    void FakeHierarchy::RegisterNatives()
    {
        RegisterHierarchyNative("LudexEngine.Component::get_transform()", &HierarchyComponentTransform);
        RegisterHierarchyNative("LudexEngine.Transform::GetParent()", &HierarchyGetParent);
        // The _Injected calls pass their value by reference, hence the pointer parameter in
        // getters and setters alike.
        RegisterHierarchyNative("LudexEngine.Transform::get_position_Injected(LudexEngine.Vector3&)",
            &HierarchyGetPosition);
        RegisterHierarchyNative("LudexEngine.Transform::set_position_Injected(LudexEngine.Vector3&)",
            &HierarchySetPosition);
        RegisterHierarchyNative("LudexEngine.Transform::get_rotation_Injected(LudexEngine.Quaternion&)",
            &HierarchyGetRotation);
        RegisterHierarchyNative("LudexEngine.Transform::set_rotation_Injected(LudexEngine.Quaternion&)",
            &HierarchySetRotation);
        RegisterHierarchyNative("LudexEngine.Transform::get_localPosition_Injected(LudexEngine.Vector3&)",
            &HierarchyGetLocalPosition);
        RegisterHierarchyNative("LudexEngine.Transform::set_localPosition_Injected(LudexEngine.Vector3&)",
            &HierarchySetLocalPosition);
        RegisterHierarchyNative("LudexEngine.Transform::get_localRotation_Injected(LudexEngine.Quaternion&)",
            &HierarchyGetLocalRotation);
        RegisterHierarchyNative("LudexEngine.Transform::set_localRotation_Injected(LudexEngine.Quaternion&)",
            &HierarchySetLocalRotation);
        // Of the built calls, just those of Quaternion are registered here. The names are compared
        // by content because equal string literals need not share an address.
        for (const HierarchyCallRow& row : kHierarchyCallRows)
            if (std::strcmp(row.className, "LudexEngine.Quaternion") == 0)
                row.registration();
    }
}
