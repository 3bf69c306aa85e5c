/*
 * Builds the control bar and keeps it in step with a playback it does not own. Clicks go to the
 * playback, whose signals come back to refresh(), or to refreshTime() when only the time moved, so
 * the buttons do not change their own look. The one state kept here is the drag position: set by a
 * press or move, cleared on release, and while it is set the time label and knob ignore the
 * playback's time.
 */
#include "viewer/stage/VideoControls.h"

#include "files/VideoTimeText.h"
#include "panels/palette/Symbols.h"
#include "panels/palette/UiFonts.h"
#include "panels/smallviews/CardLook.h"
#include "viewer/VideoPlayback.h"
#include "viewer/stage/ScrubberStyle.h"
#include "viewer/stage/SpeedBadge.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QToolButton *symbolButton(const char *symbol, int size, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(24, 22);
    button->setIconSize(QSize(size, size));
    button->setIcon(symbolIcon(QString::fromLatin1(symbol)));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

// The scrubber's scale: whole milliseconds.
int toMilliseconds(double seconds)
{
    // Infinity and NaN have no whole number to round to and count as the start.
    if (!std::isfinite(seconds))
        return 0;
    // Clamped while still a double, because converting one beyond int's range is undefined. 1.2346
    // s becomes 1235, and a negative time 0.
    return int(std::clamp(std::round(seconds * 1000), 0.0, double(std::numeric_limits<int>::max())));
}

} // namespace

VideoControls::VideoControls(VideoPlayback *playback, std::function<void()> onEditFrame, QWidget *parent)
    : QWidget(parent), m_playback(playback), m_onEditFrame(std::move(onEditFrame))
{
    setFocusPolicy(Qt::NoFocus);
    setFont(uiFont(12));
    setMaximumWidth(maximumBarWidth);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(10);

    m_rewind = symbolButton("backward.fill", 14, this);
    m_rewind->setToolTip(QStringLiteral("Rewind, faster each click (← while playing; paused, ← is one frame back)"));
    m_play = symbolButton("play.fill", 18, this);
    m_forward = symbolButton("forward.fill", 14, this);
    m_forward->setToolTip(QStringLiteral("Fast forward, faster each click (→ while playing; paused, → is one frame on)"));

    m_time = new QLabel(this);
    m_time->setFont(monospacedDigitFont(12));
    // With digits of equal width, this keeps the scrubber from shifting as a short time counts up.
    m_time->setMinimumWidth(38);
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_scrubber = new QSlider(Qt::Horizontal, this);
    auto *style = new ScrubberStyle;
    // QWidget::setStyle() does not take ownership, so the slider is made the parent and the style
    // is deleted with it.
    style->setParent(m_scrubber);
    m_scrubber->setStyle(style);
    m_scrubber->setFocusPolicy(Qt::NoFocus);
    m_scrubber->setAttribute(Qt::WA_MacSmallSize);
    m_scrubber->setMinimumWidth(80);
    m_scrubber->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_length = new QLabel(this);
    m_length->setFont(monospacedDigitFont(12));
    m_badge = new SpeedBadge(this);
    m_mute = symbolButton("speaker.wave.2.fill", 14, this);
    m_divider = new QWidget(this);
    m_divider->setFixedSize(1, 16);
    // The divider is nothing but its background, whose colour refresh() takes from the bar's
    // palette.
    m_divider->setAutoFillBackground(true);
    m_edit = symbolButton("square.and.pencil", 14, this);
    m_edit->setToolTip(QStringLiteral("Edit This Frame (Ctrl+E): the frame on screen as a new picture in its own window"));

    // The order here is the order on screen, left to right.
    for (QWidget *item : std::initializer_list<QWidget *>{m_rewind, m_play, m_forward, m_time, m_scrubber, m_length, m_badge,
                                                          m_mute, m_divider, m_edit})
        row->addWidget(item, 0, Qt::AlignVCenter);
    // The scrubber alone has a stretch, so spare width goes to the groove.
    row->setStretchFactor(m_scrubber, 1);

    connect(m_rewind, &QToolButton::clicked, this, &VideoControls::rewind);
    connect(m_play, &QToolButton::clicked, this, &VideoControls::toggle);
    connect(m_forward, &QToolButton::clicked, this, &VideoControls::fastForward);
    connect(m_mute, &QToolButton::clicked, this, [this] {
        if (m_playback)
            m_playback->setMuted(!m_playback->muted());
    });
    connect(m_edit, &QToolButton::clicked, this, [this] {
        if (m_onEditFrame)
            m_onEditFrame();
    });
    // A press (on the knob or, jumping, on the groove) starts a drag; only the bar follows it.
    connect(m_scrubber, &QSlider::sliderPressed, this, [this] { scrubbed(m_scrubber->sliderPosition()); });
    connect(m_scrubber, &QSlider::sliderMoved, this, &VideoControls::scrubbed);
    connect(m_scrubber, &QSlider::sliderReleased, this, &VideoControls::released);

    if (playback) {
        for (auto signal : {&VideoPlayback::speedChanged, &VideoPlayback::readyChanged, &VideoPlayback::failedChanged,
                            &VideoPlayback::mutedChanged})
            connect(playback, signal, this, &VideoControls::refresh);
        // Time gets its own slot, so that a tick moves only the label and the knob instead of
        // redoing icons, range and palettes.
        connect(playback, &VideoPlayback::timeChanged, this, &VideoControls::refreshTime);
    }
    // Signals tell only of later changes, so the first state is read here; without a playback this
    // shows a disabled bar at zero.
    refresh();
}

