#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;
class SettingsBox;
class ToolSettings;

// The Settings window's content: two top-aligned 480-point columns of sections whose controls
// write their setting at once and follow changes made elsewhere. Main thread.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    // What the "File manager right-click" box shows and does: its value when the view is made,
    // and what a click on it calls. Without it the box is left out.
    struct FileManagerEntries {
        bool enabled = true;
        std::function<void(bool)> setEnabled;
    };

    // `columnHeight` fixes both columns at that height; `showsAll` shows the rows that are
    // otherwise shown only on a condition (for measuring).
    SettingsView(ToolSettings &settings, std::optional<int> columnHeight, bool showsAll,
                 std::optional<FileManagerEntries> fileManager, QWidget *parent = nullptr);

    static constexpr int columnWidth = 480;
    static constexpr int indent = 20;

    // The taller of the two columns' heights at their width.
    int naturalHeight() const;

    // Shows the Settings window, made on first use and kept.
    static void show();
    // The Settings window once shown; none before.
    static QWidget *window();
    // The program's services in the file managers' menus as the status table has them now: on
    // when none is switched off (or there are none); switched through FinderMenu.
    static FileManagerEntries fileManagerEntries();
    // While set, show() does nothing (an uninstall is under way).
    static void setRefused(bool refused);

    // The window's content size for a view of natural height `height` on a screen whose
    // available height is `available` (none without a screen): width × min(A, H), A being the
    // available height − 60 (740 without a screen), and the minimum and maximum sizes.
    struct WindowSizes {
        QSize content;
        QSize minimum;
        QSize maximum;
    };
    static WindowSizes windowSizes(int width, int height, std::optional<int> available);

    QWidget *leftColumn() const { return m_left; }
    QWidget *rightColumn() const { return m_right; }

private:
    QWidget *column();
    SettingsBox *box(QVBoxLayout *column, const QString &title);
    // A title with a note beneath, 2 points apart; the note in the secondary colour.
    QWidget *titled(const QString &title, const QString &note, QWidget *control = nullptr);
    QCheckBox *checkBox(SettingsBox *box, const char *name, const QString &title, const QString &note, int indent = 0);
    QButtonGroup *radioGroup(QVBoxLayout *rows, const char *name, const QStringList &titles);

    void buildLeft();
    void buildRight();
    void connectSettings();
    void refresh();
    void refreshNewWindow();
    void refreshVideos();

    ToolSettings &m_settings;
    bool m_showsAll;
    std::optional<FileManagerEntries> m_fileManager;
    QWidget *m_left = nullptr;
    QWidget *m_right = nullptr;
    QComboBox *m_startWith = nullptr;
    QButtonGroup *m_openIn = nullptr;
    QWidget *m_newWindowGroup = nullptr;
    QLabel *m_newWindowNote = nullptr;
    QButtonGroup *m_newWindowIn = nullptr;
    QCheckBox *m_askOverwrite = nullptr;
    QCheckBox *m_warnCombine = nullptr;
    QCheckBox *m_readAhead = nullptr;
    QCheckBox *m_cacheBehind = nullptr;
    QCheckBox *m_startInViewer = nullptr;
    QCheckBox *m_reverseBrowsing = nullptr;
    QCheckBox *m_includeVideos = nullptr;
    QCheckBox *m_autoPlayVideos = nullptr;
    QCheckBox *m_autoPlayMuted = nullptr;
    QCheckBox *m_addsOnNewLayer = nullptr;
    QCheckBox *m_fileManagerBox = nullptr;
};
