// Shape checks and mass properties computed by the engine instead of by Box2D, whose own code
// aborts on degenerate input.
#pragma once

#include <box2d/b2_math.h>

class b2Shape;
struct b2MassData;

// The convex polygon Box2D will build from the points, in out (up to 8 points), or false when the
// points are degenerate: fewer than 3 or more than 8, non-finite, welded closer than 0.0025,
// collinear, with a zero-length edge or without area.
bool MakeValidPolygon2D(const b2Vec2* points, int count, b2Vec2* out, int& outCount);

// The vertices Box2D's polygon set-up makes of the points (its welding and hull), or 0 when one of
// its checks would fail.
int Box2DPolygonHull(const b2Vec2* points, int count, b2Vec2* vertices);

// Mass, centre and inertia about the body origin of a circle or polygon shape, from Box2D's own
// computation (a polygon's skin radius is not counted); zero for other shapes and for a polygon
// too thin for Box2D to weigh.
void ComputeShapeMass2D(const b2Shape& shape, float density, b2MassData& out);
