#include "Modules/Physics2D/BoxCollider2D.h"

#include <cmath>

#include "Modules/Physics2D/Physics2DShapes.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/MessageParameterTypes.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(BoxCollider2D, Collider2D, 61, "", "Physics2D",
    &ProduceObjectOfType<BoxCollider2D>, false, false, &BoxCollider2D::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(BoxCollider2D)

namespace
{
    const float kSizeEpsilonSquared = 0.00001f * 0.00001f;

    // Sizes beyond the engine's range make Box2D's time of impact fail its own checks.
    float ClampSizeComponent(float value)
    {
        if (!(value > BoxCollider2D::kMinSize))
            return BoxCollider2D::kMinSize;
        return value < BoxCollider2D::kMaxSize ? value : BoxCollider2D::kMaxSize;
    }

    void OnSpriteTilingPropertyChange(void* receiver, int32_t, MessageArgument& argument)
    {
        if (const SpriteTilingProperty* property = argument.GetData<const SpriteTilingProperty*>())
            static_cast<BoxCollider2D*>(receiver)->SetSpriteTilingProperty(*property);
    }
}

void BoxCollider2D::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(TypeOf<BoxCollider2D>(), kOnSpriteTilingPropertyChange,
        &OnSpriteTilingPropertyChange, TypeOf<SpriteTilingProperty>());
}

BoxCollider2D::BoxCollider2D(MemLabelId label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Size(1.0f, 1.0f), m_EdgeRadius(0.0f)
{
}

void BoxCollider2D::Reset()
{
    Super::Reset();
    ResetTiling();
    m_Size = Vector2f(1.0f, 1.0f);
    m_EdgeRadius = 0.0f;
}

void BoxCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!std::isfinite(m_Size.x) || !std::isfinite(m_Size.y))
        m_Size = Vector2f(1.0f, 1.0f);
    else
        m_Size = Vector2f(ClampSizeComponent(m_Size.x), ClampSizeComponent(m_Size.y));
    if (!std::isfinite(m_EdgeRadius) || m_EdgeRadius < 0.0f)
        m_EdgeRadius = 0.0f;
    if (m_EdgeRadius > kMaxEdgeRadius)
        m_EdgeRadius = kMaxEdgeRadius;
}

template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    TransferTiling(transfer);
    SerializedVector2f size(m_Size);
    transfer.Transfer(size, "m_Size");
    if constexpr (TransferFunction::kIsReading)
        m_Size = size.Get();
    transfer.Transfer(m_EdgeRadius, "m_EdgeRadius");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(BoxCollider2D)

void BoxCollider2D::SetSize(const Vector2f& size)
{
    const Vector2f d = size - m_Size;
    if (Dot(d, d) <= kSizeEpsilonSquared)
        return;
    m_Size = Vector2f(ClampSizeComponent(size.x), ClampSizeComponent(size.y));
    Recreate(nullptr);
}

bool BoxCollider2D::GenerateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody)
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return false;
    // The sprite tiling outlines are not generated here: a tiled box keeps its rectangle.
    const float hx = 0.5f * m_Size.x, hy = 0.5f * m_Size.y;
    const Vector3f corners[4] = {
        Vector3f(m_Offset.x - hx, m_Offset.y - hy, 0.0f),
        Vector3f(m_Offset.x + hx, m_Offset.y - hy, 0.0f),
        Vector3f(m_Offset.x + hx, m_Offset.y + hy, 0.0f),
        Vector3f(m_Offset.x - hx, m_Offset.y + hy, 0.0f),
    };
    b2Vec2 points[4];
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f p = colliderToBody.MultiplyPoint3(corners[i]);
        points[i].Set(p.x, p.y);
    }
    b2Vec2 valid[b2_maxPolygonVertices];
    int count = 0;
    if (!MakeValidPolygon2D(points, 4, valid, count))
    {
        m_NoShapes = true;
        return false;
    }
    Collider2DShape& shape = shapes.emplace_back();
    shape.type = b2Shape::e_polygon;
    shape.polygon.Set(valid, count);
    shape.polygon.m_radius = m_EdgeRadius + GetDefaultContactOffset();
    return true;
}

void BoxCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    bool any = false;
    Vector2f low, high;
    for (int p = 0; p < polygon.GetPathCount(); ++p)
        for (const Vector2f& point : polygon.GetPath(p))
        {
            low = any ? min(low, point) : point;
            high = any ? max(high, point) : point;
            any = true;
        }
    if (!any)
        return;
    SetOffset((low + high) * 0.5f);
    SetSize(high - low);
}

void BoxCollider2D::FitToRendererBounds()
{
    RefreshSpriteTilingProperty(*this);
    AABB bounds(Vector3f(m_Offset.x, m_Offset.y, 0.0f), Vector3f(0.5f * m_Size.x, 0.5f * m_Size.y, 0.0f));
    if (!GetSpriteBounds(*this, bounds))
        return;
    m_Size = Vector2f(ClampSizeComponent(2.0f * bounds.GetExtent().x), ClampSizeComponent(2.0f * bounds.GetExtent().y));
    m_Offset = Vector2f(bounds.GetCenter().x, bounds.GetCenter().y);
    if (!GetFixtures().empty())
        Recreate(nullptr);
}
