#include "Interface/Design/ControlPalette.h"

#include "Interface/Design/DesignTokens.h"

#include <QApplication>
#include <QStyle>

namespace deruzev {
namespace ControlPalette {
namespace {

QColor dark(const AppearanceColor& colour) { return colour.resolved(Scheme::dark); }

// `top` laid over `bottom`, as an opaque colour.
QColor paletteOver(const QColor& top, const QColor& bottom) {
    const double alpha = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * alpha + bottom.redF() * (1 - alpha)),
                            static_cast<float>(top.greenF() * alpha + bottom.greenF() * (1 - alpha)),
                            static_cast<float>(top.blueF() * alpha + bottom.blueF() * (1 - alpha)));
}

QPalette darkPalette() {
    const QColor window = dark(Brand::canvas());
    const QColor text = dark(Brand::label());
    const QColor base = window.lighter(125);
    const QColor button = window.lighter(160);
    const QColor muted = paletteOver(dark(Brand::tertiaryLabel()), window);
    QPalette palette(button, window);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, base.lighter(110));
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::Light, button.lighter(130));
        palette.setColor(group, QPalette::Midlight, button.lighter(115));
        palette.setColor(group, QPalette::Mid, button.darker(130));
        palette.setColor(group, QPalette::Dark, window.darker(150));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        palette.setColor(group, QPalette::Highlight, dark(Brand::accent()));
        palette.setColor(group, QPalette::HighlightedText, dark(Brand::onTint()));
        palette.setColor(group, QPalette::Link, dark(Brand::labelSky()));
        palette.setColor(group, QPalette::LinkVisited, dark(Brand::labelViolet()));
        palette.setColor(group, QPalette::ToolTipBase, button);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::PlaceholderText, muted);
    }
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    palette.setColor(QPalette::Disabled, QPalette::Base, window.lighter(112));
    palette.setColor(QPalette::Disabled, QPalette::Button, window.lighter(130));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
        palette.setColor(QPalette::Disabled, role, muted);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, window.lighter(170));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, muted);
    return palette;
}

} // namespace

QPalette of(Scheme scheme, const QPalette& desktop) {
    if (scheme == Scheme::dark) {
        return darkPalette();
    }
    if (desktop.color(QPalette::Window).lightnessF() >= 0.5) {
        return desktop;
    }
    auto* style = QApplication::style();
    return style != nullptr ? style->standardPalette() : QPalette(Qt::lightGray, Qt::white);
}

void follow() {
    static bool following = false;
    if (following || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    following = true;
    auto& appearance = Appearance::shared();
    appearance.rememberDesktopPalette();
    static const QPalette desktop = QApplication::palette();
    const auto apply = [] { QApplication::setPalette(of(Appearance::shared().scheme(), desktop)); };
    QObject::connect(&appearance, &Appearance::changed, QCoreApplication::instance(), apply);
    apply();
}

} // namespace ControlPalette
} // namespace deruzev
