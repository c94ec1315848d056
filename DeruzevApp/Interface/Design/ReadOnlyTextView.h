#pragma once

#include <QPlainTextEdit>
#include <QString>

namespace deruzev {

// A long plain text (the problem report, say) the user can read, select by
// mouse or keyboard and copy, but not change: no frame, no background of its
// own (what lies behind shows through), the design's fixed-width font at 11
// points in the label colour, the text inset 8 across and 10 down.
class ReadOnlyTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int insetX = 8, insetY = 10;

    explicit ReadOnlyTextView(const QString& text = QString(), QWidget* parent = nullptr);

    // Replaces the whole text; the same text changes nothing, so the
    // selection and the scroll position stay.
    void setText(const QString& text);
    QString text() const { return toPlainText(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColours();
};

} // namespace deruzev
