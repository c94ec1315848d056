#pragma once

#include "Store/Shell/WindowState.h"

#include <QPointer>
#include <QScrollArea>
#include <map>
#include <string>

class QVariantAnimation;

namespace deruzev {

// The vertical scroll view tab content is laid out in when another part of
// the application may ask the main window to show a module or a group. The
// window's pending scroll target (`WindowState::focus`) is consumed by the
// focus scroll view on screen: it scrolls to the target on the next turn of
// the event loop (once its content is laid out), animated with `settle`, and
// then clears the focus. A target the content does not hold scrolls nothing
// and is cleared all the same.
//
// The content marks its own targets: a module's section under the module id,
// a group's card under "<module id>/<group id>". The whole content is "top".
//
// A view that is being replaced must let go first (`release()`, also done
// when it is destroyed): from then on it never reads or clears the focus, so
// it cannot take the focus meant for the screen that replaces it.
class FocusScrollView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr const char* topAnchor = "top";

    explicit FocusScrollView(WindowState& windowState, QWidget* parent = nullptr);
    ~FocusScrollView() override;

    // The scrolled content (owned by the view); it is the anchor "top".
    void setContent(QWidget* content);
    QWidget* content() const { return widget(); }

    // Marks `target` (inside the content) as the place of `anchor`. A target
    // that goes away is forgotten.
    void registerAnchor(const std::string& anchor, QWidget* target);

    // The anchor a focus leads to: "top" without a module, the module id
    // alone, or "<module id>/<group id>".
    static std::string anchorFor(const ScreenFocus& focus);

    // Stops reading and clearing the window's focus, pending scrolls included.
    void release();
    bool isReleased() const { return windowState_ == nullptr; }

    // The anchor of the latest scroll, and whether the scroll found it.
    const std::string& lastAnchor() const { return lastAnchor_; }
    bool lastAnchorFound() const { return lastAnchorFound_; }
    // Where the running (or last) scroll ends, in scroll-bar units.
    int scrollTarget() const { return scrollTarget_; }
    bool isScrolling() const;

signals:
    // After a focus was consumed (found or not).
    void focusConsumed(const QString& anchor, bool found);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void consume();
    void scrollNow(const std::string& anchor, quint64 ticket);

    WindowState* windowState_;
    std::map<std::string, QPointer<QWidget>> anchors_;
    QVariantAnimation* animation_;
    quint64 ticket_ = 0;
    std::string lastAnchor_;
    bool lastAnchorFound_ = false;
    int scrollTarget_ = 0;
};

} // namespace deruzev
