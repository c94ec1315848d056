// Every screen of the main window at its smallest size, in the languages
// with the longest words, right-to-left script and CJK line breaking: no two
// visible sibling widgets overlap, no text is cut or wrapped where its row
// has room left, whatever does not fit the window scrolls, nothing is drawn over a
// text field and no symbol shrinks to a speck.

#include "DeruzevApp/Interface/AppFixture.h"
#include "DeruzevApp/Interface/LayoutLanguages.h"
#include "DeruzevApp/Interface/LiveScene.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/SymbolGlyph.h"
#include "Interface/Frame/SideDetailLayout.h"
#include "Interface/Onboarding/SymbolChip.h"
#include "Interface/Window/AppScenes.h"
#include "Interface/Window/MainWindowView.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Shell/AppTab.h"
#include "Store/Shell/FirstRunGate.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <algorithm>
#include <string_view>
#include <unordered_set>

using namespace deruzev;

namespace {

// Screens left are deleted later; outside a running event loop that needs asking.
void discardLayoutScreens() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

std::string describe(const QWidget* widget) {
    std::string made = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) {
        made += " '" + widget->objectName().toStdString() + "'";
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        made += " \"" + label->text().left(40).toStdString() + "\"";
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        made += " \"" + button->text().left(40).toStdString() + "\"";
    } else if (CutText::isCut(widget)) {
        made += " \"" + CutText::wholeTexts(widget).join(" | ").left(40).toStdString() + "\"";
    }
    return made;
}

std::string path(const QWidget* widget, const QWidget* root) {
    std::string made = describe(widget);
    for (const QWidget* up = widget->parentWidget(); up != nullptr && up != root; up = up->parentWidget()) {
        made = up->metaObject()->className() + std::string(" > ") + made;
    }
    return made;
}

bool shows(const QWidget* widget) {
    return widget->isVisible() && !widget->isWindow() && widget->width() > 0 && widget->height() > 0;
}

// Children whose overlap is the toolkit's own business.
bool isToolkitPart(const QWidget* widget) {
    const QString name = QString::fromLatin1(widget->metaObject()->className());
    return name.startsWith(QLatin1String("QAbstractScrollArea")) || qobject_cast<const QScrollBar*>(widget) ||
           (name == QLatin1String("QWidget") && widget->objectName() == QLatin1String("qt_scrollarea_viewport"));
}

// A plain container with nothing visible in it draws nothing, so it covers
// nothing (an empty side panel at rest, for one).
bool drawsNothing(const QWidget* widget) {
    if (std::string_view(widget->metaObject()->className()) != "QWidget" || widget->autoFillBackground()) {
        return false;
    }
    for (const auto* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            return false;
        }
    }
    return true;
}

// How much wider (or taller) the widget would have to be to show all of its
// text; zero when nothing of it is cut.
QSizeF shortOf(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())) || !label->pixmap().isNull()) {
            return {};
        }
        const QRect area = label->contentsRect();
        if (label->wordWrap()) {
            const int needs = label->heightForWidth(label->width());
            return {0, static_cast<double>(std::max(0, needs - label->height()))};
        }
        if (label->text().contains(QLatin1Char('\n'))) {
            return {};
        }
        const double needs = QFontMetricsF(label->font()).horizontalAdvance(label->text()) + 2 * label->margin();
        return {std::max(0.0, needs - area.width() - 1), 0};
    }
    if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget)) {
        return {};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
        button != nullptr && !button->text().isEmpty()) {
        const QSize needs = button->sizeHint();
        return {static_cast<double>(std::max(0, needs.width() - button->width() - 1)),
                static_cast<double>(std::max(0, needs.height() - button->height() - 1))};
    }
    if (CutText::isCut(widget)) {
        return {static_cast<double>(std::max(1, widget->sizeHint().width() - widget->width())), 0};
    }
    return {};
}

