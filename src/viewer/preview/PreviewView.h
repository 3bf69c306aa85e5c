#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class PreviewCaption;
class PreviewImageView;
class PreviewModel;
class PreviewPlayer;
class PreviewSpinner;
class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

// What the preview panel shows of its model: the media area (the video, the thumbnail, why the
// file cannot be shown, or a spinner), and under it the caption with "Open in Kolvane" and the
// close button, on a translucent rounded backdrop. No part of it takes the keyboard focus.
class PreviewView : public QWidget {
    Q_OBJECT
public:
    PreviewView(PreviewModel *model, std::function<void()> open, std::function<void()> close,
                QWidget *parent = nullptr);

    static constexpr double cornerRadius = 14;
    static inline const QString tip = QStringLiteral(
        "← → the other files · ↩ or double-click opens in Kolvane · Esc, Space or a click elsewhere closes");

    PreviewModel *model() const { return m_model; }
    // Which of the media area's views shows.
    QWidget *shownMedia() const;
    PreviewPlayer *player() const { return m_player; }
    PreviewImageView *imageView() const { return m_image; }
    QWidget *problemView() const { return m_problem; }
    QLabel *problemText() const { return m_problemText; }
    PreviewSpinner *spinner() const { return m_spinner; }
    PreviewCaption *caption() const { return m_caption; }
    QPushButton *openButton() const { return m_openButton; }
    QToolButton *closeButton() const { return m_closeButton; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void refreshColours();

    QPointer<PreviewModel> m_model;
    std::function<void()> m_open;
    std::function<void()> m_close;
    QStackedLayout *m_media;
    PreviewPlayer *m_player;
    PreviewImageView *m_image;
    QWidget *m_problem;
    QLabel *m_problemSymbol;
    QLabel *m_problemText;
    QWidget *m_spinnerPage;
    PreviewSpinner *m_spinner;
    PreviewCaption *m_caption;
    QPushButton *m_openButton;
    QToolButton *m_closeButton;
};
