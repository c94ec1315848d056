#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace deruzev {

// A titled section of the overview: the title (and a note, when given)
// above the content.
class GlanceSection : public QWidget {
    Q_OBJECT

public:
    GlanceSection(QString title, std::optional<QString> note, QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

private:
    QWidget* content_;
};

} // namespace deruzev
