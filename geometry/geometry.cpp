#include "geometry/geometry.h"

#include <stdexcept>

namespace kx {
float volume(const Cell&) { throw std::logic_error("not built yet"); }
void metric(const Cell&, Mat3&) { throw std::logic_error("not built yet"); }
void newcon(const Mat3&, Cell&) { throw std::logic_error("not built yet"); }
void trmetr(Mat3&, const Mat3&) { throw std::logic_error("not built yet"); }
void orthog(const Cell&, Mat3&) { throw std::logic_error("not built yet"); }
void sminv(const Mat3&, Mat3&, float&) { throw std::logic_error("not built yet"); }
void smatvec(const Mat3&, const Vec3&, Vec3&) { throw std::logic_error("not built yet"); }
void strp(const Mat3&, Mat3&) { throw std::logic_error("not built yet"); }
}  // namespace kx
