#include "platform/capture/X11Windows.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Free {
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, Free>;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool hasProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    return reply && reply->type != xcb_atom_t(XCB_ATOM_NONE);
}

// Whether the window, or a window below it (a window manager's frame holds its client), is a
// client: it carries WM_STATE, which only window managers set.
bool holdsClient(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t wmState, int depth = 0)
{
    if (hasProperty(connection, window, wmState))
        return true;
    if (depth >= 3)
        return false;
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree)
        return false;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        if (holdsClient(connection, children[i], wmState, depth + 1))
            return true;
    return false;
}

} // namespace

QList<QRect> X11Windows::frames()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return {};
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    if (!screen)
        return {};
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr));
    if (!tree)
        return {};
    const xcb_atom_t wmState = atom(connection, "WM_STATE");
    // The server's pixels are device pixels; the pointer and the overlay speak points.
    const QScreen *primary = QGuiApplication::primaryScreen();
    const double ratio = primary ? primary->devicePixelRatio() : 1.0;

    struct Found {
        QRect frame;
        bool client;
    };
    QList<Found> found;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // The tree lists the children bottom-most first.
    for (int i = count - 1; i >= 0; --i) {
        const xcb_window_t window = children[i];
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
        if (!geometry || geometry->width == 0 || geometry->height == 0)
            continue;
        const int border = geometry->border_width;
        const QRect pixels(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
        const QRect points(QPoint(int(pixels.x() / ratio), int(pixels.y() / ratio)),
                           QSize(int(pixels.width() / ratio), int(pixels.height() / ratio)));
        // A window the manager does not frame (a menu, a tool tip) holds no client.
        found.append({points, !attributes->override_redirect && holdsClient(connection, window, wmState)});
    }
    // With a window manager its frames hold clients and everything else is its own or a
    // passing menu; without one the windows themselves are what the user sees.
    bool anyClient = false;
    for (const Found &window : found)
        anyClient = anyClient || window.client;
    QList<QRect> out;
    for (const Found &window : found)
        if (window.client || !anyClient)
            out.append(window.frame);
    return out;
}
