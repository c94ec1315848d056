/*
 * Lists the client windows of an X display with the process ids they carry, and asks one of them
 * to close. connect() opens the connection, finds the root window of the chosen screen and hands
 * both to the object, whose destructor disconnects. Reads go through atom(), cardinals() and
 * text(), which block for the server's reply and turn a failure into an empty value, so callers
 * see an error as a property that is not set. Atoms and properties are not cached, so answers
 * follow a window manager that starts or leaves. The close path picks the manager or the window
 * itself by the same two tests that canAsk() uses.
 */
#include "Platform/X11Windows.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace duruzivoza {
namespace {

// Properties longer than this (in 32-bit units) are not read further.
constexpr std::uint32_t propertyLimit = 64 * 1024;

// Frees what xcb hands back.
template <typename Reply>
struct Owned {
    // Null when the request failed, so each holder is tested before anything is read through it.
    Reply* reply = nullptr;
    explicit Owned(Reply* value) : reply(value) {}
    ~Owned() { std::free(reply); }
    // A copy would free the same reply twice.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

std::string hostName() {
    // gethostname may cut a long name without ending it. The array starts zeroed and its last byte
    // is not offered to the call, so a NUL always follows the name.
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0) {
        // Without a host name isLocal() has nothing to compare and accepts every window.
        return {};
    }
    return std::string(name.data());
}

} // namespace

std::unique_ptr<X11Windows> X11Windows::connect(const std::string& display) {
    int screenNumber = 0;
    // A null name makes xcb use $DISPLAY. The screen number comes from the name's last part:
    // ":0.1" gives 1.
    xcb_connection_t* connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (connection == nullptr) {
        return nullptr;
    }
    if (xcb_connection_has_error(connection) != 0) {
        // xcb hands back a connection object even when connecting failed, and that object still
        // has to be released.
        xcb_disconnect(connection);
        return nullptr;
    }
    // Screens are records of varying length, so they are walked with the iterator, not indexed. A
    // number past the last screen leaves rem at 0 and is refused below.
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0 || screens.data == nullptr) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // The new object owns the connection from here on. The constructor is private, which
    // std::make_unique could not call.
    return std::unique_ptr<X11Windows>(new X11Windows(connection, screens.data->root, hostName()));
}

X11Windows::X11Windows(xcb_connection_t* connection, std::uint32_t root, std::string host)
    : connection_(connection), root_(root), host_(std::move(host)) {}

X11Windows::~X11Windows() { xcb_disconnect(connection_); }

std::uint32_t X11Windows::atom(const char* name) const {
    // The 1 asks only for an atom that already exists. A name nobody has interned gives
    // XCB_ATOM_NONE, the same as a failed request, so looking for a feature does not create its
    // name on the server.
    const auto cookie = xcb_intern_atom(connection_, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    Owned reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
    return reply ? reply->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
}

// Reads a property as 32-bit values. An unknown atom, a failed request, another type or another
// format all give an empty list, just like a property without values.
std::vector<std::uint32_t> X11Windows::cardinals(std::uint32_t window, std::uint32_t property,
                                                 std::uint32_t type) const {
    if (property == XCB_ATOM_NONE) {
        return {};
    }
    // Offset and length count 32-bit units, so the limit admits 256 KiB.
    const auto cookie = xcb_get_property(connection_, 0, window, property, type, 0, propertyLimit);
    Owned reply(xcb_get_property_reply(connection_, cookie, nullptr));
    if (!reply || reply->type != type || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.reply));
    // The length is in bytes: 12 bytes are 3 values.
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.reply)) / 4;
    return std::vector<std::uint32_t>(values, values + count);
}

std::string X11Windows::text(std::uint32_t window, std::uint32_t property) const {
    // Any type is accepted because the text may be stored under different encodings; only 8-bit
    // data passes the format test. 256 units are 1024 bytes.
    const auto cookie = xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    Owned reply(xcb_get_property_reply(connection_, cookie, nullptr));
    if (!reply || reply->format != 8) {
        return {};
    }
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.reply));
    std::string result(value, static_cast<std::size_t>(xcb_get_property_value_length(reply.reply)));
    // A list of texts is separated by NULs: the first is the machine's name.
    if (const auto end = result.find('\0'); end != std::string::npos) {
        result.resize(end);
    }
    return result;
}

// An unknown name on either side counts as local; only two known names that differ rule a window
// out. The comparison is exact, so "box" and "box.lan" are different machines.
bool X11Windows::isLocal(std::uint32_t window) const {
    const auto machine = text(window, XCB_ATOM_WM_CLIENT_MACHINE);
    return machine.empty() || host_.empty() || machine == host_;
}

