#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QFileDialog>
#include <QSize>

#include <optional>

class DefaultsStore;

// What the open and save panels share: the folder they start in, the types they offer, an
// options view shown under the file browser, and the window they are modal on (none for an
// application-modal panel). Shown as a non-native QFileDialog, so the options view fits in.
class FilePanel : public QObject {
    Q_OBJECT

public:
    explicit FilePanel(QObject *parent = nullptr);
    ~FilePanel() override;

    QString directory() const { return m_directory; }
    void setDirectory(const QString &path) { m_directory = path; }

    // Type identifiers; empty allows every file.
    QStringList allowedContentTypes() const { return m_allowedTypes; }
    void setAllowedContentTypes(const QStringList &identifiers);

    // The panel owns the view from here on; a second view replaces (and deletes) the first.
    QWidget *accessoryView() const { return m_accessory; }
    void setAccessoryView(QWidget *view);

    QWidget *window() const { return m_window; }
    void setWindow(QWidget *window) { m_window = window; }

    // The dialog while it runs (and after, until the panel goes), none before.
    QFileDialog *dialog() const { return m_dialog; }

    // The size the panel opens at, as the panels remember theirs: the size the user last gave
    // a panel of this kind, kept in `store` under `key`, else `firstSize`; never larger than
    // the visible frame of the screen it opens on, and moved inside that frame once shown.
    // Without it the dialog takes its own size.
    void setRememberedSize(DefaultsStore *store, const QString &key, const QSize &firstSize);
    // The size the next dialog opens at (before the screen bounds it); none without a memory.
    std::optional<QSize> rememberedSize() const;

    // The name filter of one type: its description and its extensions; for a kind of types
    // without extensions of its own ("public.image"), those of every type that conforms to it.
    static QString nameFilter(const QString &identifier);

Q_SIGNALS:
    void allowedContentTypesChanged();

protected:
    // Builds the dialog around the options view, at its remembered size; the subclass sets
    // its mode and runs it.
    void makeDialog(QFileDialog *dialog);
    // After the dialog ran: keeps its size when the user changed it.
    void keepDialogSize();
    bool eventFilter(QObject *watched, QEvent *event) override;
    QStringList nameFilters() const;

private:
    QString m_directory;
    QStringList m_allowedTypes;
    QPointer<QWidget> m_accessory;
    QPointer<QWidget> m_window;
    QPointer<QFileDialog> m_dialog;
    QPointer<DefaultsStore> m_sizeStore;
    QString m_sizeKey;
    QSize m_firstSize;
    QSize m_openedSize;  // what the dialog was given
};
