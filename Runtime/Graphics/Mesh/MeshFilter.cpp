/*
 * Keeps the ID of one mesh and passes it to the mesh renderer of the same game object, then sends
 * kOnMeshFilterChanged to that object. The renderer is looked up on each call instead of being
 * cached, so components may come and go between calls. Loading and the kOnDidAddComponent message
 * both end in AssignMeshToRenderer, which compares IDs first, while SetSharedMesh hands the ID
 * over without comparing.
 */
#include "Runtime/Graphics/Mesh/MeshFilter.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS_FULL(MeshFilter, Component, 33, "", &ProduceObjectOfType<MeshFilter>, false, false,
    &MeshFilter::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

namespace
{
    MeshRenderer* MeshRendererOf(const Component& component)
    {
        GameObject* gameObject = component.GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->QueryComponent<MeshRenderer>() : nullptr;
    }

    void MeshFilterOnDidAddComponent(void* receiver, int32_t, MessageArgument&)
    {
        static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
    }
}

MeshFilter::MeshFilter(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

MeshFilter::~MeshFilter() = default;

void MeshFilter::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<MeshFilter>(), kOnDidAddComponent, &MeshFilterOnDidAddComponent,
        TypeOf<Component>());
}

void MeshFilter::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    AssignMeshToRenderer();
}

void MeshFilter::SendFilterChanged()
{
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        MessageArgument argument;
        gameObject->SendMessageAny(kOnMeshFilterChanged, argument);
    }
}

void MeshFilter::SetSharedMesh(int32_t meshInstanceID)
{
    // The new ID is stored before the message goes out, so a receiver that asks GetSharedMesh
    // already sees it.
    m_Mesh = PPtr<Mesh>::FromInstanceID(meshInstanceID);
    if (MeshRenderer* renderer = MeshRendererOf(*this))
        renderer->SetMeshFromFilter(meshInstanceID);
    SendFilterChanged();
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* current = m_Mesh;
    Mesh* instance = Mesh::InstantiateForOwner(current, *this);
    // The mesh is already the filter's own (or there was nothing to copy), so nothing is stored
    // and no message is sent.
    if (instance == current)
        return instance;
    if (MeshRenderer* renderer = MeshRendererOf(*this))
    {
        // Taken by value before SetSharedMesh, because the renderer's UpdateCachedMesh clears its
        // static batch info when one mesh replaces another. Restoring it afterwards keeps the
        // renderer on the same sub-meshes of the copy.
        const StaticBatchInfo saved = renderer->GetStaticBatchInfo();
        SetSharedMesh(instance->GetInstanceID());
        renderer->SetStaticBatchInfo(saved.firstSubMesh, saved.subMeshCount);
    }
    else
        SetSharedMesh(instance->GetInstanceID());
    return instance;
}

void MeshFilter::SetInstantiatedMesh(Mesh* mesh)
{
    // A null mesh is stored as instance ID 0.
    SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
}

void MeshFilter::AssignMeshToRenderer()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    MeshRenderer* renderer = MeshRendererOf(*this);
    // Equal IDs skip the renderer's relinking and bounds update, but the message below is still
    // sent.
    if (renderer != nullptr && renderer->GetMeshFromFilter() != m_Mesh.GetInstanceID())
        renderer->SetMeshFromFilter(m_Mesh.GetInstanceID());
    SendFilterChanged();
}

void MeshFilter::WillDestroyComponent()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    MeshRenderer* renderer = MeshRendererOf(*this);
    // Only a renderer that loses its mesh is a change to report.
    if (renderer == nullptr || renderer->GetMeshFromFilter() == 0)
        return;
    // Only the renderer is cleared; m_Mesh keeps its ID.
    renderer->SetMeshFromFilter(0);
    SendFilterChanged();
}

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(MeshFilter)
