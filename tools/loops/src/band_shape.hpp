// A smooth magnitude response drawn through (Hz, dB) points, straight lines on a log-frequency
// axis and flat beyond the end points: the tilt of a natural noise source, used to colour noise.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

namespace loops {

class BandShape {
  public:
    explicit BandShape(std::vector<std::pair<double, double>> points)
        : points_(std::move(points)) {}
    double operator()(double hz) const {
        if (hz <= 0) return 0.0;
        if (hz <= points_.front().first) return fromDb(points_.front().second);
        for (size_t k = 1; k < points_.size(); ++k) {
            const auto [f1, d1] = points_[k];
            if (hz <= f1) {
                const auto [f0, d0] = points_[k - 1];
                const double u = std::log(hz / f0) / std::log(f1 / f0);
                return fromDb(d0 + u * (d1 - d0));
            }
        }
        return fromDb(points_.back().second);
    }

  private:
    static double fromDb(double db) { return std::pow(10.0, db / 20.0); }
    std::vector<std::pair<double, double>> points_;
};

}  // namespace loops
