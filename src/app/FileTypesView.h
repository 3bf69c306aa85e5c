#pragma once

#include "app/FileTypes.h"

#include <QList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The content of the File Types window: a heading, one line per row of a FileTypes model on a
// card (a check box, the application that opens the type now), the two buttons, a busy
// indicator while the model works, its problem and a note. It owns its model and reloads it
// whenever the application becomes active. A check box shows its new state only once the
// model's rows say so.
class FileTypesView : public QWidget {
    Q_OBJECT
public:
    explicit FileTypesView(FileTypes::Registry registry, QWidget *parent = nullptr);
    ~FileTypesView() override;

    FileTypes &types() { return *m_types; }

    // Shows the one File Types window, making it on first use over the desktop's registry
    // (named apart from QWidget::show, which a static show would hide).
    static void showWindow();
    // The window once made (none before).
    static QWidget *window();

    static constexpr int windowWidth = 400;
    static constexpr int inset = 18;
    static constexpr int rowHeight = 30;

    static QString statusText(const FileTypes::Row &row);
    static bool isOnlyOurs(const FileTypes::Row &row) { return row.isOurs && !row.other; }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Line {
        QString type;
        QCheckBox *box = nullptr;
        QLabel *status = nullptr;
        QWidget *divider = nullptr;  // none under the last line
    };
    void rebuildLines();
    void refresh();
    void applyColours();

    std::unique_ptr<FileTypes> m_types;
    QWidget *m_card = nullptr;
    QVBoxLayout *m_lines = nullptr;
    QList<Line> m_lineWidgets;
    QWidget *m_buttonRow = nullptr;
    QPushButton *m_addAll = nullptr;
    QPushButton *m_removeAll = nullptr;
    QProgressBar *m_busy = nullptr;
    QLabel *m_problem = nullptr;
    QLabel *m_note = nullptr;
    bool m_colouring = false;
};
