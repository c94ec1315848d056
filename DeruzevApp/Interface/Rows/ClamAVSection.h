#pragma once

#include "Interface/Design/ReadOnlyTextView.h"
#include "Store/Security/SignatureScanState.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace deruzev {

// The signature-scan card of the security pane: it has the process's one
// scan state look for the scanner, offers a choice of folders to scan, shows
// the command line and a stop button while a scan runs, and afterwards the
// command, an outcome line, the scanner's own output and a note. Without a
// scanner it shows the commands that install it and fetch its signatures.
// Everything the scanner or the scanned folders wrote is shown as plain text,
// control characters and direction overrides as visible escapes.
//
// Without a state the section holds nothing and takes no room.
class ClamAVSection : public QWidget {
    Q_OBJECT

public:
    // Asks for the folders to scan, in the order picked; none when cancelled.
    using FolderChooser = std::function<std::optional<std::vector<std::filesystem::path>>(QWidget* parent)>;

    explicit ClamAVSection(SignatureScanState* state = nullptr, FolderChooser chooser = {}, QWidget* parent = nullptr);

    // A directory dialog of the toolkit's own (not the desktop's), several
    // folders at a time.
    static FolderChooser liveChooser();

    // The action of the choose button: pick folders, then scan them.
    void chooseAndScan();
    // The action of the choose button under a finished report: back to the
    // remembered scanner, then choose and scan.
    void chooseAgain();
    // The action of the stop button.
    void stop();

    // What is shown now, for tests and the screens program.
    QString trailingText() const;
    QAbstractButton* chooseButton() const { return chooseButton_; }
    bool chooseIsProminent() const { return chooseIsProminent_; }
    QAbstractButton* stopButton() const { return stopButton_; }
    std::optional<QString> versionText() const;
    std::optional<QString> commandText() const;
    std::optional<QString> outputText() const;
    std::optional<QString> outcomeText() const;
    std::optional<QColor> outcomeBarColour() const;
    std::vector<QString> hintCommands() const { return hints_; }
    bool hasNote() const { return hasNote_; }
    ReadOnlyTextView* outputBox() const { return outputBox_; }

    // Every line of outside text escaped as the cleanup sheet does, the line
    // breaks kept.
    static QString visibleLines(const std::string& text);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void clear();
    QWidget* printed(const QString& label, const QString& text, ReadOnlyTextView** box);
    QWidget* commandRow(const QString& label, const QString& command);
    QWidget* outcomeLine(duruzivoza::ClamAVOutcome outcome);

    SignatureScanState* state_;
    FolderChooser chooser_;
    QHBoxLayout* header_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    // Replaced whenever the phase changes.
    QPointer<QWidget> trailing_;
    QPointer<QWidget> content_;
    QString trailingText_;
    QPointer<QAbstractButton> chooseButton_;
    bool chooseIsProminent_ = false;
    QPointer<QAbstractButton> stopButton_;
    QPointer<ReadOnlyTextView> commandBox_;
    QPointer<ReadOnlyTextView> outputBox_;
    std::optional<QString> versionText_;
    std::optional<QString> outcomeText_;
    std::optional<QColor> outcomeBarColour_;
    std::vector<QString> hints_;
    bool hasNote_ = false;
};

} // namespace deruzev
