#pragma once
// A small RGBA canvas painted with the "over" operator: flat shapes and gradients, enough to draw a
// new novel's interface and placeholder art without any third-party pictures. The same shapes as the
// demo's Python generators (tools/make_demo_art.py), so both look alike.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvel {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

class Canvas {
public:
    Canvas(int width, int height, Rgba fill = {0, 0, 0, 0});

    int width() const { return m_width; }
    int height() const { return m_height; }

    /** Paints one pixel with colour scaled by coverage (0..1). */
    void blend(int x, int y, Rgba colour, double coverage = 1.0);
    /** Fills row y from x0 to x1, with partial coverage at both ends. */
    void span(int y, double x0, double x1, Rgba colour);
    /** Opaque vertical gradient over whole rows y0..y1-1. */
    void verticalGradient(int y0, int y1, Rgba top, Rgba bottom);
    void roundRect(double x0, double y0, double x1, double y1, double radius, Rgba colour);
    void ellipse(double cx, double cy, double rx, double ry, Rgba colour);
    /** Even-odd scanline fill, sampled at each row's centre. */
    void polygon(const std::vector<std::pair<double, double>>& points, Rgba colour);

    /** Writes a PNG; false when the file cannot be written. */
    bool save(const std::string& path) const;

private:
    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_pixels;
};

} // namespace corvel
