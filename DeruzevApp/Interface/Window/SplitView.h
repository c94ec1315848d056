#pragma once

#include <QWidget>

namespace deruzev {

// Two columns side by side: a leading column whose width the user drags
// between a minimum and a maximum, and a trailing column taking the rest.
// Leading is left, or right in a right-to-left layout.
class SplitView : public QWidget {
    Q_OBJECT
public:
    static constexpr int handleWidth = 5;

    SplitView(QWidget* leading, QWidget* trailing, int minimum, int ideal, int maximum, QWidget* parent = nullptr);

    int leadingWidth() const { return width_; }
    // Clamped to the column's range.
    void setLeadingWidth(int width);
    QWidget* handle() const { return handle_; }

private:
    friend class SplitHandle;
    QWidget* leading_;
    QWidget* handle_;
    int minimum_, maximum_, width_;
};

} // namespace deruzev
