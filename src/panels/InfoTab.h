#pragma once

#include "panels/AddFieldCard.h"
#include "platform/codec/MetadataGroup.h"
#include "platform/codec/MetadataItem.h"
#include "platform/codec/PictureDecoder.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class InfoCard;
class MetadataRow;
class MetadataStore;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ToolSettings;

// The Info tab of the side panel: the opened file's facts, the picture's metadata in sections
// with a row per field, the add-a-field form, the Add and Strip menus and the strip-on-save
// switch. It holds no metadata of its own: it reads the window's metadata store and changes it
// only through the store, each change one undoable step. Rows are kept by path and updated in
// place, so a field being typed in survives every redraw.
class InfoTab : public QWidget {
    Q_OBJECT

public:
    InfoTab(MetadataStore &store, ToolSettings &settings, QWidget *parent = nullptr);

    // The add-a-field form's Add and Return.
    void commitDraft();
    // Strip > All Metadata.
    void stripAll();

    // What the tab shows now.
    InfoCard *factsCard() const { return m_facts; }
    QLabel *noMetadataNote() const { return m_note; }
    // The section cards in group order.
    QList<InfoCard *> sectionCards() const;
    InfoCard *sectionCard(MetadataGroup group) const { return m_sections.value(group); }
    MetadataRow *row(const QString &path) const { return m_rows.value(path); }
    // The rows of a section in their order.
    QList<MetadataRow *> rows(MetadataGroup group) const;
    AddFieldCard *addCard() const { return m_addCard; }
    QPushButton *addMenuButton() const { return m_addButton; }
    QMenu *addMenu() const { return m_addMenu; }
    QPushButton *stripMenuButton() const { return m_stripButton; }
    QAction *locationOnlyAction() const { return m_locationOnly; }
    QAction *allMetadataAction() const { return m_allMetadata; }
    QCheckBox *stripOnSaveBox() const { return m_stripOnSave; }
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    void redraw();
    void showFacts();
    void showSections(const QList<MetadataItem> &items);
    void showDraft();
    void chooseField(int knownIndex);

    MetadataStore &m_store;
    ToolSettings &m_settings;
    QScrollArea *m_scroll;
    QVBoxLayout *m_content;
    InfoCard *m_facts = nullptr;
    QList<PictureFact> m_shownFacts;
    QLabel *m_note;
    QHash<MetadataGroup, InfoCard *> m_sections;
    QHash<QString, MetadataRow *> m_rows;
    QVBoxLayout *m_draftPlace;
    QPointer<AddFieldCard> m_addCard;
    QPushButton *m_addButton;
    QMenu *m_addMenu;
    QPushButton *m_stripButton;
    QAction *m_locationOnly;
    QAction *m_allMetadata;
    QCheckBox *m_stripOnSave;
};
