#pragma once

#include <cstddef>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Matrix3x3f;
struct Quaternionf;

// 4x4 float matrix, column-major: element (row r, column c) is float r + 4c. Columns 0-2 hold
// the linear part, column 3 the translation; points are column vectors (p' = M * p). Projection
// matrices look down -z and map depth to [-1, 1].
class alignas(16) Matrix4x4f
{
public:
    float m_Data[16];

    struct IdentityTag
    {
    };

    Matrix4x4f() {}
    constexpr explicit Matrix4x4f(IdentityTag) : m_Data{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& m);

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator()(int row, int column) { return m_Data[row + column * 4]; }
    const float& operator()(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int i) { return m_Data[i]; }
    const float& operator[](int i) const { return m_Data[i]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetAxis(int c) const { return Vector3f(m_Data[c * 4], m_Data[c * 4 + 1], m_Data[c * 4 + 2]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    void SetPosition(const Vector3f& p)
    {
        m_Data[12] = p.x;
        m_Data[13] = p.y;
        m_Data[14] = p.z;
    }
    Vector4f GetColumn(int c) const
    {
        return Vector4f(m_Data[c * 4], m_Data[c * 4 + 1], m_Data[c * 4 + 2], m_Data[c * 4 + 3]);
    }
    Vector4f GetRow(int r) const { return Vector4f(m_Data[r], m_Data[r + 4], m_Data[r + 8], m_Data[r + 12]); }
    void SetColumn(int c, const Vector4f& v)
    {
        m_Data[c * 4] = v.x;
        m_Data[c * 4 + 1] = v.y;
        m_Data[c * 4 + 2] = v.z;
        m_Data[c * 4 + 3] = v.w;
    }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    // 3x3 block into the upper-left block; translation 0, row 3 = (0, 0, 0, 1).
    Matrix4x4f& operator=(const Matrix3x3f& m);

    // Columns 0-2 = the three vectors, no translation.
    Matrix4x4f& SetBasis(const Vector3f& inX, const Vector3f& inY, const Vector3f& inZ);
    // Rows 0-2 = the three vectors, no translation.
    Matrix4x4f& SetBasisTransposed(const Vector3f& inX, const Vector3f& inY, const Vector3f& inZ);
    Matrix4x4f& SetPositionAndOrthoNormalBasis(const Vector3f& position, const Vector3f& inX, const Vector3f& inY,
        const Vector3f& inZ);

    Matrix4x4f& SetScale(const Vector3f& s);
    // this * scale(s)
    Matrix4x4f& Scale(const Vector3f& s);
    Matrix4x4f& SetTranslate(const Vector3f& t);
    // this * translation(t)
    Matrix4x4f& Translate(const Vector3f& t);
    Matrix4x4f& SetTR(const Vector3f& t, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s);
    // The inverse of SetTR(t, q).
    Matrix4x4f& SetTRInverse(const Vector3f& t, const Quaternionf& q);

    // this = this * m, each element with fused multiply-adds.
    Matrix4x4f& operator*=(const Matrix4x4f& m);

    Matrix4x4f& Transpose();
    // Cofactor expansion in double precision.
    float GetDeterminant() const;
    // Determinant of the upper-left 3x3 block.
    float GetDeterminant3x3() const;

    // True when every element differs by at most epsilon.
    static bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon = kEpsilon);

    // 0 no scale, 1 uniform scale, 2 non-uniform scale.
    int ClassifyScale(float epsilon) const;
    float GetAxisXLength() const { return Magnitude(GetAxisX()); }
    // Column lengths, the first negated when the 3x3 block mirrors.
    Vector3f GetLossyScale() const;

    Vector3f MultiplyPoint3(const Vector3f& p) const;
    Vector3f MultiplyVector3(const Vector3f& v) const;
    Vector4f MultiplyVector4(const Vector4f& v) const;
    // Full product with division by w; false (output untouched) when w is 0.
    bool PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const;
    // Inverse transform of a point by an affine matrix with an orthonormal basis.
    Vector3f InverseMultiplyPoint3Affine(const Vector3f& p) const;
    Vector3f InverseMultiplyVector3Affine(const Vector3f& v) const;

    // Projections (camera space looks down -z, clip depth -1..1).
    Matrix4x4f& SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotanHalfFov, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    // Replaces the depth mapping of a perspective or orthographic projection.
    Matrix4x4f& AdjustDepthRange(float zNear, float zFar);
    bool IsPerspective() const;

    struct FrustumExtents
    {
        float left, right, bottom, top, zNear, zFar;
    };
    // (left, right, bottom, top, near, far) of a projection matrix.
    FrustumExtents GetProjectionExtents() const;

    static const Matrix4x4f identity;
};

inline constexpr Matrix4x4f Matrix4x4f::identity{Matrix4x4f::IdentityTag{}};

static_assert(sizeof(Matrix4x4f) == 64 && alignof(Matrix4x4f) == 16, "Matrix4x4f is sixteen floats, 16-aligned");

inline void CopyMatrix4x4f(const Matrix4x4f& source, Matrix4x4f& destination)
{
    destination = source;
}

// out = a * b; out may alias either input. Each element uses fused multiply-adds.
void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// a * b for affine matrices (row 3 taken as (0, 0, 0, 1)); out's row 3 = (0, 0, 0, 1).
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

// General inverse (Gauss-Jordan with partial pivoting); false and all zeros when singular.
// in and out may be the same matrix.
bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out);
// Inverse of an affine matrix; false and all zeros when det^2 < 1e-25.
bool InvertMatrix3x4(const Matrix4x4f& in, Matrix4x4f& out);

// Determinant of a row-major 4x4 double matrix, by cofactor expansion.
double Determinant4x4(const double m[4][4]);

// out_i = upper-left 3x3 of m times point i; strides in bytes.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
    int count);
// out_i = m * (point i, 1) without the perspective row; strides in bytes.
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
    int count);
inline void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    TransformPoints3x3(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}
inline void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    TransformPoints3x4(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}
