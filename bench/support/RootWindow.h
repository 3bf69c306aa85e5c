#pragma once
// The root window of the X server of DISPLAY, read as 32-bit pixels and searched for four
// colours: how the start benchmarks see a program's first picture on the screen. No Qt, so the
// start-up benchmark, which links none, uses it too. One connection for a whole run: a server
// left without clients resets, and refuses connections while it does.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

struct ScreenColour {
    int red, green, blue;
};

// The four quadrants of the start benchmarks' pictures and clips.
inline constexpr ScreenColour quadrantColours[4] = {{230, 20, 20}, {20, 200, 40}, {20, 40, 220}, {240, 220, 20}};

class RootWindow {
public:
    RootWindow()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (const int error = xcb_connection_has_error(m_connection)) {
            std::fprintf(stderr, "no connection to the X server (xcb error %d)\n", error);
            return;
        }
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_width = screen->width_in_pixels;
        m_height = screen->height_in_pixels;
        m_ok = screen->root_depth == 24;
        if (!m_ok)
            std::fprintf(stderr, "the screen has depth %d\n", int(screen->root_depth));
    }
    ~RootWindow() { xcb_disconnect(m_connection); }
    RootWindow(const RootWindow &) = delete;
    RootWindow &operator=(const RootWindow &) = delete;

    bool ok() const { return m_ok; }

    // Whether more than `least` of every third pixel in each direction are each of the four
    // quadrant colours, within `tolerance` in every channel.
    bool showsQuadrants(int tolerance, int least)
    {
        const xcb_get_image_cookie_t cookie = xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0,
                                                            uint16_t(m_width), uint16_t(m_height), ~0u);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(xcb_get_image_reply(m_connection, cookie, nullptr),
                                                                          &std::free);
        if (!reply)
            return false;
        const auto *pixels = reinterpret_cast<const std::uint32_t *>(xcb_get_image_data(reply.get()));
        const size_t count = size_t(xcb_get_image_data_length(reply.get())) / 4;
        int found[4] = {0, 0, 0, 0};
        const auto near = [tolerance](int a, int b) { return std::abs(a - b) < tolerance; };
        for (int y = 0; y < m_height; y += 3)
            for (int x = 0; x < m_width; x += 3) {
                const size_t at = size_t(y) * size_t(m_width) + size_t(x);
                if (at >= count)
                    break;
                const std::uint32_t p = pixels[at];
                const int red = int(p >> 16 & 0xff), green = int(p >> 8 & 0xff), blue = int(p & 0xff);
                for (int i = 0; i < 4; ++i)
                    if (near(red, quadrantColours[i].red) && near(green, quadrantColours[i].green)
                        && near(blue, quadrantColours[i].blue))
                        ++found[i];
            }
        return found[0] > least && found[1] > least && found[2] > least && found[3] > least;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    int m_width = 0, m_height = 0;
    bool m_ok = false;
};
