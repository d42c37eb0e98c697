#pragma once

#include "Runtime/Math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;

// Rotation quaternion (x, y, z, w); w is the scalar part.
struct Quaternionf
{
    float x, y, z, w;

    constexpr Quaternionf() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    void Set(float inX, float inY, float inZ, float inW)
    {
        x = inX;
        y = inY;
        z = inZ;
        w = inW;
    }

    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }

    static const Quaternionf identity;
};

inline constexpr Quaternionf Quaternionf::identity(0.0f, 0.0f, 0.0f, 1.0f);

static_assert(sizeof(Quaternionf) == 16, "Quaternionf is four floats");

// Rotation orders: the sequence in which the three axis rotations are applied.
enum RotationOrder
{
    kOrderXYZ = 0,  // qz * qy * qx
    kOrderXZY = 1,  // qy * qz * qx
    kOrderYZX = 2,  // qx * qz * qy
    kOrderYXZ = 3,  // qz * qx * qy
    kOrderZXY = 4,  // qy * qx * qz
    kOrderZYX = 5,  // qx * qy * qz
    kRotationOrderCount = 6
};

// Hamilton product.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
        a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Quaternionf operator-(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, -q.w);
}
inline Quaternionf operator*(const Quaternionf& q, float s)
{
    return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s);
}
inline Quaternionf operator/(const Quaternionf& q, float s)
{
    return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s);
}

inline float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float SqrMagnitude(const Quaternionf& q)
{
    return Dot(q, q);
}
inline float Magnitude(const Quaternionf& q)
{
    return std::sqrt(SqrMagnitude(q));
}
inline Quaternionf Normalize(const Quaternionf& q)
{
    return q / Magnitude(q);
}
inline Quaternionf NormalizeSafe(const Quaternionf& q)
{
    float mag = Magnitude(q);
    return mag < kEpsilon ? Quaternionf::identity : q / mag;
}
inline Quaternionf Conjugate(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}
inline Quaternionf Inverse(const Quaternionf& q)
{
    return Conjugate(q);
}

// Rotates v by the unit quaternion q (q * v * q^-1).
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    Vector3f u(q.x, q.y, q.z);
    Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

// Same rotation, either sign: compares |a . b| against 1.
inline bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon = kEpsilon)
{
    return SqrMagnitude(a - b) <= epsilon * epsilon || SqrMagnitude(a + b) <= epsilon * epsilon;
}

Quaternionf AxisAngleToQuaternion(const Vector3f& unitAxis, float angle);

// Euler angles in radians; orders 0..5 (RotationOrder). Orders above 5 give (0, 0, 0).
Vector3f QuaternionToEuler(const Quaternionf& q, int order);
// Orders above 5 give the identity.
Quaternionf EulerToQuaternion(const Vector3f& euler, int order);

// out = (a * b) * c
void QuaternionMultiply3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c, Quaternionf& out);

// Rotation matrix of q; q is not normalised first.
void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& out);
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out);
inline void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    QuaternionToMatrix(q, out);
}
inline void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out)
{
    QuaternionToMatrix(q, out);
}

// Unit quaternion of a rotation matrix (the 4x4 form reads its upper-left block).
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& out);
void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& out);

// Spherical interpolation along the shorter arc; normalised linear interpolation for close inputs.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
// Normalised linear interpolation along the shorter arc.
Quaternionf Lerp(const Quaternionf& a, const Quaternionf& b, float t);

// 2 * acos(min(|a . b|, 1))
float QuaternionAngle(const Quaternionf& a, const Quaternionf& b);

// Rotation turning direction `from` into `to`; identity when either is shorter than 0.00001.
Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to);

// Rotation whose z axis points along forward with y towards up. False (output untouched) when it
// cannot be built.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* out);