// Whether the widget could grow by `extra` inside its parent without
// covering a visible sibling: to its trailing side, its leading side or
// evenly on both (and downwards for height).
bool hasRoom(const QWidget* widget, QSizeF extra) {
    const QWidget* parent = widget->parentWidget();
    if (parent == nullptr) {
        return false;
    }
    const QRect bounds = parent->contentsRect();
    const QRect at = widget->geometry();
    const int wider = static_cast<int>(std::ceil(extra.width()));
    const int taller = static_cast<int>(std::ceil(extra.height()));
    std::vector<QRect> grown;
    if (wider > 0) {
        grown = {at.adjusted(0, 0, wider, 0), at.adjusted(-wider, 0, 0, 0),
                 at.adjusted(-(wider + 1) / 2, 0, (wider + 1) / 2, 0)};
    } else if (taller > 0) {
        grown = {at.adjusted(0, 0, 0, taller)};
    } else {
        return false;
    }
    for (const QRect& tried : grown) {
        if (!bounds.contains(tried)) {
            continue;
        }
        bool free = true;
        for (const auto* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (sibling != widget && shows(sibling) && !isToolkitPart(sibling) &&
                sibling->geometry().intersects(tried) && !sibling->geometry().contains(at)) {
                free = false;
                break;
            }
        }
        if (free) {
            return true;
        }
    }
    return false;
}

// A word-wrapped label broken over lines although its parent leaves it the
// room to show its text on one (a short caption, a button's line of text).
bool wrapsWithRoom(const QWidget* widget) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (label == nullptr || !label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())) ||
        label->text().contains(QLatin1Char('\n'))) {
        return false;
    }
    const QFontMetricsF metrics(label->font());
    const QRect area = label->contentsRect();
    if (label->heightForWidth(label->width()) < 1.5 * metrics.lineSpacing()) {
        return false; // one line
    }
    const double needs = metrics.horizontalAdvance(label->text()) + 2 * label->margin();
    return needs > area.width() && hasRoom(label, {needs - area.width() + 1, 0});
}

bool insideScrollArea(const QWidget* widget, const QWidget* root) {
    for (const QWidget* up = widget->parentWidget(); up != nullptr && up != root; up = up->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(up) != nullptr) {
            return true;
        }
    }
    return false;
}

// The faults of one screen: overlapping siblings, text cut with room to
// spare, and parts outside the window that no scroll area holds.
void collectFaults(const QWidget* widget, const QWidget* root, std::vector<std::string>& faults) {
    std::vector<const QWidget*> children;
    for (const auto* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (shows(child) && !isToolkitPart(child) && !drawsNothing(child)) {
            children.push_back(child);
        }
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        for (std::size_t j = i + 1; j < children.size(); ++j) {
            const QRect both = children[i]->geometry().intersected(children[j]->geometry());
            if (both.width() > 1 && both.height() > 1) {
                faults.push_back("overlap: " + path(children[i], root) + " and " + describe(children[j]));
            }
        }
    }
    for (const auto* child : children) {
        const QSizeF short_ = shortOf(child);
        if ((short_.width() > 0 || short_.height() > 0) && hasRoom(child, short_)) {
            faults.push_back("cut with room: " + path(child, root));
        }
        if (wrapsWithRoom(child)) {
            faults.push_back("wrapped with room: " + path(child, root));
        }
        const QRect onWindow(child->mapTo(root, QPoint(0, 0)), child->size());
        if (!root->rect().adjusted(-1, -1, 1, 1).contains(onWindow) && !insideScrollArea(child, root)) {
            faults.push_back("outside the window: " + path(child, root));
        }
        collectFaults(child, root, faults);
    }
}

// Whether `upper` is drawn over `lower`: the later of the two branches under
// their nearest common ancestor is on top.
bool drawnOver(const QWidget* upper, const QWidget* lower) {
    std::vector<const QWidget*> lowerChain;
    for (const QWidget* at = lower; at != nullptr; at = at->parentWidget()) {
        lowerChain.push_back(at);
    }
    const QWidget* upperBranch = upper;
    for (const QWidget* at = upper; at != nullptr; upperBranch = at, at = at->parentWidget()) {
        const auto found = std::find(lowerChain.begin(), lowerChain.end(), at);
        if (found == lowerChain.end()) {
            continue;
        }
        if (found == lowerChain.begin() || at == upper) {
            return false; // one holds the other
        }
        const QWidget* lowerBranch = *(found - 1);
        const auto children = at->children();
        return children.indexOf(const_cast<QWidget*>(upperBranch)) >
               children.indexOf(const_cast<QWidget*>(lowerBranch));
    }
    return false;
}

