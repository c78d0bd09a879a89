// Clipping to the view volume -w <= x, y <= w, 0 <= z <= w, every bound included, in homogeneous
// coordinates (attributes are interpolated linearly there, which keeps them perspective-correct).

#include "pipeline.h"

namespace d3dint {

namespace {

// Signed distance of a vertex from one of the six planes: inside when >= 0.
using Plane = double (*)(const ClipVertex&);
constexpr Plane kPlanes[] = {
    [](const ClipVertex& v) { return v.w + v.x; }, [](const ClipVertex& v) { return v.w - v.x; },
    [](const ClipVertex& v) { return v.w + v.y; }, [](const ClipVertex& v) { return v.w - v.y; },
    [](const ClipVertex& v) { return v.z; },       [](const ClipVertex& v) { return v.w - v.z; },
};

double Mix(double a, double b, double t) { return a + (b - a) * t; }

ClipVertex Between(const ClipVertex& a, const ClipVertex& b, double t) {
  ClipVertex out;
  out.x = Mix(a.x, b.x, t);
  out.y = Mix(a.y, b.y, t);
  out.z = Mix(a.z, b.z, t);
  out.w = Mix(a.w, b.w, t);
  out.u = Mix(a.u, b.u, t);
  out.v = Mix(a.v, b.v, t);
  out.diffuse = Colour{Mix(a.diffuse.r, b.diffuse.r, t), Mix(a.diffuse.g, b.diffuse.g, t),
                       Mix(a.diffuse.b, b.diffuse.b, t), Mix(a.diffuse.a, b.diffuse.a, t)};
  return out;
}

}  // namespace

std::vector<ClipVertex> ClipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
  std::vector<ClipVertex> polygon{a, b, c};
  std::vector<ClipVertex> next;
  for (Plane plane : kPlanes) {
    next.clear();
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const ClipVertex& from = polygon[i];
      const ClipVertex& to = polygon[(i + 1) % polygon.size()];
      const double dFrom = plane(from);
      const double dTo = plane(to);
      if (dFrom >= 0) next.push_back(from);
      // The edge crosses the plane: the point where it does (from a vertex strictly inside or
      // outside to one strictly on the other side).
      if ((dFrom >= 0) != (dTo >= 0)) next.push_back(Between(from, to, dFrom / (dFrom - dTo)));
    }
    polygon.swap(next);
    if (polygon.size() < 3) return {};
  }
  return polygon;
}

}  // namespace d3dint
