/*
 * Turns a size, an offset and an edge radius into Box2D polygons for the base collider, and keeps
 * those values in range. Setters and the sprite tiling message end in Recreate, and the base's
 * CreateFixtures then calls GenerateShapes. That method starts from one rectangle or, with tiling
 * active, from the outline the tiling generator lays out, and takes each four-point path through
 * the collider-to-body matrix. Size and offset can also be derived from a polygon or from the
 * sprite's bounds.
 */
#include "Modules/Physics2D/BoxCollider2D.h"

#include <cmath>

#include "Modules/Physics2D/Physics2DShapes.h"
#include "Runtime/2D/SpriteTiling/TilingShapeGenerator.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/MessageParameterTypes.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(BoxCollider2D, Collider2D, 61, "", "Physics2D",
    &ProduceObjectOfType<BoxCollider2D>, false, false, &BoxCollider2D::InitializeClass, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(BoxCollider2D)

namespace
{
    // Squared because SetSize compares it with Dot(d, d): a change shorter than 0.00001 is
    // ignored.
    const float kSizeEpsilonSquared = 0.00001f * 0.00001f;
    const float kTilingTolerance = 0.0025f;
    // A tiled outline stays within what an untiled box can reach: a stored tiling description can scale
    // the box without bound, and far beyond that range Box2D's time of impact fails its own checks.
    const float kMaxTiledCoordinate = Collider2D::kMaxOffset + 0.5f * BoxCollider2D::kMaxSize;

    bool WithinTiledRange(const Polygon2D::TPath& path)
    {
        // The comparison is negated so that a NaN coordinate, which fails both tests, also rejects
        // the path.
        for (const Vector2f& point : path)
            if (!(std::fabs(point.x) <= kMaxTiledCoordinate && std::fabs(point.y) <= kMaxTiledCoordinate))
                return false;
        return true;
    }

    // Sizes beyond the engine's range make Box2D's time of impact fail its own checks.
    float ClampSizeComponent(float value)
    {
        // Written as a negated greater-than so that NaN lands here too: both -5 and NaN give
        // 0.0001.
        if (!(value > BoxCollider2D::kMinSize))
            return BoxCollider2D::kMinSize;
        return value < BoxCollider2D::kMaxSize ? value : BoxCollider2D::kMaxSize;
    }

    // A fitted size is the bounds' own, zero for an empty sprite (such a box has no shape), capped for
    // Box2D as above.
    float FitSizeComponent(float value)
    {
        if (!std::isfinite(value))
            return BoxCollider2D::kMinSize;
        return value < 0.0f ? 0.0f : (value < BoxCollider2D::kMaxSize ? value : BoxCollider2D::kMaxSize);
    }

    // A message without tiling data is ignored. The cast relies on InitializeClass registering
    // this callback for BoxCollider2D receivers.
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

// One non-finite component resets both sizes to 1, while finite ones are clamped separately: (-3,
// 2) becomes (0.0001, 2).
void BoxCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!std::isfinite(m_Size.x) || !std::isfinite(m_Size.y))
        m_Size = Vector2f(1.0f, 1.0f);
    else
        m_Size = Vector2f(ClampSizeComponent(m_Size.x), ClampSizeComponent(m_Size.y));
    // Infinity becomes 0 here; the cap below is for finite radii.
    if (!std::isfinite(m_EdgeRadius) || m_EdgeRadius < 0.0f)
        m_EdgeRadius = 0.0f;
    if (m_EdgeRadius > kMaxEdgeRadius)
        m_EdgeRadius = kMaxEdgeRadius;
}

template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    // The version is set before the base transfer because Collider2D::Transfer asks
    // IsOldVersion(1) to decide whether to read the old centre field.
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
    // The fixtures hold shapes built from the old size, so a new size takes effect through a
    // rebuild.
    m_Size = Vector2f(ClampSizeComponent(size.x), ClampSizeComponent(size.y));
    Recreate(nullptr);
}

bool BoxCollider2D::GenerateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody)
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return false;
    const float hx = 0.5f * m_Size.x, hy = 0.5f * m_Size.y;
    const Vector2f boxMin(m_Offset.x - hx, m_Offset.y - hy), boxMax(m_Offset.x + hx, m_Offset.y + hy);
    Polygon2D outline(kMemTempAlloc);
    if (IsTilingActive())
    {
        // The box as authored for the sprite, laid out again at the renderer's size.
        const SpriteTilingProperty& tiling = GetSpriteTilingProperty();
        TilingShapeLayout layout;
        layout.border = tiling.border;
        layout.pivot = tiling.pivot;
        layout.oldSize = tiling.oldSize;
        layout.newSize = tiling.newSize;
        layout.drawMode = tiling.drawMode;
        layout.adaptiveTiling = tiling.adaptiveTiling;
        layout.adaptiveTilingThreshold = tiling.adaptiveTilingThreshold;
        JobFence fence;
        // The generator fills outline under the fence, so the wait must come before outline is
        // read below and before layout goes out of scope.
        TilingShapeGenerator::ScheduleGenerate(fence, layout, boxMin, boxMax, outline, kTilingTolerance);
        SyncFence(fence);
    }
    else
    {
        Polygon2D::TPath box(kMemTempAlloc);
        box.push_back(boxMin);
        box.push_back(Vector2f(boxMax.x, boxMin.y));
        box.push_back(boxMax);
        box.push_back(Vector2f(boxMin.x, boxMax.y));
        outline.SetPathCount(1);
        outline.SetPath(0, box);
    }

    bool any = false;
    for (int p = 0; p < outline.GetPathCount(); ++p)
    {
        const Polygon2D::TPath& path = outline.GetPath(p);
        // Paths that aren't quads are skipped, and one bad path doesn't stop the others from
        // giving shapes.
        if (path.size() != 4 || !WithinTiledRange(path))
            continue;
        b2Vec2 points[4];
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f point = colliderToBody.MultiplyPoint3(Vector3f(path[i].x, path[i].y, 0.0f));
            points[i].Set(point.x, point.y);
        }
        b2Vec2 valid[b2_maxPolygonVertices];
        int count = 0;
        // Scale can flatten or mirror the corners, so they are validated after the transform, and
        // a shape is appended only once they pass.
        if (!MakeValidPolygon2D(points, 4, valid, count))
            continue;
        Collider2DShape& shape = shapes.emplace_back();
        shape.type = b2Shape::e_polygon;
        shape.polygon.Set(valid, count);
        // Replaces Box2D's default polygon radius. The edge radius is added as it stands, without
        // the transform's scale.
        shape.polygon.m_radius = m_EdgeRadius + GetDefaultContactOffset();
        any = true;
    }
    // Marks a collider that was asked for shapes and had none to give; CreateFixtures clears the
    // mark before each attempt.
    if (!any)
        m_NoShapes = true;
    return any;
}

// Fits the box to the polygon's bounding rectangle over its paths: points spanning (0, 0) to (4,
// 2) give offset (2, 1) and size (4, 2). A polygon without points changes nothing.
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
    // Extents are half sizes, hence the doubling: an extent of (1.5, 0.5) gives a 3 by 1 box. The
    // fields are written directly rather than through SetOffset and SetSize, so there is one
    // rebuild at most, and a zero size is kept.
    m_Size = Vector2f(FitSizeComponent(2.0f * bounds.GetExtent().x), FitSizeComponent(2.0f * bounds.GetExtent().y));
    m_Offset = Vector2f(bounds.GetCenter().x, bounds.GetCenter().y);
    if (!GetFixtures().empty())
        Recreate(nullptr);
}
