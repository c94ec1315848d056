#include "Screens/ScreenRegistry.h"

#include "Screens/ScreenSheet.h"

#include <cstdio>
#include <set>

namespace deruzev::screens {

void ScreenRegistry::addScreens(const QString& name, Writer writer) { writers_[name] = std::move(writer); }

void ScreenRegistry::addSheet(const QString& name, std::function<QWidget*(const ScreenPass&)> make) {
    writers_[name] = [name, make = std::move(make)](const ScreenPass& pass) {
        return write(make(pass),
                     pass.output.filePath(QStringLiteral("%1-%2-%3.png").arg(name, pass.look, pass.language)));
    };
}

bool ScreenRegistry::writeAll(const ScreenPass& pass, const QStringList& order) const {
    bool ok = true;
    std::set<QString> ordered;
    for (const auto& name : order) {
        ordered.insert(name);
        const auto found = writers_.find(name);
        if (found == writers_.end()) {
            std::fprintf(stderr, "DeruzevScreens: no screens named %s\n", qPrintable(name));
            ok = false;
            continue;
        }
        ok = found->second(pass) && ok;
    }
    for (const auto& [name, writer] : writers_) {
        if (!ordered.contains(name)) {
            std::fprintf(stderr, "DeruzevScreens: the screens %s have no place in the order\n", qPrintable(name));
            ok = false;
        }
    }
    return ok;
}

} // namespace deruzev::screens
