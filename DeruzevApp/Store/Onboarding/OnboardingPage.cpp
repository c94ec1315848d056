#include "Store/Onboarding/OnboardingPage.h"

namespace deruzev {

namespace {

constexpr const char* stepPrefix = "step.";

} // namespace

std::optional<OnboardingPermission> OnboardingPage::permission() const {
    if (kind_ != Kind::step) {
        return std::nullopt;
    }
    return permission_;
}

QString OnboardingPage::storedValue() const {
    switch (kind_) {
    case Kind::welcome:
        return QStringLiteral("welcome");
    case Kind::overview:
        return QStringLiteral("overview");
    case Kind::done:
        return QStringLiteral("done");
    case Kind::step:
        break;
    }
    const auto raw = rawValue(permission_);
    return QString::fromLatin1(stepPrefix) + QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}

std::optional<OnboardingPage> OnboardingPage::fromStoredValue(const QString& stored) {
    if (stored == QLatin1String("welcome")) {
        return welcome();
    }
    if (stored == QLatin1String("overview")) {
        return overview();
    }
    if (stored == QLatin1String("done")) {
        return done();
    }
    if (stored.startsWith(QLatin1String(stepPrefix))) {
        const auto rest = stored.mid(static_cast<qsizetype>(std::char_traits<char>::length(stepPrefix))).toStdString();
        if (const auto permission = onboardingPermission(rest)) {
            return step(*permission);
        }
    }
    return std::nullopt;
}

OnboardingPage OnboardingPage::following(std::optional<OnboardingPermission> after,
                                         const std::set<OnboardingPermission>& settled) {
    bool started = !after.has_value();
    for (const auto permission : allOnboardingPermissions) {
        if (!started) {
            started = permission == *after;
            continue;
        }
        if (!settled.contains(permission)) {
            return step(permission);
        }
    }
    return done();
}

OnboardingPage OnboardingPage::preceding(OnboardingPermission permission) {
    switch (permission) {
    case OnboardingPermission::fullDiskAccess:
        return overview();
    case OnboardingPermission::personalFolders:
        return step(OnboardingPermission::fullDiskAccess);
    case OnboardingPermission::finder:
        return step(OnboardingPermission::personalFolders);
    case OnboardingPermission::notifications:
        return step(OnboardingPermission::finder);
    }
    return overview();
}

} // namespace deruzev