void VideoControls::refresh()
{
    VideoPlayback *playback = m_playback;
    const bool ready = playback && playback->ready();
    for (QWidget *item : std::initializer_list<QWidget *>{m_rewind, m_play, m_forward, m_scrubber, m_mute, m_edit})
        item->setEnabled(ready);
    // Any speed but 0 counts as moving, rewinding included, so the button then offers a pause.
    const bool moving = playback && playback->speed() != 0;
    m_play->setIcon(symbolIcon(moving ? QStringLiteral("pause.fill") : QStringLiteral("play.fill")));
    m_play->setToolTip(moving ? QStringLiteral("Pause (Space)") : QStringLiteral("Play (Space)"));
    const bool muted = playback && playback->muted();
    m_mute->setIcon(symbolIcon(muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill")));
    m_mute->setToolTip(muted ? QStringLiteral("Sound on") : QStringLiteral("Mute"));
    const QString label = playback ? playback->speedLabel() : QString();
    m_badge->setText(label);
    // A hidden badge takes no room in the row, so the scrubber grows into its place.
    m_badge->setVisible(!label.isEmpty());
    const double duration = playback ? playback->source().duration : 0;
    {
        const QSignalBlocker quiet(m_scrubber);
        // The least range is 100 ms, so the groove has a length even while the duration is 0.
        m_scrubber->setRange(0, toMilliseconds(std::max(duration, 0.1)));
    }
    m_length->setText(durationText(duration));
    QPalette secondary = m_length->palette();
    QColor grey = palette().color(QPalette::WindowText);
    grey.setAlphaF(0.5);
    secondary.setColor(QPalette::WindowText, grey);
    m_length->setPalette(secondary);
    QPalette line = m_divider->palette();
    line.setColor(QPalette::Window, palette().color(QPalette::Mid));
    m_divider->setPalette(line);
    refreshTime();
}

void VideoControls::refreshTime()
{
    const double time = m_playback ? m_playback->time() : 0;
    // During a drag the label shows the dragged position, even if the playback reports another
    // time.
    const double shown = m_dragging.value_or(time);
    m_time->setText(durationText(shown));
    // Setting the value during a drag would pull the knob from under the pointer.
    if (!m_dragging) {
        // Ticks move the knob without a word: only the user's drags are heard.
        const QSignalBlocker quiet(m_scrubber);
        // At the end the knob is at the groove's end, also for a video shorter than the least
        // range the groove spans.
        const double duration = m_playback ? m_playback->source().duration : 0;
        // A video of 0.04 s has a groove of 0 to 100: at its end the knob goes to 100, where the
        // plain conversion would leave it at 40.
        m_scrubber->setValue(duration > 0 && time >= duration ? m_scrubber->maximum() : toMilliseconds(time));
    }
}

void VideoControls::toggle()
{
    // Pausing forgets the speed: after a pause at 3× the next click plays at 1.
    if (m_playback)
        m_playback->setSpeed(m_playback->speed() == 0 ? 1 : 0);
}

void VideoControls::rewind()
{
    if (!m_playback)
        return;
    // While moving, forwards or backwards, a click asks the playback for one step down; at rest it
    // starts at -1.
    if (m_playback->speed() != 0)
        m_playback->changeSpeed(-1);
    else
        m_playback->setSpeed(-1);
}

void VideoControls::fastForward()
{
    if (!m_playback)
        return;
    // From rest this starts at 2, since 1 is what the play button gives.
    if (m_playback->speed() != 0)
        m_playback->changeSpeed(1);
    else
        m_playback->setSpeed(2);
}

void VideoControls::scrubbed(int milliseconds)
{
    // From here until released() the value is set, which holds refreshTime() off the knob. A
    // position of 2500 is kept as 2.5 s.
    m_dragging = milliseconds / 1000.0;
    m_time->setText(durationText(*m_dragging));
}

void VideoControls::released()
{
    // Taken and cleared in one step, before refreshTime() runs below, so that the knob and label
    // follow the playback again.
    std::optional<double> value = std::exchange(m_dragging, std::nullopt);
    // The knob at the end of the groove is the end of the video, whatever the rounding to
    // whole milliseconds left of it.
    if (value && m_playback && m_scrubber->sliderPosition() >= m_scrubber->maximum())
        value = std::max(m_playback->source().duration, 0.1);
    // With no drag to finish or no playback left to seek, the bar just goes back to the current
    // time.
    if (!value || !m_playback) {
        refreshTime();
        return;
    }
    const double wanted = std::isnan(*value) ? 0 : *value;
    // The duration is the outer limit and wins: for a video of 0.04 s, the 0.1 set above for the
    // groove's end comes down to 0.04. With a duration of 10.0004 s the knob's end is 10000, yet
    // the seek goes to 10.0004.
    const double target = std::min(m_playback->source().duration, std::max(0.0, wanted));
    m_playback->seekExactly(target);
    refreshTime();
}

void VideoControls::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCard(painter, QRectF(rect()), 14, palette());
}

void VideoControls::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The length's grey and the divider's colour are copies made from the bar's palette, so a
    // theme change has to make them anew. refresh() sets palettes on those two children, not on
    // the bar, and so does not set this off again.
    if (event->type() == QEvent::PaletteChange && m_length)
        refresh();
}
