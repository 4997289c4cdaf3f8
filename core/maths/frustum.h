// FRUSTUM: the view volume as six outward planes plus the parametric description they are
// built from (eye, side, up and forward axes, near and far distances, near half extents).
#pragma once

#include "core/maths/matrix.h"
#include "core/maths/plane.h"
#include "core/maths/plane_volume.h"
#include "core/maths/vector.h"

namespace KMT
{
struct ORIENTED_BOX;
struct TRIANGLE;

struct alignas(16) FRUSTUM
{
    PLANE_VOLUME _planes;
    VECTOR4 _eye;
    VECTOR4 _side;
    VECTOR4 _up;
    VECTOR4 _forward;
    // Normals of planes 4, 5, 2 and 3, in that order: UpdatePlanes rebuilds those planes from them.
    VECTOR4 _normals[4];
    float _near;
    float _far;
    float _halfWidth;
    float _halfHeight;

    // Camera-space frustum looking down -Z from a projection matrix.
    static void Build(FRUSTUM& f, const MATRIX& projection, float nearDistance, float farDistance);
    // Camera-space frustum looking down +Z, near and far read from the matrix.
    static void BuildFromClipMatrix(FRUSTUM& f, const MATRIX& m, u8 zeroToOneDepth, u8 reversedDepth);
    static void SetPerspective(FRUSTUM& f, float fovY, float nearDistance, float farDistance, float aspect,
                               float scale);
    static void SetPerspectiveWH(FRUSTUM& f, float fovY, float height, float width, float nearDistance,
                                 float farDistance, float scale);
    // A box-shaped frustum looking along the box's third axis.
    static void FromOrientedBox(FRUSTUM& f, const ORIENTED_BOX& box);
    static void UpdatePlanes(FRUSTUM& f);
    static void UpdateFarPlane(FRUSTUM& f);
    // Rigid m only: near, far and the half extents are kept.
    static void Transform(FRUSTUM& f, const MATRIX& m);
    // Corner 4s + 2u + n: n = 1 near, u = 1 on the +up side, s = 1 on the +side-axis side.
    static void GetCorners(const FRUSTUM& f, VECTOR4 out[8]);
    static void BuildHullTriangles(const FRUSTUM& f, TRIANGLE out[12]);
    static void GetBoundingSphere(const FRUSTUM& f, VECTOR4& out);
    static void GetBoundingBox(const FRUSTUM& f, ORIENTED_BOX& out);
    static void Copy(FRUSTUM& f, const FRUSTUM& source);
    // False when a separating plane was found among the twelve face planes.
    static bool IntersectsFrustum(const FRUSTUM& a, const FRUSTUM& b);
};

// Moves and rotates a plane by a rigid matrix.
void PlaneTransform(PLANE& plane, const MATRIX& m);
} // namespace KMT