std::vector<X11Windows::Window> X11Windows::windows() const {
    const auto pidAtom = atom("_NET_WM_PID");
    std::vector<std::uint32_t> candidates = cardinals(root_, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    // An empty list and a missing or unreadable one look alike here, and each leads to the walk
    // through the tree.
    if (candidates.empty()) {
        const auto wmState = atom("WM_STATE");
        Owned tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
        if (tree) {
            const auto* children = xcb_query_tree_children(tree.reply);
            const int count = xcb_query_tree_children_length(tree.reply);
            for (int index = 0; index < count; ++index) {
                const auto child = children[index];
                Owned attributes(xcb_get_window_attributes_reply(
                    connection_, xcb_get_window_attributes(connection_, child), nullptr));
                // Override-redirect windows are menus, tooltips and the like, which the window
                // manager leaves alone. The attributes are null if the window vanished after the
                // tree was read.
                if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
                    attributes->override_redirect != 0) {
                    continue;
                }
                if (!cardinals(child, pidAtom, XCB_ATOM_CARDINAL).empty()) {
                    candidates.push_back(child);
                    continue;
                }
                // A frame of a window manager that keeps no list: its client.
                Owned inner(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, child), nullptr));
                if (!inner || wmState == XCB_ATOM_NONE) {
                    continue;
                }
                const auto* grandchildren = xcb_query_tree_children(inner.reply);
                const int innerCount = xcb_query_tree_children_length(inner.reply);
                for (int position = 0; position < innerCount; ++position) {
                    // The WM_STATE property has the atom WM_STATE as its type too, hence the same
                    // value twice.
                    if (!cardinals(grandchildren[position], wmState, wmState).empty()) {
                        candidates.push_back(grandchildren[position]);
                    }
                }
            }
        }
    }
    std::vector<Window> found;
    for (const auto window : candidates) {
        const auto pid = cardinals(window, pidAtom, XCB_ATOM_CARDINAL);
        // Zero names no process, and a value above 0x7fffffff would turn negative in the signed
        // pid. The fallback's grandchildren are first tested for a pid here.
        if (pid.empty() || pid.front() == 0 || pid.front() > 0x7fffffffU || !isLocal(window)) {
            continue;
        }
        found.push_back({window, static_cast<std::int32_t>(pid.front())});
    }
    return found;
}

bool X11Windows::managerClosesWindows() const {
    const auto check = atom("_NET_SUPPORTING_WM_CHECK");
    const auto named = cardinals(root_, check, XCB_ATOM_WINDOW);
    if (named.empty()) {
        return false;
    }
    // A manager that has gone leaves its name on the root: its window must
    // still name itself.
    const auto itself = cardinals(named.front(), check, XCB_ATOM_WINDOW);
    if (itself.empty() || itself.front() != named.front()) {
        return false;
    }
    const auto supported = cardinals(root_, atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
    const auto close = atom("_NET_CLOSE_WINDOW");
    return close != XCB_ATOM_NONE && std::find(supported.begin(), supported.end(), close) != supported.end();
}

// An unknown atom must not match: the test against XCB_ATOM_NONE keeps a zero entry in the list
// from counting as support.
bool X11Windows::takesDeleteRequest(std::uint32_t window) const {
    const auto deleteAtom = atom("WM_DELETE_WINDOW");
    const auto protocols = cardinals(window, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM);
    return deleteAtom != XCB_ATOM_NONE && std::find(protocols.begin(), protocols.end(), deleteAtom) != protocols.end();
}

bool X11Windows::canAsk(std::uint32_t window) const { return managerClosesWindows() || takesDeleteRequest(window); }

bool X11Windows::askToClose(std::uint32_t window) const {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    std::uint32_t destination = window;
    // With an empty mask the server delivers the event to the client that created the destination
    // window, as the direct request needs.
    std::uint32_t mask = XCB_EVENT_MASK_NO_EVENT;
    if (managerClosesWindows()) {
        // To the window manager: close it, on behalf of a pager (source 2).
        message.window = window;
        message.type = atom("_NET_CLOSE_WINDOW");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = 2;
        destination = root_;
        // The window manager listens on the root with these masks, so the event reaches it there,
        // while message.window still names the window to close.
        mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    } else {
        // No manager to ask: the window itself, if it takes the request.
        if (!takesDeleteRequest(window)) {
            return false;
        }
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
    }
    // The checked form waits for the server's verdict, so a direct request to a window that is
    // already gone gives false. True means only that the server took the message; the application
    // may still keep its window open.
    const auto cookie =
        xcb_send_event_checked(connection_, 0, destination, mask, reinterpret_cast<const char*>(&message));
    Owned error(xcb_request_check(connection_, cookie));
    return !error;
}

} // namespace duruzivoza
