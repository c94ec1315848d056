#include "Cleanup/RunDisplayPath.h"

#include "Support/HomeRelativePath.h"

#include <QList>

namespace deruzev::RunDisplayPath {
namespace {

// Characters that would change what the text looks like without showing
// themselves: C0 and C1 controls, DEL, and the marks that steer direction.
bool isHidden(uint c) {
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
        return true;
    }
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString bare(std::string_view subject, const std::filesystem::path& home) {
    const std::string shortened =
        duruzivoza::HomeRelativePath::abbreviatedWithHome(std::filesystem::path(std::string(subject)), home);
    const QString text = QString::fromStdString(shortened);
    QString escaped;
    escaped.reserve(text.size());
    for (const uint c : text.toUcs4()) {
        if (isHidden(c)) {
            escaped += QStringLiteral("\\u{") + QString::number(c, 16).toUpper() + QLatin1Char('}');
        } else {
            escaped += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        }
    }
    return escaped;
}

QString isolated(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }

QString shown(std::string_view subject, const std::filesystem::path& home) { return isolated(bare(subject, home)); }

} // namespace deruzev::RunDisplayPath
