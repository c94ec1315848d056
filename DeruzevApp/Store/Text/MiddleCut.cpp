#include "Store/Text/MiddleCut.h"

#include <QTextBoundaryFinder>
#include <vector>

namespace deruzev {

namespace {

constexpr QChar ellipsis(0x2026);
constexpr QChar firstStrongIsolate(0x2068);
constexpr QChar popDirectionalIsolate(0x2069);

std::vector<qsizetype> graphemeBoundaries(const QString& text) {
    std::vector<qsizetype> boundaries{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0) {
        boundaries.push_back(finder.position());
    }
    if (boundaries.back() != text.size()) {
        boundaries.push_back(text.size());
    }
    return boundaries;
}

} // namespace

QString cutInTheMiddle(const QString& text, const std::function<bool(const QString&)>& fits) {
    if (fits(text)) {
        return text;
    }
    const auto boundaries = graphemeBoundaries(text);
    const auto count = static_cast<qsizetype>(boundaries.size()) - 1;
    const bool isolated = text.startsWith(firstStrongIsolate) && text.endsWith(popDirectionalIsolate);
    // `kept` characters: the larger half from the start, the rest from the end.
    auto cut = [&](qsizetype kept) {
        const qsizetype head = (kept + 1) / 2;
        const qsizetype tail = kept - head;
        QString shown = text.left(boundaries[head]) + ellipsis + text.mid(boundaries[count - tail]);
        if (isolated && !shown.endsWith(popDirectionalIsolate)) {
            shown += popDirectionalIsolate;
        }
        return shown;
    };
    qsizetype low = 0;
    qsizetype high = count - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(cut(middle))) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return cut(low);
}

} // namespace deruzev
