#include "Runtime/SceneManager/SceneManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Utilities/RuntimeStatic.h"

static RuntimeStatic<RuntimeSceneManager> s_RuntimeSceneManager(kMemDefault);

RuntimeSceneManager& GetRuntimeSceneManager()
{
    return *s_RuntimeSceneManager;
}

LudexScene::LudexScene(int32_t handle, const char* name)
    : m_Handle(handle), m_Name(name ? name : ""), m_LoadingState(kLoaded)
{
    m_Roots.previous = &m_Roots;
    m_Roots.next = &m_Roots;
}

int LudexScene::GetRootCount() const
{
    int count = 0;
    for (const TransformSceneNode* n = m_Roots.next; n != &m_Roots; n = n->next)
        ++count;
    return count;
}

void LudexScene::GetRoots(dynamic_array<Transform*>& out) const
{
    out.clear();
    for (const TransformSceneNode* n = m_Roots.next; n != &m_Roots; n = n->next)
        out.push_back(n->owner);
}

void LudexScene::AddRootToScene(LudexScene& scene, Transform& transform)
{
    TransformSceneNode& node = transform.GetSceneRootNode();
    if (node.IsInList())
        return;
    node.owner = &transform;
    node.previous = scene.m_Roots.previous;
    node.next = &scene.m_Roots;
    scene.m_Roots.previous->next = &node;
    scene.m_Roots.previous = &node;
    transform.SetSceneInternal(&scene);
}

void LudexScene::RemoveRootFromScene(Transform& transform, bool /*notify*/)
{
    TransformSceneNode& node = transform.GetSceneRootNode();
    if (node.IsInList())
    {
        node.previous->next = node.next;
        node.next->previous = node.previous;
        node.previous = nullptr;
        node.next = nullptr;
    }
    transform.SetSceneInternal(nullptr);
}

RuntimeSceneManager::RuntimeSceneManager() : m_Scenes(kMemDefault), m_ActiveScene(nullptr), m_NextHandle(1) {}

RuntimeSceneManager::~RuntimeSceneManager()
{
    for (LudexScene* scene : m_Scenes)
        LUDEX_DELETE(scene, kMemDefault);
}

LudexScene* RuntimeSceneManager::CreateScene(const char* name)
{
    LudexScene* scene = LUDEX_NEW(LudexScene, kMemDefault)(m_NextHandle++, name);
    m_Scenes.push_back(scene);
    return scene;
}

void RuntimeSceneManager::DestroyScene(LudexScene* scene)
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        if (m_Scenes[i] != scene)
            continue;
        m_Scenes.erase(m_Scenes.begin() + i);
        if (m_ActiveScene == scene)
            m_ActiveScene = nullptr;
        dynamic_array<Transform*> roots(kMemTempAlloc);
        scene->GetRoots(roots);
        for (Transform* root : roots)
            LudexScene::RemoveRootFromScene(*root, false);
        LUDEX_DELETE(scene, kMemDefault);
        return;
    }
}

LudexScene* RuntimeSceneManager::GetActiveScene() const
{
    if (m_ActiveScene)
        return m_ActiveScene;
    return m_Scenes.empty() ? nullptr : m_Scenes.back();
}

LudexScene* RuntimeSceneManager::GetSceneByHandle(int32_t handle) const
{
    for (LudexScene* scene : m_Scenes)
        if (scene->GetHandle() == handle)
            return scene;
    return nullptr;
}

void MoveGameObjectToScene(GameObject& gameObject, LudexScene* newScene, LudexScene* oldScene)
{
    if (newScene == oldScene)
        return;
    const bool oldLoaded = oldScene && oldScene->GetLoadingState() == LudexScene::kLoaded;
    const bool newLoaded = newScene && newScene->GetLoadingState() == LudexScene::kLoaded;
    if (gameObject.IsActive() && oldScene && newScene && oldLoaded != newLoaded)
    {
        gameObject.Deactivate(0);
        gameObject.Activate();
    }
}
