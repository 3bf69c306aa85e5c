#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class SizeLinker;

// The rows a size dialog adds to width and height, as option bits.
namespace SizeDialogOption {
inline constexpr int keepRatio = 1;    // "Keep aspect ratio", ticked
inline constexpr int percent = 2;      // "Percent:"
inline constexpr int anchor = 4;       // "Anchor:"
inline constexpr int background = 8;   // "Background:"
inline constexpr int method = 16;      // "Method:"
} // namespace SizeDialogOption

// The packed answer: bits 0 to 7 the anchor (a CanvasAnchor raw value), bits 8 to 15 the
// background (the BackgroundChoice index), bit 16 set for smooth resampling.
namespace SizeAnswerBits {
inline constexpr int anchorMask = 0xFF;
inline constexpr int backgroundShift = 8;
inline constexpr int smooth = 0x10000;
} // namespace SizeAnswerBits

// The anchor pop-up's titles in CanvasAnchor order: "Top Left" … "Bottom Right".
const QStringList &anchorTitles();
// The method pop-up's titles: "Smooth (photos)", "Hard pixels (pixel art)".
const QStringList &methodTitles();

// The dialog that asks for a picture size: the title in bold as the message, the explanation,
// a grid of width, height and the rows the options ask for, then "Cancel" and "OK" (the
// default, at the right end). It changes nothing itself; its answer goes to the caller.
class SizeDialog : public QDialog {
    Q_OBJECT

public:
    SizeDialog(const QString &title, const QString &message, int width, int height, int options,
               QWidget *parent = nullptr);
    ~SizeDialog() override;

    struct Answer {
        int width = 1;
        int height = 1;
        int packed = 0;
        bool operator==(const Answer &) const = default;
    };
    // The answer as the fields and pop-ups now stand: sizes clamped to 1…20000, the packed
    // choices.
    Answer answer() const;

    SizeLinker &linker() const { return *m_linker; }
    // The pop-ups the options asked for; none otherwise.
    QComboBox *methodMenu() const { return m_method; }
    QComboBox *anchorMenu() const { return m_anchor; }
    QComboBox *backgroundMenu() const { return m_background; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *messageLabel() const { return m_messageLabel; }
    QLabel *informativeLabel() const { return m_informativeLabel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    SizeLinker *m_linker;
    QComboBox *m_method = nullptr;
    QComboBox *m_anchor = nullptr;
    QComboBox *m_background = nullptr;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QLabel *m_messageLabel;
    QLabel *m_informativeLabel;
};

using SizeDialogCompletion = std::function<void(int width, int height, int packed)>;

// Asks for a size starting at width × height. With a window the dialog is its sheet
// (window-modal) and this returns at once; without one it runs application-modal until
// answered. The completion runs once on "OK", never on "Cancel".
void runSizeDialog(const QString &title, const QString &message, int width, int height, int options,
                   QWidget *window, SizeDialogCompletion completion);
