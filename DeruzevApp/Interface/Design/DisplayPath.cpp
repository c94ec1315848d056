#include "Interface/Design/DisplayPath.h"

#include "Support/HomeRelativePath.h"

#include <cstdint>
#include <vector>

namespace deruzev::DisplayPath {

namespace {

bool mustEscape(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
        return true; // C0, DEL, C1
    }
    switch (c) {
    case 0x061C: // Arabic letter mark
    case 0x200E: // left-to-right mark
    case 0x200F: // right-to-left mark
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        break;
    }
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); // embeddings, overrides, isolates
}

QString escaped(char kind, std::uint32_t value, int width) {
    return QStringLiteral("\\%1{%2}")
        .arg(QLatin1Char(kind))
        .arg(QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0')));
}

// One character of the text: a code point, or a byte that is not UTF-8, and
// how many bytes it takes.
struct Decoded {
    char32_t value = 0;
    bool isByte = false;
    std::size_t length = 1;
};

Decoded decodedAt(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        length = 1;
        c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    }
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        valid = (next & 0xC0) == 0x80;
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (valid && ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
                  (c >= 0xD800 && c <= 0xDFFF))) {
        valid = false;
    }
    if (!valid) {
        return {lead, true, 1};
    }
    return {c, false, static_cast<std::size_t>(length)};
}

// `kept`: written as it is although it would be escaped (an isolate a
// sentence put around one of its parts).
void appendShown(QString& shown, const Decoded& c, bool kept) {
    if (c.isByte) {
        shown += escaped('x', c.value, 2);
    } else if (mustEscape(c.value) && !kept) {
        shown += escaped('u', static_cast<std::uint32_t>(c.value), 4);
    } else {
        const char32_t one[] = {c.value};
        shown += QString::fromUcs4(one, 1);
    }
}

bool opensIsolate(const Decoded& c) { return !c.isByte && c.value >= 0x2066 && c.value <= 0x2068; }
bool closesIsolate(const Decoded& c) { return !c.isByte && c.value == 0x2069; }

} // namespace

QString visible(std::string_view text) {
    QString shown;
    shown.reserve(static_cast<qsizetype>(text.size()));
    for (std::size_t i = 0; i < text.size();) {
        const auto c = decodedAt(text, i);
        appendShown(shown, c, false);
        i += c.length;
    }
    return shown;
}

QString visibleSentence(std::string_view text) {
    std::vector<Decoded> characters;
    for (std::size_t i = 0; i < text.size(); i += characters.back().length) {
        characters.push_back(decodedAt(text, i));
    }
    // Each closing mark pairs with the nearest opening one not yet paired.
    std::vector<bool> kept(characters.size(), false);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (opensIsolate(characters[i])) {
            open.push_back(i);
        } else if (closesIsolate(characters[i]) && !open.empty()) {
            kept[open.back()] = true;
            kept[i] = true;
            open.pop_back();
        }
    }
    QString shown;
    shown.reserve(static_cast<qsizetype>(text.size()));
    for (std::size_t i = 0; i < characters.size(); ++i) {
        appendShown(shown, characters[i], kept[i]);
    }
    return shown;
}

QString of(const std::filesystem::path& path, const std::filesystem::path& home) {
    const std::string shortened = duruzivoza::HomeRelativePath::abbreviatedWithHome(path, home);
    return QString::fromStdString(duruzivoza::HomeRelativePath::isolated(visible(shortened).toStdString()));
}

QString isolate(const QString& shown) { return QChar(0x2068) + shown + QChar(0x2069); }

QString leftToRightIsolate(const QString& shown) { return QChar(0x2066) + shown + QChar(0x2069); }

QString isolated(std::string_view text) { return isolate(visible(text)); }

} // namespace deruzev::DisplayPath
