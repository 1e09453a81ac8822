// Draws the program's two pictures at build time: the curve y^2 = x^3 - 5x + 4
// of the main window (536 x 328) and the window icon (48 x 48), written as PNG
// into the folder given as the only argument.
#include <cmath>
#include <cstdio>

#include <wx/image.h>
#include <wx/init.h>

namespace {

struct colour {
    unsigned char r, g, b;
};

void plot(wxImage& image, int x, int y, colour c, int radius) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx;
            const int py = y + dy;
            if (px >= 0 && py >= 0 && px < image.GetWidth() && py < image.GetHeight() &&
                dx * dx + dy * dy <= radius * radius)
                image.SetRGB(px, py, c.r, c.g, c.b);
        }
}

// The curve over the window [x0, x1] x [-y_span, y_span], with axes.
wxImage draw_curve(int width, int height, double x0, double x1, double y_span, colour background, colour axis,
                   colour curve, int thickness) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), background.r, background.g, background.b);
    auto to_px = [&](double x) { return static_cast<int>(std::lround((x - x0) / (x1 - x0) * (width - 1))); };
    auto to_py = [&](double y) {
        return static_cast<int>(std::lround((y_span - y) / (2 * y_span) * (height - 1)));
    };
    for (int px = 0; px < width; ++px) image.SetRGB(px, to_py(0), axis.r, axis.g, axis.b);
    for (int py = 0; py < height; ++py) image.SetRGB(to_px(0), py, axis.r, axis.g, axis.b);
    // Fine steps along x, both branches; the steps are small enough that the
    // vertical parts near the roots are drawn as a closed line.
    const int steps = width * 400;
    for (int i = 0; i <= steps; ++i) {
        const double x = x0 + (x1 - x0) * i / steps;
        const double rhs = x * x * x - 5 * x + 4;
        if (rhs < 0) continue;
        const double y = std::sqrt(rhs);
        if (y > y_span) continue;
        plot(image, to_px(x), to_py(y), curve, thickness);
        plot(image, to_px(x), to_py(-y), curve, thickness);
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_images FOLDER\n");
        return 2;
    }
    wxInitializer init;
    if (!init.IsOk()) return 1;
    wxImage::AddHandler(new wxPNGHandler);
    const wxString folder = wxString::FromUTF8(argv[1]);
    const wxImage picture = draw_curve(536, 328, -3.2, 3.6, 7.5, {209, 187, 245}, {90, 70, 120}, {40, 20, 140}, 1);
    const wxImage icon = draw_curve(48, 48, -3.0, 3.0, 5.5, {250, 240, 200}, {150, 120, 60}, {160, 20, 40}, 1);
    if (!picture.SaveFile(folder + "/elliptic_m5_p4_360e_a.png", wxBITMAP_TYPE_PNG)) return 1;
    if (!icon.SaveFile(folder + "/quorvn_icon.png", wxBITMAP_TYPE_PNG)) return 1;
    return 0;
}