// The small faults a new user met that a walk over the widgets can see: a
// text field covered by a banner or any other widget drawn over it, and a
// symbol shrunk to a speck beside its text.
void collectLookFaults(const QWidget* root, std::vector<std::string>& faults) {
    const auto all = root->findChildren<QWidget*>();
    for (const auto* field : all) {
        if (qobject_cast<const QLineEdit*>(field) == nullptr || !field->isVisible()) {
            continue;
        }
        const QRect at(field->mapTo(root, QPoint(0, 0)), field->size());
        for (const auto* other : all) {
            if (other == field || !other->isVisible() || other->isWindow() || isToolkitPart(other) ||
                drawsNothing(other) || field->isAncestorOf(other)) {
                continue;
            }
            const QRect over(other->mapTo(root, QPoint(0, 0)), other->size());
            if (over.intersects(at) && !over.contains(at) && drawnOver(other, field)) {
                faults.push_back("covers a text field: " + path(other, root));
            }
        }
    }
    for (const auto* glyph : root->findChildren<SymbolGlyph*>()) {
        if (glyph->isVisible() && std::min(glyph->width(), glyph->height()) < 9) {
            faults.push_back("symbol below 9 points: " + path(glyph, root) + " " + glyph->name().toStdString());
        }
    }
    for (const auto* chip : root->findChildren<SymbolChip*>()) {
        if (chip->isVisible() && chip->glyphSize() < 9) {
            faults.push_back("chip symbol below 9 points: " + path(chip, root) + " " +
                             chip->symbolName().toStdString());
        }
    }
}

// Module rows as after a scan, one selected item each, so that the screens
// show their lists, figures and cleanup bars.
std::vector<CleanerStore::Module> scannedModules() {
    std::vector<CleanerStore::Module> rows;
    for (const auto module : ScanModules::allCases()) {
        CleanerStore::Module row;
        row.id = ScanModules::id(module);
        row.title = ScanModules::title(module);
        row.symbolName = std::string(ScanModules::symbolName(module));
        row.state = ModuleState::ready();
        row.measuredAt = std::chrono::system_clock::now() - std::chrono::minutes(3);
        duruzivoza::CleanupItem item;
        item.id = row.id + ".sample";
        item.title = row.title + " sample item";
        item.reclaimableBytes = 123'456'789;
        row.items.push_back(item);
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(ScreenLayout, EveryScreenAtTheSmallestWindowNeitherOverlapsNorCutsTextWithRoomLeft) {
    std::vector<std::string> faults;
    const QLocale before;
    for (const std::string language : {"en", "de", "tr", "ar", "ja"}) {
        duruzivoza::Localization::setPreferredLanguage(language);
        duruzivoza::Localization::resetForTesting();
        QLocale::setDefault(QLocale(QString::fromStdString(language)));
        test::AppFixture fixture;
        fixture.settings().set(FirstRunGate::key, 5);
        auto app = fixture.make();
        app->store().scan().setModulesForTesting(scannedModules());
        std::unordered_set<std::string> selected;
        for (const auto& row : app->store().scan().modules()) {
            selected.insert(row.items.front().id);
        }
        app->store().selection().setSelectedItemIDsForTesting(selected);
        MainWindowPresenter presenter{[] {}};
        MainWindowView::Options options;
        options.openStore = [](bool) {};
        options.presenter = &presenter;
        const auto scene = test::liveScene();
        options.detailFactory = liveDetailFactory(scene);
        MainWindowView view(*app, scene, std::move(options));
        view.setLayoutDirection(test::directionOf(language));
        view.resize(MainWindowView::minimumWidth, MainWindowView::minimumHeight);
        view.show();
        for (const auto& selection : SidebarSelection::every()) {
            app->windowState().setSidebarSelection(selection);
            test::settle();
            // A side detail that is still sliding in comes to rest first.
            test::runUntil([&] {
                for (const auto* side : view.findChildren<SideDetailLayout*>()) {
                    if (side->isVisible() && std::abs(side->shownMainWidth() - side->mainWidth()) > 0.5) {
                        return false;
                    }
                }
                return true;
            });
            std::vector<std::string> found;
            collectFaults(&view, &view, found);
            collectLookFaults(&view, found);
            for (const auto& fault : found) {
                faults.push_back(language + " " + selection.rawValue() + ": " + fault);
            }
        }
        view.hide();
        discardLayoutScreens();
    }
    duruzivoza::Localization::setPreferredLanguage(std::nullopt);
    duruzivoza::Localization::resetForTesting();
    QLocale::setDefault(before);
    std::string all;
    for (const auto& fault : faults) {
        all += fault + "\n";
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << all;
}
