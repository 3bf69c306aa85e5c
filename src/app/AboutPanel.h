#pragma once

#include <QWidget>

class QLabel;
class QTextBrowser;

// The About panel: the application's icon, its name, the version text and the credits in their
// centred About form. One panel, made on first show and kept; About again brings it forward.
class AboutPanel : public QWidget {
    Q_OBJECT
public:
    static void show();
    // The panel once shown; none before.
    static AboutPanel *panel();

    QLabel *nameLabel() const { return m_name; }
    QLabel *versionLabel() const { return m_version; }
    QTextBrowser *creditsView() const { return m_credits; }

    static constexpr int contentWidth = 360;
    static constexpr int contentHeight = 480;

protected:
    void changeEvent(QEvent *event) override;

private:
    AboutPanel();

    QLabel *m_name;
    QLabel *m_version;
    QTextBrowser *m_credits;
};
