/*
 * Keeps an RGBA byte buffer, four bytes per pixel, row by row from the top. Every shape is scanned
 * row by row and reduced to span calls. Span turns a fractional x range into blend calls, giving
 * partial coverage to its two end pixels. Blend composites one pixel with the "over" operator on
 * straight (not premultiplied) alpha. Save hands the buffer to an sf::Image to write it out.
 */
#include "new/Canvas.hpp"

#include <SFML/Graphics/Image.hpp>

#include <algorithm>
#include <cmath>

namespace corvel {

// Both sizes are clamped to at least 1. The default fill is fully transparent.
Canvas::Canvas(int width, int height, Rgba fill)
    : m_width(std::max(1, width)), m_height(std::max(1, height)),
      m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4) {
    for (std::size_t i = 0; i < m_pixels.size(); i += 4) {
        m_pixels[i] = fill.r;
        m_pixels[i + 1] = fill.g;
        m_pixels[i + 2] = fill.b;
        m_pixels[i + 3] = fill.a;
    }
}

// Pixels out of bounds and zero coverage are ignored, and coverage above 1 counts as 1. For
// example, white at alpha 128 over opaque black gives sa ≈ 0.5 and oa = 1, so each channel becomes
// about 128.
void Canvas::blend(int x, int y, Rgba colour, double coverage) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || coverage <= 0)
        return;
    std::uint8_t* p = &m_pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                                 static_cast<std::size_t>(x)) *
                                4];
    const double sa = colour.a / 255.0 * std::min(coverage, 1.0);
    // A nearly opaque source simply replaces the pixel.
    if (sa >= 0.999) {
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
        p[3] = 255;
        return;
    }
    const double da = p[3] / 255.0;
    const double oa = sa + da * (1 - sa);
    // oa is zero only when both source and destination are fully transparent; returning here
    // avoids dividing by zero.
    if (oa <= 0)
        return;
    const std::uint8_t source[3] = {colour.r, colour.g, colour.b};
    for (int k = 0; k < 3; ++k)
        p[k] = static_cast<std::uint8_t>(std::lround((source[k] * sa + p[k] * da * (1 - sa)) / oa));
    p[3] = static_cast<std::uint8_t>(std::lround(oa * 255));
}

void Canvas::span(int y, double x0, double x1, Rgba colour) {
    if (y < 0 || y >= m_height)
        return;
    x0 = std::max(x0, 0.0);
    x1 = std::min(x1, static_cast<double>(m_width));
    if (x1 <= x0)
        return;
    // For example, x0=2.25 and x1=5.5 give pixel 2 a coverage of 0.75, pixels 3 and 4 full
    // coverage, and pixel 5 a coverage of 0.5. When both ends fall in one pixel, it gets x1-x0.
    const int a = static_cast<int>(std::floor(x0)), b = static_cast<int>(std::floor(x1));
    if (a == b) {
        blend(a, y, colour, x1 - x0);
        return;
    }
    blend(a, y, colour, (a + 1) - x0);
    for (int x = a + 1; x < b; ++x)
        blend(x, y, colour);
    // x1 may equal the width after clipping, so b can be one past the last column.
    if (b < m_width)
        blend(b, y, colour, x1 - b);
}

void Canvas::verticalGradient(int y0, int y1, Rgba top, Rgba bottom) {
    for (int y = std::max(y0, 0); y < std::min(y1, m_height); ++y) {
        // The last row, y1-1, gets t = 1, so both end colours are reached exactly. For example,
        // y0=0 and y1=5 give t = 0, .25, .5, .75 and 1.
        const double t = static_cast<double>(y - y0) / std::max(1, y1 - 1 - y0);
        auto mix = [t](std::uint8_t a, std::uint8_t b) {
            // b - a is computed in int, so a channel that falls from top to bottom works.
            return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
        };
        const Rgba c{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 255};
        span(y, 0, m_width, c);
    }
}

void Canvas::roundRect(double x0, double y0, double x1, double y1, double radius, Rgba colour) {
    // The radius is held to half the width and half the height, and never below 0.5.
    radius = std::max(0.5, std::min({radius, (x1 - x0) / 2, (y1 - y0) / 2}));
    for (int y = static_cast<int>(y0); y < static_cast<int>(std::ceil(y1)); ++y) {
        const double yc = y + 0.5;
        double inset = 0;
        if (yc < y0 + radius) {
            const double d = (y0 + radius - yc) / radius;
            // Inside the top or bottom band the row is narrowed by the gap between the corner
            // circle and the rectangle's side, sampled at the row's centre. At the very edge d=1
            // gives inset = radius; at the end of the band d=0 gives inset 0.
            inset = radius * (1 - std::sqrt(std::max(0.0, 1 - d * d)));
        } else if (yc > y1 - radius) {
            const double d = (yc - (y1 - radius)) / radius;
            inset = radius * (1 - std::sqrt(std::max(0.0, 1 - d * d)));
        }
        span(y, x0 + inset, x1 - inset, colour);
    }
}

void Canvas::ellipse(double cx, double cy, double rx, double ry, Rgba colour) {
    for (int y = static_cast<int>(std::floor(cy - ry)); y < static_cast<int>(std::ceil(cy + ry)); ++y) {
        // Rows whose centre lies on or outside the ellipse are skipped. The rest get a half-width
        // of rx·√(1-d²).
        const double d = (y + 0.5 - cy) / ry;
        if (d <= -1 || d >= 1)
            continue;
        const double half = rx * std::sqrt(1 - d * d);
        span(y, cx - half, cx + half, colour);
    }
}

void Canvas::polygon(const std::vector<std::pair<double, double>>& points, Rgba colour) {
    // With fewer than three points nothing is drawn.
    if (points.size() < 3)
        return;
    double top = points[0].second, bottom = points[0].second;
    for (const auto& p : points) {
        top = std::min(top, p.second);
        bottom = std::max(bottom, p.second);
    }
    const std::size_t n = points.size();
    // The rows scanned are clipped to the canvas.
    for (int y = std::max(0, static_cast<int>(top));
         y < std::min(m_height, static_cast<int>(std::ceil(bottom)) + 1); ++y) {
        const double yc = y + 0.5;
        std::vector<double> xs;
        for (std::size_t i = 0; i < n; ++i) {
            const auto [xa, ya] = points[i];
            const auto [xb, yb] = points[(i + 1) % n];
            // The half-open test counts a shared vertex only once. A horizontal edge never passes
            // it, so the division below never sees yb == ya.
            if ((ya <= yc && yc < yb) || (yb <= yc && yc < ya))
                xs.push_back(xa + (yc - ya) * (xb - xa) / (yb - ya));
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings are filled in pairs, which gives even-odd filling. A trailing odd
        // crossing is not filled.
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
            span(y, xs[i], xs[i + 1], colour);
    }
}

bool Canvas::save(const std::string& path) const {
    sf::Image image;
    // create takes the buffer as width×height RGBA pixels. The file format follows the path's
    // extension.
    image.create(static_cast<unsigned>(m_width), static_cast<unsigned>(m_height), m_pixels.data());
    return image.saveToFile(path);
}

} // namespace corvel
