#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace duruzivoza {

// The top-level windows of an X display and the polite request to close one,
// as a pager or a task bar makes it. A window is known by the process that
// made it: the process id the client wrote on it (_NET_WM_PID), taken only
// when the client says it runs on this machine (WM_CLIENT_MACHINE, when
// written, is this host's name). Each object holds its own connection; it
// is meant for one thread at a time.
class X11Windows {
public:
    struct Window {
        std::uint32_t id = 0;
        std::int32_t pid = 0;
        friend bool operator==(const Window&, const Window&) = default;
    };

    // The display named by `display`, else by $DISPLAY; absent when there is
    // none or it cannot be reached (no X server, a Wayland session without
    // X clients' server).
    static std::unique_ptr<X11Windows> connect(const std::string& display = {});

    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    // The client windows that name their process: the window manager's list
    // (_NET_CLIENT_LIST) when it keeps one; otherwise the root's mapped
    // children and, below a frame of a window manager without that list, the
    // client windows one level down (those with WM_STATE).
    std::vector<Window> windows() const;

    // Whether a window manager that closes windows for others runs: it names
    // itself on the root (_NET_SUPPORTING_WM_CHECK, pointing to a window that
    // points to itself) and lists _NET_CLOSE_WINDOW among what it supports.
    bool managerClosesWindows() const;

    // Whether askToClose() can reach the window: a window manager closes
    // windows for others, or the window takes WM_DELETE_WINDOW itself.
    bool canAsk(std::uint32_t window) const;

    // Asks one window to close, so that its application may ask about
    // unsaved work first: a _NET_CLOSE_WINDOW request to the root for the
    // window manager, when one closes windows for others; else, as a window
    // manager would, WM_DELETE_WINDOW to the window itself when it takes that
    // message. False when neither could be sent; nothing is ever destroyed or
    // killed here.
    bool askToClose(std::uint32_t window) const;

private:
    X11Windows(xcb_connection_t* connection, std::uint32_t root, std::string host);

    std::uint32_t atom(const char* name) const;
    std::vector<std::uint32_t> cardinals(std::uint32_t window, std::uint32_t property, std::uint32_t type) const;
    std::string text(std::uint32_t window, std::uint32_t property) const;
    bool isLocal(std::uint32_t window) const;
    bool takesDeleteRequest(std::uint32_t window) const;

    xcb_connection_t* connection_;
    std::uint32_t root_;
    std::string host_;
};

} // namespace duruzivoza
