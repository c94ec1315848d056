#include "Screens/ScreenRegistry.h"

#include "Screens/ScreenSheet.h"

namespace deruzev::screens {

void ScreenRegistry::addScreens(Writer writer) { writers_.push_back(std::move(writer)); }

void ScreenRegistry::addSheet(const QString& name, std::function<QWidget*(const ScreenPass&)> make) {
    writers_.push_back([name, make = std::move(make)](const ScreenPass& pass) {
        return write(make(pass),
                     pass.output.filePath(QStringLiteral("%1-%2-%3.png").arg(name, pass.look, pass.language)));
    });
}

bool ScreenRegistry::writeAll(const ScreenPass& pass) const {
    bool ok = true;
    for (const auto& writer : writers_) {
        ok = writer(pass) && ok;
    }
    return ok;
}

} // namespace deruzev::screens
